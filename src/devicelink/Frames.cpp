/*
 * Builds outgoing frames and cuts a received byte stream back into them. Each read goes in through
 * `append`; `next` must then be repeated until it returns none, as one read can hold several
 * frames or part of one.
 */
#include "devicelink/Frames.h"

#include <string>

namespace zevor::devicelink {

QByteArray frame(uint8_t kind, QByteArrayView payload) {
    // The kind byte counts, so an empty payload has length 1. Payload "abc" gives 00 00 00 04, the
    // kind, then 3 bytes.
    const uint64_t length = uint64_t(payload.size()) + 1;
    if (length > UINT32_MAX) throw std::length_error("frame payload too large");
    QByteArray out;
    out.reserve(qsizetype(length + 4));
    out.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    out.append(char(kind));
    out.append(payload.data(), payload.size());
    return out;
}

BadFrame::BadFrame(uint32_t length, uint64_t offset)
    : std::runtime_error("bad frame length " + std::to_string(length)), length_(length), offset_(offset) {}

void FrameReader::append(QByteArrayView bytes) {
    if (head_ > 0 && head_ >= buffer_.size() / 2) {
        buffer_ = buffer_.sliced(head_);
        dropped_ += uint64_t(head_);
        head_ = 0;
    }
    buffer_.append(bytes.data(), bytes.size());
}

std::optional<RawFrame> FrameReader::next() {
    const qsizetype available = buffer_.size() - head_;
    if (available < 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_.constData() + head_);
    const uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    // Checked before waiting for the body, so a bad length fails after four bytes. `head_` stays
    // put, so calling again meets the same length.
    if (length == 0 || length > limit_) throw BadFrame(length, dropped_ + uint64_t(head_));
    if (uint64_t(available) < uint64_t(length) + 4) return std::nullopt;
    RawFrame f;
    f.kind = p[4];
    f.payload = QByteArray(buffer_.constData() + head_ + 5, qsizetype(length) - 1);
    head_ += qsizetype(length) + 4;
    return f;
}

}  // namespace zevor::devicelink
