/*
 * Turns a block of interleaved samples into a level and three band means, and passes such results
 * between threads. analyze() mixes to mono, measures the RMS, applies the window, runs the
 * transform and averages the magnitudes over the bins that bandsAt() picks. It works in the plan's
 * buffers and in magnitudes_, so one object serves one call at a time. LevelsSnapshot keeps the
 * maxima until they are taken.
 */
#include "audio/AudioAnalysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zevor {

namespace {
// FFTW's planner is not thread-safe; executing a plan is.
std::mutex& plannerLock() {
    static std::mutex m;
    return m;
}

// At 48000 Hz a bin is 46.875 Hz wide, so the bands are bins 1–5, 5–85 and 85–341, and an edge bin
// counts in both neighbours. At 8000 Hz the high band gets lo 512 and hi 511, which makes it
// empty.
AudioAnalysis::Band bandOf(double f1, double f2, double binWidth) {
    AudioAnalysis::Band b;
    b.lo = int(std::max(std::floor(f1 / binWidth), 1.0));
    b.hi = int(std::min(std::floor(f2 / binWidth), double(AudioAnalysis::kBins - 1)));
    return b;
}
}  // namespace

struct AudioAnalysis::Plan {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
};

AudioAnalysis::Bands AudioAnalysis::bandsAt(double sampleRate) {
    if (!(sampleRate > 0) || !std::isfinite(sampleRate)) return {};
    const double w = sampleRate / kSize;
    return {bandOf(20, 250, w), bandOf(250, 4000, w), bandOf(4000, 16000, w)};
}

float AudioAnalysis::window(int n) {
    return float(0.5 * (1 - std::cos(2 * std::numbers::pi * n / kSize)));
}

AudioAnalysis::AudioAnalysis() : plan_(new Plan) {
    for (int n = 0; n < kSize; ++n) window_[size_t(n)] = window(n);
    std::lock_guard lock(plannerLock());
    plan_->in = fftwf_alloc_real(kSize);
    // A real transform of 1024 points writes 513 bins, one more than kBins; the last is never
    // read.
    plan_->out = fftwf_alloc_complex(kBins + 1);
    if (plan_->in && plan_->out)
        plan_->plan = fftwf_plan_dft_r2c_1d(kSize, plan_->in, plan_->out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

AudioAnalysis::~AudioAnalysis() {
    {
        std::lock_guard lock(plannerLock());
        if (plan_->plan) fftwf_destroy_plan(plan_->plan);
        fftwf_free(plan_->in);
        fftwf_free(plan_->out);
    }
    delete plan_;
}

AudioLevels AudioAnalysis::analyze(const float* samples, size_t frames, int channels, double sampleRate) {
    AudioLevels r;
    magnitudes_.fill(0);
    if (!plan_->plan || !samples || frames == 0 || channels <= 0 || !(sampleRate > 0) || !std::isfinite(sampleRate))
        return r;
    const size_t n = std::min(frames, size_t(kSize));
    float* block = plan_->in;
    std::fill(block, block + kSize, 0.0f);
    const size_t ch = size_t(channels);
    for (size_t i = 0; i < n; ++i) {
        float sum = 0;
        for (size_t c = 0; c < ch; ++c) {
            const float s = samples[i * ch + c];
            if (std::isfinite(s)) sum += s;
        }
        // The divisor is the full channel count even when a sample was skipped: 0.8 beside a NaN
        // gives 0.4.
        block[i] = channels == 1 ? sum : sum / float(channels);
    }
    double squares = 0;
    for (size_t i = 0; i < n; ++i) squares += double(block[i]) * block[i];
    // Measured before the window is applied, and over the n real frames, so neither the taper nor
    // the zero padding lowers the level.
    r.level = std::sqrt(squares / double(n));

    for (size_t i = 0; i < size_t(kSize); ++i) block[i] *= window_[i];
    fftwf_execute(plan_->plan);
    const fftwf_complex* out = plan_->out;
    for (int k = 1; k < kBins; ++k)
        magnitudes_[size_t(k)] = 2.0f * std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]);

    const Bands bands = bandsAt(sampleRate);
    auto mean = [this](const Band& b) {
        if (b.lo >= b.hi) return 0.0;
        double s = 0;
        for (int k = b.lo; k <= b.hi; ++k) s += magnitudes_[size_t(k)];
        // Divides by the number of bins, both ends included, then by the transform size.
        return s / (b.hi - b.lo + 1) / kSize;
    };
    r.bass = mean(bands.bass);
    r.mid = mean(bands.mid);
    r.high = mean(bands.high);
    return r;
}

BlockGatherer::BlockGatherer(int channels)
    : channels_(std::max(channels, 1)), buffer_(size_t(AudioAnalysis::kSize) * size_t(channels_)) {}

// Each field keeps its own maximum, so the four values may stem from different blocks.
void LevelsSnapshot::merge(const AudioLevels& v) {
    std::lock_guard lock(lock_);
    held_.level = std::max(held_.level, v.level);
    held_.bass = std::max(held_.bass, v.bass);
    held_.mid = std::max(held_.mid, v.mid);
    held_.high = std::max(held_.high, v.high);
}

AudioLevels LevelsSnapshot::take() {
    std::lock_guard lock(lock_);
    const AudioLevels v = held_;
    held_ = {};
    return v;
}

}  // namespace zevor
