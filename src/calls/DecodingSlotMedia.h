#pragma once
// A slot's media: its pictures decoded on the slot's own thread
// "dorbel.call.N" in arrival order, its voice written to every ring of the
// slot's players. Every call returns at once.

#include "calls/AudioRing.h"
#include "calls/CallSlotMedia.h"
#include "calls/H264Decoder.h"
#include "calls/PicturePool.h"
#include "calls/SerialQueue.h"

#include <QImage>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace zevor {
class MediaClock;
}

namespace zevor::calls {

inline constexpr double kKeyRequestInterval = 1.0;  // seconds between key-frame requests of one slot

// A decoded JPEG; null when the bytes are not a whole picture of an allowed size.
QImage decodeJpegPicture(QByteArrayView bytes, PicturePool& pool);

class DecodingSlotMedia final : public CallSlotMedia {
public:
    struct Outlets {
        // On the slot's thread, for every decoded picture.
        std::function<void(int slot, QImage picture)> frame;
        // On the slot's thread: ask the guest for a key frame.
        std::function<void(int slot)> keyRequest;
        // On the slot's thread, at each decoding context made.
        std::function<void(int slot)> contextMade;
        // On the slot's thread after each picture message: false when it failed
        // (before the key-frame request it may cause). Tools.
        std::function<void(int slot, bool ok)> outcome;
    };

    DecodingSlotMedia(int slot, MediaClock& clock, Outlets outlets);
    ~DecodingSlotMedia() override;

    void decodeH264(QByteArray picture, bool keyframe) override;
    void decodeJPEG(QByteArray picture) override;
    void pushAudio(QByteArray pcm) override;
    void reset() override;

    void addSink(const std::shared_ptr<AudioRing>& ring);
    void removeSink(const std::shared_ptr<AudioRing>& ring);
    // Returns once everything queued before it has run (tests, shutdown).
    void drain();
    int slot() const { return slot_; }

private:
    void failed();

    const int slot_;
    MediaClock& clock_;
    Outlets outlets_;
    // Touched on the slot's thread only.
    H264Decoder decoder_;
    PicturePool pool_;

    std::mutex lock_;  // sinks_ and lastKeyRequest_
    std::set<std::shared_ptr<AudioRing>> sinks_;
    std::optional<double> lastKeyRequest_;

    // Last: it ends (running what is queued) before the decoders go.
    SerialQueue queue_;
};

}  // namespace zevor::calls
