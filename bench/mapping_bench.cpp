// The content template of a 7680 × 1080 stage with 8 screens and 4 outputs
// (two overlapping projectors, one on the whole canvas, an LED wall),
// exported through the panel as the operator does: the time until the folder
// is complete, and the worst lateness of a 5 ms main-loop timer meanwhile
// (what playback and the outputs would feel).
#include "MainLoopLateness.h"
#include "../tests/control/ControllerRig.h"
#include "control/Diagnostics.h"
#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "mapping/TemplateExporter.h"
#include "mapping/views/ItemSections.h"
#include "mapping/views/MappingCanvas.h"
#include "mapping/views/MappingEditorWindow.h"
#include "mapping/WarpOverlay.h"
#include "playback/PlaybackEngine.h"
#include "render/LayerSnapshot.h"
#include "support/stage/StageRig.h"
#include "platform/Alerts.h"
#include "platform/FakeTime.h"
#include "platform/FileReveal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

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
        bench::MainLoopLateness late(worstLateMs);
        T::exportWithPanel(controller, {}, panel, [&](std::optional<QString>) { finished = true; });
        while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        late.stop();
        state.SetIterationTime(late.elapsedMs() / 1000.0);
    }
    if (!alerts.asked().empty()) state.SkipWithError("l'esportazione non è riuscita");
    state.counters["main_loop_worst_late_ms"] = worstLateMs;
    state.counters["folders"] = double(reveal.shown().size());
}
BENCHMARK(BM_TemplateExportWithPanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// CPU time of the calling thread: the main thread's own share of a step,
// without the raster engine's helper threads.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One step of dragging a mask point in the mapping window, with 16 masks of
// 32 points on the output: the stored change (one updateMapping), the mask
// overlay painted again and the output views that show it brought up to date.
void BM_MaskPointDragStep(benchmark::State& state) {
    test::StageRig rig;
    test::ServiceFakes fakes;
    ControllerServices services;
    services.engine = rig.engine.get();
    ShowController controller(fakes.fill(std::move(services)));
    auto outputs = rig.engine->outputs();
    for (int m = 0; m < 16; ++m) {
        MappingMask mask;
        mask.name = QStringLiteral("Maschera %1").arg(m + 1);
        const double cx = 0.125 + (m % 4) * 0.25, cy = 0.125 + (m / 4) * 0.25;
        for (int k = 0; k < 32; ++k) {
            const double a = k * 2 * 3.141592653589793 / 32;
            mask.points.push_back({cx + 0.1 * std::cos(a), cy + 0.1 * std::sin(a)});
        }
        outputs[0].mapping.masks.push_back(mask);
    }
    rig.engine->setOutputs(outputs);
    const QUuid selected = outputs[0].mapping.masks[5].id;

    MappingEditorWindow::Services ws;
    ws.engine = rig.engine.get();
    ws.settings = &fakes.settings;
    ws.stage = rig.services();
    ws.livePicture = false;
    MappingEditorWindow window(controller, std::move(ws));
    installWarpSections(window);
    window.resize(1400, 800);
    window.show();
    window.state().setMode(MappingMode::masks);
    window.state().setSelectedMaskID(selected);
    QApplication::processEvents();
    auto* overlay = static_cast<MaskOverlayView*>(window.canvas().modeOverlay(MappingMode::masks));
    // Two projector views of the output and the program, as the output windows would be.
    std::vector<std::unique_ptr<StageView>> views;
    for (int i = 0; i < 2; ++i) views.push_back(rig.view(StageSource::program(), {1920, 1080}, outputs[0].id));
    const QSizeF size(overlay->size());

    // Press on point 1 of the selected mask, then move it round a small circle.
    const NormPoint first = outputs[0].mapping.masks[5].points[0];
    overlay->press({first.x * size.width(), first.y * size.height()});
    int paints = 0;
    struct PaintCount : QObject {
        int* paints;
        explicit PaintCount(int* p) : paints(p) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*paints;
            return false;
        }
    } counter(&paints);
    overlay->installEventFilter(&counter);
    int step = 0;
    qint64 wallNs = 0;
    for (auto _ : state) {
        const double a = (step++ % 64) * 2 * 3.141592653589793 / 64;
        const QPointF q((first.x + 0.02 * std::cos(a)) * size.width(), (first.y + 0.02 * std::sin(a)) * size.height());
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = threadSeconds();
        overlay->move(q);
        // What the event loop paints next: the area the step marked.
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        for (auto& v : views) v->flush();
        state.SetIterationTime(threadSeconds() - cpu0);
        wallNs += wall.nsecsElapsed();
    }
    overlay->release();
    state.counters["paints_per_step"] = double(paints) / double(state.iterations());
    state.counters["renders_per_view"] = double(views[0]->renderCount());
    state.counters["wall_ms"] = double(wallNs) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_MaskPointDragStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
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

// One output warped by a 9 × 9 mesh at smoothing 4 (1,024 pieces), white on air.
std::vector<zevor::OutputConfig> meshOnAir(zevor::test::StageRig& rig) {
    auto outputs = rig.outputs(1);
    outputs[0].mapping.warp.kind = zevor::WarpKind::mesh;
    outputs[0].mapping.warp.mesh = zevor::WarpMesh(9, 9, zevor::unitSquare(), 4);
    rig.engine->setOutputs(outputs);
    rig.engine->go(zevor::test::StageRig::colour(QStringLiteral("#FFFFFF")));
    return outputs;
}

// One stage view of that mesh at 1920 × 1080: a step moves the centre point
// (the engine's outputs set, as the stored change ends) and brings the view up
// to date; then a frozen copy of its tree is taken, as a frame would.
// `frozen_copied` is how many layers that copy made anew (the rest are shared
// with the copy before); `snapshot_us` its time.
void BM_MeshViewDragStep(benchmark::State& state) {
    zevor::test::StageRig rig;
    auto outputs = meshOnAir(rig);
    auto view = rig.view(zevor::StageSource::program(), {1920, 1080}, outputs[0].id);
    zevor::render::LayerSnapshot snapshot;
    snapshot.take(view->rootLayer());
    const zevor::NormPoint centre = outputs[0].mapping.warp.mesh->points[40];
    int step = 0;
    qint64 snapshotNs = 0, copied = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        const double t = (step++ % 50) / 50.0;
        outputs[0].mapping.warp.mesh->points[40] = {centre.x + 0.05 * t, centre.y + 0.03 * t};
        rig.engine->setOutputs(outputs);
        view->flush();
        state.PauseTiming();
        clock.start();
        snapshot.take(view->rootLayer());
        snapshotNs += clock.nsecsElapsed();
        copied += snapshot.lastCopied();
        state.ResumeTiming();
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["pieces"] = double(view->pieces().size());
    state.counters["frozen_copied"] = double(copied) / n;
    state.counters["snapshot_us"] = double(snapshotNs) / n / 1000;
}
BENCHMARK(BM_MeshViewDragStep)->Unit(benchmark::kMicrosecond);

// The same view when the mesh changes shape (smoothing 4, then 3, and back):
// every piece built again.
void BM_MeshViewNewShape(benchmark::State& state) {
    zevor::test::StageRig rig;
    auto outputs = meshOnAir(rig);
    auto view = rig.view(zevor::StageSource::program(), {1920, 1080}, outputs[0].id);
    int step = 0;
    for (auto _ : state) {
        outputs[0].mapping.warp.mesh->smoothing = step++ % 2 ? 4 : 3;
        rig.engine->setOutputs(outputs);
        view->flush();
    }
    state.counters["pieces"] = double(view->pieces().size());
}
BENCHMARK(BM_MeshViewNewShape)->Unit(benchmark::kMicrosecond);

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
