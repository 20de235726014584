// The video-effect chain on a 1080p layer under OpenGL (software llvmpipe on
// the build machine): four effects, rendered offscreen, waiting for the GPU.
#include "stage/elements/EffectRenderer.h"
#include "render/Layer.h"
#include "render/OffscreenRenderer.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace zevor;
using namespace zevor::render;

namespace {

OffscreenRenderer& renderer() {
    static auto* r = new OffscreenRenderer;
    return *r;
}

QImage picture() {
    QImage img(1920, 1080, QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, Qt::red);
    g.setColorAt(1, Qt::blue);
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 40; ++i)
        p.fillRect(i * 48, 0, 24, 1080, QColor(255, 255, 255, 60));
    return img;
}

void runChain(benchmark::State& state, const std::vector<VideoEffect>& fx) {
    if (!renderer().isValid()) {
        state.SkipWithError("no OpenGL (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        return;
    }
    const QSizeF size(1920, 1080);
    auto root = Layer::create();
    root->setAnchorPoint({0, 0});
    root->setBounds(QRectF(QPointF(0, 0), size));
    auto layer = Layer::create();
    layer->setAnchorPoint({0, 0});
    layer->setFrame(QRectF(QPointF(0, 0), size));
    layer->setContents(picture());
    layer->setFilters(EffectRenderer::layerFilters(EffectRenderer::filters(fx, size, 1), size));
    root->addSublayer(layer);
    renderer().renderOnly(*root, size, 1, 0);  // compile shaders, upload the picture
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer().renderOnly(*root, size, 1, 0));
    state.counters["passes"] = renderer().lastStats().filterPasses;
}

// A typical look: colour correction, tint, blur and vignette.
void BM_EffectChain4_1080p(benchmark::State& state) {
    runChain(state, {VideoEffect(VideoEffectKind::color), VideoEffect(VideoEffectKind::sepia),
                     VideoEffect(VideoEffectKind::blur), VideoEffect(VideoEffectKind::vignette)});
}
BENCHMARK(BM_EffectChain4_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four per-pixel colour effects: the cost of the passes themselves.
void BM_ColourChain4_1080p(benchmark::State& state) {
    runChain(state, {VideoEffect(VideoEffectKind::color), VideoEffect(VideoEffectKind::hue),
                     VideoEffect(VideoEffectKind::exposure), VideoEffect(VideoEffectKind::invert)});
}
BENCHMARK(BM_ColourChain4_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// One effect of each kind (argument: the kind's index), defaults.
void BM_SingleEffect_1080p(benchmark::State& state) {
    const VideoEffectKind k = kAllVideoEffectKinds[state.range(0)];
    state.SetLabel(rawValue(k).toStdString());
    runChain(state, {VideoEffect(k)});
}
BENCHMARK(BM_SingleEffect_1080p)->DenseRange(0, 18)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same layer without effects, for comparison.
void BM_NoEffects_1080p(benchmark::State& state) { runChain(state, {}); }
BENCHMARK(BM_NoEffects_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
