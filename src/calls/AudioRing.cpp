/*
 * Passes mono samples from a writer to the audio reader through a fixed circular buffer, each
 * operation under one lock. write() discards the oldest audio when the cap would be passed. read()
 * gives silence until the prebuffer has gathered, and waits for it again after running dry.
 */
#include "calls/AudioRing.h"

#include <algorithm>
#include <cstring>

namespace zevor::calls {

AudioRing::AudioRing() : buffer_(kRingCap) {}

void AudioRing::write(const float* samples, size_t count) {
    std::lock_guard guard(lock_);
    // What would remain past the cap is only the newest prebuffer, so a write
    // larger than the buffer keeps just its tail.
    if (size_ + count > kRingCap) {
        // With 14000 queued and 960 arriving, 2880 are kept: 12080 old samples are dropped,
        // leaving 1920 and the new 960.
        size_t keep = std::min(kRingPrebuffer, size_ + count);
        if (count >= keep) {
            samples += count - keep;
            count = keep;
            head_ = 0;
            size_ = 0;
        } else {
            size_t drop = size_ + count - keep;  // all from the queued part
            head_ = (head_ + drop) % buffer_.size();
            size_ -= drop;
        }
    }
    size_t cap = buffer_.size();
    size_t tail = (head_ + size_) % cap;
    // Copies in two parts when the free space wraps past the buffer's end; otherwise the second
    // part is empty.
    size_t first = std::min(count, cap - tail);
    std::memcpy(buffer_.data() + tail, samples, first * sizeof(float));
    std::memcpy(buffer_.data(), samples + first, (count - first) * sizeof(float));
    size_ += count;
}

void AudioRing::read(float* out, size_t count) {
    std::lock_guard guard(lock_);
    if (!playing_) {
        if (size_ < kRingPrebuffer) {
            std::fill(out, out + count, 0.0f);
            return;
        }
        playing_ = true;
    }
    size_t n = std::min(count, size_);
    size_t cap = buffer_.size();
    size_t first = std::min(n, cap - head_);
    std::memcpy(out, buffer_.data() + head_, first * sizeof(float));
    std::memcpy(out + first, buffer_.data(), (n - first) * sizeof(float));
    head_ = (head_ + n) % cap;
    size_ -= n;
    // Running dry pads with silence and requires a full prebuffer again, which avoids stuttering
    // on every late message.
    if (n < count) {
        std::fill(out + n, out + count, 0.0f);
        playing_ = false;
    }
}

void AudioRing::clear() {
    std::lock_guard guard(lock_);
    head_ = 0;
    size_ = 0;
    playing_ = false;
}

size_t AudioRing::queued() const {
    std::lock_guard guard(lock_);
    return size_;
}

bool AudioRing::playing() const {
    std::lock_guard guard(lock_);
    return playing_;
}

std::vector<float> pcm16ToFloat(const QByteArray& pcm) {
    std::vector<float> out(size_t(pcm.size()) / 2);
    auto* bytes = reinterpret_cast<const unsigned char*>(pcm.constData());
    for (size_t i = 0; i < out.size(); ++i) {
        // Unsigned bytes prevent sign extension while joining: 00 80 becomes 0x8000, then -32768,
        // then -1.0.
        auto v = int16_t(uint16_t(bytes[2 * i]) | uint16_t(bytes[2 * i + 1]) << 8);
        out[i] = float(v) * (1.0f / 32768.0f);
    }
    return out;
}

}  // namespace zevor::calls
