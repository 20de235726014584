// One modulation tick (the analysis snapshot read, the normalising, the
// automatic tempo, the beat clock, and 32 modulations asked for their values
// as the element nodes do), and one 1024-frame analysis block. A counting
// operator new shows whether either allocates: "allocs/iter" must stay 0.
#include "audio/AudioAnalysis.h"
#include "audio/ModulationEngine.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

// The replaced global operator new counts into g_allocs only while g_counting is set. Each
// benchmark prepares its input first, zeroes the count, opens the gate around the one call it
// measures, closes it and adds the count to its own total. That total divided by the iterations is
// the reported counter. Flag and count belong to the whole process, so an allocation on another
// thread inside the window is counted too.
static std::atomic<bool> g_counting{false};
static std::atomic<long> g_allocs{0};

void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for exhausted memory, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace zevor;

namespace {

struct ManualClock final : MediaClock {
    double t = 1000;
    double now() const override { return t; }
};

void BM_ModulationTick32(benchmark::State& state) {
    ManualClock clock;
    MemorySettings settings;
    settings.setValue(QStringLiteral("audioAnalysis"), true);
    settings.setValue(QStringLiteral("autoBPM"), true);
    FakeAnalysisInput* input = nullptr;
    std::vector<Modulation> mods(32);
    for (size_t i = 0; i < mods.size(); ++i) {
        mods[i].source = kAllModSources[i % std::size(kAllModSources)];
        mods[i].shape = kAllLFOShapes[i % std::size(kAllLFOShapes)];
        mods[i].syncToBPM = i % 2 == 0;
        mods[i].rate = 0.5 + double(i) / 8;
    }
    double sum = 0;
    // The apply callback needs the engine, and the engine is built from the services holding that
    // callback. The pointer breaks the circle and must be set before the first tick.
    ModulationEngine* self = nullptr;
    ModulationEngine::Services s;
    s.settings = &settings;
    s.clock = &clock;
    s.analyzers = [&input](const QString&, AnalysisInput::Handlers h) {
        auto in = std::make_unique<FakeAnalysisInput>(std::move(h));
        // The engine takes ownership and this raw pointer stays behind for feeding. It is null
        // until the engine asks for an analyzer, so that must happen before the loop.
        input = in.get();
        return in;
    };
    s.apply = [&](double now) {
        for (const Modulation& m : mods) sum += self->value(m, now);
    };
    ModulationEngine engine(s);
    self = &engine;
    engine.restartAnalyzer();
    long allocs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        clock.t += 1.0 / 60;
        // A bass beat every half second, so the automatic tempo runs its median.
        const bool onset = n++ % 30 == 0;
        // Fed before the gate opens, so what the fake input allocates is not charged to the tick.
        input->feed({0.2, onset ? 0.9 : 0.05, 0.1, 0.02});
        g_allocs = 0;
        g_counting = true;
        engine.tick();
        g_counting = false;
        allocs += g_allocs;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["allocs/iter"] = benchmark::Counter(double(allocs) / double(state.iterations()));
}
BENCHMARK(BM_ModulationTick32);

void BM_AnalysisBlock1024(benchmark::State& state) {
    const int channels = int(state.range(0));
    // The length counts samples over all channels: 1024 frames in stereo are 2048 floats.
    std::vector<float> block(1024 * size_t(channels));
    for (size_t i = 0; i < block.size(); ++i) block[i] = float(std::sin(0.05 * double(i)));
    AudioAnalysis analysis;
    LevelsSnapshot snapshot;
    long allocs = 0;
    for (auto _ : state) {
        g_allocs = 0;
        g_counting = true;
        snapshot.merge(analysis.analyze(block.data(), 1024, channels, 48000));
        g_counting = false;
        allocs += g_allocs;
    }
    benchmark::DoNotOptimize(snapshot.take());
    state.counters["allocs/iter"] = benchmark::Counter(double(allocs) / double(state.iterations()));
}
BENCHMARK(BM_AnalysisBlock1024)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
