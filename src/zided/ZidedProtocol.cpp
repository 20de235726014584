/*
 * Translates the link's message kinds between raw byte, enum and name, and turns the generic
 * reader's frames into frames that carry a checked kind.
 */
#include "zided/ZidedProtocol.h"

#include <array>
#include <cstring>

namespace zevor::zided {

namespace {

using Kind = ZidedProtocol::Kind;

// A new kind needs a row here, a larger array size, and a place in the ranges tested by kind().
constexpr std::array<std::pair<Kind, const char*>, 8> kNames{{
    {Kind::hello, "hello"},
    {Kind::auth, "auth"},
    {Kind::pair, "pair"},
    {Kind::command, "command"},
    {Kind::welcome, "welcome"},
    {Kind::paired, "paired"},
    {Kind::authResult, "authResult"},
    {Kind::state, "state"},
}};

}  // namespace

std::optional<Kind> ZidedProtocol::kind(uint8_t raw) {
    // The cast comes after the range test, so no enum value without a case gets out: 4 gives
    // command, 5 gives nothing, 10 gives welcome.
    if ((raw >= 1 && raw <= 4) || (raw >= 10 && raw <= 13)) return Kind(raw);
    return std::nullopt;
}

const char* ZidedProtocol::name(Kind kind) {
    for (const auto& [k, n] : kNames)
        if (k == kind) return n;
    return "";
}

std::optional<Kind> ZidedProtocol::kindNamed(QByteArrayView name) {
    for (const auto& [k, n] : kNames)
        if (name == QByteArrayView(n)) return k;
    return std::nullopt;
}

bool ZidedProtocol::beforeAuth(Kind kind) { return kind == Kind::hello || kind == Kind::auth || kind == Kind::pair; }

QByteArray ZidedProtocol::frame(Kind kind, QByteArrayView payload) { return devicelink::frame(raw(kind), payload); }

std::optional<ZidedFrame> ZidedFrameReader::next() {
    auto f = reader_.next();
    if (!f) return std::nullopt;
    // A frame with an unknown byte is still returned, with its raw value, so the caller can skip
    // it and read on.
    return ZidedFrame{ZidedProtocol::kind(f->kind), f->kind, std::move(f->payload)};
}

}  // namespace zevor::zided
