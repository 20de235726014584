#pragma once
// The control-room tablet link: its kinds, the kinds a tablet may send before it has
// authenticated, the frame and the reader with this link's limits.

#include "devicelink/Frames.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace zevor::zided {

struct ZidedProtocol {
    // The computer's kinds start at 10, so welcome is 10 and not 5.
    enum class Kind : uint8_t {
        hello = 1,
        auth = 2,
        pair = 3,
        command = 4,
        welcome = 10,
        paired = 11,
        authResult = 12,
        state = 13,
    };

    static constexpr uint32_t handshakeLimit = 16384;
    static constexpr uint32_t linkLimit = 2097152;
    static constexpr int welcomeVersion = 1;

    static std::optional<Kind> kind(uint8_t raw);
    static uint8_t raw(Kind kind) { return uint8_t(kind); }
    // The case name ("hello", "authResult", …).
    static const char* name(Kind kind);
    static std::optional<Kind> kindNamed(QByteArrayView name);
    // hello, auth and pair.
    static bool beforeAuth(Kind kind);
    static QByteArray frame(Kind kind, QByteArrayView payload);
};

struct ZidedFrame {
    std::optional<ZidedProtocol::Kind> kind;  // none for a byte that names no kind
    uint8_t raw = 0;
    QByteArray payload;
};

// The stream of one connection. A length field of 0 or above the limit throws
// devicelink::BadFrame as soon as its 4 bytes are in, and consumes nothing.
class ZidedFrameReader {
public:
    explicit ZidedFrameReader(uint32_t limit = ZidedProtocol::handshakeLimit) : reader_(limit) {}

    void append(QByteArrayView bytes) { reader_.append(bytes); }
    std::optional<ZidedFrame> next();

    uint32_t limit() const { return reader_.limit(); }
    void setLimit(uint32_t limit) { reader_.setLimit(limit); }
    // Raised once the tablet has authenticated.
    void authenticated() { reader_.setLimit(ZidedProtocol::linkLimit); }
    qsizetype available() const { return reader_.available(); }

private:
    devicelink::FrameReader reader_;
};

}  // namespace zevor::zided
