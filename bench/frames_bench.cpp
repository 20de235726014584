// Main-thread time of one frame of the frame clock: 4 output views and 2
// monitors of a program with 4 layers on air, the engine changing every
// frame (as a crossfade does), and a burst of changes in one frame (a GO
// makes many) that still rebuilds each view once. No OpenGL: the windows'
// drawing and swaps are measured by `zevor-probe present`.
#include "render/FrameClock.h"
#include "support/stage/StageRig.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <memory>

using namespace zevor;

namespace {

struct Show : test::StageRig {
    std::vector<std::unique_ptr<StageView>> views;

    Show() {
        const std::vector<OutputConfig> outs = outputs(4);
        const CueLayer layers[] = {CueLayer::background, CueLayer::main, CueLayer::windows, CueLayer::overlay};
        for (CueLayer layer : layers) engine->go(generated(GeneratorStyle::gradient, layer));
        for (int i = 0; i < 6; ++i) {
            if (i < 4) views.push_back(view(StageSource::program(), QSizeF(1920, 1080), outs[size_t(i)].id));
            else views.push_back(view(i == 5 ? StageSource::preview() : StageSource::program(), QSizeF(960, 540)));
        }
        render::FrameClock::shared().runFrame();
    }

    uint64_t rebuilds() const {
        uint64_t n = 0;
        for (const auto& v : views) n += v->renderCount();
        return n;
    }
};

void BM_FrameSixViewsFourLayers(benchmark::State& state) {
    Show show;
    const uint64_t before = show.rebuilds();
    double v = 0.5;
    for (auto _ : state) {
        v = v > 0.9 ? 0.5 : v + 0.01;
        show.engine->setMasterVideo(v);
        render::FrameClock::shared().runFrame();
    }
    state.counters["rebuildsPerFrame"] =
        benchmark::Counter(double(show.rebuilds() - before) / double(state.iterations()));
}
BENCHMARK(BM_FrameSixViewsFourLayers)->Unit(benchmark::kMicrosecond);

void BM_FrameBurstOf27Changes(benchmark::State& state) {
    Show show;
    const uint64_t before = show.rebuilds();
    double v = 0.5;
    for (auto _ : state) {
        for (int i = 0; i < 27; ++i) {
            v = v > 0.9 ? 0.5 : v + 0.01;
            show.engine->setMasterVideo(v);
        }
        render::FrameClock::shared().runFrame();
    }
    state.counters["rebuildsPerFrame"] =
        benchmark::Counter(double(show.rebuilds() - before) / double(state.iterations()));
}
BENCHMARK(BM_FrameBurstOf27Changes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
