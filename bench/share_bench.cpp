// The program share's main-thread cost per frame at 60 frames a second with a
// receiver due every frame: queueing the program (draw: the stage view
// followed and its tree frozen; the drawing and the read-back happen on the
// canvas's thread), and handing over the pictures that came back (poll), with
// the pictures delivered per second. Needs OpenGL: run under Xvfb with
// QT_QPA_PLATFORM=xcb.
#include "media/share/GLShareCanvas.h"
#include "media/share/VideoShare.h"
#include "support/stage/StageRig.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <ctime>
#include <thread>

using namespace zevor;
using namespace zevor::media;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double threadCpuMs() {
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_ShareFrame(benchmark::State& state) {
    const QSize size(int(state.range(0)), int(state.range(1)));
    test::StageRig rig;
    GLShareCanvas canvas(*rig.engine, rig.services(), rig.time);
    if (!canvas.isValid()) {
        state.SkipWithError("OpenGL non disponibile");
        return;
    }
    rig.engine->go(test::StageRig::generated(GeneratorStyle::checker));
    uint64_t delivered = 0, refused = 0;
    double drawMs = 0, pollMs = 0, worst = 0, cpuMs = 0;
    auto done = [&](QImage img) { delivered += img.isNull() ? 0 : 1; };
    for (int i = 0; i < 10; ++i) {  // warm up: buffers made, first pictures through
        canvas.draw(size, done);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        canvas.poll();
    }
    while (canvas.inFlight() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        canvas.poll();
    }
    delivered = 0;
    const auto began = Clock::now();
    for (auto _ : state) {
        const double cpu0 = threadCpuMs();
        const auto t0 = Clock::now();
        canvas.poll();
        const auto t1 = Clock::now();
        if (!canvas.draw(size, done)) ++refused;
        const auto t2 = Clock::now();
        cpuMs += threadCpuMs() - cpu0;
        pollMs += ms(t1 - t0);
        drawMs += ms(t2 - t1);
        worst = std::max(worst, ms(t2 - t0));
        state.PauseTiming();
        // The rest of the 60 Hz tick belongs to the other work of the main thread.
        std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
        state.ResumeTiming();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const double n = double(state.iterations());
    state.counters["draw_ms"] = drawMs / n;
    state.counters["handover_ms"] = pollMs / n;
    state.counters["main_ms"] = (drawMs + pollMs) / n;
    state.counters["main_cpu_ms"] = cpuMs / n;
    state.counters["worst_ms"] = worst;
    state.counters["delivered"] = double(delivered);
    state.counters["refused"] = double(refused);
    state.counters["delivered_per_s"] = double(delivered) / seconds;
}
BENCHMARK(BM_ShareFrame)->Args({1920, 1080})->Args({1280, 720})->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();

// The return picture's JPEG (scaled to 960 × 540), made on the encoder thread.
void BM_ReturnPicture1080p(benchmark::State& state) {
    QImage canvas(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::darkCyan);
    size_t bytes = 0;
    for (auto _ : state) bytes = size_t(VideoShare::returnMessage(canvas).size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ReturnPicture1080p)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
