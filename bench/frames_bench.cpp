// Main-thread time of one frame of the frame clock: 4 output views and 2
// monitors of a program with 4 layers on air, the engine changing every
// frame (as a crossfade does), and a burst of changes in one frame (a GO
// makes many) that still rebuilds each view once. No OpenGL: the windows'
// drawing and swaps are measured by `zevor-probe present`.
#include "control/Diagnostics.h"
#include "playback/PlaybackEngine.h"
#include "playback/WorkRunner.h"
#include "playback/stage/StageView.h"
#include "platform/FakeTime.h"
#include "render/FrameClock.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace zevor;

namespace {

struct Show {
    VirtualTime time{100.0};
    InlineRunner runner;
    QTemporaryDir dir;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<PlaybackEngine> engine;
    std::vector<std::unique_ptr<StageView>> views;

    Show() {
        diagnostics = std::make_unique<Diagnostics>(dir.filePath(QStringLiteral("log")), time.wall());
        PlaybackEngine::Services s;
        s.clock = &time;
        s.wall = &time.wall();
        s.scheduler = &time;
        s.loader = &runner;
        s.diagnostics = diagnostics.get();
        engine = std::make_unique<PlaybackEngine>(s);
        std::vector<OutputConfig> outputs;
        for (int i = 0; i < 4; ++i) {
            OutputConfig o(QStringLiteral("Uscita %1").arg(i + 1));
            o.region = NormRect{0.25 * i, 0, 0.25, 1};
            outputs.push_back(o);
        }
        engine->setOutputs(outputs);
        const CueLayer layers[] = {CueLayer::background, CueLayer::main, CueLayer::windows, CueLayer::overlay};
        for (int i = 0; i < 4; ++i) {
            Cue c;
            c.kind = CueKind::generator;
            c.transition = TransitionKind::cut;
            c.layer = layers[i];
            GeneratorSpec g;
            g.style = GeneratorStyle::gradient;
            c.generator = g;
            engine->go(c);
        }
        StageView::Services vs;
        vs.clock = &time;
        for (int i = 0; i < 6; ++i) {
            auto v = std::make_unique<StageView>(*engine, i == 5 ? StageSource::preview() : StageSource::program(), vs);
            v->setDisplayScale(1.0);
            v->setViewSize(i < 4 ? QSizeF(1920, 1080) : QSizeF(960, 540));
            if (i < 4) v->setOutputID(outputs[size_t(i)].id);
            views.push_back(std::move(v));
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
