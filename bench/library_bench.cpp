// The media library: a scan of 2,000 files seen from the main thread (its
// longest stall while the scan runs and its result is stored, with and
// without the window open), and the thumbnails of a visible page of 40 tiles.
#include "../tests/control/ControllerRig.h"
#include "media/library/MediaLibrary.h"
#include "media/views/LibraryView.h"
#include "media/views/ThumbnailCache.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>

using namespace zevor;
using namespace zevor::media;

namespace {

// 2,000 files in 20 categories: 1,800 pictures and 200 copies of a short movie.
struct Tree {
    QTemporaryDir dir;
    QString folder;
    bool ok = false;
    Tree() {
        folder = dir.path() + "/Libreria";
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString movie = dir.path() + "/clip.mp4";
        ok = QProcess::execute("ffmpeg", {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                                          "testsrc=size=320x180:rate=25", "-t", "2", "-c:v", "mpeg4", movie}) == 0;
        for (int i = 0; i < 2000 && ok; ++i) {
            const QString cat = folder + QStringLiteral("/Categoria %1").arg(i % 20);
            QDir().mkpath(cat);
            if (i % 10 == 0) ok = QFile::copy(movie, cat + QStringLiteral("/clip %1.mp4").arg(i));
            else ok = picture.save(cat + QStringLiteral("/foto %1.png").arg(i));
        }
    }
};

Tree& tree() {
    static Tree t;
    return t;
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

struct Stalls {
    double wallMs = 0;  // the longest gap between ticks
    double cpuMs = 0;   // the main thread's own work in its longest gap (the rest is the loaded machine)
};

// Ticks a 1 ms timer on the main thread until `done` (`seconds` then) and 0.3 s
// more, so the step that stored the result and the drawing it caused count too.
template <class Done>
Stalls longestStall(Done done, double& seconds) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double lastCpu = threadSeconds();
    Stalls worst;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadSeconds();
        worst.wallMs = std::max(worst.wallMs, (now - last) / 1e6);
        worst.cpuMs = std::max(worst.cpuMs, (cpu - lastCpu) * 1e3);
        last = now;
        lastCpu = cpu;
    });
    tick.start();
    while (!done() && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    seconds = clock.nsecsElapsed() / 1e9;
    const qint64 until = clock.elapsed() + 300;
    while (clock.elapsed() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return worst;
}

void scanBench(benchmark::State& state, bool withWindow) {
    if (!tree().ok) {
        state.SkipWithError("the tree could not be made (ffmpeg?)");
        return;
    }
    static WorkPool& pool = *new WorkPool(QStringLiteral("bench.library"), 1);
    static WorkPool& thumbs = *new WorkPool(QStringLiteral("bench.thumbs"), 4);
    Stalls stall;
    double seconds = 0, items = 0;
    for (auto _ : state) {
        test::Rig rig;
        rig.make();
        MemorySettings settings;
        settings.setValue(kLibraryFoldersKey, QStringList{tree().folder});
        MediaLibrary library(settings, pool, LibraryPlaces{});
        ThumbnailCache cache(thumbs);
        std::unique_ptr<LibraryView> view;
        if (withWindow) {
            view = std::make_unique<LibraryView>(*rig.controller, library, cache);
            view->resize(1000, 700);
            view->show();  // starts the first scan
        } else {
            library.scan();
        }
        stall = longestStall([&] { return library.scannedOnce(); }, seconds);
        items = double(library.items().size());
        view.reset();
        pool.waitForDone();
        thumbs.waitForDone();
        QCoreApplication::processEvents();
    }
    state.counters["stall_wall_ms"] = stall.wallMs;
    state.counters["stall_cpu_ms"] = stall.cpuMs;
    state.counters["scan_s"] = seconds;
    state.counters["items"] = items;
}

void BM_Scan2000Files(benchmark::State& state) { scanBench(state, false); }
void BM_Scan2000FilesWindowOpen(benchmark::State& state) { scanBench(state, true); }

// 40 library tiles of 1080p movies: from the first lookups to the last picture stored.
void BM_FortyVideoThumbnails(benchmark::State& state) {
    static QTemporaryDir dir;
    static const bool made = QProcess::execute("ffmpeg", {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                                                          "testsrc=size=1920x1080:rate=25", "-t", "3", "-c:v", "libx264",
                                                          "-pix_fmt", "yuv420p", "-g", "25", dir.path() + "/hd.mp4"}) == 0;
    if (!made) {
        state.SkipWithError("the movie could not be made (ffmpeg?)");
        return;
    }
    static int round = 0;
    double seconds = 0;
    Stalls stall;
    for (auto _ : state) {
        // New copies every round: nothing warm in the page cache of the names.
        QStringList files;
        for (int i = 0; i < 40; ++i) {
            const QString f = dir.path() + QStringLiteral("/r%1-%2.mp4").arg(round).arg(i);
            QFile::copy(dir.path() + "/hd.mp4", f);
            files << f;
        }
        ++round;
        WorkPool& pool = *new WorkPool(QStringLiteral("bench.page"), 4);
        ThumbnailCache cache(pool);
        int arrived = 0;
        QObject::connect(&cache, &ThumbnailProvider::thumbnailsChanged, [&] { ++arrived; });
        QElapsedTimer t;
        t.start();
        for (const QString& f : files) cache.image(f, CueKind::video);
        stall = longestStall([&] { return arrived >= 40; }, seconds);
        seconds = t.nsecsElapsed() / 1e9;
        pool.waitForDone();
    }
    state.counters["page_s"] = seconds;
    state.counters["stall_wall_ms"] = stall.wallMs;
    state.counters["stall_cpu_ms"] = stall.cpuMs;
}

}  // namespace

BENCHMARK(BM_Scan2000Files)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scan2000FilesWindowOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FortyVideoThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
