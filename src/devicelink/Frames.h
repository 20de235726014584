#pragma once
// The framing every device link uses on its byte stream: a 32-bit big-endian length (payload size
// + 1), one kind byte, the payload. One reader for every link: it reads at an offset into its
// buffer and drops the consumed bytes only once they are at least half of it, so a stream of small
// frames is not copied again and again; each payload is copied out.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zevor::devicelink {

// Length field limit while a connection is in the handshake.
inline constexpr uint32_t kHandshakeFrameLimit = 16384;

// One frame: 4 + 1 + payload size bytes.
QByteArray frame(uint8_t kind, QByteArrayView payload);

struct RawFrame {
    uint8_t kind = 0;
    QByteArray payload;
};

// A length field of 0 or above the reader's limit.
class BadFrame : public std::runtime_error {
public:
    BadFrame(uint32_t length, uint64_t offset);
    uint32_t length() const { return length_; }
    // Position of the length field in the whole stream read so far.
    uint64_t offset() const { return offset_; }

private:
    uint32_t length_;
    uint64_t offset_;
};

class FrameReader {
public:
    explicit FrameReader(uint32_t limit = kHandshakeFrameLimit) : limit_(limit) {}

    void append(QByteArrayView bytes);
    // The next complete frame, or none while no complete frame is buffered. Throws BadFrame on an
    // invalid length and consumes nothing then.
    std::optional<RawFrame> next();

    uint32_t limit() const { return limit_; }
    void setLimit(uint32_t limit) { limit_ = limit; }
    // Bytes received and not consumed yet.
    qsizetype available() const { return buffer_.size() - head_; }
    qsizetype head() const { return head_; }
    qsizetype bufferSize() const { return buffer_.size(); }

private:
    QByteArray buffer_;
    qsizetype head_ = 0;
    uint64_t dropped_ = 0;  // stream bytes before buffer_[0]
    uint32_t limit_;
};

}  // namespace zevor::devicelink
