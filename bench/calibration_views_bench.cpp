// The calibration canvas painting a decoded run: the 1280 × 960 white photo,
// the lit-zone tint, a 9 × 9 grid and the four handles; and how long a whole
// run on the real main loop ever holds that loop.
#include "../tests/calibration/CalibrationRig.h"
#include "MainLoopLateness.h"
#include "calibration/SyntheticCamera.h"
#include "calibration/views/CalibrationCanvas.h"
#include "platform/WorkRunner.h"

#include <QEventLoop>
#include <QTimer>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Measures what the calibration window costs the main thread, in painting and in a whole run. The
// first benchmark lets a test rig finish a run, then renders the canvas into an image in memory,
// with the lit zone shown for argument 1 and hidden for 0. The second drives a
// CalibrationController with real timers and a worker pool: PreparedCamera answers its photo
// requests, an event loop spins until the phase stops running, and MainLoopLateness records the
// longest delay meanwhile.
void BM_CanvasPaintsPhotoTintGrid9AndHandles(benchmark::State& state) {
    CalibRig rig;
    auto& c = rig.make();
    rig.runToEnd();
    // Without a map the canvas would paint something else, so the benchmark gives an error and no
    // figure.
    if (!c.map()) {
        state.SkipWithError("the run gave no map");
        return;
    }
    c.closeCamera();
    c.setGridSize(9);
    CalibrationCanvas canvas(c, &rig.fakes.settings);
    canvas.setShowLit(state.range(0) != 0);
    canvas.resize(1280, 960);
    QImage target(1280, 960, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_CanvasPaintsPhotoTintGrid9AndHandles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A full-HD webcam whose frames are converted off the main thread (as the
// device camera's grabber does): each photo, 40 ms after it is asked for, is
// the next of the run's 38 prepared 1920 × 1080 colour pictures.
class PreparedCamera final : public CalibrationCamera {
public:
    explicit PreparedCamera(const std::vector<QImage>& photos) : photos_(photos) {}
    QString name() const override { return QStringLiteral("bench"); }
    std::optional<CalibrationCameraError> start() override { return std::nullopt; }
    void stop() override {}
    void nextFrame(FrameCallback done) override {
        // The index is never reset, not even by start(), and wraps: with 38 pictures, request 39
        // gets the first again. Pictures match the projected patterns only while requests come in
        // plan order, one for each pattern.
        const QImage photo = photos_[next_++ % photos_.size()];
        // The callback comes later from the main loop, never from inside nextFrame. The timer
        // holds its own copies of callback and picture and does not touch the camera, which may be
        // gone by then.
        QTimer::singleShot(40, [done = std::move(done), photo] { done(photo); });
    }
    void lockExposure() override {}
    void unlockExposure() override {}

private:
    // Only a reference: the vector must outlive the camera, as the static one below does.
    const std::vector<QImage>& photos_;
    size_t next_ = 0;
};

void BM_RunHoldsTheMainLoopAtMost(benchmark::State& state) {
    // Static, so the costly pictures are rendered once, and so the camera factory below can use
    // them without capturing.
    static const std::vector<QImage> photos = [] {
        SyntheticCamera camera;
        const std::vector<QPointF> picture = {{-0.5, -0.5}, {1919.5, -0.5}, {1919.5, 1079.5}, {-0.5, 1079.5}};
        const std::vector<QPointF> seen = {{110, 160}, {1800, 120}, {1830, 960}, {80, 930}};
        camera.homography = *Homography::matrix(picture, seen);
        camera.size = {1920, 1080};
        camera.gain = 0.7;
        camera.offset = 20;
        camera.noiseSigma = 3;
        std::vector<QImage> out;
        const GrayCodePlan plan{1920, 1080, 4};
        std::uint64_t shot = 0;
        // Converted here, ahead of the timed runs, so making colour out of the simulated photo
        // does not count as main-loop delay.
        for (const auto& frame : plan.frames())
            out.push_back(camera.photograph(plan.pattern(frame), shot++).toImage().convertToFormat(QImage::Format_RGB32));
        return out;
    }();
    CalibRig rig;
    CalibrationController::Services s;
    s.controller = rig.show.get();
    s.engine = rig.stage.engine.get();
    s.settings = &rig.fakes.settings;
    s.scheduler = &mainScheduler();
    s.cameras.scheduler = &mainScheduler();
    s.cameras.extra = [] {
        return std::vector<CalibrationCameraSources::Extra>{
            {{QStringLiteral("bench"), QStringLiteral("bench")}, [] { return std::make_unique<PreparedCamera>(photos); }}};
    };
    // Decoding goes to the worker pool while the schedulers above use the main loop, so the
    // lateness shows what a run leaves on the main thread.
    s.decoder = &workPools::calibration();
    CalibrationController c(s);
    c.refreshCameras();
    c.setCameraID(QStringLiteral("bench"));
    c.openCamera();
    c.setSettle(0.15);
    // Shared by all iterations: the counter is the worst delay of any run, not a mean.
    double worst = 0;
    bool done = true;
    for (auto _ : state) {
        bench::MainLoopLateness late(worst);
        QEventLoop loop;
        // With the loop as context object the connection ends with it, so a later iteration's
        // phase change cannot reach a destroyed loop.
        QObject::connect(&c, &CalibrationController::phaseChanged, &loop, [&] {
            if (!c.phase().running()) loop.quit();
        });
        c.start();
        loop.exec();
        late.stop();
        done = done && c.phase().kind == CalibrationPhase::Kind::done;
    }
    state.counters["main_loop_worst_late_ms"] = worst;
    state.counters["done"] = done ? 1 : 0;
}
// Real time, because a run spends much of its length waiting for timers, which CPU time would
// leave out.
BENCHMARK(BM_RunHoldsTheMainLoopAtMost)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Run it on one core (taskset -c 3), as the targets are set.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
