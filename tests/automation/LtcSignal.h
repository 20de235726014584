#pragma once
// LTC test signals made with libltc's encoder, and WAV files of them.

#include "automation/Timecode.h"

#include <QString>

#include <ostream>
#include <vector>

namespace zevor {
inline void PrintTo(const Timecode& t, std::ostream* os) { *os << t.text().toStdString() << " @" << t.fps; }
}  // namespace zevor

namespace zevor::test {

struct LtcSignal {
    double sampleRate = 48000;
    double fps = 25;  // 29.97 encodes drop-frame
    Timecode start{1, 0, 0, 0, 25, false};
    int frames = 50;
    double dBFS = -3;
    bool inverted = false;
    double leadSilence = 0;  // seconds of silence before the first frame
};

// Samples in -1…1.
std::vector<float> encodeLtc(const LtcSignal& s);
// Sample where frame `k` of the signal begins.
double frameStart(const LtcSignal& s, int k);
// 16-bit PCM WAV, mono.
bool writeWav(const QString& path, const std::vector<float>& samples, int sampleRate);

}  // namespace zevor::test
