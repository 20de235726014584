#pragma once
// The analysis of a recording, as the running program would hear it: blocks
// of the file through AudioAnalysis, and the modulation engine's automatic
// tempo ticking 60 times a second over virtual time.

#include "audio/AudioAnalysis.h"
#include "audio/WavFile.h"

#include <optional>
#include <vector>

namespace zevor {

// One result per block of `blockFrames` frames (1…1024; others are held there).
std::vector<AudioLevels> analyzeBlocks(const WavAudio& audio, int blockFrames = AudioAnalysis::kSize);

struct TempoResult {
    double bpm = 0;      // the engine's tempo at the end of the file
    bool found = false;  // whether the automatic tempo moved the beat at least once
};
// The automatic tempo of the recording, starting from `startBPM`.
TempoResult tempoOf(const WavAudio& audio, double startBPM = 120);

}  // namespace zevor
