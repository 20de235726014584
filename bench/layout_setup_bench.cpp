// The stage setup's views: every page of the guided setup built for a plan
// of 16 projectors, and the stage preview drawn after a change of its stage
// (a repaint of an unchanged preview is in layout_bench).
#include "../tests/control/ControllerRig.h"
#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "model/StageSetupPlan.h"
#include "layout/setup/views/StageWizard.h"
#include "layout/views/StagePreview.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QToolButton>

#include <benchmark/benchmark.h>

using namespace zevor;

namespace {

StageSetupPlan sixteen() {
    StageSetupPlan plan;
    plan.canvases = {StageSetupPlan::Canvas(QStringLiteral("Fondale"), 8, StageSetupPlan::Combine::horizontal, 15),
                     StageSetupPlan::Canvas(QStringLiteral("Sipario"), 8, StageSetupPlan::Combine::vertical, 15)};
    return plan;
}

}  // namespace

// One page of the wizard made afresh (the page it shows after a click),
// with two screens of eight projectors each; the range is the page.
static void BM_StageWizardPageBuild16Projectors(benchmark::State& state) {
    test::ServiceFakes fakes;
    FakePlayback engine;
    ControllerServices services;
    services.engine = &engine;
    ShowController show(fakes.fill(services));
    show.setScreens({ScreenInfo{1, QStringLiteral("eDP-1"), QSize(1920, 1080), true},
                     ScreenInfo{2, QStringLiteral("HDMI-1"), QSize(1920, 1080), false}});
    StageWizard wizard(show, {});
    wizard.resize(1100, 700);
    wizard.show();
    // Two screens of eight projectors, through the page's own buttons.
    wizard.addScreenButton()->click();
    for (int i = 0; i < 7; ++i) {
        wizard.screenRows()[0].plus->click();
        wizard.screenRows()[1].plus->click();
    }
    const int page = int(state.range(0));
    for (int i = 0; i < page; ++i) wizard.goOn();
    QApplication::processEvents();
    QImage target(1100, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Going back and on rebuilds the page; the step before is built too, so
        // the figure is two page builds and one paint of the page.
        if (page == 0) {
            wizard.screenRows()[1].minus->click();
            wizard.screenRows()[1].plus->click();
        } else {
            wizard.goBack();
            wizard.goOn();
        }
        wizard.render(&target);
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        QApplication::processEvents();  // the replaced pages go
        state.ResumeTiming();
    }
    state.counters["projectors"] = wizard.model().projectorTotal();
}
BENCHMARK(BM_StageWizardPageBuild16Projectors)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The preview drawn after its stage changed: the full drawing of 2 screens and 16 outputs.
static void BM_StagePreviewChangedStage16Projectors(benchmark::State& state) {
    const auto a = sixteen().build();
    auto other = sixteen();
    other.canvases[1].overlap = 20;
    const auto b = other.build();
    StagePreview preview;
    preview.resize(800, 480);
    QImage target(800, 480, QImage::Format_ARGB32_Premultiplied);
    bool flip = false;
    for (auto _ : state) {
        const auto& built = flip ? a : b;
        flip = !flip;
        preview.setStage(built.layout, built.outputs);
        preview.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_StagePreviewChangedStage16Projectors)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
