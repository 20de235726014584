// The projector side of the mapping window: one step of an edge-blend slider
// (one stored change, the blend overlay made again, the two outputs' stage
// views drawn), and choosing a 12000 × 8000 JPEG as the reference photo,
// decoded on the files pool while a 5 ms main-loop timer measures how late
// the main thread answers.
#include "MainLoopLateness.h"
#include "../tests/control/ControllerRig.h"
#include "control/ShowController.h"
#include "mapping/ProjectorLogic.h"
#include "mapping/views/MappingCanvas.h"
#include "mapping/views/MappingEditorWindow.h"
#include "mapping/views/ReferenceSection.h"
#include "model/ReferenceImageCache.h"
#include "platform/WorkRunner.h"
#include "playback/PlaybackEngine.h"
#include "support/stage/StageRig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zevor;

namespace {

// Two outputs showing plain white, with edge blending switched on for the first, a controller over
// the same engine and one projector view per output. Members are destroyed in reverse order, so
// the views and the controller go before the engine they work on.
struct BlendRig {
    test::StageRig stage;
    test::ServiceFakes fakes;
    std::unique_ptr<ShowController> controller;
    std::vector<std::unique_ptr<StageView>> views;
    QUuid output;

    BlendRig() {
        auto outputs = stage.outputs(2);
        outputs[0].blend.enabled = true;
        stage.engine->setOutputs(outputs);
        stage.engine->go(test::StageRig::colour(QStringLiteral("#FFFFFF")));
        ControllerServices s;
        s.engine = stage.engine.get();
        controller = std::make_unique<ShowController>(fakes.fill(std::move(s)));
        // The id is read back from the engine's own list after setOutputs(), since both the slider
        // step and the views name their output by it.
        output = stage.engine->outputs()[0].id;
        for (const auto& o : stage.engine->outputs()) {
            views.push_back(stage.view(StageSource::program(), {1920, 1080}, o.id));
            views.back()->isProjector = true;
            // Each view is flushed once here, so the first measured step pays for its own change
            // and not for the first drawing.
            views.back()->flush();
        }
    }
};

void BM_BlendSliderStep(benchmark::State& state) {
    BlendRig rig;
    int step = 0;
    qint64 writeNs = 0, viewsNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        // Each step another width, so the overlay is always made again.
        const int ticks = 1 + step++ % 100;
        clock.start();
        projector::setBlend(*rig.controller, rig.output, projector::BlendField::right, projector::blendFraction(ticks));
        writeNs += clock.nsecsElapsed();
        clock.start();
        // Both views are flushed though only the first output's blend changed, so views_us also
        // holds what the unchanged output costs.
        for (auto& v : rig.views) v->flush();
        viewsNs += clock.nsecsElapsed();
    }
    // Nanoseconds divided by iterations × 1000 give microseconds a step: 5,000,000 ns over 10
    // steps is 5,000,000 / 10,000 = 500 µs. The max keeps the divisor above zero.
    const double n = double(std::max<int64_t>(1, state.iterations())) * 1000;
    state.counters["write_us"] = double(writeNs) / n;
    state.counters["views_us"] = double(viewsNs) / n;
}
BENCHMARK(BM_BlendSliderStep)->Unit(benchmark::kMillisecond);

void BM_ChooseHugePhoto(benchmark::State& state) {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("facciata.jpg"));
    // The photo is written once, before the timed loop, and is removed with dir. execute() returns
    // a non-zero value both when convert fails and when it cannot be started, so either case skips
    // the benchmark.
    if (QProcess::execute(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("12000x8000"),
                                                      QStringLiteral("gradient:#204060-#c08040"), photo}) != 0) {
        state.SkipWithError("ImageMagick non ha scritto la foto");
        return;
    }
    test::StageRig stage;
    test::ServiceFakes fakes;
    ControllerServices s;
    s.engine = stage.engine.get();
    ShowController controller(fakes.fill(std::move(s)));
    MappingEditorWindow::Services ws;
    ws.engine = stage.engine.get();
    ws.settings = &fakes.settings;
    ws.stage = stage.services();
    ws.livePicture = false;
    MappingEditorWindow window(controller, std::move(ws));
    // The window's own section: photos decoded on the files pool.
    ReferenceSection* reference = window.findChild<ReferenceSection*>();
    window.resize(1200, 760);
    window.show();
    window.canvas().setOfferedSize(QSizeF(1000, 600));
    QCoreApplication::processEvents();

    // The same timer with nothing else to do: what the loaded machine alone costs.
    double idleLateMs = 0;
    {
        // WaitForMoreEvents sleeps until something arrives; the measurer's own timer keeps waking
        // it, so the one-second limit is looked at again on each tick.
        bench::MainLoopLateness idle(idleLateMs);
        while (idle.elapsedMs() < 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    double worstLateMs = 0;
    for (auto _ : state) {
        // With the photo still cached from the iteration before, the wait below would end at once
        // and time nothing.
        ReferenceImageCache::clear();
        controller.updateOutput(controller.engine().outputs()[0].id, [](OutputConfig& o) { o.reference.reset(); });
        fakes.panels.queuePaths({photo});
        // Created after the reset, so emptying the cache and dropping the old reference stay out
        // of the measured time.
        bench::MainLoopLateness late(worstLateMs);
        reference->choose();
        while (!ReferenceImageCache::cached(photo) && late.elapsedMs() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        late.stop();
        // Manual time is given in seconds: 1,500 ms becomes 1.5.
        state.SetIterationTime(late.elapsedMs() / 1000.0);
    }
    if (!ReferenceImageCache::cached(photo)) state.SkipWithError("la foto non è arrivata");
    state.counters["main_loop_worst_late_ms"] = worstLateMs;
    state.counters["idle_worst_late_ms"] = idleLateMs;
}
BENCHMARK(BM_ChooseHugePhoto)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The pools are shut down while the QApplication still exists.
    workPools::shutdown(5000);
    return 0;
}
