// Camera calibration on one core: decoding the 38 photos of a 1280 × 960
// camera, making the 38 pattern pictures, a colour photo made grey, and the
// map's queries the window makes while the operator drags.
#include "calibration/GrayCodeDecoder.h"
#include "calibration/SyntheticCamera.h"
#include "model/Homography.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace zevor;

namespace {

// The photos of the tilted camera of the calibration tests, made once.
const GrayCodeDecoder::Captures& photos() {
    static const GrayCodeDecoder::Captures all = [] {
        SyntheticCamera camera;
        // The picture's corners (pixel edges) land at about 70 % of the frame.
        const std::vector<QPointF> picture = {{-0.5, -0.5}, {1919.5, -0.5}, {1919.5, 1079.5}, {-0.5, 1079.5}};
        const std::vector<QPointF> seen = {{70, 140}, {1210, 100}, {1230, 860}, {50, 820}};
        camera.homography = *Homography::matrix(picture, seen);
        camera.size = {1280, 960};
        camera.gain = 0.7;
        camera.offset = 20;
        camera.blurSigma = 1;
        camera.noiseSigma = 4;
        const GrayCodePlan plan;
        GrayCodeDecoder::Captures c;
        std::uint64_t shot = 0;
        for (const auto& frame : plan.frames()) c[frame] = camera.photograph(plan.pattern(frame), shot++);
        return c;
    }();
    return all;
}

const CalibrationMap& decodedMap() {
    static const CalibrationMap map = std::get<CalibrationMap>(GrayCodeDecoder::decode(GrayCodePlan{}, photos(), 25));
    return map;
}

void BM_Decode38Photos1280x960(benchmark::State& state) {
    const auto& captures = photos();
    for (auto _ : state) {
        auto result = GrayCodeDecoder::decode(GrayCodePlan{}, captures, 25);
        benchmark::DoNotOptimize(result);
    }
    state.counters["validCount"] = double(decodedMap().validCount());
}
BENCHMARK(BM_Decode38Photos1280x960)->Unit(benchmark::kMillisecond);

void BM_PatternPictures38At1920x1080(benchmark::State& state) {
    const GrayCodePlan plan;
    const auto frames = plan.frames();
    for (auto _ : state)
        for (const auto& f : frames) {
            QImage img = plan.image(f);
            benchmark::DoNotOptimize(img.constBits());
        }
}
BENCHMARK(BM_PatternPictures38At1920x1080)->Unit(benchmark::kMillisecond);

void BM_ColourPhoto1920x1080ToGrayImage(benchmark::State& state) {
    QImage photo(1920, 1080, QImage::Format_RGB32);
    {
        QPainter p(&photo);
        QLinearGradient g(0, 0, 1920, 1080);
        g.setColorAt(0, QColor(200, 30, 60));
        g.setColorAt(1, QColor(20, 180, 240));
        p.fillRect(photo.rect(), g);
    }
    for (auto _ : state) {
        auto grey = GrayImage::fromImage(photo, 1280);
        benchmark::DoNotOptimize(grey);
    }
}
BENCHMARK(BM_ColourPhoto1920x1080ToGrayImage)->Unit(benchmark::kMillisecond);

void BM_LitCorners1280x960(benchmark::State& state) {
    const CalibrationMap& map = decodedMap();
    for (auto _ : state) {
        auto corners = map.litCorners();
        benchmark::DoNotOptimize(corners);
    }
}
BENCHMARK(BM_LitCorners1280x960)->Unit(benchmark::kMicrosecond);

// Inside the lit zone, and at its edge where the squares must grow.
void BM_ProjectorAtCameraRadius4(benchmark::State& state) {
    const CalibrationMap& map = decodedMap();
    const QPointF at = state.range(0) == 0 ? QPointF(0.5, 0.5) : QPointF(0.045, 0.13);
    for (auto _ : state) {
        auto p = map.projector(at, 4);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_ProjectorAtCameraRadius4)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
