// A text cue's picture drawn by the element renderer, shadow on and off: one
// line at 8 % of the stage in a box of the whole 1920 × 1080 stage (a text on
// an output) and in the layer editor's box of 0.4 × 0.4 of a 700-point canvas
// (one resize step of a drag).
//
//   textpicture_bench
#include "stage/elements/TextRenderer.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace zevor;

namespace {

// range(0): 0 the whole output, 1 the editor's box; range(1): shadow.
void BM_TextPicture(benchmark::State& state) {
    TextStyle s;
    s.content = QStringLiteral("Benvenuti al teatro");
    s.shadow = state.range(1) != 0;
    const bool output = state.range(0) == 0;
    const double H = output ? 1080 : 394;
    const QSizeF box = output ? QSizeF(1920, 1080) : QSizeF(280, 158);
    int step = 0;
    for (auto _ : state) {
        // A new size every time, as a drag gives.
        const double grow = (++step % 40) * 2.0;
        auto img = TextRenderer::image(s, box + QSizeF(grow, grow / 2), H, 1.0);
        benchmark::DoNotOptimize(img);
    }
}
BENCHMARK(BM_TextPicture)->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
