#pragma once
// Reduces blocks of audio to four numbers: the RMS level of the mono mix and
// the mean spectral magnitude of a bass, a mid and a high band. A 1024-point
// real FFT (FFTW, single precision, planned once) of the Hann-windowed block;
// a bin's magnitude is twice that of the plain transform, the scale the
// modulation engine's peak floor is set for.

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

namespace zevor {

struct AudioLevels {
    double level = 0;
    double bass = 0;
    double mid = 0;
    double high = 0;
    bool operator==(const AudioLevels&) const = default;
};

class AudioAnalysis {
public:
    static constexpr int kSize = 1024;
    static constexpr int kBins = kSize / 2;  // bins 1…511 are used; bin 0 is never read

    struct Band {
        int lo = 0;
        int hi = 0;  // inclusive; lo ≥ hi means the band is empty
    };
    struct Bands {
        Band bass, mid, high;
    };
    // The bins of each band at `sampleRate` (20–250, 250–4000 and 4000–16000 Hz).
    static Bands bandsAt(double sampleRate);
    // w[n] = 0.5 × (1 − cos(2πn / 1024)).
    static float window(int n);

    AudioAnalysis();
    ~AudioAnalysis();
    AudioAnalysis(const AudioAnalysis&) = delete;
    AudioAnalysis& operator=(const AudioAnalysis&) = delete;

    // One block of `frames` frames of `channels` interleaved samples; only the
    // first 1024 frames count, a shorter block is followed by zeros. An empty
    // block, no channels or a rate that is no rate give zeros. Non-finite
    // samples count as silence. Allocates nothing.
    AudioLevels analyze(const float* samples, size_t frames, int channels, double sampleRate);
    // Magnitudes of the last analysed block, bins 0…511 (twice the plain DFT's).
    const float* magnitudes() const { return magnitudes_.data(); }

private:
    struct Plan;
    Plan* plan_;
    std::array<float, kSize> window_{};
    std::array<float, kBins> magnitudes_{};
};

// Gathers the fragments a sound server delivers into whole blocks of 1024
// frames, so a fragment of a few samples is not measured as a block of its
// own (its level would be the size of single samples).
class BlockGatherer {
public:
    // `channels` interleaved per frame; the buffer is made here, once.
    explicit BlockGatherer(int channels);
    // Calls `block(samples, 1024, channels)` for each block completed by these frames.
    template <typename Fn> void feed(const float* samples, size_t frames, Fn&& block) {
        const size_t ch = size_t(channels_);
        while (frames > 0) {
            const size_t n = std::min(frames, size_t(AudioAnalysis::kSize) - filled_);
            std::copy(samples, samples + n * ch, buffer_.begin() + std::ptrdiff_t(filled_ * ch));
            filled_ += n;
            samples += n * ch;
            frames -= n;
            if (filled_ == size_t(AudioAnalysis::kSize)) {
                filled_ = 0;
                block(buffer_.data(), size_t(AudioAnalysis::kSize), channels_);
            }
        }
    }
    int channels() const { return channels_; }

private:
    int channels_;
    std::vector<float> buffer_;
    size_t filled_ = 0;
};

// The loudest values since the last read, shared between the capture thread
// (merge) and the main thread (take). Each side holds the lock for four numbers.
class LevelsSnapshot {
public:
    void merge(const AudioLevels& v);
    // The values, set back to zeros.
    AudioLevels take();

private:
    std::mutex lock_;
    AudioLevels held_;
};

}  // namespace zevor
