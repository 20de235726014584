/*
 * Measures a recording without playing it, by cutting its samples into blocks and running them
 * through AudioAnalysis. analyzeBlocks returns the raw results; tempoOf feeds them to a real
 * ModulationEngine through a fake input and moves a virtual clock itself, so the outcome does not
 * depend on real time.
 */
#include "audio/OfflineAnalysis.h"

#include "audio/ModulationEngine.h"
#include "platform/FakeTime.h"

#include <algorithm>

namespace zevor {

std::vector<AudioLevels> analyzeBlocks(const WavAudio& audio, int blockFrames) {
    std::vector<AudioLevels> out;
    if (audio.channels <= 0 || audio.sampleRate <= 0) return out;
    // A block of 0 would keep the loop below from ending, so the lower limit matters too.
    const size_t block = size_t(std::clamp(blockFrames, 1, AudioAnalysis::kSize));
    const size_t ch = size_t(audio.channels);
    AudioAnalysis analysis;
    for (size_t at = 0; at < audio.frames(); at += block) {
        const size_t n = std::min(block, audio.frames() - at);
        out.push_back(analysis.analyze(audio.samples.data() + at * ch, n, audio.channels, audio.sampleRate));
    }
    return out;
}

TempoResult tempoOf(const WavAudio& audio, double startBPM) {
    TempoResult r;
    if (audio.channels <= 0 || audio.sampleRate <= 0) return r;
    VirtualTime time;
    MemorySettings settings;
    settings.setValue(QString::fromLatin1(settingKeys::audioAnalysis), true);
    settings.setValue(QString::fromLatin1(settingKeys::autoBPM), true);
    FakeAnalysisInput* input = nullptr;
    ModulationEngine::Services s;
    s.settings = &settings;
    s.clock = &time;
    s.analyzers = [&input](const QString&, AnalysisInput::Handlers h) {
        auto in = std::make_unique<FakeAnalysisInput>(std::move(h));
        input = in.get();
        return in;
    };
    ModulationEngine engine(s);
    engine.setBPM(startBPM);
    // This runs the factory above, which sets input; feeding before it would go through a null
    // pointer.
    engine.restartAnalyzer();
    const double t0 = time.now();
    const size_t ch = size_t(audio.channels);
    AudioAnalysis analysis;
    const size_t block = AudioAnalysis::kSize;
    size_t at = 0;
    for (int tick = 1;; ++tick) {
        // At 48000 Hz a block of 1024 ends at 21.3 ms, so tick 1 (16.7 ms) feeds nothing and tick
        // 2 (33.3 ms) feeds the first.
        const double t = tick * ModulationEngine::kTickInterval;
        // Every block that has ended by this tick reaches the snapshot first.
        while (at < audio.frames() && double(at + block) / audio.sampleRate <= t) {
            const size_t n = std::min(block, audio.frames() - at);
            input->feed(analysis.analyze(audio.samples.data() + at * ch, n, audio.channels, audio.sampleRate));
            at += block;
        }
        // Advancing to an absolute target, not by a fixed step, keeps rounding from adding up.
        time.advance(t0 + t - time.now());
        engine.tick();
        if (at >= audio.frames()) break;
    }
    r.bpm = engine.bpm();
    r.found = engine.tempoDetections() > 0;
    return r;
}

}  // namespace zevor
