/*
 * Turns interleaved float blocks into fixed-size 16-bit payloads: feed() mixes each frame to mono
 * and interpolates to the output rate, and put() converts and collects the samples. The
 * interpolation position and the unfinished payload carry over between calls, so blocks may be of
 * any length.
 */
#include "calls/ReturnAudio.h"

#include <algorithm>
#include <cmath>

namespace zevor::calls {

void ReturnAudioEncoder::put(float mono) {
    const float clipped = std::clamp(mono, -1.0f, 1.0f);
    // Full scale 1.0 gives 32768, one past the int16_t range, hence the second clamp.
    const auto v = int16_t(std::lround(std::clamp(clipped * 32768.0f, -32768.0f, 32767.0f)));
    pending_.append(char(v & 0xff));
    pending_.append(char((v >> 8) & 0xff));
    if (pending_.size() == kReturnPayloadBytes) {
        if (onPayload) onPayload(pending_);
        pending_.clear();
    }
}

void ReturnAudioEncoder::feed(const float* samples, size_t frames, int channels, double rate) {
    if (channels < 1 || rate <= 0 || !samples) return;
    if (rate != rate_) {  // a new format: start the interpolation afresh
        rate_ = rate;
        position_ = 0;
        havePrevious_ = false;
    }
    const double step = rate / kReturnRate;  // input frames per output sample
    for (size_t f = 0; f < frames; ++f) {
        float mono = 0;
        for (int c = 0; c < channels; ++c) mono += samples[f * size_t(channels) + size_t(c)];
        mono /= float(channels);
        if (rate == kReturnRate) {
            put(mono);
            continue;
        }
        if (!havePrevious_) {
            previous_ = mono;
            havePrevious_ = true;
            continue;
        }
        // Output samples between the previous frame (0) and this one (1), linearly.
        while (position_ < 1.0) {
            put(float(previous_ + (mono - previous_) * position_));
            position_ += step;
        }
        // At 96 kHz the step is 2: position_ goes from 0 to 2, then back to 1, so the next frame
        // emits nothing and the one after emits again.
        position_ -= 1.0;
        previous_ = mono;
    }
}

}  // namespace zevor::calls
