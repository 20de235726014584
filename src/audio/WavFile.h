#pragma once
// Reading a WAV file (PCM 8, 16, 24 or 32 bit, or 32/64-bit float) as floats.

#include <QString>

#include <optional>
#include <vector>

namespace zevor {

struct WavAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved, -1…1
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

// The audio, or an Italian error in `error`. Reads at most `maxBytes` of sample data.
std::optional<WavAudio> readWav(const QString& path, QString* error, qint64 maxBytes = qint64(1) << 31);

}  // namespace zevor
