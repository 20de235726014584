// The content template of a 7680 × 1080 stage with 8 screens and 4 outputs
// (two overlapping projectors, one on the whole canvas, an LED wall),
// exported through the panel as the operator does: the time until the folder
// is complete, and the worst lateness of a 5 ms main-loop timer meanwhile
// (what playback and the outputs would feel).
#include "../tests/control/ControllerRig.h"
#include "control/Diagnostics.h"
#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "mapping/TemplateExporter.h"
#include "mapping/WarpOverlay.h"
#include "playback/PlaybackEngine.h"
#include "support/stage/StageRig.h"
#include "platform/Alerts.h"
#include "platform/FakeTime.h"
#include "platform/FileReveal.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zevor;
namespace T = zevor::TemplateExporter;

namespace {

ScreenLayout wideStage() {
    ScreenLayout layout;
    layout.canvasWidth = 7680;
    layout.canvasHeight = 1080;
    for (int i = 0; i < 8; ++i) {
        StageScreen s;
        s.name = QStringLiteral("Schermo %1").arg(i + 1);
        s.colorIndex = i;
        s.frame = {i / 8.0 + 0.005, 0.05, 1 / 8.0 - 0.01, 0.9};
        if (i % 2 == 1) s.shape = std::vector<NormPoint>{{0, 0}, {1, 0.1}, {0.8, 1}, {0.1, 0.9}};
        layout.screens.push_back(s);
    }
    return layout;
}

std::vector<OutputConfig> fourOutputs() {
    OutputConfig left(QStringLiteral("Proiettore 1")), right(QStringLiteral("Proiettore 2")),
        all(QStringLiteral("Regia")), led(QStringLiteral("LED"));
    left.region = {0, 0, 0.55, 1};
    right.region = {0.45, 0, 0.55, 1};
    led.pixelMap.enabled = true;
    led.pixelMap.cabinetWidth = 250;
    led.pixelMap.cabinetHeight = 250;
    led.pixelMap.wall = {5000, 500, 2500, 500};
    PixelSlice slice;
    slice.source = led.pixelMap.wall;
    led.pixelMap.slices = {slice};
    return {left, right, all, led};
}

void BM_TemplateExportWithPanel(benchmark::State& state) {
    QTemporaryDir dir;
    VirtualTime time;
    FakePlayback engine;
    engine.setLayout(wideStage());
    engine.setOutputs(fourOutputs());
    Diagnostics log(dir.filePath(QStringLiteral("logs")), time.wall());
    ScriptedAlerts alerts;
    ScriptedFilePanels panels;
    FakeFileReveal reveal;
    ControllerServices services;
    services.engine = &engine;
    services.log = &log;
    services.clock = &time;
    services.scheduler = &time;
    services.alerts = &alerts;
    services.filePanels = &panels;
    test::ServiceFakes fakes;
    ShowController controller(fakes.fill(services));
    controller.setShowName(QStringLiteral("Concerto"));
    T::PanelServices panel;
    panel.reveal = &reveal;

    double worstLateMs = 0;
    for (auto _ : state) {
        panels.queuePaths({dir.path()});
        bool finished = false;
        QElapsedTimer clock;
        clock.start();
        qint64 expected = 5;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worstLateMs = std::max(worstLateMs, double(clock.elapsed() - expected));
            expected = clock.elapsed() + 5;
        });
        tick.start(5);
        T::exportWithPanel(controller, {}, panel, [&](std::optional<QString>) { finished = true; });
        while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        tick.stop();
        state.SetIterationTime(clock.elapsed() / 1000.0);
    }
    if (!alerts.asked().empty()) state.SkipWithError("l'esportazione non è riuscita");
    state.counters["main_loop_worst_late_ms"] = worstLateMs;
    state.counters["folders"] = double(reveal.shown().size());
}
BENCHMARK(BM_TemplateExportWithPanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The mapping editor's drag on a 9 × 9 mesh with smoothing 4: two outputs
// on air, their stage views and the canvas's own.
struct DragRig {
    zevor::test::StageRig stage;
    zevor::test::ServiceFakes fakes;
    std::unique_ptr<zevor::ShowController> controller;
    std::vector<std::unique_ptr<zevor::StageView>> views;
    QUuid output;

    DragRig() {
        auto outputs = stage.outputs(2);
        zevor::Warp warp;
        warp.kind = zevor::WarpKind::mesh;
        warp.mesh = zevor::WarpMesh(9, 9, zevor::unitSquare(), 4);
        outputs[0].mapping.warp = warp;
        stage.engine->setOutputs(outputs);
        stage.engine->go(zevor::test::StageRig::colour(QStringLiteral("#FFFFFF")));
        zevor::ControllerServices s;
        s.engine = stage.engine.get();
        controller = std::make_unique<zevor::ShowController>(fakes.fill(std::move(s)));
        output = stage.engine->outputs()[0].id;
        for (const auto& o : stage.engine->outputs())
            views.push_back(stage.view(zevor::StageSource::program(), {1920, 1080}, o.id));
        views.push_back(stage.view(zevor::StageSource::program(), {1000, 562.5}, output));
    }
    zevor::WarpEditing editing() { return zevor::WarpEditing(*controller, output, zevor::WarpTarget::main()); }
};

constexpr QSizeF kPicture(1000, 562.5);

void BM_MappingDragStep(benchmark::State& state) {
    DragRig rig;
    int step = 0;
    size_t lines = 0;
    // Where the time goes: the stored change, the overlay, the stage views.
    qint64 writeNs = 0, overlayNs = 0, viewsNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        const double t = (step++ % 50) / 50.0;
        const QPointF pointer(400 + 200 * t, 250 + 60 * t);
        clock.start();
        zevor::WarpOverlay::dragStep(rig.editing(), kPicture, false, zevor::NormRect::full(), 40, pointer);
        writeNs += clock.nsecsElapsed();
        clock.start();
        const zevor::WarpOverlay overlay(rig.editing(), kPicture, false, zevor::NormRect::full());
        const auto l = overlay.lines();
        const auto h = overlay.handles(40);
        lines = l.size();
        benchmark::DoNotOptimize(h.data());
        overlayNs += clock.nsecsElapsed();
        clock.start();
        for (auto& v : rig.views) v->flush();
        viewsNs += clock.nsecsElapsed();
    }
    const double n = double(std::max<int64_t>(1, state.iterations())) * 1000;
    state.counters["write_us"] = double(writeNs) / n;
    state.counters["overlay_us"] = double(overlayNs) / n;
    state.counters["views_us"] = double(viewsNs) / n;
    state.counters["polylines"] = double(lines);
    state.counters["views"] = double(rig.views.size());
}
BENCHMARK(BM_MappingDragStep)->Unit(benchmark::kMicrosecond);

void BM_WarpOverlayPath(benchmark::State& state) {
    DragRig rig;
    size_t points = 0;
    for (auto _ : state) {
        const zevor::WarpOverlay overlay(rig.editing(), kPicture, false, zevor::NormRect::full());
        const auto l = overlay.lines();
        const auto h = overlay.handles(40);
        points = 0;
        for (const auto& line : l) points += line.points.size();
        benchmark::DoNotOptimize(h.data());
    }
    state.counters["line_points"] = double(points);
}
BENCHMARK(BM_WarpOverlayPath)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
