// Live feeds: the row copy of a received frame, and a 1080p60 feed shown on
// three layers, from the sender's thread to the compositor.
#include "media/FrameFeed.h"
#include "media/LiveInputs.h"
#include "media/VideoFrame.h"
#include "media/ndi/NdiRuntime.h"
#include "media/ndi/NdiSources.h"
#include "platform/FakeTime.h"
#include "render/GLRenderer.h"
#include "render/Layer.h"
#include "render/OffscreenRenderer.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace zevor;
using namespace zevor::media;
using Clock = std::chrono::steady_clock;

namespace {

// Argument 0 times the BGRA format and argument 1 BGRX. The source is tightly packed, 1920 × 1080
// × 4 = 8,294,400 bytes, and is filled once outside the loop, so only the copy is timed.
void BM_CopyFrame1080p(benchmark::State& state) {
    const bool opaque = state.range(0) != 0;
    std::vector<uint8_t> buf(1920 * 1080 * 4, 0x7f);
    RawFrame f{1920, 1080, 0, opaque ? kFourCCBGRX : kFourCCBGRA, buf.data(), int64_t(buf.size())};
    for (auto _ : state) benchmark::DoNotOptimize(copyFrame(f));
}
BENCHMARK(BM_CopyFrame1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Built on first use, which must come after main has made the QGuiApplication, then shared by both
// feed benchmarks. It is never deleted, so no destructor runs at exit once the application is
// gone.
render::OffscreenRenderer& renderer() {
    static auto* r = new render::OffscreenRenderer;
    return *r;
}

struct ThreeLayers {
    render::LayerPtr root = render::Layer::create();
    std::vector<render::LayerPtr> layers;
    ThreeLayers() {
        root->setBounds({0, 0, 1920, 1080});
        // The frames start at x = 0, 640 and 1280, so the three layers sit side by side across the
        // 1920 width without overlapping.
        for (int i = 0; i < 3; ++i) {
            auto l = render::Layer::create();
            l->setFrame({i * 640.0, 0, 640, 360});
            root->addSublayer(l);
            layers.push_back(l);
        }
    }
};

// Frames arrive (are handed to the main thread) from a sender thread at 60 Hz;
// each new frame is drawn once. Counted: textures uploaded per drawn frame, and
// the time from the hand-over to the end of the frame that shows it.
void BM_Feed1080p60OnThreeLayers(benchmark::State& state) {
    if (!renderer().isValid()) {
        state.SkipWithError("OpenGL non disponibile");
        return;
    }
    auto feed = std::make_shared<FeedBase>();
    ThreeLayers stage;
    for (auto& l : stage.layers) feed->attach(l);
    // Both atomics are shared between the threads: the main thread sets quit, and the sender
    // writes sentAt before each delivery.
    std::atomic<bool> quit{false};
    std::atomic<int64_t> sentAt{0};
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    auto deliver = feed->deliverer();
    std::thread sender([&] {
        auto next = Clock::now();
        while (!quit) {
            // Sleeping until an absolute time keeps the 16,667 µs pace: a late wake-up or a slow
            // copy shortens the next sleep instead of delaying every later frame.
            std::this_thread::sleep_until(next);
            next += std::chrono::microseconds(16667);
            // Stamped before the copy is made, so the measured time includes copying the picture.
            sentAt = Clock::now().time_since_epoch().count();
            QImage copy = picture.copy();  // a new frame, as a receiver's row copy makes
            deliver(std::move(copy));
        }
    });
    uint64_t serial = feed->texture()->serial();
    int uploads = 0, frames = 0;
    double worst = 0, total = 0;
    for (auto _ : state) {
        while (feed->texture()->serial() == serial) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // Read again after the wait because several deliveries may have landed in one round of
        // events; they then count as one drawn frame.
        serial = feed->texture()->serial();
        const int64_t sent = sentAt;
        renderer().renderOnly(*stage.root, {1920, 1080}, 1.0, 0.0);
        // Dividing by 1e6 takes the clock's ticks as nanoseconds: a difference of 8,000,000 gives
        // 8 ms.
        const double ms = double(Clock::now().time_since_epoch().count() - sent) / 1e6;
        uploads += renderer().lastStats().texturesUploaded;
        ++frames;
        total += ms;
        worst = std::max(worst, ms);
    }
    // The sender's lambda holds references to locals here, so it must be joined before they go; a
    // std::thread destroyed while joinable would end the program. The flag is checked once per
    // frame, so the join can wait about one period.
    quit = true;
    sender.join();
    state.counters["uploads/frame"] = double(uploads) / std::max(1, frames);
    state.counters["arrival->drawn ms"] = total / std::max(1, frames);
    state.counters["worst ms"] = worst;
}
// The loop mostly waits for frames, so real time is reported rather than CPU time; 120 frames at
// 60 Hz take about 2 s.
BENCHMARK(BM_Feed1080p60OnThreeLayers)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through the stub NDI runtime: its receive thread, the checks and the row copy.
void BM_NdiStub1080p60OnThreeLayers(benchmark::State& state) {
#ifdef ZEVOR_NDI_STUB
    if (!renderer().isValid()) {
        state.SkipWithError("OpenGL non disponibile");
        return;
    }
    QTemporaryDir dir;
    const QString lib = dir.path() + "/libndi.so.6";
    QFile::copy(ZEVOR_NDI_STUB, lib);
    ::chmod(QFile::encodeName(lib).constData(), 0755);
    // Both variables are set before the runtime is loaded and the feed made, so they are in place
    // whenever the library reads them.
    qputenv("STUB_NDI_FRAME", "1920 1080 0 BGRX");
    qputenv("STUB_NDI_FPS", "60");
    auto runtime = NdiRuntime::load({lib});
    auto feed = NdiFeed::make(runtime, QStringLiteral("BENCH"));
    ThreeLayers stage;
    for (auto& l : stage.layers) feed->attach(l);
    uint64_t serial = feed->texture()->serial();
    int uploads = 0, frames = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        while (feed->texture()->serial() == serial) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        serial = feed->texture()->serial();
        renderer().renderOnly(*stage.root, {1920, 1080}, 1.0, 0.0);
        uploads += renderer().lastStats().texturesUploaded;
        ++frames;
    }
    // Taken before the feed stops, so shutting it down does not lower the rate: 120 frames in 2 s
    // give 60.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    feed->stop();
    state.counters["uploads/frame"] = double(uploads) / std::max(1, frames);
    state.counters["frames/s"] = frames / seconds;
    // A feed may have no receiver, in which case 0 is reported.
    state.counters["refused"] = double(feed->receiver() ? feed->receiver()->counters()->refused.load() : 0);
#else
    state.SkipWithError("the stub NDI runtime is built with the tests");
#endif
}
BENCHMARK(BM_NdiStub1080p60OnThreeLayers)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the application is constructed, so this comes first. A value
    // already set is kept; otherwise a display selects xcb and its absence offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
