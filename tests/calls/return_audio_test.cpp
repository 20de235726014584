// The return audio's wire form: the mix to one channel, 48 kHz from other
// rates with the pitch kept, and exact 1,920-byte payloads.
#include "calls/ReturnAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zevor::calls;

namespace {

std::vector<int16_t> samples(const std::vector<QByteArray>& payloads) {
    std::vector<int16_t> out;
    for (const QByteArray& p : payloads)
        for (qsizetype i = 0; i + 1 < p.size(); i += 2)
            out.push_back(int16_t(uint16_t(uint8_t(p[i])) | uint16_t(uint8_t(p[i + 1])) << 8));
    return out;
}

// Zero crossings upward per second: the tone's frequency.
double frequency(const std::vector<int16_t>& s) {
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
    return crossings / (double(s.size()) / kReturnRate);
}

}  // namespace

TEST(ReturnAudio, MixesConvertsAndCutsExactPayloads) {
    ReturnAudioEncoder encoder;
    std::vector<QByteArray> payloads;
    encoder.onPayload = [&](const QByteArray& p) { payloads.push_back(p); };
    // Stereo at 48 kHz: left 0.5, right −0.25, then full scale beyond both ends.
    std::vector<float> stereo;
    for (int i = 0; i < 1000; ++i) stereo.insert(stereo.end(), {0.5f, -0.25f});
    encoder.feed(stereo.data(), 1000, 2, 48000);
    ASSERT_EQ(payloads.size(), 1u);  // 960 of the 1,000 samples; 40 wait for the next
    std::vector<float> loud = {2.0f, 2.0f, -3.0f, -3.0f};
    for (int i = 0; i < 459; ++i) encoder.feed(loud.data(), 2, 2, 48000);
    ASSERT_EQ(payloads.size(), 1u);
    encoder.feed(loud.data(), 2, 2, 48000);
    ASSERT_EQ(payloads.size(), 2u);
    for (const QByteArray& p : payloads) EXPECT_EQ(p.size(), kReturnPayloadBytes);
    auto s = samples(payloads);
    EXPECT_EQ(s[0], 4096);  // (0.5 − 0.25) / 2 × 32,768
    EXPECT_EQ(s[999], 4096);
    EXPECT_EQ(s[1000], 32767);
    EXPECT_EQ(s[1001], -32768);
}

TEST(ReturnAudio, OtherRatesKeepThePitchAndTheAmountOfSound) {
    for (double rate : {44100.0, 32000.0, 96000.0, 16000.0}) {
        ReturnAudioEncoder encoder;
        std::vector<QByteArray> payloads;
        encoder.onPayload = [&](const QByteArray& p) { payloads.push_back(p); };
        // Two seconds of 440 Hz in blocks of 441 frames, one channel.
        const int frames = int(rate * 2);
        std::vector<float> block;
        for (int i = 0; i < frames; ++i) {
            block.push_back(float(0.5 * std::sin(2 * M_PI * 440 * i / rate)));
            if (block.size() == 441 || i == frames - 1) {
                encoder.feed(block.data(), block.size(), 1, rate);
                block.clear();
            }
        }
        EXPECT_NEAR(double(payloads.size()), 100.0, 1.0) << rate;  // 2 s of 20 ms payloads
        EXPECT_NEAR(frequency(samples(payloads)), 440.0, 2.0) << rate;
    }
}
