/*
 * Turns the remote service's current state into texts, flags and picker entries for a settings
 * pane, and writes the user's choices back to it. Reads go through `settings()`, `trigger()` and
 * the learn getters when a function is called, so a row has to be asked for again after a change.
 * Writes copy the whole settings, change one field and hand the copy to `setSettings`, which
 * leaves the other fields as they were. Apart from the `CopyFlash` state and its timers, nothing
 * is remembered between calls but a constant reference table.
 */
#include "remote/RemotePane.h"

#include "control/ShowController.h"
#include "platform/Time.h"

namespace zevor::remotepane {

bool showsOpenNetworkWarning(const RemoteSettings& settings) {
    return settings.oscEnabled && settings.allowedOSCHosts().empty();
}

namespace {
// One option acts on writing, the other on reading: 8000 is shown without a separator, and an
// entry such as "8.000" in an Italian locale is refused instead of being read as 8000.
QLocale ungrouped(QLocale locale) {
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}
}  // namespace

std::optional<uint16_t> readPort(const QString& text, const QLocale& locale) {
    bool ok = false;
    // Parsed wider than a port so that the range test sees the real number: 70000 is refused here,
    // while a direct cast to 16 bits would give 4464. Empty text fails through `ok`.
    const qlonglong v = ungrouped(locale).toLongLong(text.trimmed(), &ok);
    if (!ok || v < 0 || v > 65535) return std::nullopt;
    return uint16_t(v);
}

QString portText(uint16_t port, const QLocale& locale) { return ungrouped(locale).toString(int(port)); }

bool commitPort(RemoteControl& remote, const QString& text, const QLocale& locale) {
    const auto port = readPort(text, locale);
    if (!port) return false;
    RemoteSettings next = remote.settings();
    next.oscPort = *port;
    remote.setSettings(next);
    return true;
}

QString addressLine(const QStringList& addresses) {
    return addresses.isEmpty() ? texts::pane::none : addresses.join(QStringLiteral(", "));
}

SourcesLine sourcesLine(const std::optional<QString>& midiStatus, const QStringList& sources) {
    // A non-empty status hides the source list; an empty one counts as no status.
    if (midiStatus && !midiStatus->isEmpty()) return {*midiStatus, true};
    return {sources.isEmpty() ? texts::pane::noSources : sources.join(QStringLiteral(", ")), false};
}

std::vector<FeedbackChoice> feedbackChoices(const QStringList& destinations) {
    std::vector<FeedbackChoice> out{{texts::pane::feedbackOff, std::nullopt}};
    for (const QString& d : destinations) out.push_back({d, d});
    return out;
}

// With destinations A and B, a stored B gives 2 and no stored destination gives 0, the "off"
// entry. If two destinations share a name, the first one is selected.
int feedbackIndex(const std::vector<FeedbackChoice>& choices, const std::optional<QString>& stored) {
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].destination == stored) return int(i);
    return -1;
}

void chooseFeedback(RemoteControl& remote, const std::optional<QString>& destination) {
    RemoteSettings next = remote.settings();
    next.feedbackDestination = destination;
    remote.setSettings(next);
    // Needed even if the same destination is picked again: a pass sends only values that differ
    // from those last sent, so a device just chosen would otherwise miss the unchanged ones.
    remote.resendFeedback();
}

std::vector<MscChoice> mscChoices() {
    std::vector<MscChoice> out{{texts::pane::mscAll, 127}};
    for (int id = 0; id <= 111; ++id) out.push_back({QString::number(id), uint8_t(id)});
    return out;
}

// Must stay in step with the order of `mscChoices`: 127 gives 0, 0 gives 1, 111 gives 112, and 112
// to 126 give -1.
int mscIndex(uint8_t id) {
    if (id == 127) return 0;
    return id <= 111 ? id + 1 : -1;
}

std::vector<Assignment> cueAssignments(const std::map<QString, MIDITrigger>& mappings, const std::vector<Cue>& cues) {
    std::vector<QString> keys;
    for (const auto& [key, trigger] : mappings) keys.push_back(key);
    // Plain text order, code unit by code unit, whatever the locale.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        // Digits compare as text, so after the same prefix "10" comes before "2".
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    std::vector<Assignment> out;
    for (const QString& key : keys)
        if (auto target = RemoteTarget::fromKey(key)) out.push_back({*target, target->label(cues)});
    return out;
}

// Differs from `assignmentMidiCell` only in using the short trigger label. Switching MIDI off
// disables learning, but a stored trigger can still be removed.
MidiCell commandMidiCell(const RemoteControl& remote, RemoteAction action) {
    const RemoteTarget target = RemoteTarget::action(action);
    MidiCell cell;
    cell.learning = remote.learnTarget() == target;
    const auto trigger = remote.trigger(target);
    cell.text = trigger ? triggerShortLabel(*trigger) : texts::pane::none;
    cell.learnEnabled = remote.settings().midiEnabled;
    cell.removable = trigger.has_value();
    return cell;
}

MidiCell assignmentMidiCell(const RemoteControl& remote, const RemoteTarget& target) {
    MidiCell cell;
    cell.learning = remote.learnTarget() == target;
    const auto trigger = remote.trigger(target);
    cell.text = trigger ? triggerLabel(*trigger) : texts::pane::none;
    cell.learnEnabled = remote.settings().midiEnabled;
    cell.removable = trigger.has_value();
    return cell;
}

KeyCell commandKeyCell(const RemoteControl& remote, RemoteAction action) {
    KeyCell cell;
    // Tested before learning, so a continuous action shows neither a key nor a learning prompt.
    if (info(action).continuous) {
        cell.kind = KeyCell::Kind::fader;
        cell.text = texts::pane::none;
        return cell;
    }
    // While waiting for a key, the cell hides the stored one and `removable` stays false.
    if (remote.learnKeyAction() == action) {
        cell.kind = KeyCell::Kind::learning;
        cell.text = texts::pane::pressKey;
        return cell;
    }
    const auto& keys = remote.settings().keys;
    const auto it = keys.find(rawValue(action));
    cell.text = it != keys.end() ? it->second.label() : texts::pane::none;
    cell.removable = it != keys.end();
    return cell;
}

// Cuts at the first blank: "/vostrane/master 0.0–1.0" gives "/vostrane/master". A text without a
// blank is copied whole.
QString copiedAddress(RemoteAction action) {
    const QString full = QString::fromUtf8(info(action).oscAddress);
    const qsizetype blank = full.indexOf(u' ');
    return blank < 0 ? full : full.left(blank);
}

QString copyTooltip(RemoteAction action) { return texts::pane::copy + QString::fromUtf8(info(action).oscAddress); }

CopyFlash::CopyFlash(Scheduler& scheduler, std::function<void()> changed)
    : scheduler_(scheduler), changed_(std::move(changed)) {}

CopyFlash::~CopyFlash() {
    // The scheduled resets capture `this`, so those still waiting must be cancelled before the
    // object goes.
    for (uint64_t id : pending_) scheduler_.cancel(id);
}

void CopyFlash::press() {
    // The id is known only after after() returns; the reset finds it through the holder.
    auto holder = std::make_shared<uint64_t>(0);
    // Each press gets its own reset. Presses at 0 s and 1.0 s turn the flash off at 1.2 s, and the
    // second reset at 2.2 s finds it already off but still calls `changed_`.
    const uint64_t id = scheduler_.after(kSeconds, [this, holder] {
        pending_.erase(*holder);
        copied_ = false;
        if (changed_) changed_();
    });
    *holder = id;
    pending_.insert(id);
    copied_ = true;
    if (changed_) changed_();
}

QString monitorDetail(const RemoteLogEntry& entry, const QLocale& locale) {
    // The locale's long time style without its time zone.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // The entry's time is passed as a bare time of day, which carries no zone. Trimming then drops
    // the blank the removed letter leaves at either end.
    format.remove(QLatin1Char('t'));
    format = format.trimmed();
    return locale.toString(entry.date.time(), format) + QStringLiteral(" · ") + entry.source;
}

}  // namespace zevor::remotepane

namespace zevor {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The rows are literal text, not derived from the action table, so a changed address must be
// edited here too.
const std::vector<OscReferenceRow>& oscReference() {
    static const std::vector<OscReferenceRow> rows = [] {
        auto r = [](const char* a, const char* m) { return OscReferenceRow{QString::fromUtf8(a), QString::fromUtf8(m)}; };
        return std::vector<OscReferenceRow>{
            r("/vostrane/go", "GO dello standby"),
            r("/vostrane/go \"3\"", "GO del cue numero 3"),
            r("/vostrane/stop", "Stop tutto (panic)"),
            r("/vostrane/fadeout", "FTB – fade out tutto"),
            r("/vostrane/cut  ·  /vostrane/mix", "Standby in onda con Cut / Mix"),
            r("/vostrane/next  ·  /vostrane/previous", "Sposta lo standby"),
            r("/vostrane/standby \"3\"", "Mette il cue 3 in standby"),
            r("/vostrane/cue/3/start", "Avvia il cue 3 senza muovere lo standby"),
            r("/vostrane/cue/3/stop", "Ferma il cue 3"),
            r("/vostrane/output 1|0", "Uscita proiettore on/off (senza argomento: alterna)"),
            r("/vostrane/master 0.0–1.0", "Volume master"),
            r("/vostrane/mastervideo 0.0–1.0", "Master video"),
            r("/vostrane/tbar 0.0–1.0", "T-bar"),
            r("/vostrane/throughblack", "Standby in onda passando dal nero"),
            r("/vostrane/freeze 1|0", "Freeze immagine (senza argomento: alterna)"),
        };
    }();
    return rows;
}

}  // namespace zevor
