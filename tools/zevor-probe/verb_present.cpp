// zevor-probe present SHOW [--script FILE] --outputs N --for SECONDS: runs a
// show on the real engine and clock, opens N output windows (windowed, side
// by side) and lets them present for SECONDS, then prints per window the
// frames presented and the longest gap between two. Also the `frames` dump
// section: per presenting view, frames presented and frames whose picture
// changed since the run began.
#include "Script.h"
#include "Verb.h"


#include "playback/PlaybackEngine.h"
#include "outputs/OutputWindowController.h"
#include "outputs/StageSurface.h"
#include "render/FrameClock.h"
#include "render/LayerWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace zevor;

namespace {

const char* kUsage = "uso: zevor-probe present SHOW [--script FILE] --outputs N --for SECONDI [--go]";

int fail(const QString& text, int code) {
    probe::err() << text << "\n";
    return code;
}

Json framesSection(probe::ScriptContext&) {
    const auto& clock = render::FrameClock::shared();
    Json views = Json::array();
    for (const auto* p : clock.presenters()) {
        if (!p) continue;
        views.push_back({{"view", p->presenterName().toStdString()},
                         {"presented", p->framesPresented()},
                         {"changed", p->framesChanged()}});
    }
    return {{"clockFrames", clock.frames()}, {"views", views}};
}

const bool registeredFrames = probe::registerDumpSection("frames", framesSection);

struct Window {
    std::unique_ptr<OutputWindowController> controller;
    std::vector<qint64> swaps;  // ns since the measurement began
    std::vector<double> latencies;  // new picture arrived → swapped, seconds
    double firstNewPicture = -1;    // FrameClock::now() of the first swap of a new picture
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int runPresent(const QStringList& all) {
    QStringList args = all;
    QString show, script;
    int outputs = 1;
    double seconds = 0;
    bool go = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        bool ok = true;
        if (a == QLatin1String("--script")) script = value();
        else if (a == QLatin1String("--outputs")) outputs = value().toInt(&ok);
        else if (a == QLatin1String("--for")) seconds = value().toDouble(&ok);
        else if (a == QLatin1String("--go")) go = true;
        else if (show.isEmpty() && !a.startsWith(QLatin1String("--"))) show = a;
        else return fail(QString::fromLatin1(kUsage), 2);
        if (!ok) return fail(QString::fromLatin1(kUsage), 2);
    }
    if (show.isEmpty() || outputs < 1 || outputs > 16 || !(seconds > 0 && seconds <= 600))
        return fail(QString::fromLatin1(kUsage) + QStringLiteral(" (N da 1 a 16, SECONDI da 0 a 600)"), 2);
    if (!StageSurface::openGLAvailable())
        return fail(QStringLiteral("OpenGL non disponibile (piattaforma ") + QGuiApplication::platformName() +
                        QStringLiteral("): serve un display X"),
                    1);

    probe::ScriptContext context;
    context.real = true;
    context.start();
    PlaybackEngine* engine = context.playback;
    if (!engine) return fail(QStringLiteral("motore di riproduzione assente"), 1);
    if (auto error = probe::openAndRun(context, show, script)) return fail(*error, 1);

    // Side by side, so no window hides another (a hidden one presents nothing).
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1920, 1080);
    const int cols = int(std::ceil(std::sqrt(double(outputs))));
    const int w = screen.width() / cols;
    const int h = std::min(w * 9 / 16, screen.height() / int(std::ceil(double(outputs) / cols)));
    StageView::Services services;
    services.clock = &context.clock();
    std::vector<Window> windows(static_cast<size_t>(outputs));
    QElapsedTimer since;
    for (int i = 0; i < outputs; ++i) {
        const auto& list = engine->outputs();
        const QUuid id = list[size_t(i) % list.size()].id;
        auto& win = windows[size_t(i)];
        win.controller = std::make_unique<OutputWindowController>(*engine, id, services);
        win.controller->show(nullptr, true, QStringLiteral("Uscita %1").arg(i + 1), i);
        win.controller->window()->setGeometry(screen.x() + (i % cols) * w, screen.y() + (i / cols) * h, w, h);
        auto* gl = static_cast<render::LayerWindow*>(win.controller->surface()->glWindow());
        QObject::connect(gl, &render::LayerWindow::framePresented, gl, [&win, &since, gl] {
            win.swaps.push_back(since.nsecsElapsed());
            // Told after the window's thread swapped: its own times of the frame.
            const double arrived = gl->lastArrivalShown();
            if (arrived < 0) return;
            const double swapped = gl->lastSwapTime();
            win.latencies.push_back(swapped - arrived);
            if (win.firstNewPicture < 0) win.firstNewPicture = swapped;
        });
    }
    // The windows settle (mapped, first frames) before the measurement.
    {
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    for (auto& win : windows) {
        win.swaps.clear();
        win.latencies.clear();
        win.firstNewPicture = -1;
    }
    since.start();
    // GO of the standby (prepared as the preview) once the windows present.
    // The main thread's time of each frame (preparations and every window's
    // drawing and swap), read as the next frame begins.
    std::vector<double> frameTimes;
    const auto hook = render::FrameClock::shared().addPreparation(
        [&frameTimes] { frameTimes.push_back(render::FrameClock::shared().lastFrameSeconds()); });
    const double goAt = render::FrameClock::now();
    if (go) context.controller->go();
    const uint64_t clockFrames = render::FrameClock::shared().frames();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 end = since.nsecsElapsed();
    render::FrameClock::shared().removePreparation(hook);
    if (!frameTimes.empty()) frameTimes.erase(frameTimes.begin());  // the frame before the measurement

    const double period = render::FrameClock::shared().refreshPeriod();
    probe::out() << "aggiornamento " << QString::number(period * 1000, 'f', 2) << " ms, fotogrammi dell'orologio "
                 << (render::FrameClock::shared().frames() - clockFrames) << "\n";
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto& s = windows[i].swaps;
        qint64 gap = s.empty() ? end : s.front();
        for (size_t k = 1; k < s.size(); ++k) gap = std::max(gap, s[k] - s[k - 1]);
        if (!s.empty()) gap = std::max(gap, end - s.back());
        probe::out() << "finestra " << (i + 1) << ": fotogrammi " << s.size() << ", intervallo massimo "
                     << QString::number(double(gap) / 1e6, 'f', 1) << " ms, arrivo→scambio mediano "
                     << QString::number(median(windows[i].latencies) * 1000, 'f', 1) << " ms";
        if (go) {
            const double first = windows[i].firstNewPicture;
            probe::out() << ", GO→primo fotogramma "
                         << (first < 0 ? QStringLiteral("mai") : QString::number((first - goAt) * 1000, 'f', 1) + " ms");
        }
        probe::out() << "\n";
    }
    double total = 0, longest = 0;
    for (double t : frameTimes) {
        total += t;
        longest = std::max(longest, t);
    }
    probe::out() << "thread principale per fotogramma: medio "
                 << QString::number(frameTimes.empty() ? 0 : total / double(frameTimes.size()) * 1000, 'f', 2)
                 << " ms, mediano " << QString::number(median(frameTimes) * 1000, 'f', 2) << " ms, massimo "
                 << QString::number(longest * 1000, 'f', 2) << " ms\n";
    return 0;
}

}  // namespace

ZEVOR_PROBE_VERB("present", "SHOW [--script FILE] --outputs N --for SECONDI", runPresent);

