// The calibration cameras on one core: a simulated picture of a stripe
// pattern, a frame the preview throttle drops, and a 1920 × 1080 camera frame
// converted for a waiting photo.
#include "calibration/FrameGrabber.h"
#include "calibration/GrayCode.h"
#include "calibration/SimulatedCalibrationCamera.h"
#include "media/qt/QtCapture.h"
#include "platform/FakeTime.h"

#include <QGuiApplication>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace zevor;

namespace {

void BM_SimulatedPicture1280x960(benchmark::State& state) {
    VirtualTime time;
    const QImage pattern = GrayCodePlan{}.image(GrayCodeFrame::column(5, false));
    SimulatedCalibrationCamera camera([&] { return std::optional<QImage>(pattern); }, time);
    camera.render();  // the remap tables are made for the first picture of a size
    for (auto _ : state) benchmark::DoNotOptimize(camera.render());
}
BENCHMARK(BM_SimulatedPicture1280x960)->Unit(benchmark::kMillisecond);

// A webcam's frame: 1920 × 1080 NV12 with a gradient in it.
QVideoFrame webcamFrame() {
    QVideoFrame f(QVideoFrameFormat(QSize(1920, 1080), QVideoFrameFormat::Format_NV12));
    f.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < 1080; ++y) std::memset(f.bits(0) + y * f.bytesPerLine(0), y % 256, 1920);
    for (int y = 0; y < 540; ++y) std::memset(f.bits(1) + y * f.bytesPerLine(1), 128, 1920);
    f.unmap();
    return f;
}

void BM_ThrottledFrameDropped(benchmark::State& state) {
    VirtualTime time;
    auto grabber = std::make_shared<FrameGrabber>(time);
    const media::CaptureSink sink = FrameGrabber::sinkOf(grabber, {});
    const QVideoFrame frame = webcamFrame();
    media::deliverVideoFrame(frame, sink);  // the preview that starts the interval
    int handed = 0;
    media::CaptureSink counting = sink;
    counting.frame = [&](QImage) { ++handed; };
    for (auto _ : state) media::deliverVideoFrame(frame, counting);
    if (handed) state.SkipWithError("a throttled frame was converted");
}
BENCHMARK(BM_ThrottledFrameDropped)->Unit(benchmark::kMicrosecond);

void BM_Frame1920x1080ConvertedForAWaiter(benchmark::State& state) {
    VirtualTime time;
    auto grabber = std::make_shared<FrameGrabber>(time);
    const media::CaptureSink sink = FrameGrabber::sinkOf(grabber, {});
    media::deliverVideoFrame(webcamFrame(), sink);
    int answered = 0;
    for (auto _ : state) {
        // A frame keeps its converted picture, so each round converts a new one.
        state.PauseTiming();
        const QVideoFrame frame = webcamFrame();
        grabber->addWaiter([&](std::optional<QImage> p) { answered += p.has_value(); });
        state.ResumeTiming();
        media::deliverVideoFrame(frame, sink);
    }
    if (answered != int(state.iterations())) state.SkipWithError("a waiter got no picture");
}
BENCHMARK(BM_Frame1920x1080ConvertedForAWaiter)->Unit(benchmark::kMillisecond);

}  // namespace

// Run it on one core (taskset -c 3), as the targets are set.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
