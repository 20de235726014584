// The frame builder and the offset-based reader every device link uses.
#include "devicelink/Frames.h"

#include <gtest/gtest.h>

using namespace zevor::devicelink;

namespace {

// Builds byte streams with frame() and feeds them to a FrameReader in whole, split or malformed
// pieces. A frame is a 4-byte big-endian length, a kind byte and the payload, and the length
// counts the kind byte too. The tests append, then call next() until it is empty, and follow
// head(), bufferSize() and available() to see what the reader has consumed and when it drops it.
QByteArray lengthField(uint32_t n) {
    const char b[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(b, 4);
}

}  // namespace

TEST(Frames, BuildsLengthKindAndPayload) {
    // Length 4 is one kind byte plus three of payload. The literal is split after \x07 because the
    // hex escape would otherwise swallow "abc", and the size is explicit because of the NUL bytes.
    EXPECT_EQ(frame(7, "abc"), QByteArray("\x00\x00\x00\x04\x07" "abc", 8));
    EXPECT_EQ(frame(1, {}), QByteArray("\x00\x00\x00\x01\x01", 5));
}

TEST(Frames, ReaderReturnsFramesInOrderAndKeepsPartialOnes) {
    FrameReader r;
    EXPECT_FALSE(r.next());
    r.append(QByteArray("\x00\x00\x00", 3));
    EXPECT_FALSE(r.next());  // 3 bytes: nothing, no throw
    r.append(QByteArray("\x01\x05", 2));  // length 1: only the kind byte
    auto f = r.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, 5);
    EXPECT_TRUE(f->payload.isEmpty());
    r.append(frame(2, "hello") + frame(0, "x") + frame(200, "yz"));
    std::vector<std::pair<int, QByteArray>> got;
    while (auto g = r.next()) got.emplace_back(g->kind, g->payload);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_pair(2, QByteArray("hello")));
    EXPECT_EQ(got[1], std::make_pair(0, QByteArray("x")));  // a kind no service knows is still a frame
    EXPECT_EQ(got[2], std::make_pair(200, QByteArray("yz")));
}

TEST(Frames, AFrameSplitAtEveryByteComesOutOnceWhenComplete) {
    const QByteArray stream = frame(3, QByteArray(300, 'q')) + frame(4, "tail");
    // The stream is 305 + 9 = 314 bytes, so the cuts fall inside length fields, at the kind byte,
    // inside payloads and, at 305, exactly between the frames.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        FrameReader r;
        r.append(QByteArrayView(stream).first(cut));
        std::vector<RawFrame> got;
        while (auto f = r.next()) got.push_back(*f);
        r.append(QByteArrayView(stream).sliced(cut));
        while (auto f = r.next()) got.push_back(*f);
        ASSERT_EQ(got.size(), 2u) << "cut " << cut;
        EXPECT_EQ(got[0].payload, QByteArray(300, 'q'));
        EXPECT_EQ(got[1].payload, QByteArray("tail"));
    }
}

TEST(Frames, LengthLimits) {
    struct Case {
        uint32_t length;
        bool bad;
    } cases[] = {{0, true}, {1, false}, {16384, false}, {16385, true}, {0xFFFFFFFFu, true}};
    for (const auto& c : cases) {
        // A bad length throws from its field alone, before the rest has come; nothing is consumed.
        FrameReader fresh(16384);
        // Twelve bytes in all: length 1 yields a frame at once, while 16384 is allowed and simply
        // waits for more.
        fresh.append(lengthField(c.length) + QByteArray(8, '\1'));
        if (c.bad) {
            try {
                (void)fresh.next();
                ADD_FAILURE() << c.length;
            } catch (const BadFrame& e) {
                EXPECT_EQ(e.length(), c.length);
                EXPECT_EQ(e.offset(), 0u);
            }
            EXPECT_EQ(fresh.available(), 12);
        } else {
            EXPECT_NO_THROW((void)fresh.next()) << c.length;
        }
    }
}

TEST(Frames, BadLengthOffsetCountsTheWholeStream) {
    FrameReader r;
    r.append(frame(1, "ab") + frame(1, "cd"));
    while (r.next()) {}
    r.append(frame(1, "ef"));  // compacts: the first two frames are dropped from the buffer
    EXPECT_EQ(r.head(), 0);
    (void)r.next();
    r.append(lengthField(0));
    try {
        (void)r.next();
        FAIL();
    } catch (const BadFrame& e) {
        // Each frame is 4 + 1 + 2 = 7 bytes, so the bad field starts at 3 × 7 = 21 in the stream,
        // although compaction has moved it within the buffer.
        EXPECT_EQ(e.offset(), 21u);
    }
}

TEST(Frames, CompactsOnlyOnceHalfIsConsumed) {
    FrameReader r;
    // Two frames of 10 bytes: consuming one is exactly half of 20.
    r.append(frame(1, QByteArray(5, 'a')) + frame(1, QByteArray(5, 'b')));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.head(), 10);
    // It is append that compacts, not next: 10 of 20 bytes go, leaving 10 + 1 = 11.
    r.append("z");
    EXPECT_EQ(r.head(), 0);
    EXPECT_EQ(r.bufferSize(), 11);

    FrameReader less;
    less.append(frame(1, QByteArray(5, 'a')) + frame(1, QByteArray(7, 'b')));  // 10 of 22 consumed
    ASSERT_TRUE(less.next());
    less.append("z");
    EXPECT_EQ(less.head(), 10);
    EXPECT_EQ(less.bufferSize(), 23);
    auto f = less.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->payload, QByteArray(7, 'b'));
}

TEST(Frames, PayloadsAreCopiesThatOutliveCompaction) {
    FrameReader r;
    r.append(frame(1, "first") + frame(1, "second"));
    auto a = r.next();
    auto b = r.next();
    r.append(frame(1, "third"));
    r.append(frame(1, "fourth"));
    // By now 21 of 21 bytes were consumed and dropped, so a payload that merely pointed into the
    // buffer would no longer read "first".
    EXPECT_EQ(a->payload, QByteArray("first"));
    EXPECT_EQ(b->payload, QByteArray("second"));
    EXPECT_EQ(r.next()->payload, QByteArray("third"));
}
