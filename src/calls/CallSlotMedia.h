#pragma once
// A call slot's media: where a guest's pictures and voice go. Every call
// returns at once; the work happens on the slot's own queue.

#include <QByteArray>

#include <array>
#include <atomic>
#include <cstdint>

namespace zevor::calls {

class CallSlotMedia {
public:
    virtual ~CallSlotMedia() = default;
    // One Annex-B H.264 picture (kind 1).
    virtual void decodeH264(QByteArray picture, bool keyframe) = 0;
    // One JPEG picture (kind 3).
    virtual void decodeJPEG(QByteArray picture) = 0;
    // 16-bit little-endian mono PCM at 48 kHz (kind 2).
    virtual void pushAudio(QByteArray pcm) = 0;
    // At every admission to the slot.
    virtual void reset() = 0;
};

// Counts what arrives, per message kind (1, 2, 3); thread-safe.
class CountingSlotMedia final : public CallSlotMedia {
public:
    struct Count {
        uint64_t messages = 0;
        uint64_t bytes = 0;
    };
    void decodeH264(QByteArray picture, bool keyframe) override {
        add(1, picture.size());
        if (keyframe) keyframes_.fetch_add(1, std::memory_order_relaxed);
    }
    void decodeJPEG(QByteArray picture) override { add(3, picture.size()); }
    void pushAudio(QByteArray pcm) override { add(2, pcm.size()); }
    void reset() override { resets_.fetch_add(1, std::memory_order_relaxed); }

    Count count(int kind) const {
        if (kind < 1 || kind > 3) return {};
        return {messages_[kind].load(std::memory_order_relaxed), bytes_[kind].load(std::memory_order_relaxed)};
    }
    uint64_t keyframes() const { return keyframes_.load(std::memory_order_relaxed); }
    uint64_t resets() const { return resets_.load(std::memory_order_relaxed); }

private:
    void add(int kind, qsizetype bytes) {
        messages_[kind].fetch_add(1, std::memory_order_relaxed);
        bytes_[kind].fetch_add(uint64_t(bytes), std::memory_order_relaxed);
    }
    std::array<std::atomic<uint64_t>, 4> messages_{};
    std::array<std::atomic<uint64_t>, 4> bytes_{};
    std::atomic<uint64_t> keyframes_{0};
    std::atomic<uint64_t> resets_{0};
};

}  // namespace zevor::calls
