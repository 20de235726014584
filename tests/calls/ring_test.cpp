// A player's voice ring: the prebuffer, the underrun, the trim at the cap,
// the wire's samples as floats and the slot media writing to every ring.
#include "calls/AudioRing.h"
#include "calls/DecodingSlotMedia.h"

#include "platform/FakeTime.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace zevor;
using namespace zevor::calls;

namespace {

std::vector<float> ramp(size_t n, float from = 1) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

std::vector<float> readRing(AudioRing& ring, size_t n) {
    std::vector<float> out(n, -7.0f);
    ring.read(out.data(), out.size());
    return out;
}

QByteArray pcm(std::initializer_list<int> samples) {
    QByteArray out;
    for (int s : samples) {
        out.append(char(s & 0xff));
        out.append(char((s >> 8) & 0xff));
    }
    return out;
}

}  // namespace

TEST(AudioRing, WaitsForThePrebufferAndAgainAfterAnUnderrun) {
    AudioRing ring;
    auto data = ramp(kRingPrebuffer - 1);
    ring.write(data.data(), data.size());
    EXPECT_EQ(readRing(ring, 512), std::vector<float>(512, 0.0f));
    EXPECT_FALSE(ring.playing());
    EXPECT_EQ(ring.queued(), kRingPrebuffer - 1);

    float one = float(kRingPrebuffer);
    ring.write(&one, 1);
    auto first = readRing(ring, 512);
    EXPECT_TRUE(ring.playing());
    EXPECT_EQ(first, ramp(512));

    // Drain to 100 samples, then a 512-frame read: 100 samples, 412 zeros, waiting.
    std::vector<float> sink(kRingPrebuffer - 512 - 100);
    ring.read(sink.data(), sink.size());
    auto last = readRing(ring, 512);
    std::vector<float> expected = ramp(100, float(kRingPrebuffer - 99));
    expected.resize(512, 0.0f);
    EXPECT_EQ(last, expected);
    EXPECT_FALSE(ring.playing());

    // Waiting again: fewer than the prebuffer stays silent.
    auto more = ramp(1000);
    ring.write(more.data(), more.size());
    EXPECT_EQ(readRing(ring, 64), std::vector<float>(64, 0.0f));
}

TEST(AudioRing, PastTheCapOnlyTheNewestPrebufferStays) {
    struct Case {
        std::vector<size_t> writes;
        size_t queued;
    };
    const Case cases[] = {
        {{kRingCap}, kRingCap},                          // at the cap: nothing trimmed
        {{16000}, kRingPrebuffer},                       // one large write
        {{960, 960, 960, 960, 960, 960, 960, 960, 960, 960, 960, 960, 960, 960, 960, 960}, kRingPrebuffer},
        {{14000, 401}, kRingPrebuffer},                  // one over, across the wrap
        {{100, 14400}, kRingPrebuffer},
    };
    for (const Case& c : cases) {
        AudioRing ring;
        float next = 1;
        size_t total = 0;
        for (size_t n : c.writes) {
            auto data = ramp(n, next);
            next += float(n);
            total += n;
            ring.write(data.data(), data.size());
        }
        // 16 × 960 crosses the cap at the 16th write and keeps its newest 2,880.
        EXPECT_EQ(ring.queued(), c.queued) << c.writes.size();
        auto out = readRing(ring, ring.queued());
        EXPECT_EQ(out, ramp(c.queued, float(total - c.queued + 1))) << c.writes.size();
    }
}

TEST(AudioRing, WireSamplesAndSlotSinks) {
    EXPECT_EQ(pcm16ToFloat(pcm({32767, -32768, 0, 1})),
              (std::vector<float>{32767.0f / 32768.0f, -1.0f, 0.0f, 1.0f / 32768.0f}));
    QByteArray three = pcm({16384});
    three.append('\x7f');
    EXPECT_EQ(pcm16ToFloat(three), std::vector<float>{0.5f});

    VirtualTime time;
    DecodingSlotMedia media(1, time, {});
    auto a = std::make_shared<AudioRing>();
    auto b = std::make_shared<AudioRing>();
    media.pushAudio(pcm({1, 2, 3}));  // no player yet: dropped
    media.addSink(a);
    media.addSink(b);
    media.pushAudio(QByteArray("\x01", 1));  // under one sample
    QByteArray message(1920, '\0');          // 20 ms
    for (int i = 0; i < 3; ++i) media.pushAudio(message);
    EXPECT_EQ(a->queued(), kRingPrebuffer);
    EXPECT_EQ(b->queued(), kRingPrebuffer);
    readRing(*a, 1);
    EXPECT_TRUE(a->playing());

    media.removeSink(b);
    media.pushAudio(message);
    EXPECT_EQ(a->queued(), kRingPrebuffer - 1 + 960);
    EXPECT_EQ(b->queued(), kRingPrebuffer);

    // A new guest starts with empty rings that wait for a fresh prebuffer.
    media.reset();
    EXPECT_EQ(a->queued(), 0u);
    EXPECT_FALSE(a->playing());
    media.drain();
}
