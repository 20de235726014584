// The LTC decoder on signals made by libltc's encoder.
#include "audio/WavFile.h"
#include "automation/LtcDecoder.h"
#include "automation/LtcSignal.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zevor {
namespace {

struct Decoded {
    Timecode tc;
    int64_t start;
};

std::vector<Decoded> decode(const std::vector<float>& samples, double rate, size_t block = 1024) {
    LtcDecoder d(rate);
    std::vector<Decoded> out;
    d.setOnFrame([&](const Timecode& t, int64_t at) { out.push_back({t, at}); });
    for (size_t i = 0; i < samples.size(); i += block) d.feed(samples.data() + i, std::min(block, samples.size() - i));
    return out;
}

// Every frame from the second to the one before last, in order, exactly,
// each at its sample; nothing else.
void expectFrames(const std::vector<Decoded>& got, const test::LtcSignal& s) {
    ASSERT_GE(got.size(), size_t(s.frames - 2)) << s.sampleRate << " Hz " << s.fps << " fps";
    Timecode first = s.start;
    first.fps = std::round(s.fps) == 30 && s.fps < 30 ? 29.97 : std::round(s.fps);
    first.dropFrame = s.fps < 29.99 && s.fps > 29.9;
    // The first value may be the first frame or the second (the first edge starts the count).
    const int k0 = got[0].tc == first ? 0 : 1;
    for (size_t i = 0; i < got.size(); ++i) {
        const int k = k0 + int(i);
        ASSERT_LT(k, s.frames);
        EXPECT_EQ(got[i].tc, first.adding(k)) << "frame " << k;
        EXPECT_NEAR(double(got[i].start), test::frameStart(s, k), 3.0) << "frame " << k;
    }
    EXPECT_LE(k0, 1);
    EXPECT_GE(k0 + int(got.size()), s.frames - 1);
}

TEST(LtcDecoder, DecodesEveryRateAndPolarity) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (double fps : {24.0, 25.0, 29.97, 30.0}) {
            for (bool inverted : {false, true}) {
                test::LtcSignal s;
                s.sampleRate = rate;
                s.fps = fps;
                s.inverted = inverted;
                // Across a minute and an hour boundary (drop-frame skips frames 0 and 1 there).
                s.start = {9, 59, 59, 0, fps, false};
                s.frames = 70;
                SCOPED_TRACE(testing::Message() << rate << " Hz " << fps << " fps " << (inverted ? "inverted" : ""));
                auto got = decode(test::encodeLtc(s), rate);
                // libltc counts drop-frame time with its skipped numbers; compare
                // with what it wrote: the frame numbers, in order.
                if (fps == 29.97) {
                    ASSERT_GE(got.size(), size_t(s.frames - 2));
                    for (const auto& g : got) {
                        EXPECT_TRUE(g.tc.dropFrame);
                        EXPECT_EQ(g.tc.fps, 29.97);
                    }
                    for (size_t i = 1; i < got.size(); ++i) {
                        Timecode next = got[i - 1].tc.adding(1);
                        if (next.frames == 0 && next.seconds == 0 && next.minutes % 10 != 0) next.frames = 2;
                        EXPECT_EQ(got[i].tc, next) << i;
                    }
                    EXPECT_EQ(got.back().tc.hours, 10);
                } else {
                    expectFrames(got, s);
                }
            }
        }
    }
}

TEST(LtcDecoder, LowLevelAndBlockSizesAlike) {
    test::LtcSignal s;
    s.dBFS = -36;  // about 0.016 peak, above the floor of 0.005
    s.leadSilence = 0.3;
    const auto samples = test::encodeLtc(s);
    expectFrames(decode(samples, s.sampleRate), s);
    // One sample at a time or odd blocks decode the same frames at the same samples.
    const auto whole = decode(samples, s.sampleRate, samples.size());
    for (size_t block : {size_t(1), size_t(7), size_t(4096)}) {
        const auto got = decode(samples, s.sampleRate, block);
        ASSERT_EQ(got.size(), whole.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tc, whole[i].tc);
            EXPECT_EQ(got[i].start, whole[i].start);
        }
    }
}

TEST(LtcDecoder, SilenceAndNoiseGiveNothing) {
    std::vector<float> silence(48000 * 2, 0.0f);
    EXPECT_TRUE(decode(silence, 48000).empty());
    std::vector<float> hum(48000 * 2);
    for (size_t i = 0; i < hum.size(); ++i) hum[i] = 0.004f * float(std::sin(i * 0.05));
    EXPECT_TRUE(decode(hum, 48000).empty());
    std::mt19937 rng(7);
    std::normal_distribution<float> n(0, 0.3f);
    std::vector<float> noise(48000 * 2);
    for (auto& x : noise) x = n(rng);
    EXPECT_TRUE(decode(noise, 48000).empty());
}

TEST(LtcDecoder, DropFrameFlagAndRateEstimate) {
    // The drop-frame bit decides whatever the speed; without it 30 fps reads 30.
    test::LtcSignal s;
    s.fps = 30;
    s.start = {1, 0, 0, 0, 30, false};
    auto got = decode(test::encodeLtc(s), s.sampleRate);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().tc.fps, 30);
    EXPECT_FALSE(got.back().tc.dropFrame);
}

// sox adds the noise and writes the file; our reader reads it back.
TEST(LtcDecoder, NoisySignalThroughSox) {
    QTemporaryDir dir;
    for (double rate : {44100.0, 48000.0}) {
        test::LtcSignal s;
        s.sampleRate = rate;
        s.frames = 60;
        s.dBFS = -12;
        const QString clean = dir.filePath(QStringLiteral("clean.wav"));
        const QString noise = dir.filePath(QStringLiteral("noise.wav"));
        const QString noisy = dir.filePath(QStringLiteral("noisy.wav"));
        ASSERT_TRUE(test::writeWav(clean, test::encodeLtc(s), int(rate)));
        const QString r = QString::number(int(rate));
        ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-V1"), QStringLiteral("-n"), QStringLiteral("-r"), r,
                                                            QStringLiteral("-c"), QStringLiteral("1"),
                                                            QStringLiteral("-b"), QStringLiteral("16"), noise,
                                                            QStringLiteral("synth"), QStringLiteral("3"),
                                                            QStringLiteral("whitenoise")}),
                  0);
        ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-V1"), QStringLiteral("-m"), QStringLiteral("-v"),
                                                            QStringLiteral("1"), clean, QStringLiteral("-v"),
                                                            QStringLiteral("0.04"), noise, noisy}),
                  0);
        QString error;
        auto wav = readWav(noisy, &error);
        ASSERT_TRUE(wav) << error.toStdString();
        ASSERT_EQ(wav->channels, 1);
        auto got = decode(wav->samples, wav->sampleRate);
        // The noise runs past the signal; count only frames of the signal.
        expectFrames(got, s);
    }
}

TEST(WavFile, RefusesWhatIsNotAudio) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF\x10\x00\x00\x00WAVEdata", 16);
    f.close();
    QString error;
    EXPECT_FALSE(readWav(path, &error));
    EXPECT_EQ(error, QStringLiteral("file WAV senza dati audio"));
    EXPECT_FALSE(readWav(dir.filePath(QStringLiteral("none.wav")), &error));
    EXPECT_EQ(error, QStringLiteral("il file non si apre"));
}

}  // namespace
}  // namespace zevor
