// Timecode: the LTC decode of one 1024-sample block (the audio thread's work
// per block), and one tick of the timeline runner chasing incoming timecode.
#include "../tests/automation/AutomationRig.h"
#include "automation/LtcDecoder.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace zevor;

// Bi-phase mark code of consecutive frames, as a card sends it.
static std::vector<float> ltcSignal(double rate, int fps, int frames) {
    std::vector<float> out;
    const double bitSamples = rate / (fps * 80.0);
    double t = 0;
    float level = 0.5f;
    Timecode tc{1, 0, 0, 0, double(fps), false};
    for (int f = 0; f < frames; ++f, tc = tc.adding(1)) {
        int bits[80] = {};
        auto put = [&](int at, int n, int v) {
            for (int k = 0; k < n; ++k) bits[at + k] = (v >> k) & 1;
        };
        put(0, 4, tc.frames % 10), put(8, 2, tc.frames / 10), put(16, 4, tc.seconds % 10), put(24, 3, tc.seconds / 10);
        put(32, 4, tc.minutes % 10), put(40, 3, tc.minutes / 10), put(48, 4, tc.hours % 10), put(56, 2, tc.hours / 10);
        const int sync[16] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
        for (int k = 0; k < 16; ++k) bits[64 + k] = sync[k];
        for (int b : bits) {
            for (int half = 0; half < 2; ++half) {
                if (half == 0 || b) level = -level;  // a transition at every cell, and mid-cell for a one
                const double end = t + bitSamples / 2;
                while (double(out.size()) < end) out.push_back(level);
                t = end;
            }
        }
    }
    return out;
}

static void BM_LtcDecodeBlock(benchmark::State& state) {
    const auto signal = ltcSignal(48000, 25, 100);
    LtcDecoder decoder(48000);
    int64_t frames = 0;
    decoder.setOnFrame([&](const Timecode&, int64_t) { ++frames; });
    constexpr size_t kBlock = 1024;
    decoder.feed(signal.data(), 48000);  // locked before the measure
    if (frames == 0) state.SkipWithError("no frame decoded");
    size_t at = 48000;
    for (auto _ : state) {
        if (at + kBlock > signal.size()) at = 0;
        decoder.feed(signal.data() + at, kBlock);
        at += kBlock;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}
BENCHMARK(BM_LtcDecodeBlock)->Unit(benchmark::kMicrosecond);

// Timeline cues, each with a timecode start and `events` events, chased by
// running timecode; one tick of the 20 Hz clock.
static void BM_ChaseTick(benchmark::State& state) {
    test::AutomationRig r;
    r.receiver->setSource(TimecodeSource::mtc);
    std::vector<Cue> cues;
    for (int i = 0; i < 20; ++i) cues.push_back(test::generator(QString::number(i + 1)));
    const auto targets = cues;
    for (int i = 0; i < state.range(0); ++i) {
        std::vector<test::Ev> events;
        for (int e = 0; e < state.range(1); ++e) events.push_back({30.0 + e * 10.0, QString::number(e % 20 + 1)});
        auto t = test::timeline(QStringLiteral("T%1").arg(i), 80000, events, targets);
        t.timecodeStart = QStringLiteral("01:00:00:00");
        cues.push_back(t);
    }
    r.setCues(cues);
    double seconds = 3601;
    r.receiver->receive(Timecode::from(seconds, 25), false);  // starts the clock
    r.rig.time.advance(0.05);
    for (auto _ : state) {
        seconds += 0.05;
        r.receiver->receive(Timecode::from(seconds, 25), false);
        r.rig.time.advance(0.05);  // one tick of the clock
    }
    if (r.automation->runs().size() != size_t(state.range(0)))
        state.SkipWithError(("chasing " + std::to_string(r.automation->runs().size())).c_str());
}
BENCHMARK(BM_ChaseTick)->Args({10, 20})->Args({100, 20})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
