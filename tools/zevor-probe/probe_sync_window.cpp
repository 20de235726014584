// The sync window in a `run`: `syncwindow open|close|state|click|set|type|key`, the dump section
// `syncWindow`, and `grab sync`. The window is offscreen, on a stand-in whose fields the script
// sets, or with `--sync` on the run's real service (opening it opens pairing). Every operation the
// window calls, and every setting it writes, is listed in order.
#include "GrabViews.h"
#include "Script.h"
#include "Verb.h"
#include "StateFields.h"
#include "probe_sync.h"

#include "control/ShowController.h"
#include "sync/views/SyncView.h"
#include "sync/views/SyncViewSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <set>

using namespace zevor;
using namespace zevor::sync;

namespace probe {

namespace {

QString quoted(const QString& text) { return QStringLiteral("«") + text + QStringLiteral("»"); }
// Drops the braces that QUuid prints by default, so a call line shows the id bare.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// Passes every call on to the real source and lists it as the stand-in does.
class RecordingSource final : public SyncViewSource {
public:
    // Keeps only a reference, so `inner` must outlive this object. The signal is chained to the
    // wrapper's own `changed`: a view that knows just the wrapper still hears when the source
    // behind it changes.
    explicit RecordingSource(SyncViewSource& inner) : inner_(inner) {
        connect(&inner_, &SyncViewSource::changed, this, &SyncViewSource::changed);
    }
    // One line per forwarded call, oldest first. Nothing in this class clears it.
    QStringList calls;

    SyncViewState state() const override { return inner_.state(); }
    std::vector<OutputConfig> outputs() const override { return inner_.outputs(); }
    std::vector<ScreenInfo> screens() const override { return inner_.screens(); }
    std::optional<uint32_t> localDisplayID(const QUuid& o) const override { return inner_.localDisplayID(o); }
    // A setting is listed as its key and value, an operation as its name and arguments. The line
    // is added before the call is passed on, so anything the inner source sets off in turn is
    // listed after its cause.
    void setRole(SyncRole role) override {
        calls << syncSettings::role + QLatin1Char(' ') + roleText(role);
        inner_.setRole(role);
    }
    // Passed on without a line in `calls`, so opening and closing pairing does not show in the
    // list.
    void setPairingWindowOpen(bool open) override { inner_.setPairingWindowOpen(open); }
    void setRights(const OperatorRights& r, const QString& id) override {
        calls << QStringLiteral("setRights ") + id + QLatin1Char(' ') + QString::fromUtf8(r.encoded());
        inner_.setRights(r, id);
    }
    void setAssigned(const QUuid& output, bool on, const QString& id) override {
        calls << QStringLiteral("setAssigned ") + idText(output) + QLatin1Char(' ') + id + (on ? " on" : " off");
        inner_.setAssigned(output, on, id);
    }
    void forgetBackup(const QString& id) override {
        calls << QStringLiteral("forgetBackup ") + id;
        inner_.forgetBackup(id);
    }
    void submitPIN(const QString& text) override {
        calls << QStringLiteral("submitPIN ") + text;
        inner_.submitPIN(text);
    }
    void connectTo(const SyncFound& entry) override {
        calls << QStringLiteral("connect ") + entry.name;
        inner_.connectTo(entry);
    }
    void takeOver() override {
        calls << QStringLiteral("takeOver");
        inner_.takeOver();
    }
    void disconnectLink() override {
        calls << QStringLiteral("disconnect");
        inner_.disconnectLink();
    }
    void resumeFollowing() override {
        calls << QStringLiteral("resumeFollowing");
        inner_.resumeFollowing();
    }
    // An empty choice is listed as "none" and passed on as empty; display 2 gives
    // "setLocalDisplay", the output's id and "2".
    void setLocalDisplay(std::optional<uint32_t> d, const QUuid& output) override {
        calls << QStringLiteral("setLocalDisplay ") + idText(output) + QLatin1Char(' ') +
                     (d ? QString::number(*d) : QStringLiteral("none"));
        inner_.setLocalDisplay(d, output);
    }
    void recheckMedia() override {
        calls << QStringLiteral("recheckMedia");
        inner_.recheckMedia();
    }
    void setAutoTakeover(bool on) override {
        calls << syncSettings::autoTakeover + (on ? " true" : " false");
        inner_.setAutoTakeover(on);
    }
    // QString::number writes the shortest form, up to six significant digits: 5.0 is listed as "5"
    // and 2.5 as "2.5".
    void setTakeoverSeconds(double s) override {
        calls << syncSettings::takeoverSeconds + QLatin1Char(' ') + QString::number(s);
        inner_.setTakeoverSeconds(s);
    }
    void setMediaFolder(const std::optional<QString>& f) override {
        calls << syncSettings::mediaFolder + QLatin1Char(' ') + f.value_or(QStringLiteral("none"));
        inner_.setMediaFolder(f);
    }

private:
    SyncViewSource& inner_;
};

struct SyncWindowPart {
    explicit SyncWindowPart(ScriptContext& ctx) {
        SyncViewSource* source = nullptr;
        if (auto* service = syncServiceOf(ctx)) {
            real = std::make_unique<ServiceSyncSource>(*service, *ctx.controller);
            recording = std::make_unique<RecordingSource>(*real);
            // The view gets the wrapper and not `real`, otherwise its calls would reach the
            // service without being listed.
            source = recording.get();
        } else {
            standIn = std::make_unique<StandInSyncSource>();
            source = standIn.get();
        }
        SyncViewServices s;
        s.alerts = &ctx.alerts;
        s.panels = &ctx.panels;
        view = std::make_unique<SyncView>(*source, std::move(s));
        // With this attribute show() makes the widget count as visible and lays it out, but puts
        // nothing on the screen. The verbs rely on that: they take isVisible() to mean that the
        // script has opened the window.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->setWindowTitle(QStringLiteral("Computer di riserva"));
        view->resize(620, 760);
    }
    // Teardown runs from the user down to what it uses: the view, then the wrapper that refers to
    // `real`, then `real`. `standIn` is destroyed with the members after this body, so it too
    // outlives the view.
    ~SyncWindowPart() {
        view.reset();  // it closes pairing on the source, which goes after it
        recording.reset();
        real.reset();
    }
    // Relies on the constructor having set either `standIn` or `recording`; there is no third case
    // to check for.
    const QStringList& calls() const { return standIn ? standIn->calls : recording->calls; }

    std::unique_ptr<StandInSyncSource> standIn;
    std::unique_ptr<ServiceSyncSource> real;
    std::unique_ptr<RecordingSource> recording;
    // Declared last because members are destroyed in reverse order, so the sources it refers to
    // are still there when it goes.
    std::unique_ptr<SyncView> view;
};

// Lets the window catch up after an operation. One event can post another, hence several rounds,
// and deferred deletes are sent by hand because processEvents() alone may leave them waiting. The
// count is fixed: it does not wait for timers that are not yet due.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Finds the run's one window, or builds it when `make` is true. Null comes back only with `make`
// false and no window built so far. The cast is unchecked, so nothing but a SyncWindowPart may be
// stored under this key.
SyncWindowPart* windowOf(ScriptContext& ctx, bool make) {
    auto it = ctx.parts.find("syncWindow");
    if (it != ctx.parts.end()) return static_cast<SyncWindowPart*>(it->second.get());
    if (!make) return nullptr;
    auto part = std::make_shared<SyncWindowPart>(ctx);
    ctx.parts["syncWindow"] = part;
    // The window goes before the service and the controller it reads.
    ctx.beforeControllerGoes.push_back([&ctx] { ctx.parts.erase("syncWindow"); });
    // The raw pointer stays good after `part` goes out of scope because the map holds a share of
    // it, until the entry is erased.
    return part.get();
}

// Builds the window on first use and shows it. After a `close` the same window comes back, with
// its earlier state and its list of calls; on a visible one this only settles.
void open(ScriptContext& ctx) {
    auto& w = *windowOf(ctx, true);
    if (!w.view->isVisible()) w.view->show();
    settle();
}

// --- `syncwindow state FILE.json` ----------------------------------------------------------------

using Fields = StateFields;

// An empty result has two meanings: JSON null gives it without an error, a value of the wrong type
// gives it with `error` set. Callers must therefore look at `error` before trusting the result.
std::optional<OperatorRights> rightsFrom(const Json& j, const QString& where, std::optional<QString>& error) {
    if (j.is_null()) return std::nullopt;
    if (!j.is_object()) {
        error = where + QStringLiteral(" vuole un oggetto o null");
        return std::nullopt;
    }
    OperatorRights r;
    Fields f{j, where, error};
    f.flag("show", r.show);
    f.flag("board", r.board);
    f.flag("master", r.master);
    if (j.contains("layers")) {
        if (!j["layers"].is_array()) f.fail("layers", "una lista di numeri");
        else
            for (const Json& e : j["layers"]) {
                // A bad element sets the error and the loop goes on: [1, 2.5] still stores 1 and
                // fails on 2.5. The partial list does no harm, since setState applies nothing once
                // an error is set.
                if (!e.is_number_integer()) f.fail("layers", "una lista di numeri");
                else r.layers.push_back(e.get<int64_t>());
            }
    }
    return r;
}

// Stops at the first element that is not an object and returns what it has read up to there. As
// with rightsFrom, the result counts only if `error` is still empty.
std::vector<OutputConfig> outputsFrom(const Json& j, const QString& where, std::optional<QString>& error) {
    std::vector<OutputConfig> out;
    if (!j.is_array()) {
        error = where + QStringLiteral(" vuole una lista di {\"id\", \"name\"}");
        return out;
    }
    for (const Json& e : j) {
        if (!e.is_object()) {
            error = where + QStringLiteral(" vuole una lista di {\"id\", \"name\"}");
            return out;
        }
        OutputConfig o;
        Fields f{e, where, error};
        f.uuid("id", o.id);
        f.text("name", o.name);
        out.push_back(o);
    }
    return out;
}

std::optional<QString> setState(StandInSyncSource& s, const Json& all) {
    // Every accepted top-level key. A key outside this list is refused by name, so a misspelt one
    // cannot pass unnoticed; a new field must be added here as well as read below. Keys inside
    // nested objects are not checked against it.
    static const std::set<std::string> keys = {
        "role", "listening", "serviceName", "problem", "needsLocalNetwork", "pairingSuspended", "pairingDevice",
        "pairingPIN", "pairingAddress", "backups", "status", "found", "roundTripMs", "lagMs", "commandsRepeated",
        "operatorRightsHere", "assignedOutputs", "hasShow", "missing", "autoTakeover", "takeoverSeconds",
        "mediaFolder", "outputs", "screens", "localDisplays"};
    for (const auto& [key, value] : all.items())
        if (!keys.count(key)) return QStringLiteral("campo sconosciuto «%1»").arg(QString::fromStdString(key));
    // Starts from the present state, so files build on each other: one without "backups" or
    // "screens" keeps the lists set by an earlier file.
    SyncViewState v = s.fields;
    std::vector<OutputConfig> outputs = s.showOutputs;
    std::vector<ScreenInfo> screens = s.displays;
    std::map<QUuid, uint32_t> choices = s.displayChoices;
    // Shared by all the field readers below, which record a problem here and let reading go on. It
    // is looked at once, just before the state is applied.
    std::optional<QString> error;
    Fields f{all, QStringLiteral("state"), error};
    if (all.contains("role")) {
        QString role;
        f.text("role", role);
        const SyncRole r = roleFromText(role);
        // roleFromText has no way to report an unknown word, so the role is turned back into text
        // and compared. Only the exact spelling survives the round trip.
        if (roleText(r) != role) return QStringLiteral("role vuole off, principal, backup, outputs o operator");
        v.role = r;
    }
    f.flag("listening", v.listening);
    f.text("serviceName", v.serviceName);
    f.optionalText("problem", v.problem);
    f.flag("needsLocalNetwork", v.needsLocalNetwork);
    f.flag("pairingSuspended", v.pairingSuspended);
    f.optionalText("pairingDevice", v.pairingDevice);
    f.optionalText("pairingPIN", v.pairingPIN);
    f.optionalText("pairingAddress", v.pairingAddress);
    f.number("roundTripMs", v.roundTripMs);
    f.number("lagMs", v.lagMs);
    f.number("commandsRepeated", v.commandsRepeated);
    f.flag("hasShow", v.hasShow);
    f.texts("missing", v.missing);
    f.flag("autoTakeover", v.autoTakeover);
    f.number("takeoverSeconds", v.takeoverSeconds);
    f.optionalText("mediaFolder", v.mediaFolder);
    // An explicit null clears the rights, while leaving the key out keeps the earlier ones.
    if (all.contains("operatorRightsHere")) v.operatorRightsHere = rightsFrom(all["operatorRightsHere"], "operatorRightsHere", error);
    if (all.contains("assignedOutputs")) v.assignedOutputs = outputsFrom(all["assignedOutputs"], "assignedOutputs", error);
    if (all.contains("outputs")) outputs = outputsFrom(all["outputs"], "outputs", error);
    if (all.contains("status")) {
        static const std::map<std::string, SyncStatus::Case> cases = {
            {"connecting", SyncStatus::Case::connecting}, {"pairing", SyncStatus::Case::pairing},
            {"following", SyncStatus::Case::following},   {"silent", SyncStatus::Case::silent},
            {"tookOver", SyncStatus::Case::tookOver},     {"failed", SyncStatus::Case::failed},
            {"searching", SyncStatus::Case::searching}};
        const Json& j = all["status"];
        // The order matters: each test makes the next one legal, and the final count() ensures
        // that cases.at() below finds its entry. A null status fails the first test, so a file
        // cannot clear the status this way.
        const bool ok = j.is_object() && j.contains("case") && j["case"].is_string() &&
                        cases.count(j["case"].get<std::string>());
        if (!ok) return QStringLiteral("status vuole {\"case\": connecting|pairing|following|silent|tookOver|failed|"
                                       "searching, \"name\", \"message\"}");
        // Built afresh, so a name or message from an earlier status does not carry over into the
        // new one.
        SyncStatus st;
        st.state = cases.at(j["case"].get<std::string>());
        Fields sf{j, QStringLiteral("status"), error};
        sf.text("name", st.name);
        sf.text("message", st.message);
        v.status = st;
    }
    if (all.contains("found")) {
        const Json& j = all["found"];
        if (!j.is_array()) return QStringLiteral("found vuole una lista di {\"name\"}");
        // The list given replaces the old one instead of adding to it, so an empty array empties
        // it. The same holds for backups, screens and localDisplays.
        v.found.clear();
        for (const Json& e : j) {
            if (!e.is_object()) return QStringLiteral("found vuole una lista di {\"name\"}");
            SyncFound found;
            Fields ff{e, QStringLiteral("found"), error};
            ff.text("name", found.name);
            QString address;
            ff.text("address", address);
            // Only a numeric IP address is understood. Other text, a host name included, becomes a
            // null address and raises no error here.
            found.address = QHostAddress(address);
            ff.number("port", found.port);
            v.found.push_back(found);
        }
    }
    if (all.contains("backups")) {
        const Json& j = all["backups"];
        if (!j.is_array()) return QStringLiteral("backups vuole una lista di oggetti");
        v.backups.clear();
        for (const Json& e : j) {
            if (!e.is_object()) return QStringLiteral("backups vuole una lista di oggetti");
            SyncBackup b;
            Fields bf{e, QStringLiteral("backups"), error};
            bf.text("id", b.id);
            bf.text("name", b.name);
            bf.flag("connected", b.connected);
            bf.flag("responding", b.responding);
            bf.flag("isOutputs", b.isOutputs);
            bf.flag("isOperator", b.isOperator);
            // Null rights become a default OperatorRights, because a backup's rights are not
            // optional here as `operatorRightsHere` is.
            if (e.contains("rights")) b.rights = rightsFrom(e["rights"], "backups.rights", error).value_or(OperatorRights{});
            if (e.contains("assigned")) {
                QStringList ids;
                bf.texts("assigned", ids);
                for (const QString& id : ids) {
                    const QUuid u(id);
                    // QUuid turns text it cannot read into the null id, so this one test catches
                    // malformed ids, and the all-zero id with them.
                    if (u.isNull()) return QStringLiteral("backups.assigned vuole una lista di UUID");
                    b.assigned.insert(u);
                }
            }
            // Both a null and an absent report leave the backup's report as a new SyncBackup has
            // it.
            if (e.contains("report") && !e["report"].is_null()) {
                const Json& r = e["report"];
                if (!r.is_object()) return QStringLiteral("backups.report vuole un oggetto o null");
                SyncReport report;
                Fields rf{r, QStringLiteral("backups.report"), error};
                rf.number("cues", report.cues);
                rf.number("lagMs", report.lagMs);
                rf.flag("outputsOn", report.outputsOn);
                QStringList missing;
                rf.texts("missing", missing);
                report.missing.assign(missing.begin(), missing.end());
                b.report = report;
            }
            v.backups.push_back(b);
        }
    }
    if (all.contains("screens")) {
        const Json& j = all["screens"];
        if (!j.is_array()) return QStringLiteral("screens vuole una lista di {\"id\", \"name\", \"width\", \"height\"}");
        screens.clear();
        for (const Json& e : j) {
            if (!e.is_object()) return QStringLiteral("screens vuole una lista di oggetti");
            ScreenInfo info;
            Fields sf{e, QStringLiteral("screens"), error};
            sf.number("id", info.id);
            sf.text("name", info.name);
            // The size used when the file gives none; with only "width": 1280 the screen is 1280
            // by 1080.
            int w = 1920, h = 1080;
            sf.number("width", w);
            sf.number("height", h);
            info.size = QSize(w, h);
            sf.flag("isMain", info.isMain);
            screens.push_back(info);
        }
    }
    if (all.contains("localDisplays")) {
        const Json& j = all["localDisplays"];
        if (!j.is_object()) return QStringLiteral("localDisplays vuole {\"USCITA\": DISPLAY}");
        choices.clear();
        for (const auto& [key, value] : j.items()) {
            const QUuid id(QString::fromStdString(key));
            // The key is an output's id and the value a display number. The parser marks only
            // non-negative whole numbers as unsigned, so -1, 2.0 and "2" are all refused.
            if (id.isNull() || !value.is_number_unsigned()) return QStringLiteral("localDisplays vuole {\"USCITA\": DISPLAY}");
            choices[id] = value.get<uint32_t>();
        }
    }
    // Nothing above this line has changed `s`; everything below it does.
    if (error) return error;
    // Counts on from the revision last applied, since `v` began as a copy of it. A refused file
    // uses up no number.
    ++v.revision;
    s.fields = v;
    s.showOutputs = outputs;
    s.displays = screens;
    s.displayChoices = choices;
    // Comes after all four assignments, so that whatever it sets off reads one consistent state.
    s.set();
    return std::nullopt;
}

// Removes one pair of surrounding quotes. The size test keeps a lone quote as it is, since that
// single character both starts and ends the text.
QString unquoted(const QString& text) {
    return text.startsWith(u'"') && text.endsWith(u'"') && text.size() > 1 ? text.mid(1, text.size() - 2) : text;
}

// Returns the error text, or nothing on success. `open`, `close` and `state` work whatever the
// window's condition; the words after them need it to be visible.
std::optional<QString> syncWindowVerb(ScriptContext& ctx, const QString& args, QTextStream&) {
    const QString sub = args.section(QLatin1Char(' '), 0, 0);
    // Takes everything after the first space, so spaces inside the argument survive: `set
    // "Nome=Sala 2"` leaves `"Nome=Sala 2"`, quotes included, for unquoted() to strip.
    const QString rest = args.section(QLatin1Char(' '), 1).trimmed();
    const auto usage = QStringLiteral("«syncwindow» vuole open, close, state FILE.json, click TESTO, "
                                      "set \"ETICHETTA=VALORE\", type TESTO o key Return");
    if (sub == u"open" && rest.isEmpty()) {
        open(ctx);
        return std::nullopt;
    }
    if (sub == u"close" && rest.isEmpty()) {
        // Only hides the window, so its state and calls are kept for the next `open`. Closing one
        // that was never built succeeds and does not build it.
        if (auto* w = windowOf(ctx, false)) {
            w->view->hide();
            settle();
        }
        return std::nullopt;
    }
    if (sub == u"state") {
        if (rest.isEmpty()) return usage;
        // Builds the window if needed but does not show it, so a script can set the state first
        // and open the window afterwards.
        auto& w = *windowOf(ctx, true);
        if (!w.standIn) return QStringLiteral("«syncwindow state» vale solo senza --sync (con il servizio vero usa «sync»)");
        QFile file(rest);
        if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("non riesco a leggere ") + quoted(rest);
        // The last argument turns exceptions off: broken JSON comes back as a discarded value,
        // which the next line tests. A valid array or number is refused there too.
        const Json j = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) return quoted(rest) + QStringLiteral(" non è un oggetto JSON");
        auto error = setState(*w.standIn, j);
        settle();
        return error;
    }
    // Does not build the window, so a script that forgot `open` gets an error. An unknown word is
    // also answered with this message while the window is closed, and with the usage text once it
    // is open.
    auto* w = windowOf(ctx, false);
    if (!w || !w->view->isVisible()) return QStringLiteral("la finestra «Computer di riserva» è chiusa: prima «syncwindow open»");
    std::optional<QString> error;
    if (sub == u"click" && !rest.isEmpty()) {
        const QString text = unquoted(rest);
        if (!w->view->click(text)) error = QStringLiteral("nessun pulsante attivo ") + quoted(text);
    } else if (sub == u"set" && !rest.isEmpty()) {
        const QString pair = unquoted(rest);
        const qsizetype eq = pair.indexOf(u'=');
        // Covers both no "=" (-1) and an empty label (0). The split is at the first "=", so
        // "Nome=a=b" sets Nome to "a=b", and "Nome=" passes an empty value.
        if (eq <= 0) return QStringLiteral("«syncwindow set» vuole \"ETICHETTA=VALORE\"");
        const QString label = pair.left(eq), value = pair.mid(eq + 1);
        if (!w->view->setControl(label, value))
            error = QStringLiteral("nessun controllo %1 che accetti %2").arg(quoted(label), quoted(value));
    } else if (sub == u"type" && !rest.isEmpty()) {
        if (!w->view->typeText(unquoted(rest))) error = QStringLiteral("nessun campo in cui scrivere");
    } else if (sub == u"key" && rest == u"Return") {
        if (!w->view->pressKey(rest)) error = QStringLiteral("nessun campo che riceva Invio");
    } else {
        return usage;
    }
    // Lets the effects of the operation reach the window before the script's next line or a dump
    // reads it.
    settle();
    return error;
}

Json linesJson(const QStringList& lines) {
    Json out = Json::array();
    for (const QString& l : lines) out.push_back(l.toStdString());
    return out;
}

// Three outcomes: a discarded value when no window was ever built, null when it exists but is
// hidden, otherwise the title, the visible lines and the calls listed since it was built.
Json section(ScriptContext& ctx) {
    auto* w = windowOf(ctx, false);
    if (!w) return Json(Json::value_t::discarded);  // never opened: the dump stays as it was
    if (!w->view->isVisible()) return nullptr;
    return {{"title", w->view->windowTitle().toStdString()},
            {"lines", linesJson(w->view->lines())},
            {"calls", linesJson(w->calls())}};
}

// `grab sync`: the window as the script left it (opened here when the script did not).
int grabSyncWindow(ScriptContext& ctx, std::optional<QSize> size, const QString& png) {
    open(ctx);
    // Cannot be null, as open() has just built the window or found it.
    auto& w = *windowOf(ctx, false);
    // Resized after it is shown and before settling, so the new layout is in place when the
    // picture is taken. The size stays for later grabs in the same run.
    if (size) w.view->resize(*size);
    settle();
    if (!w.view->grab().save(png, "PNG")) {
        err() << "Impossibile scrivere \"" << png << "\"\n";
        return 1;
    }
    out() << QFileInfo(png).absoluteFilePath() << "\n";
    // The text follows the picture's path on standard output, so the window's content can be
    // compared without reading the image.
    for (const QString& l : w.view->lines()) out() << l << "\n";
    return 0;
}

// Initialising this constant does the registering, with no call from elsewhere. The && chain stops
// at the first registration that returns false and skips those after it.
const bool registered = registerScriptVerb("syncwindow", syncWindowVerb) && registerDumpSection("syncWindow", section) &&
                        registerGrabView(QStringLiteral("sync"), grabSyncWindow);

}  // namespace
}  // namespace probe
