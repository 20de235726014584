// The analysis of one block against a direct DFT computed here, the bands'
// bins per rate, and the snapshot shared with the main thread.
#include "audio/AudioAnalysis.h"
#include "audio/OfflineAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace zevor {
namespace {

// Checks the block analysis against a slow double-precision transform written out here, so that
// the two share no code. Signals made by the sine helper or a noise generator go through both, and
// the bins, the three bands and the level are compared. Further tests fix the bins of each band
// per sample rate and the zeros due for missing or invalid input. The last ones cover what
// surrounds the analysis: merging levels between reads, cutting a file into blocks and gathering
// fragments into blocks.
constexpr double kPi = std::numbers::pi;

// What the analysis should give, in double precision and the slow way.
struct Expected {
    std::vector<double> mags;  // bins 0…511, twice the plain DFT's magnitude
    AudioLevels levels;
};

// Mixes the channels to their mean, pads with zeros to 1024 frames, and derives the level and the
// bands from that. It needs at least one frame and one channel, as it divides by both counts.
Expected direct(const std::vector<float>& interleaved, int channels, double rate) {
    const size_t frames = interleaved.size() / size_t(channels);
    const size_t n = std::min<size_t>(frames, 1024);
    std::vector<double> mono(1024, 0.0);
    for (size_t i = 0; i < n; ++i) {
        double s = 0;
        for (int c = 0; c < channels; ++c) s += interleaved[i * size_t(channels) + size_t(c)];
        mono[i] = s / channels;
    }
    Expected e;
    double sq = 0;
    for (size_t i = 0; i < n; ++i) sq += mono[i] * mono[i];
    // Divided by the frames present, not by 1024, so the padding of a short block does not lower
    // its level.
    e.levels.level = std::sqrt(sq / double(n));
    e.mags.assign(512, 0.0);
    // Bin 0, the constant part of the signal, stays at zero and belongs to no band.
    for (int k = 1; k < 512; ++k) {
        std::complex<double> sum;
        for (int t = 0; t < 1024; ++t) {
            // A Hann window: 0 at the first sample, 1 at sample 512.
            const double w = 0.5 * (1 - std::cos(2 * kPi * t / 1024));
            sum += w * mono[size_t(t)] * std::polar(1.0, -2 * kPi * k * t / 1024);
        }
        e.mags[size_t(k)] = 2 * std::abs(sum);
    }
    // Mean magnitude of the bins from lo to hi, both included, scaled by 1024. At 48 kHz a bin is
    // 46.875 Hz wide, so 20 to 250 Hz gives bins 0 to 5, raised to 1 to 5. Neighbouring bands
    // share their border bin. A range of one bin or less gives 0.
    auto band = [&](double f1, double f2) {
        const double width = rate / 1024;
        const int lo = std::max(int(std::floor(f1 / width)), 1);
        const int hi = std::min(int(std::floor(f2 / width)), 511);
        if (lo >= hi) return 0.0;
        double s = 0;
        for (int k = lo; k <= hi; ++k) s += e.mags[size_t(k)];
        return s / (hi - lo + 1) / 1024;
    };
    e.levels.bass = band(20, 250);
    e.levels.mid = band(250, 4000);
    e.levels.high = band(4000, 16000);
    return e;
}

// Interleaved samples, with the same value on each channel of a frame.
std::vector<float> sine(double freq, double rate, size_t frames, int channels = 1, double amp = 1.0) {
    std::vector<float> out(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * size_t(channels) + size_t(c)] = float(amp * std::sin(2 * kPi * freq * double(i) / rate));
    return out;
}

TEST(AudioAnalysis, MagnitudesBandsAndLevelMatchADirectTransform) {
    // The fixed seed repeats the same noise on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    std::vector<float> whiteNoise(1024);
    for (auto& s : whiteNoise) s = noise(rng);
    std::vector<float> stereoMix(2048);
    // Each channel has its own tone, so dropping one or mixing with the wrong weights changes the
    // bands.
    for (size_t i = 0; i < 1024; ++i) {
        stereoMix[2 * i] = float(std::sin(2 * kPi * 100 * double(i) / 44100));
        stereoMix[2 * i + 1] = 0.5f * float(std::sin(2 * kPi * 6000 * double(i) / 44100));
    }
    struct Case {
        const char* name;
        std::vector<float> samples;
        int channels;
        double rate;
    };
    const Case cases[] = {
        {"sine 1 kHz at 48 kHz", sine(1000, 48000, 1024), 1, 48000},
        {"sine 100 Hz at 44.1 kHz, half scale", sine(100, 44100, 1024, 1, 0.5), 1, 44100},
        {"white noise at 96 kHz", whiteNoise, 1, 96000},
        {"two different channels", stereoMix, 2, 44100},
        {"256 frames, then zeros", sine(440, 48000, 256), 1, 48000},
        {"a longer block: only its first 1024 frames", sine(3000, 48000, 3000), 1, 48000},
    };
    // One analyzer serves all the cases in turn, so samples left over from a full block would show
    // in the 256-frame case that follows.
    AudioAnalysis analysis;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t frames = c.samples.size() / size_t(c.channels);
        const AudioLevels got = analysis.analyze(c.samples.data(), frames, c.channels, c.rate);
        const Expected want = direct(c.samples, c.channels, c.rate);
        // Single-precision rounding errors grow with the strongest bin, so the tolerance for each
        // bin follows the peak rather than the bin's own value.
        double peak = 0;
        for (double m : want.mags) peak = std::max(peak, m);
        for (int k = 1; k < 512; ++k)
            ASSERT_NEAR(analysis.magnitudes()[k], want.mags[size_t(k)], 1e-4 * peak + 1e-5) << "bin " << k;
        EXPECT_NEAR(got.level, want.levels.level, 1e-5);
        EXPECT_NEAR(got.bass, want.levels.bass, 1e-5 * (want.levels.bass + 1e-3));
        EXPECT_NEAR(got.mid, want.levels.mid, 1e-5 * (want.levels.mid + 1e-3));
        EXPECT_NEAR(got.high, want.levels.high, 1e-5 * (want.levels.high + 1e-3));
    }
}

TEST(AudioAnalysis, BandsHoldTheirBinsAtEachRate) {
    struct Row {
        double rate;
        AudioAnalysis::Band bass, mid, high;
    };
    // Worked out as the frequency over the bin width, rounded down. At 96 kHz a bin is 93.75 Hz,
    // so 250, 4000 and 16000 Hz fall in bins 2, 42 and 170. At 8 kHz the high band would start at
    // bin 512, past the last one, 511, which leaves it empty.
    const Row rows[] = {
        {44100, {1, 5}, {5, 92}, {92, 371}},
        {48000, {1, 5}, {5, 85}, {85, 341}},
        {96000, {1, 2}, {2, 42}, {42, 170}},
        {8000, {2, 32}, {32, 511}, {512, 511}},  // no high band at all
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rate);
        const auto b = AudioAnalysis::bandsAt(r.rate);
        EXPECT_EQ(std::pair(b.bass.lo, b.bass.hi), std::pair(r.bass.lo, r.bass.hi));
        EXPECT_EQ(std::pair(b.mid.lo, b.mid.hi), std::pair(r.mid.lo, r.mid.hi));
        EXPECT_EQ(std::pair(b.high.lo, b.high.hi), std::pair(r.high.lo, r.high.hi));
    }
    EXPECT_FLOAT_EQ(AudioAnalysis::window(0), 0.0f);
    EXPECT_FLOAT_EQ(AudioAnalysis::window(512), 1.0f);
    AudioAnalysis analysis;
    // A loud tone close to the 4 kHz limit of this rate: the high band must still be exactly zero.
    const auto loud = sine(3500, 8000, 1024);
    EXPECT_EQ(analysis.analyze(loud.data(), 1024, 1, 8000).high, 0.0);
}

TEST(AudioAnalysis, SignalsThatAreNotThereGiveZeros) {
    AudioAnalysis analysis;
    const std::vector<float> silence(2048, 0.0f);
    EXPECT_EQ(analysis.analyze(silence.data(), 1024, 2, 48000), AudioLevels{});
    // Opposite phase on the two channels mixes to silence.
    auto opposite = sine(1000, 48000, 1024, 2);
    // Odd positions are the second channel.
    for (size_t i = 1; i < opposite.size(); i += 2) opposite[i] = -opposite[i];
    const AudioLevels o = analysis.analyze(opposite.data(), 1024, 2, 48000);
    EXPECT_NEAR(o.level, 0, 1e-7);
    EXPECT_NEAR(o.mid, 0, 1e-7);
    // No frames, no channels, no rate.
    const auto s = sine(1000, 48000, 1024);
    EXPECT_EQ(analysis.analyze(s.data(), 0, 1, 48000), AudioLevels{});
    EXPECT_EQ(analysis.analyze(s.data(), 1024, 0, 48000), AudioLevels{});
    EXPECT_EQ(analysis.analyze(s.data(), 1024, 1, 0), AudioLevels{});
    // NaN fails every ordered comparison, so a test for a rate of zero or less does not catch it.
    EXPECT_EQ(analysis.analyze(s.data(), 1024, 1, std::nan("")), AudioLevels{});
}

TEST(AudioAnalysis, SamplesThatAreNoNumbersCountAsSilence) {
    AudioAnalysis analysis;
    auto s = sine(1000, 48000, 1024);
    const AudioLevels clean = analysis.analyze(s.data(), 1024, 1, 48000);
    s[10] = std::nanf("");
    s[11] = INFINITY;
    const AudioLevels broken = analysis.analyze(s.data(), 1024, 1, 48000);
    for (double v : {broken.level, broken.bass, broken.mid, broken.high}) EXPECT_TRUE(std::isfinite(v));
    // Silencing 2 of 1024 samples moves the level by less than 0.002.
    EXPECT_NEAR(broken.level, clean.level, 0.01);
}

TEST(AudioAnalysis, AFullScaleSineIsLoudInItsOwnBand) {
    AudioAnalysis analysis;
    const auto s = sine(1000, 48000, 1024);
    const AudioLevels v = analysis.analyze(s.data(), 1024, 1, 48000);
    // The block holds 21.33 cycles, not a whole number, so its level is only close to 0.7071.
    EXPECT_NEAR(v.level, std::sqrt(0.5), 0.005);
    EXPECT_GT(v.mid, 10 * v.bass);
    EXPECT_GT(v.mid, 10 * v.high);
    // 256 frames: the level is measured over those 256 samples only.
    EXPECT_NEAR(analysis.analyze(s.data(), 256, 1, 48000).level, std::sqrt(0.5), 0.01);
}

TEST(LevelsSnapshot, KeepsTheLoudestOfEachSinceTheLastRead) {
    LevelsSnapshot snap;
    // Neither reading is the loudest throughout, so the result has to take each value separately:
    // 0.5 from the first, 0.3 from the second. Taking it also resets the snapshot.
    snap.merge({0.5, 0.1, 0.7, 0.0});
    snap.merge({0.2, 0.3, 0.1, 0.4});
    EXPECT_EQ(snap.take(), (AudioLevels{0.5, 0.3, 0.7, 0.4}));
    EXPECT_EQ(snap.take(), AudioLevels{});
}

TEST(OfflineAnalysis, BlocksOfTheGivenSizeCoverTheFile) {
    WavAudio a;
    a.sampleRate = 48000;
    a.channels = 2;
    a.samples = sine(200, 48000, 2500, 2);
    const auto blocks = analyzeBlocks(a, 1024);
    // 2500 frames make two full blocks and a rest of 452, which counts as a block too; with 512
    // frames each there are four full blocks and a rest.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_GT(blocks[0].bass, blocks[0].mid);
    EXPECT_EQ(analyzeBlocks(a, 512).size(), 5u);
    EXPECT_EQ(analyzeBlocks(a, 100000).size(), 3u);  // held to 1024
    EXPECT_TRUE(analyzeBlocks(WavAudio{}).empty());
}

}  // namespace
}  // namespace zevor

namespace zevor {
namespace {

TEST(BlockGatherer, FragmentsMakeTheSameBlockAsOneDelivery) {
    std::vector<float> stereo(2 * 2048);
    // The second channel is half as loud, so a fragment that starts on the wrong channel would
    // change the mix.
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = float(std::sin(0.01 * double(i)) * (i % 2 ? 0.5 : 1.0));
    AudioAnalysis whole;
    const AudioLevels first = whole.analyze(stereo.data(), 1024, 2, 48000);
    // The second block starts 2048 samples in: 1024 frames of two channels.
    const AudioLevels second = whole.analyze(stereo.data() + 2048, 1024, 2, 48000);

    BlockGatherer g(2);
    AudioAnalysis pieces;
    std::vector<AudioLevels> got;
    size_t at = 0;
    // Counts are in frames: 1 + 100 + 900 + 23 = 1024 completes the first block.
    for (size_t n : {1, 100, 900, 23, 1024}) {  // the last one completes the second block and no more
        g.feed(stereo.data() + at * 2, n, [&](const float* b, size_t frames, int ch) {
            got.push_back(pieces.analyze(b, frames, ch, 48000));
        });
        at += n;
    }
    ASSERT_EQ(got.size(), 2u);
    // Exact equality holds because the gathered samples are the same floats in the same order.
    EXPECT_EQ(got[0], first);
    EXPECT_EQ(got[1], second);
}

}  // namespace
}  // namespace zevor
