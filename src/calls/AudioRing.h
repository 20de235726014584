#pragma once
// One player's queue of guest voice: mono float samples at 48 kHz. Written on
// the hub queue, read on the audio thread; the lock is held only to copy.

#include <QByteArray>

#include <cstddef>
#include <mutex>
#include <vector>

namespace zevor::calls {

inline constexpr size_t kRingPrebuffer = 2880;  // 60 ms before playing starts or restarts
inline constexpr size_t kRingCap = 14400;       // 300 ms; past it only the newest prebuffer stays

class AudioRing {
public:
    AudioRing();
    void write(const float* samples, size_t count);
    // Always fills `count` samples; silence while waiting for the prebuffer.
    // Allocates nothing.
    void read(float* out, size_t count);
    // Empty and waiting again.
    void clear();

    size_t queued() const;
    bool playing() const;

private:
    mutable std::mutex lock_;
    // A circular buffer of kRingCap + one message's worth, so reads never allocate.
    std::vector<float> buffer_;
    size_t head_ = 0;  // oldest sample
    size_t size_ = 0;
    bool playing_ = false;
};

// The wire's 16-bit little-endian samples as floats (×2^-15); an odd last byte is ignored.
std::vector<float> pcm16ToFloat(const QByteArray& pcm);

}  // namespace zevor::calls
