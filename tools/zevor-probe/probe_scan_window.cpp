// The scan window in a `run`: `scanwindow open|close|state|pieces|click|set|drop|key`, `request
// model FILE`, the dump section `scanWindow`, and `grab scan`. The window is offscreen, on a
// stand-in of the scan server and the photogrammetry job whose fields the script sets, or with
// `--scan` on the run's real server and a real job. Every operation the window calls is listed.
#include "RealRun.h"
#include "Script.h"
#include "Verb.h"
#include "StateFields.h"
#include "probe_scan.h"

#include "platform/RegularFile.h"
#include "render/OffscreenMeshRenderer.h"
#include "platform/WorkRunner.h"
#include "scan/ColmapReconstruction.h"
#include "scan/SavedScan.h"
#include "scan/ScanServer.h"
#include "scan/SceneSync.h"
#include "scan/views/ModelImportSheet.h"
#include "scan/views/ScanSceneNodes.h"
#include "scan/views/ScanView.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QUrl>

#include <memory>
#include <set>

using namespace zevor;

namespace probe {

namespace {

QString quoted(const QString& text) { return QStringLiteral("«") + text + QStringLiteral("»"); }

// The run's stand-in: the fields are set by `scanwindow state` and `scanwindow pieces`.
class StandInSource final : public scan::ScanViewSource {
public:
    scan::ScanLinkState linkState;
    scan::PhotoJobState photoState;
    // Keyed by the id of the piece. The counts in linkState are separate values: replacePieces
    // derives them from the packets, but a script can then overwrite them with `pieceCount` and
    // `triangleCount`, so the window can be shown large numbers without any mesh behind them.
    std::map<QUuid, scan::ScanMesh> pieces;
    // Goes up by one in replacePieces and nowhere else, so a change of link or photo state leaves
    // the scene's revision as it was.
    int rev = 0;

    // To be called after the fields are written: whoever hears the signal reads them through the
    // getters at once. RecordingSource relays it to the view.
    void set() { emit changed(); }
    scan::ScanLinkState link() const override { return linkState; }
    scan::PhotoJobState photos() const override { return photoState; }
    const std::map<QUuid, scan::ScanMesh>& meshes() const override { return pieces; }
    int revision() const override { return rev; }
    std::optional<devicelink::Matrix4> pose() const override { return std::nullopt; }
    // Only the switch moves. `listening` and `problem` keep what the script gave them, so a script
    // that wants the server to appear started sets them too.
    void setEnabled(bool on) override {
        linkState.enabled = on;
        set();
    }
    // Nothing to simulate, but the call still shows in the dump, because RecordingSource lists it
    // before it gets here. The same goes for startPhotos and cancelPhotos.
    void setPairingWindowOpen(bool) override {}
    void forgetPairedDevices() override {
        linkState.hasPairedDevices = false;
        set();
    }
    void clearScan() override {
        replacePieces({}, std::nullopt);
    }
    void replace(const std::vector<scan::PacketRef>& packets, const QString& name) override {
        replacePieces(packets, name);
    }
    // Calls `done` before returning, with the pieces in the order of the map, that is by id and
    // not by arrival.
    void objText(std::function<void(QByteArray)> done) override {
        std::vector<scan::PacketRef> all;
        for (const auto& [id, mesh] : pieces) all.push_back(mesh.packet);
        done(scan::objText(all));
    }
    void setDetail(scan::PhotogrammetryDetail d) override {
        photoState.detail = d;
        set();
    }
    // The phase does not move by itself: the script plays the job's progress with `scanwindow
    // state` and the `photos` fields.
    void startPhotos(const QString&) override {}
    void cancelPhotos() override {}

    // Common end of clearScan, replace and `scanwindow pieces`: the new set takes the place of the
    // old one, nothing is merged. Packets are dereferenced without a test, so none may be null.
    void replacePieces(const std::vector<scan::PacketRef>& packets, std::optional<QString> name) {
        pieces.clear();
        int64_t triangles = 0;
        for (const auto& p : packets) {
            pieces[p->id] = scan::ScanMesh{p, 1};
            // Three indices make a triangle: a packet with 36 indices adds 12.
            triangles += int64_t(p->indices.size() / 3);
        }
        linkState.pieces = int(pieces.size());
        linkState.triangles = triangles;
        // A name without pieces would describe a scan that is not there, so an empty list drops it
        // even when the caller passed one.
        linkState.sourceName = packets.empty() ? std::nullopt : name;
        // Raised before the signal goes out, so a listener that compares revisions sees the new
        // number together with the new pieces.
        ++rev;
        set();
    }
};

// Passes every call on to `inner` and lists it.
class RecordingSource final : public scan::ScanViewSource {
public:
    // Stands between the view and either source, so the dump lists the view's operations in the
    // same way with and without `--scan`. Holds only a reference: `inner` has to outlive it.
    // Signal is joined to signal, so a change in `inner` reaches the view as if it came from here.
    explicit RecordingSource(scan::ScanViewSource& inner) : inner_(inner) {
        connect(&inner_, &ScanViewSource::changed, this, &ScanViewSource::changed);
    }
    // Grows for as long as the window part lives, also across `scanwindow close` and a new open.
    // The openGuide hook of ScanWindowPart writes here too. The plain getters are not listed,
    // since they change nothing.
    QStringList calls;

    scan::ScanLinkState link() const override { return inner_.link(); }
    scan::PhotoJobState photos() const override { return inner_.photos(); }
    const std::map<QUuid, scan::ScanMesh>& meshes() const override { return inner_.meshes(); }
    int revision() const override { return inner_.revision(); }
    std::optional<devicelink::Matrix4> pose() const override { return inner_.pose(); }
    void setEnabled(bool on) override {
        // Listed before it is passed on, here and in the methods below: if the inner call emits
        // `changed` and the view answers with another operation, the list still has the cause
        // before the effect.
        calls << QStringLiteral("setEnabled %1").arg(on ? "sì" : "no");
        inner_.setEnabled(on);
    }
    void setPairingWindowOpen(bool open) override {
        calls << QStringLiteral("setPairingWindowOpen %1").arg(open ? "sì" : "no");
        inner_.setPairingWindowOpen(open);
    }
    void forgetPairedDevices() override {
        calls << QStringLiteral("forgetPairedDevices");
        inner_.forgetPairedDevices();
    }
    void clearScan() override {
        calls << QStringLiteral("clearScan");
        inner_.clearScan();
    }
    void replace(const std::vector<scan::PacketRef>& packets, const QString& name) override {
        // Lists how many packets were handed over and the name, not their content.
        calls << QStringLiteral("replace %1 pezzi %2").arg(packets.size()).arg(quoted(name));
        inner_.replace(packets, name);
    }
    void objText(std::function<void(QByteArray)> done) override {
        calls << QStringLiteral("objText");
        inner_.objText(std::move(done));
    }
    void setDetail(scan::PhotogrammetryDetail detail) override {
        calls << QStringLiteral("setDetail ") + scan::detailName(detail);
        inner_.setDetail(detail);
    }
    void startPhotos(const QString& folder) override {
        calls << QStringLiteral("startPhotos ") + quoted(folder);
        inner_.startPhotos(folder);
    }
    void cancelPhotos() override {
        calls << QStringLiteral("cancelPhotos");
        inner_.cancelPhotos();
    }

private:
    scan::ScanViewSource& inner_;
};

// One scan window with all it stands on, kept in ctx.parts. The view talks to `recording`, which
// passes on to `standIn` or, with a scan server, to `real`, which joins server, job and
// reconstruction. Exactly one of `standIn` and `real` is set, and the verbs test `standIn` to know
// which run they are in.
struct ScanWindowPart {
    explicit ScanWindowPart(ScriptContext& ctx) {
        // Decided once, when the part is made, and not looked at again while it lives.
        if (auto* server = scanServerOf(ctx)) {
            // Pools live to the end of the process.
            static WorkPool& photoFiles = *new WorkPool(QStringLiteral("probe.photogrammetry"), 1);
            // The order is forced: the job takes the reconstruction by reference, and the source
            // takes server, job and reconstruction. The destructor undoes it backwards.
            colmap = std::make_unique<scan::ColmapReconstruction>(ctx.scheduler(), ctx.clock(), photoFiles);
            job = std::make_unique<scan::PhotogrammetryJob>(*colmap, ctx.settings, runPaths(ctx));
            real = std::make_unique<scan::ServiceScanSource>(*server, *job, *colmap);
            recording = std::make_unique<RecordingSource>(*real);
        } else {
            standIn = std::make_unique<StandInSource>();
            recording = std::make_unique<RecordingSource>(*standIn);
        }
        scan::ScanViewServices s;
        s.alerts = &ctx.alerts;
        s.panels = &ctx.panels;
        s.files = &ctx.work;
        s.clock = &ctx.clock();
        s.photosFolder = runPaths(ctx).supportFolder() + QStringLiteral("/Fotogrammetria");
        auto* controller = ctx.controller.get();
        // Reading also takes: the path is cleared on the controller, so one hand-over is imported
        // once even if the window is shown again. The lambda keeps a bare pointer to the
        // controller, which is why the part is dropped before the controller goes.
        s.takePendingModel = [controller]() -> std::optional<QString> {
            auto path = controller->pendingModelImport();
            if (path) controller->setPendingModelImport(std::nullopt);
            return path;
        };
        // Opening the guide is no operation of the source, so this hook adds it to the same list
        // by hand, in order with the others.
        s.openGuide = [this] { recording->calls << QStringLiteral("openGuide"); };
        // The 3D view needs OpenGL and a shown window; `grab scan` draws the scene offscreen.
        s.withScene = false;
        view = std::make_unique<scan::ScanView>(*recording, std::move(s));
        // With this attribute show() makes the widget visible and lays it out, but nothing reaches
        // the screen. The verbs rely on it: they ask isVisible() to tell an open window from a
        // closed one.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->setWindowTitle(QStringLiteral("Scansione palco"));
        // The starting size. A `grab scan` with a size of its own changes it, and the window then
        // keeps the new one.
        view->resize(1000, 720);
        // A model requested while the window is already open reaches it through this signal. The
        // connection ends by itself when the view or the controller is destroyed.
        QObject::connect(controller, &ShowController::pendingModelImportChanged, view.get(),
                         &scan::ScanView::pendingModelChanged);
    }
    ~ScanWindowPart() {
        view.reset();  // it closes pairing on the source, which goes after it
        recording.reset();
        real.reset();
        job.reset();
        colmap.reset();
    }

    // Declared from the bottom up, since members are destroyed in reverse. A new member that
    // refers to one of these belongs after it.
    std::unique_ptr<StandInSource> standIn;
    std::unique_ptr<scan::ColmapReconstruction> colmap;
    std::unique_ptr<scan::PhotogrammetryJob> job;
    std::unique_ptr<scan::ServiceScanSource> real;
    std::unique_ptr<RecordingSource> recording;
    std::unique_ptr<scan::ScanView> view;
};

// Lets the effects of a verb play out before the next one. Events posted by an event are taken in
// a later round, up to four deep. Deferred deletions are sent explicitly, because processEvents
// called outside an event loop leaves them waiting. It does not wait for timers or worker threads
// that are still busy.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

ScanWindowPart* windowOf(ScriptContext& ctx, bool make) {
    auto it = ctx.parts.find("scanWindow");
    // The map has lost the type, so this cast holds only as long as nothing else is stored under
    // "scanWindow".
    if (it != ctx.parts.end()) return static_cast<ScanWindowPart*>(it->second.get());
    if (!make) return nullptr;
    auto part = std::make_shared<ScanWindowPart>(ctx);
    ctx.parts["scanWindow"] = part;
    // The window goes before the controller it takes the hand-over from.
    ctx.beforeControllerGoes.push_back([&ctx] { ctx.parts.erase("scanWindow"); });
    return part.get();
}

// A sheet that exists but is hidden counts as closed, so callers get a pointer only when there is
// a sheet to act on.
scan::ModelImportSheet* openSheet(ScanWindowPart& w) {
    auto* sheet = w.view->sheet();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

// Can be repeated: a window that is already visible is not shown again, only its pending events
// are run.
void open(ScriptContext& ctx) {
    auto& w = *windowOf(ctx, true);
    if (!w.view->isVisible()) w.view->show();
    settle();
}

// --- `scanwindow state FILE.json` ----------------------------------------------------------------

std::optional<QString> readJson(const QString& path, Json& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("non riesco a leggere ") + quoted(path);
    // With the last argument false the parser does not throw: broken text gives a discarded value,
    // tested below together with valid JSON that is not an object, such as a list.
    out = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (out.is_discarded() || !out.is_object()) return quoted(path) + QStringLiteral(" non è un oggetto JSON");
    return std::nullopt;
}


std::optional<QString> setState(StandInSource& s, const Json& all) {
    static const std::set<std::string> scanKeys = {
        "enabled",      "listening",    "problem",       "deviceName",    "deviceHasLiDAR",
        "pairingPIN",   "pairingDevice", "pairingAddress", "pairingSuspended", "hasPairedDevices", "serviceName", "sourceName",
        "deviceIgnored", "pieceCount",   "triangleCount", "lastUpdate"};
    static const std::set<std::string> photoKeys = {"supported", "detail",   "phase",     "folderName", "imageCount",
                                                    "skipped",   "progress", "remaining", "stage",      "hasSession"};
    // Names are checked before values, here and in both parts, so a misspelt key is an error and
    // not a field quietly left unchanged.
    for (const auto& [key, value] : all.items())
        if (key != "scan" && key != "photos")
            return QStringLiteral("chiave sconosciuta «%1» (vale scan o photos)").arg(QString::fromStdString(key));
    // Starting from the current state lets a file name only what changes; the rest carries over
    // from the previous `scanwindow state`.
    scan::ScanLinkState link = s.linkState;
    scan::PhotoJobState photos = s.photoState;
    if (all.contains("scan")) {
        const Json& j = all["scan"];
        if (!j.is_object()) return QStringLiteral("scan vuole un oggetto");
        for (const auto& [key, value] : j.items())
            if (!scanKeys.count(key)) return QStringLiteral("scan: campo sconosciuto «%1»").arg(QString::fromStdString(key));
        // Shared by all the reads below and tested once after the last of them.
        std::optional<QString> error;
        StateFields f{j, QStringLiteral("scan"), error};
        f.flag("enabled", link.enabled);
        f.flag("listening", link.listening);
        f.optionalText("problem", link.problem);
        f.optionalText("deviceName", link.deviceName);
        f.flag("deviceHasLiDAR", link.deviceHasLiDAR);
        f.optionalText("pairingPIN", link.pairingPIN);
        f.optionalText("pairingDevice", link.pairingDevice);
        f.optionalText("pairingAddress", link.pairingAddress);
        f.flag("pairingSuspended", link.pairingSuspended);
        f.flag("hasPairedDevices", link.hasPairedDevices);
        f.text("serviceName", link.serviceName);
        f.optionalText("sourceName", link.sourceName);
        f.flag("deviceIgnored", link.deviceIgnored);
        // Sets the numbers shown, not the meshes. A later `scanwindow pieces` counts again and
        // overwrites both.
        f.number("pieceCount", link.pieces);
        f.number("triangleCount", link.triangles);
        // The date travels as text, starting from the current one. After the read an empty
        // optional means no date, and any text has to parse as ISO 8601, as in
        // 2030-01-31T10:00:00.
        std::optional<QString> when = link.lastUpdate ? std::optional(link.lastUpdate->toString(Qt::ISODate)) : std::nullopt;
        f.optionalText("lastUpdate", when);
        if (error) return error;
        if (!when) {
            link.lastUpdate.reset();
        } else {
            const QDateTime t = QDateTime::fromString(*when, Qt::ISODate);
            if (!t.isValid()) return QStringLiteral("scan.lastUpdate vuole una data ISO 8601");
            link.lastUpdate = t;
        }
    }
    if (all.contains("photos")) {
        const Json& j = all["photos"];
        if (!j.is_object()) return QStringLiteral("photos vuole un oggetto");
        for (const auto& [key, value] : j.items())
            if (!photoKeys.count(key))
                return QStringLiteral("photos: campo sconosciuto «%1»").arg(QString::fromStdString(key));
        std::optional<QString> error;
        StateFields f{j, QStringLiteral("photos"), error};
        f.flag("supported", photos.supported);
        // Read apart because the text must be translated first. If it is still empty afterwards,
        // the current detail stays.
        QString detail;
        f.text("detail", detail);
        f.optionalText("folderName", photos.folderName);
        f.number("imageCount", photos.imageCount);
        f.number("skipped", photos.skipped);
        f.number("progress", photos.progress);
        f.optionalNumber("remaining", photos.remaining);
        f.optionalText("stage", photos.stage);
        f.flag("hasSession", photos.hasSession);
        if (error) return error;
        if (!detail.isEmpty()) {
            const auto d = scan::detailFromName(detail);
            if (!d) return QStringLiteral("photos.detail vuole preview, reduced, medium o full");
            photos.detail = *d;
        }
        if (j.contains("phase")) {
            using K = scan::PhotogrammetryPhase::Kind;
            const Json& p = j["phase"];
            static const std::map<std::string, K> kinds = {
                {"idle", K::idle}, {"running", K::running}, {"finished", K::finished}, {"cancelled", K::cancelled}};
            // A phase is either one of four bare words or an object whose only key is `failed`
            // with its text. The bare word `failed` is refused, as it brings no text to show.
            if (p.is_string() && kinds.count(p.get<std::string>())) {
                // The text is emptied along with the change, so a message from an earlier failure
                // does not linger.
                photos.phase = {kinds.at(p.get<std::string>()), {}};
            } else if (p.is_object() && p.size() == 1 && p.contains("failed") && p["failed"].is_string()) {
                photos.phase = {K::failed, QString::fromStdString(p["failed"].get<std::string>())};
            } else {
                return QStringLiteral("photos.phase vuole idle, running, finished, cancelled o {\"failed\": TESTO}");
            }
        }
    }
    // Past this point nothing can fail. Both parts are stored before the one signal, so the view
    // does not see a new link beside old photos.
    s.linkState = link;
    s.photoState = photos;
    s.set();
    return std::nullopt;
}

// --- the verbs --------------------------------------------------------------------------------------

bool clickSheet(scan::ModelImportSheet& sheet, const QString& text) {
    // Wants the exact text, and passes over a hidden or disabled button with that text to look for
    // another. The first that fits is clicked.
    for (auto* b : sheet.findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible() && b->isEnabled()) {
            b->click();
            return true;
        }
    return false;
}

// Returns nothing when done, or the error text. `open` and `close` work in any state, `state` and
// `pieces` make the window if needed without showing it, and the others need it visible. With the
// sheet open, `click`, `set` and `key` go to the sheet.
std::optional<QString> scanWindowVerb(ScriptContext& ctx, const QString& args, QTextStream&) {
    // Only the first space splits, so later ones stay in the argument: `click Importa modello`
    // gives `click` and `Importa modello`.
    const QString sub = args.section(QLatin1Char(' '), 0, 0);
    const QString rest = args.section(QLatin1Char(' '), 1).trimmed();
    const auto usage = QStringLiteral("«scanwindow» vuole open, close, state FILE.json, pieces FILE.dorbelscan, "
                                      "click TESTO, set \"ETICHETTA=VALORE\", drop PERCORSO o key Return|Escape");
    if (sub == u"open" && rest.isEmpty()) {
        open(ctx);
        return std::nullopt;
    }
    if (sub == u"close" && rest.isEmpty()) {
        if (auto* w = windowOf(ctx, false)) {
            // The sheet is dismissed first, or it would still be open over a hidden window. The
            // part itself stays, with its state and its list of calls, for the next open.
            if (auto* sheet = openSheet(*w)) sheet->reject();
            w->view->hide();
            settle();
        }
        return std::nullopt;
    }
    if (sub == u"state" || sub == u"pieces") {
        if (rest.isEmpty()) return usage;
        auto& w = *windowOf(ctx, true);
        if (!w.standIn) return QStringLiteral("«scanwindow %1» vale solo senza --scan (con il server vero usa «scan»)").arg(sub);
        if (sub == u"state") {
            Json j;
            if (auto error = readJson(rest, j)) return error;
            return setState(*w.standIn, j);
        }
        RegularFile file = RegularFile::open(rest);
        std::optional<QByteArray> bytes;
        if (file.isOpen()) bytes = file.read(file.size());
        if (!bytes) return QStringLiteral("non riesco a leggere ") + quoted(rest);
        const auto pieces = scan::readSavedScan(*bytes);
        if (pieces.empty() && !bytes->isEmpty()) return quoted(rest) + QStringLiteral(" non è una scansione salvata");
        // The name set by the script is kept for the new pieces; replacePieces drops it when there
        // are none.
        w.standIn->replacePieces(pieces, w.standIn->linkState.sourceName);
        return std::nullopt;
    }
    auto* w = windowOf(ctx, false);
    if (!w || !w->view->isVisible()) return QStringLiteral("la finestra di scansione è chiusa: prima «scanwindow open»");
    auto* sheet = openSheet(*w);
    std::optional<QString> error;
    if (sub == u"click" && !rest.isEmpty()) {
        // One pair of quotes around the text is removed. The length test keeps a lone quote, which
        // is both start and end, from being cut.
        const QString text = rest.startsWith(u'"') && rest.endsWith(u'"') && rest.size() > 1 ? rest.mid(1, rest.size() - 2) : rest;
        // The sheet is window-modal: while it is open only its buttons answer.
        const bool done = sheet ? clickSheet(*sheet, text) : w->view->click(text);
        if (!done) error = QStringLiteral("nessun pulsante attivo ") + quoted(text);
    } else if (sub == u"set" && !rest.isEmpty()) {
        QString pair = rest;
        if (pair.startsWith(u'"') && pair.endsWith(u'"') && pair.size() > 1) pair = pair.mid(1, pair.size() - 2);
        const qsizetype eq = pair.indexOf(u'=');
        // Covers a missing sign (-1) and an empty label (0). Only the first sign splits, so
        // `Nome=a=b` sets `Nome` to `a=b`, and `Nome=` passes an empty value.
        if (eq <= 0) return QStringLiteral("«scanwindow set» vuole \"ETICHETTA=VALORE\"");
        const QString label = pair.left(eq), value = pair.mid(eq + 1);
        const bool done = sheet ? sheet->setControl(label, value) : w->view->setControl(label, value);
        if (!done) error = QStringLiteral("nessun controllo %1 che accetti %2").arg(quoted(label), quoted(value));
    } else if (sub == u"drop" && !rest.isEmpty()) {
        if (sheet) return QStringLiteral("c'è il foglio «Importa modello» aperto");
        // A relative path counts from the working directory of the probe. Whether the file is
        // there or fits is left to the view, as with a real drop.
        w->view->dropUrls({QUrl::fromLocalFile(QFileInfo(rest).absoluteFilePath())});
    } else if (sub == u"key" && (rest == u"Return" || rest == u"Escape")) {
        const int key = rest == u"Return" ? Qt::Key_Return : Qt::Key_Escape;
        QWidget* target = sheet ? static_cast<QWidget*>(sheet) : w->view.get();
        // Press and release go straight to the sheet or the view, whichever child has the focus.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    } else {
        return usage;
    }
    // Run after a failed attempt too, so the next verb starts from a quiet window either way.
    settle();
    return error;
}

Json linesJson(const QStringList& lines) {
    Json out = Json::array();
    for (const QString& l : lines) out.push_back(l.toStdString());
    return out;
}

// Three answers: a discarded value when the run made no window, null when it is hidden, an object
// when it is open. It looks without making, so a dump does not bring a window into being.
Json section(ScriptContext& ctx) {
    auto* w = windowOf(ctx, false);
    if (!w) return Json(Json::value_t::discarded);
    if (!w->view->isVisible()) return nullptr;
    auto* sheet = openSheet(*w);
    return {{"title", w->view->windowTitle().toStdString()},
            {"lines", linesJson(w->view->lines())},
            {"sheet", sheet ? linesJson(sheet->lines()) : Json(nullptr)},
            {"calls", linesJson(w->recording->calls)}};
}

// Runs while the program's globals are set up. The dump section is registered only if the verb
// was.
const bool registered = registerScriptVerb("scanwindow", scanWindowVerb) && registerDumpSection("scanWindow", section);

}  // namespace

std::optional<QString> requestModel(ScriptContext& ctx, const QString& path) {
    if (path.isEmpty()) return QStringLiteral("«request model» vuole un file");
    // As the shell hands a model over: the file waits on the controller, the window is asked for
    // and takes it when it shows (or at once when it is open).
    ctx.controller->setPendingModelImport(QFileInfo(path).absoluteFilePath());
    // The controller is told as the shell would tell it, but the window shown is the probe's own,
    // opened on the next line. The path is set before that, so the window finds it when it shows.
    ctx.controller->setScanVisible(true);
    open(ctx);
    return std::nullopt;
}

namespace {

// The window's 3D pane drawn into `picture` as the view shows it once framed: the scene offscreen
// (the window of a run has no OpenGL view of its own), then the pane's texts over it. Nothing
// changes where OpenGL is missing.
void drawScene(ScanWindowPart& w, QImage& picture) {
    auto* splitter = w.view->findChild<QSplitter*>();
    // The second pane of the splitter is the 3D one. If the view has no such pane, or it has no
    // area, the picture stays as it was grabbed.
    QWidget* pane = splitter && splitter->count() > 1 ? splitter->widget(1) : nullptr;
    if (!pane || pane->width() < 1 || pane->height() < 1) return;
    render::OffscreenMeshRenderer renderer(4);
    if (!renderer.isValid()) return;
    const auto& meshes = w.recording->meshes();
    // New for each grab, so the framing comes from the present pieces and not from a camera left
    // by an earlier picture.
    scan::SceneSync sync;
    sync.sync(meshes, w.recording->revision());
    render::MeshScene scene;
    scan::putNodes(scene, QStringLiteral("assi"), scan::axesNodes());
    // A piece without a packet has nothing to draw and is skipped.
    for (const auto& [id, mesh] : meshes)
        if (mesh.packet) scan::putNodes(scene, id.toString(QUuid::WithoutBraces), scan::pieceNodes(*mesh.packet));
    if (const auto pose = w.recording->pose()) scan::putNodes(scene, QStringLiteral("iPad"), scan::deviceNodes(*pose));
    render::SceneCamera camera;
    camera.fieldOfView = scan::SceneSync::kFieldOfView;
    camera.nearPlane = 0.01;
    camera.farPlane = 500;
    // The view used when there is nothing to frame: from a height of 1.6 and 4 back, looking at a
    // point 0.8 above the origin. A framing found below replaces both points.
    camera.position = QVector3D(0, 1.6f, 4);
    camera.target = QVector3D(0, 0.8f, 0);
    if (const auto f = sync.afterSync(meshes, w.view->frameToken())) {
        camera.position = QVector3D(f->eye[0], f->eye[1], f->eye[2]);
        camera.target = QVector3D(f->centre[0], f->centre[1], f->centre[2]);
    }
    const QImage drawn = renderer.render(scene, camera, scan::sceneLights(), pane->size());
    if (drawn.isNull()) return;
    QPainter p(&picture);
    // The pane's corner in view coordinates, which are also the picture's, since the grab covers
    // the whole view.
    const QPoint at = pane->mapTo(w.view.get(), QPoint());
    p.drawImage(at, drawn);
    // The labels were in the grab, but the scene has just covered them, so they are drawn again.
    // Leaving out the background flag keeps them from painting a filled box over the scene.
    for (auto* label : pane->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->isVisibleTo(pane))
            label->render(&p, label->mapTo(w.view.get(), QPoint()), QRegion(), QWidget::DrawChildren);
}

}  // namespace

// `grab scan`: the window as the script left it (opened here when the script did not).
int grabScanWindow(ScriptContext& ctx, const QString& png, std::optional<QSize> size) {
    open(ctx);
    // Cannot be null: open has just made the part if it was missing.
    auto& w = *windowOf(ctx, false);
    if (size) w.view->resize(*size);
    // A second round, because a new size is laid out through events and the grab has to see the
    // result.
    settle();
    QImage picture = w.view->grab().toImage();
    // The painting order is the stacking order: window, then scene, then sheet. The sheet may lie
    // over the 3D pane and has to come last.
    drawScene(w, picture);
    QStringList lines = w.view->lines();
    if (auto* sheet = openSheet(w)) {
        // The sheet drawn over the window, centred at its top as a window-modal sheet sits.
        const QImage over = sheet->grab().toImage();
        QPainter p(&picture);
        // With a window 1000 wide and a sheet of 400 it starts at 300. A wider sheet gets a
        // negative start and loses the same amount on both sides.
        p.drawImage(QPoint((picture.width() - over.width()) / 2, 0), over);
        p.end();
        for (const QString& l : sheet->lines()) lines << QStringLiteral("foglio ") + l;
    }
    // On failure nothing goes to the output, neither path nor lines, and the exit code is 1.
    if (!picture.save(png, "PNG")) {
        err() << "Impossibile scrivere \"" << png << "\"\n";
        return 1;
    }
    out() << QFileInfo(png).absoluteFilePath() << "\n";
    for (const QString& l : lines) out() << l << "\n";
    return 0;
}

}  // namespace probe
