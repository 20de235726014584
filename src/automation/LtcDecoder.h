#pragma once
// Linear timecode (bi-phase mark code, 80 bits a frame) from the samples of
// one audio channel. Used by one thread at a time (the audio thread); the
// per-sample step allocates nothing and takes no lock.

#include "automation/Timecode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zevor {

class LtcDecoder {
public:
    // A decoded frame and the sample (counted from the first one fed) where
    // its first bit starts. Called synchronously on the feeding thread.
    using FrameHandler = std::function<void(const Timecode&, int64_t startSample)>;

    explicit LtcDecoder(double sampleRate);

    void setOnFrame(FrameHandler handler) { onFrame_ = std::move(handler); }
    void feed(float x);
    // `count` samples, `stride` floats apart (interleaved channels).
    void feed(const float* samples, size_t count, size_t stride = 1);

    double sampleRate() const { return sampleRate_; }
    int64_t samplesFed() const { return sample_; }

private:
    void push(uint8_t bit, int64_t bitStart, int64_t bitEnd);

    double sampleRate_;
    double minBit_;
    double maxBit_;
    double bitPeriod_;
    double count_ = 0;
    bool high_ = false;
    float peak_ = 0;
    bool pendingShort_ = false;
    // The last 80 bits, kept twice over in a ring so the window is always one
    // contiguous run of 80 starting at head_.
    std::array<uint8_t, 160> bits_{};
    std::array<int64_t, 160> starts_{};
    size_t head_ = 0;
    int received_ = 0;
    int64_t sample_ = 0;
    int64_t bitStart_ = 0;  // sample where the bit being read began
    FrameHandler onFrame_;
};

}  // namespace zevor
