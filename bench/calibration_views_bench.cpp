// The calibration canvas painting a decoded run: the 1280 × 960 white photo,
// the lit-zone tint, a 9 × 9 grid and the four handles.
#include "../tests/calibration/CalibrationRig.h"
#include "calibration/views/CalibrationCanvas.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace zevor;
using namespace zevor::test;

namespace {

void BM_CanvasPaintsPhotoTintGrid9AndHandles(benchmark::State& state) {
    CalibRig rig;
    auto& c = rig.make();
    rig.runToEnd();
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

}  // namespace

// Run it on one core (taskset -c 3), as the targets are set.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
