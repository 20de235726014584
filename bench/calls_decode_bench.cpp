// A guest's pictures and voice on one core: a 1280 × 720 P picture and an IDR
// picture to BGRA, a 1280 × 720 JPEG, and a 512-frame read of a voice ring.
#include "AllocationCount.h"

#include "calls/AudioRing.h"
#include "calls/DecodingSlotMedia.h"
#include "calls/H264Decoder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace zevor::calls;

// Times the decoding of a guest's media, with test input that ffmpeg generates when a benchmark
// first needs it. This helper runs the program, waits up to two minutes and returns the file it
// wrote, or an empty array if that cannot be opened, in which case the picture benchmarks skip
// with an error. The H.264 benchmarks share one encoded stream, and the voice ring needs no
// outside program.
QByteArray made(const QString& program, const QStringList& args, const QString& out) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120'000);
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A moving test picture, baseline as the page's encoder sends it, a key frame every 60th.
const std::vector<QByteArray>& stream() {
    // Encoded once and kept. The temporary folder goes when the lambda returns, so the file is
    // read into memory before that. 120 pictures with a key frame every 60 put key frames at 0 and
    // 60.
    static const std::vector<QByteArray> messages = [] {
        QTemporaryDir dir;
        const QString out = dir.path() + "/s.h264";
        return accessUnits(made("ffmpeg",
                                {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=s=1280x720:r=30", "-frames:v", "120", "-c:v", "libx264", "-profile:v",
                                 "baseline", "-b:v", "2500k", "-g", "60", "-x264-params", "aud=1", "-f", "h264", out},
                                out));
    }();
    return messages;
}

void BM_H264PPicture720p(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    const auto& messages = stream();
    if (messages.size() < 60) return state.SkipWithError("ffmpeg con libx264 non disponibile");
    H264Decoder decoder;
    int pictures = 0;
    decoder.onFrame = [&](QImage) { ++pictures; };
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Traced: message 0 is decoded untimed, 1 to 59 are timed, 60 is untimed, 61 to 119 are
        // timed. At 120 the index wraps to message 0, a key frame, so the decoder can start afresh
        // there.
        if (i % 60 == 0) {  // the key frame is decoded untimed; the timed ones are P pictures
            decoder.decode(messages[i % messages.size()]);
            ++i;
        }
        state.ResumeTiming();
        decoder.decode(messages[i % messages.size()]);
        ++i;
    }
    // Includes the untimed key frames, so it can exceed the iterations.
    state.counters["pictures"] = pictures;
}
BENCHMARK(BM_H264PPicture720p)->Unit(benchmark::kMillisecond);

void BM_H264IdrPicture720p(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    const auto& messages = stream();
    if (messages.size() < 60) return state.SkipWithError("ffmpeg con libx264 non disponibile");
    H264Decoder decoder;
    decoder.onFrame = [](QImage) {};
    // An IDR picture refers to no earlier one, so the same message can be decoded again and again.
    for (auto _ : state) decoder.decode(messages[0]);
}
BENCHMARK(BM_H264IdrPicture720p)->Unit(benchmark::kMillisecond);

void BM_Jpeg720p(benchmark::State& state) {
    QTemporaryDir dir;
    const QString out = dir.path() + "/p.jpg";
    const QByteArray jpeg = made("ffmpeg",
                                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=s=1280x720", "-frames:v", "1", "-q:v", "5", out},
                                 out);
    if (jpeg.isEmpty()) return state.SkipWithError("ffmpeg non disponibile");
    PicturePool pool;
    for (auto _ : state) benchmark::DoNotOptimize(decodeJpegPicture(jpeg, pool));
}
BENCHMARK(BM_Jpeg720p)->Unit(benchmark::kMillisecond);

void BM_RingRead512(benchmark::State& state) {
    AudioRing ring;
    std::vector<float> message(960, 0.25f);
    std::vector<float> out(512);
    long allocations = 0;
    for (auto _ : state) {
        // Refilled untimed in steps of 960 samples until the prebuffer and 512 more are queued, so
        // a read finds its full 512 with the prebuffer still behind it.
        state.PauseTiming();
        while (ring.queued() < kRingPrebuffer + 512) ring.write(message.data(), message.size());
        state.ResumeTiming();
        allocations += allocationsDuring([&] { ring.read(out.data(), out.size()); });
    }
    // The sum over all iterations, not a mean, so even a single allocation shows.
    state.counters["allocs"] = double(allocations);
}
BENCHMARK(BM_RingRead512);

}  // namespace

BENCHMARK_MAIN();
