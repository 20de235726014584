/*
 * Decodes one slot's pictures and hands its sound to the players. Pictures are posted to the
 * slot's queue, decoded there and passed on through the outlets; a failed H.264 message also asks
 * for a key frame, at a limited rate. Sound skips the queue: it is converted and written to the
 * rings on the caller's thread. lock_ guards the ring set and the time of the last request.
 */
#include "calls/DecodingSlotMedia.h"

#include "platform/Time.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>
#include <vector>

namespace zevor::calls {

QImage decodeJpegPicture(QByteArrayView bytes, PicturePool& pool) {
    // A JPEG ends with its EOI marker; a cut one would otherwise decode as a grey tail.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 4 || b[0] != 0xff || b[1] != 0xd8 || b[bytes.size() - 2] != 0xff || b[bytes.size() - 1] != 0xd9)
        return {};
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    QSize size = reader.size();
    // The header's size decides before any pixel is decoded.
    if (!pictureSizeAllowed(size.width(), size.height())) return {};
    QImage image = reader.read();
    if (image.isNull() || image.size() != size) return {};
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    QImage* target = pool.take(size);
    if (!target) return {};
    const qsizetype row = qsizetype(size.width()) * 4;
    // Row by row, as the two images may pad their lines differently; a picture 640 wide copies
    // 2560 bytes a row.
    for (int y = 0; y < size.height(); ++y) std::memcpy(target->scanLine(y), image.constScanLine(y), size_t(row));
    return *target;
}

DecodingSlotMedia::DecodingSlotMedia(int slot, MediaClock& clock, Outlets outlets)
    : slot_(slot), clock_(clock), outlets_(std::move(outlets)), queue_("dorbel.call." + std::to_string(slot)) {
    decoder_.onFrame = [this](QImage picture) {
        if (outlets_.frame) outlets_.frame(slot_, std::move(picture));
    };
    decoder_.onContextMade = [this] {
        if (outlets_.contextMade) outlets_.contextMade(slot_);
    };
}

DecodingSlotMedia::~DecodingSlotMedia() = default;

void DecodingSlotMedia::drain() { queue_.drain(); }

// The keyframe flag is not used here: the decoder reads the unit types itself.
void DecodingSlotMedia::decodeH264(QByteArray picture, bool) {
    queue_.post([this, picture = std::move(picture)] {
        const bool ok = decoder_.decode(picture);
        if (outlets_.outcome) outlets_.outcome(slot_, ok);
        if (!ok) failed();
    });
}

void DecodingSlotMedia::failed() {
    const double now = clock_.now();
    {
        std::lock_guard guard(lock_);
        // Holds back requests that come too close together: failures at 10.0, 10.4 and 11.5 s send
        // requests at 10.0 and 11.5.
        if (lastKeyRequest_ && now - *lastKeyRequest_ <= kKeyRequestInterval) return;
        lastKeyRequest_ = now;
    }
    if (outlets_.keyRequest) outlets_.keyRequest(slot_);
}

void DecodingSlotMedia::decodeJPEG(QByteArray picture) {
    queue_.post([this, picture = std::move(picture)] {
        QImage image = decodeJpegPicture(picture, pool_);
        // A failure asks for no key frame, since each JPEG decodes on its own.
        const bool ok = !image.isNull();
        if (ok && outlets_.frame) outlets_.frame(slot_, std::move(image));
        if (outlets_.outcome) outlets_.outcome(slot_, ok);
    });
}

void DecodingSlotMedia::pushAudio(QByteArray pcm) {
    if (pcm.size() < 2) return;
    std::vector<float> samples = pcm16ToFloat(pcm);
    std::vector<std::shared_ptr<AudioRing>> rings;
    {
        std::lock_guard guard(lock_);
        // Copied so that write() runs without lock_. The shared pointers keep a ring alive if
        // removeSink() drops it meanwhile, and it may still get this block.
        rings.assign(sinks_.begin(), sinks_.end());
    }
    for (const auto& ring : rings) ring->write(samples.data(), samples.size());
}

void DecodingSlotMedia::reset() {
    // Behind whatever the previous guest still has queued.
    queue_.post([this] { decoder_.reset(); });
    // The rings are emptied at once on the caller's thread, not in queue order as the decoder is.
    std::lock_guard guard(lock_);
    for (const auto& ring : sinks_) ring->clear();
}

void DecodingSlotMedia::addSink(const std::shared_ptr<AudioRing>& ring) {
    std::lock_guard guard(lock_);
    sinks_.insert(ring);
}

void DecodingSlotMedia::removeSink(const std::shared_ptr<AudioRing>& ring) {
    std::lock_guard guard(lock_);
    sinks_.erase(ring);
}

}  // namespace zevor::calls
