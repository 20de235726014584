// Geometry that runs while outputs are drawn: mesh-warp pieces on every
// redraw, the edge-blend overlay once per blend setting.
#include "model/EdgeBlend.h"
#include "model/Homography.h"
#include "model/Warp.h"

#include <benchmark/benchmark.h>

using namespace zevor;

static void BM_MeshWarpPieces9x9Smoothing4(benchmark::State& state) {
    Warp warp;
    warp.kind = WarpKind::mesh;
    warp.mesh = WarpMesh(9, 9, {{0.05, 0.02}, {0.97, 0.0}, {1.0, 0.96}, {0.01, 1.0}}, 4);
    // Bend the inside so the spline does real work.
    for (size_t i = 0; i < warp.mesh->points.size(); i += 7) warp.mesh->points[i].x += 0.01;
    const std::vector<NormPoint> corners = warp.mesh->corners();
    for (auto _ : state) {
        auto pieces = warp.pieces(corners);
        benchmark::DoNotOptimize(pieces.data());
    }
}
BENCHMARK(BM_MeshWarpPieces9x9Smoothing4)->Unit(benchmark::kMicrosecond);

static void BM_EdgeBlendOverlay2048x1152(benchmark::State& state) {
    EdgeBlend blend;
    blend.enabled = true;
    blend.left = 0.15;
    blend.right = 0.15;
    blend.top = 0.05;
    for (auto _ : state) {
        auto img = blend.overlayImage(2048, 1152);
        benchmark::DoNotOptimize(img->constBits());
    }
}
BENCHMARK(BM_EdgeBlendOverlay2048x1152)->Unit(benchmark::kMillisecond);

// Worst case: every row lies in a zone, so none can be copied.
static void BM_EdgeBlendOverlay2048x1152AllEdges(benchmark::State& state) {
    EdgeBlend blend;
    blend.enabled = true;
    blend.left = blend.right = blend.top = blend.bottom = 0.5;
    for (auto _ : state) {
        auto img = blend.overlayImage(2048, 1152);
        benchmark::DoNotOptimize(img->constBits());
    }
}
BENCHMARK(BM_EdgeBlendOverlay2048x1152AllEdges)->Unit(benchmark::kMillisecond);

// One piece's matrix in view pixels (a 4K keystone), as the stage view
// works out every warp piece when the geometry changes.
static void BM_Homography4KPixels(benchmark::State& state) {
    const std::vector<QPointF> from = {{0, 0}, {3840, 0}, {3840, 2160}, {0, 2160}};
    const std::vector<QPointF> to = {{200, 0}, {3640, 100}, {3840, 2160}, {0, 2060}};
    for (auto _ : state) {
        auto m = Homography::matrix(from, to);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_Homography4KPixels)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
