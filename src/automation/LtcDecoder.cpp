/*
 * Turns audio samples into timecode frames in two stages. The per-sample stage finds the signal's
 * level changes and measures the distance between them to tell ones from zeros, following the
 * tape's speed as it goes. The second stage keeps the latest 80 bits and reads a frame when they
 * end in the sync word.
 */
#include "automation/LtcDecoder.h"

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {
// Bits 64 to 79 of a frame, in the order they are sent.
constexpr uint8_t kSync[16] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};

// Reads n bits, least significant first: 1, 0, 1, 0 gives 5.
int field(const uint8_t* w, int at, int n) {
    int v = 0;
    for (int k = 0; k < n; ++k) v |= int(w[at + k]) << k;
    return v;
}
}  // namespace

// Bit lengths in samples for 31, 23 and 25 frames a second of 80 bits. At 48 kHz the limits are
// about 19.4 and 26.1, and the first estimate is 24.
LtcDecoder::LtcDecoder(double sampleRate)
    : sampleRate_(std::isfinite(sampleRate) && sampleRate > 0 ? sampleRate : 48000),
      minBit_(sampleRate_ / 2480),
      maxBit_(sampleRate_ / 1840),
      bitPeriod_(sampleRate_ / 2000) {}

void LtcDecoder::feed(const float* samples, size_t count, size_t stride) {
    for (size_t i = 0; i < count; ++i) feed(samples[i * stride]);
}

void LtcDecoder::feed(float x) {
    ++sample_;
    peak_ = std::max(peak_ * 0.9995f, std::fabs(x));
    // The level must cross to the far side of a threshold that follows the decaying peak, so small
    // noise around zero makes no transition.
    const float threshold = std::max(0.005f, peak_ * 0.25f);
    count_ += 1;
    const bool transition = high_ ? x < -threshold : x > threshold;
    if (!transition) return;
    high_ = !high_;
    const double interval = count_;
    const int64_t here = sample_ - 1;
    // A gap or a spike: the bits so far are discarded, and a frame then needs 80 new ones.
    if (interval > 1.5 * maxBit_ || interval < 0.3 * minBit_) {
        pendingShort_ = false;
        received_ = 0;
        count_ = 0;
        bitStart_ = here;
        return;
    }
    double length;
    // A zero has one change per bit, a one has another in its middle. With a period of 24 samples
    // the limit is 18: an interval of 24 is a zero, two of 12 make a one.
    if (interval < 0.75 * bitPeriod_) {
        if (!pendingShort_) {
            pendingShort_ = true;
            count_ = 0;
            return;
        }
        pendingShort_ = false;
        push(1, bitStart_, here);
        length = 2 * interval;
    } else {
        pendingShort_ = false;
        push(0, bitStart_, here);
        length = interval;
    }
    bitStart_ = here;
    bitPeriod_ = std::clamp(0.1 * length + 0.9 * bitPeriod_, minBit_, maxBit_);
    count_ = 0;
}

void LtcDecoder::push(uint8_t bit, int64_t bitStart, int64_t bitEnd) {
    bits_[head_] = bits_[head_ + 80] = bit;
    starts_[head_] = starts_[head_ + 80] = bitStart;
    head_ = (head_ + 1) % 80;
    if (++received_ < 80) return;
    const uint8_t* w = bits_.data() + head_;  // oldest first
    if (!std::equal(std::begin(kSync), std::end(kSync), w + 64)) return;
    Timecode t;
    t.frames = field(w, 0, 4) + 10 * field(w, 8, 2);
    t.seconds = field(w, 16, 4) + 10 * field(w, 24, 3);
    t.minutes = field(w, 32, 4) + 10 * field(w, 40, 3);
    t.hours = field(w, 48, 4) + 10 * field(w, 56, 2);
    if (w[10]) {
        t.fps = 29.97;
        t.dropFrame = true;
    } else {
        // The frame's own length in samples: the running bit estimate alone
        // swings between 24 and 25 at 44.1 kHz, where bits are 22 or 23 samples.
        const double span = double(bitEnd - starts_[head_]);
        const double f = sampleRate_ / (span > 0 ? span : bitPeriod_ * 80);
        double pick = std::abs(25 - f) < std::abs(24 - f) ? 25 : 24;
        if (std::abs(30 - f) < std::abs(pick - f)) pick = 30;
        t.fps = pick;
    }
    const int64_t start = starts_[head_];
    // The next frame needs 80 fresh bits, even when this one is rejected below.
    received_ = 0;
    if (t.hours > 23 || t.minutes > 59 || t.seconds > 59 || t.frames > 29) return;
    if (onFrame_) onFrame_(t, start);
}

}  // namespace zevor
