// The output test pictures: a 3840 × 2160 grid with its caption drawn, a cache hit, and an output's
// stage view redrawn while the signal is on (it must take the cached picture, never draw again).
#include "checks/TestSignalImage.h"
#include "stage/StageView.h"
#include "support/stage/StageRig.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace zevor;
namespace I = zevor::TestSignalImage;

// Goes to image() rather than cached(), so the figure is for making the picture and not for
// finding it.
static void BM_TestSignalGrid3840x2160WithCaption(benchmark::State& state) {
    const TestSignal s{TestSignalPattern::grid, std::nullopt, true};
    for (auto _ : state) benchmark::DoNotOptimize(I::image(s, {3840, 2160}, QStringLiteral("Uscita 1")));
}
BENCHMARK(BM_TestSignalGrid3840x2160WithCaption)->Unit(benchmark::kMillisecond);

static void BM_TestSignalCacheHit(benchmark::State& state) {
    const TestSignal s{TestSignalPattern::grid, std::nullopt, true};
    // Fills the cache before timing starts. The loop must ask with the same signal, size, scale
    // and caption, or its first pass would measure a miss.
    I::cached(s, {1920, 1080}, 2, QStringLiteral("Uscita 1"));
    for (auto _ : state) benchmark::DoNotOptimize(I::cached(s, {1920, 1080}, 2, QStringLiteral("Uscita 1")));
}
BENCHMARK(BM_TestSignalCacheHit)->Unit(benchmark::kMicrosecond);

static void BM_OutputRedrawWithTheSignalCached(benchmark::State& state) {
    test::StageRig rig;
    rig.screens(1);
    const auto outs = rig.outputs(1);
    auto services = rig.services();
    // The view gets its test pictures through the same cache the benchmark asks about, which is
    // what lets drawCount() tell what the redraws cost.
    services.testSignalImage = I::cached;
    StageView view(*rig.engine, StageSource::program(), services);
    view.isProjector = true;
    view.setDisplayScale(1.0);
    view.setViewSize({1920, 1080});
    view.setOutputID(outs[0].id);
    rig.engine->setTestSignal(TestSignal{TestSignalPattern::bars, std::nullopt, true});
    view.render();
    if (I::cacheSize() == 0) {
        state.SkipWithError("the output view asked for no test picture");
        return;
    }
    // Read after the first render, so a drawing done there is not counted. "drawn" is a total over
    // all iterations: 0 means that no timed redraw drew the picture again.
    const qint64 before = I::drawCount();
    for (auto _ : state) view.render();
    state.counters["drawn"] = double(I::drawCount() - before);
}
BENCHMARK(BM_OutputRedrawWithTheSignalCached)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform as it is built; it replaces any
    // value the caller has set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
