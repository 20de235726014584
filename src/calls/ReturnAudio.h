#pragma once
// The return audio's wire form: any input (any rate, any channel count)
// mixed to one channel, resampled to 48 kHz, 16-bit little-endian, cut into
// exact 20 ms payloads of 1,920 bytes.

#include <QByteArray>

#include <cstddef>
#include <functional>

namespace zevor::calls {

inline constexpr int kReturnRate = 48000;
inline constexpr qsizetype kReturnPayloadBytes = 1920;
inline constexpr char kReturnAudioKind = 5;

class ReturnAudioEncoder {
public:
    // Each whole payload, without the kind byte.
    std::function<void(const QByteArray& payload)> onPayload;

    // `frames` frames of `channels` interleaved floats at `rate`.
    void feed(const float* samples, size_t frames, int channels, double rate);

private:
    void put(float mono);
    double rate_ = 0;
    double position_ = 0;  // of the next 48 kHz sample, in input frames after `previous_`
    float previous_ = 0;
    bool havePrevious_ = false;
    QByteArray pending_;
};

}  // namespace zevor::calls
