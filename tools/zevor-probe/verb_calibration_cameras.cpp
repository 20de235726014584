// zevor-probe calibration cameras: the camera list, a simulated picture, a
// photo from a camera; in `run`, a probe-only scan tablet link (`scanlink`),
// a calibration camera driven line by line (`camera`) and the dump section `camera`.
#include "Script.h"
#include "Verb.h"

#include "calibration/CalibrationCamera.h"
#include "calibration/DeviceCalibrationCamera.h"
#include "calibration/GrayCode.h"
#include "calibration/RemoteCalibrationCamera.h"
#include "calibration/SimulatedCalibrationCamera.h"
#include "devicelink/ScanCameraLink.h"
#include "media/qt/QtCapture.h"
#include "platform/Time.h"
#include "playback/PlaybackEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QThread>

using namespace zevor;

namespace {

// Printed after each argument error of the three camera subcommands. The text in
// verb_calibration.cpp does not list them, so a change to their options belongs here.
const char* kCameraUsage =
    "uso: zevor-probe calibration cameras [--simulator]\n"
    "     zevor-probe calibration simulate [FOTOGRAMMA|none] [--count N] --png USCITA\n"
    "     zevor-probe calibration snap ID USCITA.png\n";

// Local to this file through the unnamed namespace, so it does not clash with the function of the
// same name in verb_calibration.cpp. Here a problem text is mandatory, and the exit code is 2 as
// well.
int usage(const QString& problem) {
    probe::err() << problem << "\n" << kCameraUsage;
    return 2;
}

// Reports its own failure, so callers just return 1.
bool writePng(const QImage& picture, const QString& path) {
    QImageWriter writer(path, "png");
    if (writer.write(picture)) return true;
    probe::err() << "impossibile scrivere «" << path << "»: " << writer.errorString() << "\n";
    return false;
}

Json listJson(const std::vector<CalibrationCameraInfo>& list) {
    // Starting from an explicit array makes an empty camera list print as [] and not as null.
    Json out = Json::array();
    for (const auto& c : list) out.push_back({{"id", c.id.toStdString()}, {"name", c.name.toStdString()}});
    return out;
}

// Prints the list as one line of JSON. The simulated camera is asked for only with "--simulator".
int runCameras(QStringList args) {
    bool simulator = false;
    for (const QString& a : args) {
        if (a == QLatin1String("--simulator")) simulator = true;
        else return usage(QStringLiteral("argomento sconosciuto «") + a + QStringLiteral("»"));
    }
    // The backend is a local object passed by pointer, so it must stay alive until the list has
    // been made.
    media::QtCaptureBackend devices;
    probe::out() << QString::fromStdString(listJson(CalibrationCameraInfo::available(simulator, {.devices = &devices})).dump())
                 << "\n";
    return 0;
}

// The pattern of the default plan named by `name`; none for "none".
std::optional<std::optional<QImage>> patternNamed(const QString& name) {
    // The two levels answer different questions: the outer one whether the name is known, the
    // inner one whether there is a picture. "none" is a known name without a picture, whereas an
    // unknown name returns the outer level empty.
    if (name == QLatin1String("none")) return std::optional<QImage>();
    const GrayCodePlan plan;
    const auto frame = GrayCodeFrame::fromName(name);
    const auto frames = plan.frames();
    // The name must belong to the default plan as well as parse, the same rule that `calibration
    // show` applies.
    if (!frame || std::find(frames.begin(), frames.end(), *frame) == frames.end()) return std::nullopt;
    return std::optional<QImage>(plan.image(*frame));
}

// The frame word may be left out and then counts as "none", so the camera is rendered with no
// pattern. "--png" is mandatory and is checked after the whole line has been read.
int runSimulate(QStringList args) {
    QString frameName = QStringLiteral("none"), out;
    int count = 1;
    bool haveFrame = false;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--count")) {
            bool ok = false;
            count = args.isEmpty() ? 0 : args.takeFirst().toInt(&ok);
            // A missing value leaves `ok` false and is refused together with 0 and with anything
            // above 100000.
            if (!ok || count < 1 || count > 100000) return usage(QStringLiteral("«--count» vuole un numero da 1"));
        } else if (a == QLatin1String("--png")) {
            if (args.isEmpty()) return usage(QStringLiteral("«--png» vuole un file"));
            out = args.takeFirst();
        } else if (!haveFrame && !a.startsWith(QLatin1String("--"))) {
            frameName = a;
            haveFrame = true;
        } else {
            return usage(QStringLiteral("argomento sconosciuto «") + a + QStringLiteral("»"));
        }
    }
    if (out.isEmpty()) return usage(QStringLiteral("manca «--png»"));
    const auto shown = patternNamed(frameName);
    // An unknown frame returns 1 without the usage text, since the line itself was well formed.
    if (!shown) {
        probe::err() << "fotogramma sconosciuto «" << frameName << "»\n";
        return 1;
    }
    // The camera asks this function for the pattern and gets the inner optional, which is empty
    // for "none". It refers to `shown`, which is declared earlier and therefore outlives the
    // camera.
    SimulatedCalibrationCamera camera([&] { return *shown; }, mainScheduler());
    QImage picture;
    // The pictures come one after another from the same camera object and only the last is kept:
    // "--count 5" saves the fifth.
    for (int i = 0; i < count; ++i) picture = camera.render();
    if (!writePng(picture, out)) return 1;
    probe::out() << "foto " << picture.width() << "x" << picture.height() << "\n";
    return 0;
}

// Opens the camera, starts it, asks for one frame and turns the event loop by hand until the
// answer comes. The camera is stopped before the picture is saved, so a slow or failed write does
// not keep it running.
int runSnap(QStringList args) {
    if (args.size() != 2) return usage(QStringLiteral("servono l'id della camera e il file d'uscita"));
    media::QtCaptureBackend devices;
    // The fields are filled by position. The null pointer is the tablet link, which this command
    // does not have, and the last entry is a pattern source that stays empty because nothing is
    // being projected.
    CalibrationCameraSources sources{&devices, nullptr, &mainScheduler(), &systemMediaClock(), [] {
                                         return std::optional<QImage>();
                                     }};
    auto opened = makeCalibrationCamera(args[0], sources);
    if (opened.error) {
        probe::err() << text(*opened.error) << "\n";
        return 1;
    }
    if (const auto error = opened.camera->start()) {
        probe::err() << text(*error) << "\n";
        return 1;
    }
    // The outer level is empty while no answer has come. A filled outer level with an empty inner
    // one means the camera finished without a photo, which also ends the wait.
    std::optional<std::optional<QImage>> answer;
    opened.camera->nextFrame([&](std::optional<QImage> p) { answer = std::move(p); });
    // The device camera gives up by itself after its time-out; this is only a backstop.
    QElapsedTimer waited;
    waited.start();
    // Nothing else runs the event loop in this command, so answers delivered through events arrive
    // only from these calls. processEvents() returns at once when nothing is pending, and the
    // short sleep keeps the loop from using a full processor core.
    while (!answer && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(500);
    }
    opened.camera->stop();
    // A wait that ran out and a camera that answered without a picture give the same message. The
    // order of the two tests matters, because the inner level can be read only once the outer one
    // is filled.
    if (!answer || !*answer) {
        probe::err() << "la camera non ha dato nessuna foto\n";
        return 1;
    }
    if (!writePng(**answer, args[1])) return 1;
    probe::out() << "foto " << (*answer)->width() << "x" << (*answer)->height() << "\n";
    return 0;
}

// ---- `run`: a fake scan tablet link and a camera driven line by line.

class ProbeTabletLink final : public devicelink::ScanCameraLink {
public:
    // Stays true even with no tablet present: `name` decides whether one is connected.
    bool enabled() const override { return true; }
    std::optional<QString> deviceName() const override { return name; }
    bool deviceHasCamera() const override { return hasCamera; }
    std::optional<devicelink::ScanCameraStatus> cameraStatus() const override { return status; }
    std::optional<QString> pairingPIN() const override { return std::nullopt; }
    std::optional<QString> pairingDevice() const override { return std::nullopt; }
    // Takes commands only while a tablet is named. Without one it returns false and records
    // nothing, so `sent` holds just what a connected tablet would have received.
    bool sendCameraCommand(const devicelink::ScanCameraCommand& command) override {
        if (!name) return false;
        sent.push_back(command);
        return true;
    }
    // Empty means no tablet is connected. `scanlink tablet` fills it and `scanlink gone` clears
    // it.
    std::optional<QString> name;
    bool hasCamera = false;
    // The last status set by `scanlink status`. It is dropped when a tablet arrives or leaves, so
    // one tablet's report is not taken for another's.
    std::optional<devicelink::ScanCameraStatus> status;
    // Commands in the order they were sent, for the dump. `camera open` empties it, so it covers
    // the time since the last open.
    std::vector<devicelink::ScanCameraCommand> sent;
};

// Holds what the `scanlink` and `camera` verbs share during a run. The order of the members
// matters: the camera is given pointers to `link` and `devices`, and members are destroyed in
// reverse order, so both must be declared before `camera`.
struct CameraRun {
    ProbeTabletLink link;
    std::unique_ptr<media::QtCaptureBackend> devices;
    std::unique_ptr<CalibrationCamera> camera;
    // `running` and `locked` record what the script last asked for and are not read back from the
    // camera.
    bool running = false;
    bool locked = false;
    int previews = 0;
    // The reason the last `camera open` failed, empty if it succeeded. It is shown in the dump.
    std::optional<QString> error;
    // Not reset by `camera open`, so a call number is not used twice in a run, even when an
    // earlier camera answers late.
    int nextCall = 1;
    std::vector<int> pendingCalls;  // `camera frame` calls not yet ended

    // The capture backend is created on first use, so a script that uses just `scanlink` does not
    // start it.
    media::QtCaptureBackend& backend() {
        if (!devices) devices = std::make_unique<media::QtCaptureBackend>();
        return *devices;
    }
};

// The first verb or dump that asks creates the state in the script context. The key must differ
// from the "calibration" one in verb_calibration.cpp, because the stored type is cast without a
// check.
std::shared_ptr<CameraRun> runOf(probe::ScriptContext& ctx) {
    auto& part = ctx.parts["calibrationCamera"];
    if (!part) part = std::make_shared<CameraRun>();
    return std::static_pointer_cast<CameraRun>(part);
}

// An empty file gives an empty byte array, not an error. Only a file that cannot be opened sets
// `problem`.
std::optional<QByteArray> readFile(const QString& path, QString& problem) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("impossibile leggere «") + path + QStringLiteral("»");
        return std::nullopt;
    }
    return f.readAll();
}

std::optional<QString> scanlinkVerb(probe::ScriptContext& ctx, const QString& line, QTextStream&) {
    auto run = runOf(ctx);
    ProbeTabletLink& link = run->link;
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // value(0) gives an empty text when there are no words, so a bare `scanlink` falls through to
    // the message at the end.
    const QString what = w.value(0);
    if (what == QLatin1String("tablet") && w.size() == 3 &&
        (w[2] == QLatin1String("camera") || w[2] == QLatin1String("old"))) {
        // The new tablet is fully described before the callback runs, so a listener that questions
        // the link from inside it sees the new state. "old" stands for a tablet without a camera.
        link.name = w[1];
        link.hasCamera = w[2] == QLatin1String("camera");
        link.status.reset();
        if (link.onCameraDevice) link.onCameraDevice(true);
        return std::nullopt;
    }
    if (what == QLatin1String("gone") && w.size() == 1) {
        // Cleared before the callback for the same reason: a listener told that the tablet left
        // must not still find its name or status.
        link.name.reset();
        link.status.reset();
        if (link.onCameraDevice) link.onCameraDevice(false);
        return std::nullopt;
    }
    if (what == QLatin1String("status") && w.size() >= 2) {
        if (!link.name) return QStringLiteral("«scanlink status» vuole un tablet collegato");
        // Built from scratch each time, so nothing from the previous status carries over.
        devicelink::ScanCameraStatus s;
        // The two keywords count only when they stand alone. `status active now` has three words
        // and becomes the message "active now", cut from the raw line so that the spacing inside
        // it is kept.
        if (w[1] == QLatin1String("active") && w.size() == 2) s.active = true;
        else if (w[1] == QLatin1String("locked") && w.size() == 2) s.active = s.locked = true;
        else s.message = line.section(QLatin1Char(' '), 1).trimmed();
        // The status is only stored and no callback is made, so a camera sees it the next time it
        // asks the link.
        link.status = s;
        return std::nullopt;
    }
    if (what == QLatin1String("shot") && w.size() == 3) {
        bool ok = false;
        const uint32_t id = w[1].toUInt(&ok);
        if (!ok) return QStringLiteral("«") + w[1] + QStringLiteral("» non è l'id di una foto");
        QString problem;
        // The file is read before the connection is checked, so a wrong path is a script error
        // even when no tablet is there.
        const auto data = readFile(w[2], problem);
        if (!data) return problem;
        // The id comes from the script and is not compared with the commands sent, so a script can
        // also deliver a photo that nobody asked for. Without a tablet or a listener the photo is
        // dropped silently.
        if (link.name && link.onCameraShot) link.onCameraShot(id, *data);
        return std::nullopt;
    }
    if (what == QLatin1String("preview") && w.size() == 2) {
        QString problem;
        const auto data = readFile(w[1], problem);
        if (!data) return problem;
        // Follows the same rule as a shot: without a tablet or a listener the preview is dropped
        // and the line still succeeds.
        if (link.name && link.onCameraPreview) link.onCameraPreview(*data);
        return std::nullopt;
    }
    return QStringLiteral("«scanlink» vuole tablet NOME camera|old, gone, status active|locked|MESSAGGIO, "
                          "shot ID FILE o preview FILE");
}

// The result points into the run and the script context, so a camera made from it must not outlive
// them. The pattern is looked up at each call, which lets a camera opened before `calibration
// show` see the pattern set later.
CalibrationCameraSources sourcesOf(probe::ScriptContext& ctx, CameraRun& run) {
    PlaybackEngine* engine = ctx.playback;
    return {&run.backend(), &run.link, &ctx.scheduler(), &ctx.clock(), [engine]() -> std::optional<QImage> {
                if (engine && engine->calibrationPattern()) return engine->calibrationPattern()->image;
                return std::nullopt;
            }};
}

std::optional<QString> cameraVerb(probe::ScriptContext& ctx, const QString& line, QTextStream& out) {
    auto run = runOf(ctx);
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString what = w.value(0);
    if (what == QLatin1String("list") && (w.size() == 1 || (w.size() == 2 && w[1] == QLatin1String("simulator")))) {
        // The word count doubles as the flag: the condition above lets a second word through only
        // if it is "simulator".
        out << QString::fromStdString(listJson(CalibrationCameraInfo::available(w.size() == 2, sourcesOf(ctx, *run))).dump())
            << "\n";
        return std::nullopt;
    }
    if (what == QLatin1String("open") && w.size() == 2) {
        // The old camera is stopped and destroyed before a new one is made, because both would use
        // the same link and backend. `sent` is cleared after that, so commands the old camera
        // sends while stopping do not show up in the new camera's list.
        if (run->camera) run->camera->stop();
        run->camera.reset();
        run->running = run->locked = false;
        run->previews = 0;
        run->link.sent.clear();
        auto opened = makeCalibrationCamera(w[1], sourcesOf(ctx, *run));
        // A camera that cannot be opened is not a script error. The reason is kept for the dump
        // and the script goes on, so a script can check for a failure it expects.
        run->error = opened.error ? std::optional<QString>(text(*opened.error)) : std::nullopt;
        if (!opened.camera) return std::nullopt;
        // The run owns the camera and the camera owns this callback. A shared pointer here would
        // close the circle and neither would be freed. It is set before start(), so previews sent
        // during the start are counted too.
        std::weak_ptr<CameraRun> weak = run;
        opened.camera->onPreview = [weak](const QImage&) {
            if (auto r = weak.lock()) ++r->previews;
        };
        // When the start fails the new camera is destroyed on return and `run->camera` stays
        // empty. A following `camera frame` then reports that no camera is open.
        if (const auto error = opened.camera->start()) {
            run->error = text(*error);
            return std::nullopt;
        }
        run->camera = std::move(opened.camera);
        run->running = true;
        return std::nullopt;
    }
    // From here on each command is a single word and needs an open camera. The camera is checked
    // before the word, so an unknown word with none open gets the "nessuna camera aperta" message.
    if (w.size() != 1) return QStringLiteral("«camera» vuole list [simulator], open ID, frame, lock, unlock o stop");
    if (!run->camera) return QStringLiteral("nessuna camera aperta");
    if (what == QLatin1String("frame")) {
        const int call = run->nextCall++;
        // Registered before nextFrame(), which may answer during the call. In the other order the
        // erase would come first and the number would stay in the list for good.
        run->pendingCalls.push_back(call);
        std::weak_ptr<CameraRun> weak = run;
        QTextStream* printTo = &out;
        // The answer may come while a later script line is running, and its text is printed then,
        // so the output can appear after that of other lines.
        run->camera->nextFrame([weak, call, printTo](std::optional<QImage> p) {
            // A camera let go at the end of the run answers too; the run's output is gone by then.
            auto r = weak.lock();
            if (!r) return;
            std::erase(r->pendingCalls, call);
            if (p) *printTo << "camera: foto " << p->width() << "x" << p->height() << "\n";
            else *printTo << "camera: nessuna foto\n";
        });
        return std::nullopt;
    }
    if (what == QLatin1String("lock")) {
        run->camera->lockExposure();
        run->locked = true;
        return std::nullopt;
    }
    if (what == QLatin1String("unlock")) {
        run->camera->unlockExposure();
        run->locked = false;
        return std::nullopt;
    }
    if (what == QLatin1String("stop")) {
        // The camera object is kept, so its name stays in the dump and later commands still reach
        // it. `camera open` is what replaces it.
        run->camera->stop();
        run->running = false;
        return std::nullopt;
    }
    return QStringLiteral("«camera» vuole list [simulator], open ID, frame, lock, unlock o stop");
}

const char* actionName(devicelink::ScanCameraCommand::Action a) {
    using A = devicelink::ScanCameraCommand::Action;
    // Without a default branch, a compiler that checks switches over enumerations can point out an
    // action added later. The empty text after the switch covers values outside the list.
    switch (a) {
    case A::start: return "start";
    case A::stop: return "stop";
    case A::lock: return "lock";
    case A::unlock: return "unlock";
    case A::shot: return "shot";
    }
    return "";
}

Json cameraSection(probe::ScriptContext& ctx) {
    auto run = runOf(ctx);
    Json j = Json::object();
    j["name"] = run->camera ? Json(run->camera->name().toStdString()) : Json(nullptr);
    j["running"] = run->running;
    j["locked"] = run->locked;
    Json waiting = Json::array();
    // A remote camera reports the ids of its open shots, which can be compared with those in
    // "sent". The other cameras give the script's own call numbers: after two `frame` lines and an
    // answer to the first, the list is [2]. With no camera open the cast gives null and the call
    // numbers are used.
    if (auto* remote = dynamic_cast<RemoteCalibrationCamera*>(run->camera.get()))
        for (uint32_t id : remote->waitingIDs()) waiting.push_back(id);
    else
        for (int call : run->pendingCalls) waiting.push_back(call);
    j["waiting"] = waiting;
    Json sent = Json::array();
    // Each command becomes a pair of action name and id, in the order of sending, so a script can
    // check the sequence as well as the content.
    for (const auto& c : run->link.sent) sent.push_back(Json::array({actionName(c.action), c.id}));
    j["sent"] = sent;
    j["previews"] = run->previews;
    j["error"] = run->error ? Json(run->error->toStdString()) : Json(nullptr);
    return j;
}

// Registration runs during static initialisation. The chain stops at the first call that returns
// false, so the entries after it would not be registered.
const bool registered = probe::registerScriptVerb("scanlink", scanlinkVerb) &&
                        probe::registerScriptVerb("camera", cameraVerb) &&
                        probe::registerDumpSection("camera", cameraSection);

}  // namespace

// The camera subcommands of `zevor-probe calibration`; empty when `what` is none of them.
std::optional<int> runCalibrationCameras(const QString& what, const QStringList& args) {
    // The exit code is wrapped in an optional so that success, which is 0, differs from a word not
    // known here. runCalibration goes on to its own subcommands only in the second case.
    if (what == QLatin1String("cameras")) return runCameras(args);
    if (what == QLatin1String("simulate")) return runSimulate(args);
    if (what == QLatin1String("snap")) return runSnap(args);
    return std::nullopt;
}
