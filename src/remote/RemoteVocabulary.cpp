/*
 * Ties the remote commands and cue controls to their stored names and display texts, and turns
 * targets, keyboard shortcuts and MIDI triggers into keys, JSON or labels. Constant tables indexed
 * by enum value drive the conversions, so table order and enum order have to agree. A RemoteTarget
 * becomes a string through key() and comes back through fromKey(), both relying on the same raw
 * names. Nothing here changes shared state, and the functions can be called in any order.
 */
#include "remote/RemoteVocabulary.h"

#include <QHash>
#include <QStringList>

namespace zevor {

namespace {

// info() uses the enum value as the row index, so rows must follow the declaration order of
// RemoteAction: cut has the value 3 and must be the fourth row. The raw names also end up in
// stored keys; renaming one makes fromKey() stop recognising keys saved under the old name.
constexpr RemoteActionInfo kActions[] = {
    {RemoteAction::go, "go", "GO", "/vostrane/go", false},
    {RemoteAction::stop, "stop", "Stop tutto (panic)", "/vostrane/stop", false},
    {RemoteAction::fadeOut, "fadeOut", "FTB – fade out tutto", "/vostrane/ftb", false},
    {RemoteAction::cut, "cut", "Cut standby", "/vostrane/cut", false},
    {RemoteAction::mix, "mix", "Mix standby", "/vostrane/mix", false},
    {RemoteAction::next, "next", "Standby: cue successivo", "/vostrane/next", false},
    {RemoteAction::previous, "previous", "Standby: cue precedente", "/vostrane/previous", false},
    {RemoteAction::outputToggle, "outputToggle", "Uscita on/off", "/vostrane/output", false},
    {RemoteAction::masterVolume, "masterVolume", "Volume master (fader/CC)", "/vostrane/master 0.0–1.0", true},
    {RemoteAction::masterVideo, "masterVideo", "Master video (fader/CC)", "/vostrane/mastervideo 0.0–1.0", true},
    {RemoteAction::throughBlack, "throughBlack", "Via nero standby", "/vostrane/throughblack", false},
    {RemoteAction::tbar, "tbar", "T-bar (fader/CC)", "/vostrane/tbar 0.0–1.0", true},
    {RemoteAction::freeze, "freeze", "Freeze immagine (on/off)", "/vostrane/freeze", false},
    {RemoteAction::tapTempo, "tapTempo", "TAP tempo (BPM)", "/vostrane/tap", false},
    {RemoteAction::macro1, "macro1", "Macro 1 (fader/CC)", "/vostrane/macro/1 0.0–1.0", true},
    {RemoteAction::macro2, "macro2", "Macro 2 (fader/CC)", "/vostrane/macro/2 0.0–1.0", true},
    {RemoteAction::macro3, "macro3", "Macro 3 (fader/CC)", "/vostrane/macro/3 0.0–1.0", true},
    {RemoteAction::macro4, "macro4", "Macro 4 (fader/CC)", "/vostrane/macro/4 0.0–1.0", true},
    {RemoteAction::boardUndo, "boardUndo", "Tabellone: annulla ultimo", "/vostrane/board/undo", false},
    {RemoteAction::boardConfirm, "boardConfirm", "Tabellone: conferma rivelazione", "/vostrane/board/confirm", false},
    {RemoteAction::boardOfferShow, "boardOfferShow", "Tabellone: mostra premio al centro", "/vostrane/board/offer/show", false},
    {RemoteAction::boardOfferAccept, "boardOfferAccept", "Tabellone: premio al centro accettato", "/vostrane/board/offer/accept", false},
    {RemoteAction::boardOfferRefuse, "boardOfferRefuse", "Tabellone: premio al centro rifiutato", "/vostrane/board/offer/refuse", false},
    {RemoteAction::boardOfferHide, "boardOfferHide", "Tabellone: togli premio al centro", "/vostrane/board/offer/hide", false},
};
// Catches a row added or removed on its own, but not two rows swapped.
static_assert(std::size(kActions) == 24);

// Both arrays are indexed by CueControl, so volume, with value 3, picks "volume" and "Volume". The
// first goes into stored keys, the second only into labels.
constexpr const char* kControlRaw[] = {"cut", "mix", "stop", "volume", "mute"};
constexpr const char* kControlWord[] = {"Cut", "Mix", "Stop", "Volume", "Mute"};

}  // namespace

std::span<const RemoteActionInfo> remoteActions() { return kActions; }

// There is no range check; the argument has to be a declared enumerator.
const RemoteActionInfo& info(RemoteAction a) { return kActions[size_t(a)]; }
QString rawValue(RemoteAction a) { return QString::fromLatin1(info(a).raw); }
// Labels hold characters outside ASCII, such as the dash in the fadeOut row, so they need UTF-8
// decoding where the raw names get by with Latin-1.
QString label(RemoteAction a) { return QString::fromUtf8(info(a).label); }

std::optional<RemoteAction> remoteActionFromRaw(const QString& raw) {
    for (const auto& a : kActions)
        if (raw == QLatin1String(a.raw)) return a.action;
    return std::nullopt;
}

QString rawValue(CueControl c) { return QString::fromLatin1(kControlRaw[size_t(c)]); }

std::optional<CueControl> cueControlFromRaw(const QString& raw) {
    for (auto c : kCueControls)
        if (raw == QLatin1String(kControlRaw[size_t(c)])) return c;
    return std::nullopt;
}

// Each variant alternative has its own overload, so a new kind of target does not compile until it
// is given a key form. Upper-casing the id gives equal targets one spelling, which qHash relies on
// as well.
QString RemoteTarget::key() const {
    struct Visit {
        QString operator()(const Action& a) const { return rawValue(a.action); }
        QString operator()(const CueTarget& c) const {
            return QStringLiteral("cue.") + c.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') +
                   rawValue(c.control);
        }
        QString operator()(const Board& b) const { return QStringLiteral("board.") + QString::number(b.box); }
    };
    return std::visit(Visit{}, value);
}

std::optional<RemoteTarget> RemoteTarget::fromKey(const QString& key) {
    // Action names contain no dot, so trying them first cannot capture a "board." or "cue." key.
    if (auto a = remoteActionFromRaw(key)) return action(*a);
    const QStringList parts = key.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() == 2 && parts[0] == QLatin1String("board")) {
        bool ok = false;
        // Boxes count from 1, so "board.0" names no target.
        const int n = parts[1].toInt(&ok, 10);
        // Qt accepts a leading '+' and blanks; a stored key never has them.
        if (ok && n > 0 && !parts[1].startsWith(QLatin1Char('+')) && parts[1].trimmed() == parts[1]) return board(n);
        return std::nullopt;
    }
    if (parts.size() == 3 && parts[0] == QLatin1String("cue")) {
        // Exactly the 36-character hyphenated form.
        if (parts[1].size() != 36) return std::nullopt;
        const QUuid id = QUuid::fromString(parts[1]);
        const auto control = cueControlFromRaw(parts[2]);
        // fromString returns the null id for text it cannot parse. A null id is therefore accepted
        // only if the text itself spells that id.
        if (id.isNull() && parts[1] != QLatin1String("00000000-0000-0000-0000-000000000000")) return std::nullopt;
        if (!control) return std::nullopt;
        return cue(id, *control);
    }
    return std::nullopt;
}

QString RemoteTarget::label(const std::vector<Cue>& cues) const {
    // The qualification is needed because a plain label would find this member function and hide
    // the free one.
    if (const auto* a = std::get_if<Action>(&value)) return zevor::label(a->action);
    if (const auto* b = std::get_if<Board>(&value)) return QStringLiteral("Tabellone: tasto ") + QString::number(b->box);
    const auto& c = std::get<CueTarget>(value);
    const QString word = QString::fromLatin1(kControlWord[size_t(c.control)]);
    for (const auto& cue : cues)
        if (cue.id == c.id)
            return QStringLiteral("Cue ") + cue.number + QLatin1Char(' ') + cue.displayName() + QStringLiteral(" · ") + word;
    // A target can outlive its cue, since it holds just the id. The label then still tells which
    // control was assigned.
    return QStringLiteral("Cue ? (eliminato) · ") + word;
}

// Hashing the key agrees with operator==, because equal targets produce equal keys. Each call
// builds the key string.
size_t qHash(const RemoteTarget& t, size_t seed) {
    return ::qHash(t.key(), seed);
}

namespace {

// Return and keypad Enter are separate Qt key codes and share the name "Invio".
struct KeyName {
    uint32_t key;
    const char* name;
};

// Qt::Key values.
constexpr KeyName kKeyNames[] = {
    {0x20, "Spazio"},          {0x01000004, "Invio"}, {0x01000005, "Invio"}, {0x01000001, "Tab"},
    {0x01000003, "⌫"},          {0x01000000, "Esc"},   {0x01000012, "←"},     {0x01000014, "→"},
    {0x01000015, "↓"},          {0x01000013, "↑"},     {0x01000007, "Canc"},  {0x01000010, "Inizio"},
    {0x01000011, "Fine"},       {0x01000016, "Pag↑"},  {0x01000017, "Pag↓"},
};

}  // namespace

QString KeyTrigger::label() const {
    // Modifiers are listed in a fixed order, so the same combination reads the same however it was
    // pressed.
    QStringList parts;
    if (modifiers & 0x04000000u) parts << QStringLiteral("Ctrl");
    if (modifiers & 0x08000000u) parts << QStringLiteral("Alt");
    if (modifiers & 0x02000000u) parts << QStringLiteral("Shift");
    if (modifiers & 0x10000000u) parts << QStringLiteral("Meta");
    // The name comes from the table, then the function-key range, then the key's own text. The
    // table goes first because the text of a key like Space would show as a blank. For F5 the code
    // is 0x01000034, and 0x34 - 0x30 + 1 gives 5.
    QString name;
    for (const auto& k : kKeyNames)
        if (k.key == keyCode) name = QString::fromUtf8(k.name);
    // F1…F35 are consecutive Qt key codes.
    if (name.isEmpty() && keyCode >= 0x01000030u && keyCode <= 0x01000052u)
        name = QStringLiteral("F") + QString::number(keyCode - 0x01000030u + 1);
    if (name.isEmpty()) name = characters.toUpper();
    parts << name;
    return parts.join(QLatin1Char('+'));
}

KeyTrigger KeyTrigger::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    KeyTrigger k;
    // Both numbers are read as 64-bit so that the range tests see the real value; narrowed at
    // once, 4294967296 would pass as 0.
    const int64_t code = r.required<int64_t>("keyCode");
    if (code < 0 || code > int64_t(UINT32_MAX)) json::fail(r.pathOf("keyCode"), "numero intero fuori intervallo");
    const int64_t mods = r.required<int64_t>("modifiers");
    if (mods < 0 || mods > int64_t(UINT32_MAX)) json::fail(r.pathOf("modifiers"), "numero intero fuori intervallo");
    k.keyCode = uint32_t(code);
    k.characters = r.required<QString>("characters");
    // Masks as make() does. matches() ignores other bits anyway, but the defaulted operator==
    // compares the whole field, so a stray bit would make equal shortcuts differ.
    k.modifiers = uint32_t(mods) & kModifierMask;
    return k;
}

Json KeyTrigger::toJson() const {
    return json::ObjectWriter()
        .put("keyCode", int64_t(keyCode))
        .put("characters", characters)
        .put("modifiers", int64_t(modifiers))
        .take();
}

// Twelve semitones make an octave and numbering starts at C-1: note 0 is C-1, 60 gives 60 / 12 - 1
// = 4 and so C4, and 127 is G9.
QString noteName(uint8_t note) {
    static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return QString::fromLatin1(names[note % 12]) + QString::number(int(note) / 12 - 1);
}

// Programs and channels are stored from 0 and shown from 1, while notes and controller numbers are
// shown as stored. Program 0 on channel 15 reads "Program 1 · ch 16".
QString triggerLabel(const MIDITrigger& t) {
    QString head;
    switch (t.kind) {
    case MIDITrigger::Kind::note: head = QStringLiteral("Nota ") + noteName(t.number); break;
    case MIDITrigger::Kind::cc: head = QStringLiteral("CC ") + QString::number(t.number); break;
    case MIDITrigger::Kind::program: head = QStringLiteral("Program ") + QString::number(int(t.number) + 1); break;
    }
    return head + QStringLiteral(" · ch ") + QString::number(int(t.channel) + 1);
}

// Follows the same numbering as triggerLabel; change the two together or one trigger will show
// different numbers.
QString triggerShortLabel(const MIDITrigger& t) {
    QString head;
    switch (t.kind) {
    case MIDITrigger::Kind::note: head = noteName(t.number); break;
    case MIDITrigger::Kind::cc: head = QStringLiteral("CC") + QString::number(t.number); break;
    case MIDITrigger::Kind::program: head = QStringLiteral("PC") + QString::number(int(t.number) + 1); break;
    }
    return head + QStringLiteral("·") + QString::number(int(t.channel) + 1);
}

}  // namespace zevor
