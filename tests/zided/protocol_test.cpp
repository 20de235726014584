// The control-room tablet link: kinds, frames and the reader with this link's limits.
#include "zided/ZidedProtocol.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zevor::zided;
using Kind = ZidedProtocol::Kind;

namespace {

// Writes the length with the highest byte first: 16385 becomes 00 00 40 01. The size is passed
// explicitly because a zero byte would otherwise end the string.
QByteArray lengthField(uint32_t n) {
    const char b[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(b, 4);
}

}  // namespace

TEST(ZidedProtocol, KindsHaveTheGapAtTen) {
    const std::pair<int, std::optional<Kind>> cases[] = {
        {0, std::nullopt},      {1, Kind::hello},       {2, Kind::auth},        {3, Kind::pair},
        {4, Kind::command},     {5, std::nullopt},      {9, std::nullopt},      {10, Kind::welcome},
        {11, Kind::paired},     {12, Kind::authResult}, {13, Kind::state},      {14, std::nullopt},
        {255, std::nullopt},
    };
    for (const auto& [raw, kind] : cases) {
        EXPECT_EQ(ZidedProtocol::kind(uint8_t(raw)), kind) << raw;
        if (kind) {
            EXPECT_EQ(ZidedProtocol::raw(*kind), raw);
            EXPECT_EQ(ZidedProtocol::kindNamed(ZidedProtocol::name(*kind)), kind);
        }
    }
    // Goes through every possible byte, so a kind added later cannot become acceptable before
    // authentication unnoticed. Command, 4, is known but must wait for it.
    for (int raw = 0; raw < 256; ++raw) {
        const auto k = ZidedProtocol::kind(uint8_t(raw));
        const bool before = k && ZidedProtocol::beforeAuth(*k);
        EXPECT_EQ(before, raw >= 1 && raw <= 3) << raw;
    }
}

TEST(ZidedProtocol, FrameIsLengthKindPayload) {
    // Three payload bytes and the kind make length 4, eight bytes in all. The literal is split
    // after \x0D because the letters abc are hex digits and would be read as part of the escape.
    EXPECT_EQ(ZidedProtocol::frame(Kind::state, "abc"), QByteArray("\x00\x00\x00\x04\x0D" "abc", 8));
    EXPECT_EQ(ZidedProtocol::frame(Kind::welcome, {}), QByteArray("\x00\x00\x00\x01\x0A", 5));
}

TEST(ZidedFrameReader, CutsFramesAndKeepsTheRest) {
    ZidedFrameReader r;
    r.append(QByteArray("\x00\x00\x00", 3));
    EXPECT_FALSE(r.next());
    // An incomplete frame is left in the buffer, so the next append continues it.
    EXPECT_EQ(r.available(), 3);
    r.append(QByteArray("\x01\x04", 2));  // length 1: a command with no payload
    auto f = r.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, Kind::command);
    EXPECT_TRUE(f->payload.isEmpty());

    // Unknown kinds are frames like any other; two whole frames and half a third.
    const QByteArray third = ZidedProtocol::frame(Kind::hello, "{\"x\":1}");
    // Kinds 5, 0 and 14 are unknown. The zero byte needs its own QByteArray, since a literal would
    // end at it. The third frame is 12 bytes long; the six sent now are its length, its kind and
    // one byte of payload.
    r.append(lengthField(2) + "\x05" "a" + lengthField(2) + QByteArray(1, '\0') + "b" + lengthField(2) + "\x0E" "c" +
             ZidedProtocol::frame(Kind::auth, "{}") + third.first(6));
    std::vector<ZidedFrame> got;
    while (auto g = r.next()) got.push_back(*g);
    // Three unknown frames and the auth; the half frame must not come out.
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(got[size_t(i)].kind) << i;
    // With `kind` empty, `raw` still tells which byte arrived.
    EXPECT_EQ(got[0].raw, 5);
    EXPECT_EQ(got[2].raw, 14);
    EXPECT_EQ(got[3].kind, Kind::auth);
    EXPECT_EQ(got[3].payload, QByteArray("{}"));
    r.append(third.sliced(6));
    f = r.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, Kind::hello);
    EXPECT_EQ(f->payload, QByteArray("{\"x\":1}"));
    EXPECT_FALSE(r.next());
}

// The limit itself is allowed and one more is not: 16384 passes in the handshake, 16385 does not.
// Zero is bad because the kind byte is always counted. Judging early means a huge length is
// refused without waiting for its payload.
TEST(ZidedFrameReader, LengthIsJudgedAsSoonAsItsFourBytesAreIn) {
    struct Case {
        uint32_t limit;
        uint32_t length;
        bool bad;
    } cases[] = {
        {ZidedProtocol::handshakeLimit, 0, true},       {ZidedProtocol::handshakeLimit, 16384, false},
        {ZidedProtocol::handshakeLimit, 16385, true},   {ZidedProtocol::linkLimit, 16385, false},
        {ZidedProtocol::linkLimit, 2097152, false},     {ZidedProtocol::linkLimit, 2097153, true},
        {ZidedProtocol::linkLimit, 0xFFFFFFFFu, true},
    };
    for (const auto& c : cases) {
        ZidedFrameReader r(c.limit);
        r.append(lengthField(c.length));  // only the length field, nothing after it
        if (c.bad) {
            EXPECT_THROW(r.next(), zevor::devicelink::BadFrame) << c.length;
            EXPECT_EQ(r.available(), 4) << "a bad length consumes nothing";
            // More bytes do not help: the bad length is still at the front, so the reader throws
            // again and does not search for a later frame.
            r.append(QByteArray(8, 'x'));
            EXPECT_THROW(r.next(), zevor::devicelink::BadFrame) << "not resynchronised";
        } else {
            // A good length alone is not an error, just a frame that is not complete yet.
            EXPECT_FALSE(r.next()) << c.length;
        }
    }
}

TEST(ZidedFrameReader, StartsAtTheHandshakeLimitAndRisesOnAuth) {
    ZidedFrameReader r;
    EXPECT_EQ(r.limit(), 16384u);
    r.authenticated();
    EXPECT_EQ(r.limit(), 2097152u);
    // With its kind byte the frame has length 100001, above the handshake limit and below the link
    // limit, so it can pass only because authenticated() was called first.
    const QByteArray big(100000, 'z');
    r.append(ZidedProtocol::frame(Kind::command, big));
    auto f = r.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->payload, big);
}
