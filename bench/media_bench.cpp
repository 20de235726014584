// Media back ends: time to the first picture after play (prepared and not),
// four 1080p30 movies at once in real time with dropped frames counted, and
// memory per playing movie and per cached PDF page. Movies are made with
// ffmpeg at start-up; there is no sound card (mpv's null audio output).
//
//   media_bench                       (Qt offscreen: mpv's software renderer)
//   xvfb-run -a env QT_QPA_PLATFORM=xcb ZEVOR_BENCH_RENDER=opengl media_bench   (OpenGL renderer)
#include "platform/Allocator.h"
#include "playback/DocumentPages.h"
#include "playback/mpv/MpvMediaPlayer.h"
#include "platform/Time.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>

#include <clocale>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

using namespace zevor;

namespace {

QTemporaryDir* gDir = nullptr;
QString gMovie3s, gMovie12s;

bool ffmpeg(const QStringList& args) {
    QProcess p;
    p.start("ffmpeg", QStringList{"-y", "-v", "error", "-nostdin"} + args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

bool makeMovie(const QString& path, double seconds) {
    return ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=48000", "-t", QString::number(seconds), "-c:v", "libx264",
                   "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "30", "-c:a", "aac", "-shortest", path});
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

MpvBackend* gBackend = nullptr;
MpvBackend& backend() { return *gBackend; }

double residentMiB() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

std::unique_ptr<MediaPlayer> prepared(const QString& path) {
    auto p = backend().createPlayer();
    p->load(path);
    waitFor([&] { return p->status() == MediaPlayer::Status::ready && p->frameSource().frameSerial() > 0; }, 20000);
    return p;
}

// Loaded, paused on its first picture: play() to the next picture.
void BM_FirstFramePrepared1080p(benchmark::State& state) {
    for (auto _ : state) {
        auto p = prepared(gMovie3s);
        const uint64_t s0 = p->frameSource().frameSerial();
        QElapsedTimer t;
        t.start();
        p->play();
        if (!waitFor([&] { return p->frameSource().frameSerial() > s0; }, 20000)) state.SkipWithError("no frame");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(backend().usesOpenGL() ? "OpenGL" : "software");
}
BENCHMARK(BM_FirstFramePrepared1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A GO on a movie not prepared: the player made, load() and play() together,
// to the first picture.
void BM_FirstFrameUnprepared1080p(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto p = backend().createPlayer();
        p->load(gMovie3s);
        p->play();
        if (!waitFor([&] { return p->frameSource().frameSerial() > 0; }, 20000)) state.SkipWithError("no frame");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(backend().usesOpenGL() ? "OpenGL" : "software");
}
BENCHMARK(BM_FirstFrameUnprepared1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Movies (four, and one for comparison) decoding and drawing at once for
// `seconds` of real time.
void BM_FourMovies1080p30(benchmark::State& state) {
    const double seconds = double(state.range(0));
    for (auto _ : state) {
        std::vector<std::unique_ptr<MediaPlayer>> players;
        for (int i = 0; i < state.range(1); ++i) players.push_back(prepared(gMovie12s));
        const double before = residentMiB();
        std::vector<uint64_t> s0;
        for (auto& p : players) s0.push_back(p->frameSource().frameSerial());
        for (auto& p : players) p->play();
        // Drops in the first second (four decoders starting at once) are counted apart.
        waitFor([] { return false; }, 1000);
        int64_t startDrops = 0;
        for (auto& p : players) startDrops += std::max<int64_t>(0, mpvDroppedFrames(*p));
        waitFor([] { return false; }, int(seconds * 1000) - 1000);
        int64_t dropped = 0, vo = 0, decoder = 0;
        uint64_t shown = 0;
        for (size_t i = 0; i < players.size(); ++i) {
            dropped += std::max<int64_t>(0, mpvDroppedFrames(*players[i]));
            vo += mpvProperty(*players[i], "frame-drop-count").toLongLong();
            decoder += mpvProperty(*players[i], "decoder-frame-drop-count").toLongLong();
            shown += players[i]->frameSource().frameSerial() - s0[i];
        }
        state.counters["dropped"] = double(dropped);
        state.counters["dropped_first_s"] = double(startDrops);
        state.counters["dropped_output"] = double(vo);
        state.counters["dropped_decoder"] = double(decoder);
        state.counters["frames_shown"] = double(shown);
        state.counters["frames_expected"] = double(state.range(1)) * 30 * seconds;
        state.counters["MiB_per_movie"] = (residentMiB() - before) / double(state.range(1));  // growth while playing
        state.counters["MiB_resident"] = residentMiB();
    }
    state.SetLabel(backend().usesOpenGL() ? "OpenGL" : "software");
}
BENCHMARK(BM_FourMovies1080p30)->Args({11, 4})->Args({31, 4})->Args({11, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Resident memory that one playing 1080p movie adds (player, decoder, buffers).
void BM_MemoryPerPlayingMovie(benchmark::State& state) {
    for (auto _ : state) {
        const double before = residentMiB();
        auto p = prepared(gMovie12s);
        p->play();
        waitFor([] { return false; }, 2000);
        state.counters["MiB"] = residentMiB() - before;
    }
}
BENCHMARK(BM_MemoryPerPlayingMovie)->Iterations(1)->Unit(benchmark::kMillisecond);

// The main thread's share of preparing a movie: making the player and asking
// it to load (the rest happens on mpv's and the workers' threads).
void BM_PreparePlayerMainThread(benchmark::State& state) {
    std::vector<std::unique_ptr<MediaPlayer>> made;
    for (auto _ : state) {
        auto p = backend().createPlayer();
        p->setVolume(0);
        p->setHoldLastFrame(true);
        p->load(gMovie3s);
        state.PauseTiming();
        made.push_back(std::move(p));
        if (made.size() >= 8) {
            for (auto& m : made)
                waitFor([&] { return m->status() != MediaPlayer::Status::loading; }, 20000);
            made.clear();
        }
        state.ResumeTiming();
    }
    for (auto& m : made) waitFor([&] { return m->status() != MediaPlayer::Status::loading; }, 20000);
    made.clear();
    waitFor([] { return false; }, 300);
    state.SetLabel(backend().usesOpenGL() ? "OpenGL" : "software");
}
BENCHMARK(BM_PreparePlayerMainThread)->Unit(benchmark::kMillisecond)->Iterations(40);

// One movie GO and stop with a real player: made, loaded, played for a few
// pictures, released (its mpv core shuts down on a worker).
void goAndStop() {
    auto p = backend().createPlayer();
    p->setVolume(0);
    p->load(gMovie3s);
    waitFor([&] { return p->status() != MediaPlayer::Status::loading && p->frameSource().frameSerial() > 0; }, 20000);
    p->play();
    const uint64_t s0 = p->frameSource().frameSerial();
    waitFor([&] { return p->frameSource().frameSerial() >= s0 + 3; }, 20000);
    p.reset();
}

// Resident memory over many GO/stop cycles: it must stay flat (allocator
// arenas kept by the players' threads used to grow it by ~7 MB a cycle).
void BM_GoStopCyclesMemory(benchmark::State& state) {
    const int cycles = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) goAndStop();  // warm: first players, caches, thread pool
        waitFor([] { return false; }, 1000);
        const double start = residentMiB();
        double peak = start, atTenth = 0;
        for (int i = 0; i < cycles; ++i) {
            goAndStop();
            peak = std::max(peak, residentMiB());
            if (i + 1 == cycles / 10) atTenth = residentMiB();
        }
        waitFor([] { return false; }, 4000);  // the last cores shut down, then the allocator is trimmed
        const double end = residentMiB();
        state.counters["MiB_start"] = start;
        state.counters["MiB_after_tenth"] = atTenth;
        state.counters["MiB_end"] = end;
        state.counters["MiB_peak"] = peak;
        state.counters["MiB_growth_last_90pct"] = end - atTenth;
    }
    state.SetLabel(backend().usesOpenGL() ? "OpenGL" : "software");
}
BENCHMARK(BM_GoStopCyclesMemory)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A fade tick sets the volume of every fading player: the cost of one call on
// a loaded player, with a new value each time (arg 1) or the same one (arg 0).
void BM_SetVolumePerTick(benchmark::State& state) {
    auto p = prepared(gMovie3s);
    const bool changing = state.range(0) != 0;
    double v = 0.5;
    for (auto _ : state) {
        if (changing) v = v > 0.9 ? 0.1 : v + 0.0007;
        p->setVolume(v);
    }
    // Let mpv take the queued requests before the player goes.
    waitFor([] { return false; }, 100);
    state.SetLabel(changing ? "changed value" : "same value");
}
BENCHMARK(BM_SetVolumePerTick)->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);

// One A4 page at 3840 pixels: render time and the bytes it holds in the cache.
void BM_PdfPage3840(benchmark::State& state) {
    const QString pdf = gDir->filePath("a4.pdf");
    {
        QPdfWriter w(pdf);
        w.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&w);
        p.setFont(QFont("DejaVu Sans", 40));
        p.drawText(QRect(0, 0, w.width(), w.height()), Qt::AlignCenter, "Pagina di prova");
    }
    for (auto _ : state) {
        DocumentPages::clearCaches();
        benchmark::DoNotOptimize(DocumentPages::image(pdf, 1, DocumentPages::kPagePixels));
    }
    state.counters["MiB_cached"] = double(DocumentPages::cachedImageBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PdfPage3840)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    zevor::boundAllocator();  // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv reads numbers in the C locale
    gDir = new QTemporaryDir;
    gMovie3s = gDir->filePath("m3.mp4");
    gMovie12s = gDir->filePath("m32.mp4");
    if (!makeMovie(gMovie3s, 3) || !makeMovie(gMovie12s, 32)) {
        fprintf(stderr, "ffmpeg could not make the test movies\n");
        return 1;
    }
    MpvOptions o;
    o.audioOutput = "null";
    if (qEnvironmentVariable("ZEVOR_BENCH_RENDER") == "opengl") o.render = MpvOptions::Render::opengl;
    gBackend = new MpvBackend(mainScheduler(), o);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete gBackend;  // its OpenGL context goes before the application
    delete gDir;
    return 0;
}
