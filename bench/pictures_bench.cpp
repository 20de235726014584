// Still pictures and animated files as the engine reads them: a 9000 × 7000
// photo (252 MB decoded whole, above the readers' 128 MB) in the formats that
// decode scaled and in one that does not, and a few-hundred-byte animated PNG
// that declares a 100000 × 100000 canvas. Time per read and the growth of the
// process's peak resident memory over all iterations.
//
//   pictures_bench
#include "playback/ImageSequencePlayer.h"
#include "playback/ImageDecoding.h"
#include "platform/FakeTime.h"
#include "playback/WorkRunner.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>

using namespace zevor;

namespace {

QTemporaryDir* gDir = nullptr;

double statusMiB(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(strlen(key))).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Starts a new peak: the resident size now, with the kernel's high-water mark
// set back to it.
double peakStart() {
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
    return statusMiB("VmRSS:");
}

double peakMiB() { return statusMiB("VmHWM:"); }

// Made by ffmpeg in a process of its own, so that making it does not count
// in this process's peak memory.
QString photo(const char* ext) {
    const QString path = gDir->filePath(QStringLiteral("foto.") + QString::fromLatin1(ext));
    if (QFile::exists(path)) return path;
    QProcess p;
    p.start("ffmpeg", {"-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=9000x7000", "-frames:v", "1",
                       "-pix_fmt", QString::fromLatin1(QByteArray(ext) == "jpg" ? "yuvj444p" : "rgb24"), path});
    p.waitForFinished(600000);
    return path;
}

void readPhoto(benchmark::State& state, const char* ext) {
    const QString path = photo(ext);
    const double before = peakStart();
    QSize size;
    for (auto _ : state) {
        StillResult r = readStill(path);
        size = r.image.size();
        benchmark::DoNotOptimize(r.image.constBits());
    }
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
    state.counters["peakGrowthMiB"] = peakMiB() - before;
}

void BM_Photo9000x7000Jpeg(benchmark::State& state) { readPhoto(state, "jpg"); }
BENCHMARK(BM_Photo9000x7000Jpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Photo9000x7000Png(benchmark::State& state) { readPhoto(state, "png"); }
BENCHMARK(BM_Photo9000x7000Png)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Photo9000x7000Tiff(benchmark::State& state) { readPhoto(state, "tif"); }
BENCHMARK(BM_Photo9000x7000Tiff)->Unit(benchmark::kMillisecond)->Iterations(3);

// An animated PNG by ffmpeg with its canvas rewritten (CRC made again).
QString apngBomb() {
    const QString small = gDir->filePath(QStringLiteral("piccolo.png"));
    QProcess p;
    p.start("ffmpeg", {"-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "color=red:s=2x2:rate=4", "-frames:v",
                       "2", "-plays", "0", "-f", "apng", small});
    p.waitForFinished(60000);
    QFile in(small);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QByteArray d = in.readAll();
    const qsizetype at = d.indexOf("IHDR");
    if (at < 4) return {};
    auto put = [&](qsizetype i, quint32 v) {
        for (int k = 0; k < 4; ++k) d[i + k] = char((v >> (8 * (3 - k))) & 0xff);
    };
    put(at + 4, 100000);
    put(at + 8, 100000);
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = at; i < at + 4 + 13; ++i) {
        crc ^= uint8_t(d[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(at + 4 + 13, crc ^ 0xFFFFFFFFu);
    const QString bomb = gDir->filePath(QStringLiteral("bomba.png"));
    QFile out(bomb);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(d);
    return bomb;
}

void BM_AnimatedPngDeclaring100000Squared(benchmark::State& state) {
    const QString path = apngBomb();
    VirtualTime time;
    InlineRunner runner;
    const double before = peakStart();
    bool refused = true;
    for (auto _ : state) {
        auto player = ImageSequencePlayer::fromAnimated(path, EndAction::loop, time, runner);
        StillResult still = readStill(path);
        refused = refused && !player && still.image.isNull();
    }
    state.counters["fileBytes"] = double(QFile(path).size());
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["peakGrowthMiB"] = peakMiB() - before;
}
BENCHMARK(BM_AnimatedPngDeclaring100000Squared)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    gDir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
