// The scan's 3D view: a 300,000-triangle piece turned into its mesh nodes (the work a piece's
// rebuild does off the main thread), one changed piece among 200, the main thread's frame that
// uploads a newly arrived 900,000-index piece, and the frame time of 1,000,000 triangles drawn
// offscreen (llvmpipe under Xvfb).
#include "render/OffscreenMeshRenderer.h"
#include "scan/SceneSync.h"
#include "scan/views/ScanSceneNodes.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace zevor;
using namespace zevor::scan;

namespace {

// A bumpy floor of `cells` × `cells` quads (2 triangles each).
std::shared_ptr<devicelink::ScanMeshPacket> grid(int cells, float offset = 0) {
    auto p = std::make_shared<devicelink::ScanMeshPacket>();
    p->id = QUuid::createUuid();
    p->transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, offset, 0, 0, 1};
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            p->vertices.push_back({float(i) / cells * 10, 0.1f * std::sin(i * 0.3f) * std::cos(j * 0.2f),
                                   float(j) / cells * 10});
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const uint32_t a = uint32_t(j * (cells + 1) + i), b = a + 1, c = a + uint32_t(cells) + 1, d = c + 1;
            p->indices.insert(p->indices.end(), {a, c, d, a, d, b});
        }
    return p;
}

void BM_PieceNodes300kTriangles(benchmark::State& state) {
    const auto packet = grid(388);  // 301,088 triangles
    for (auto _ : state) benchmark::DoNotOptimize(pieceNodes(*packet));
    state.counters["triangles"] = double(packet->indices.size() / 3);
}
BENCHMARK(BM_PieceNodes300kTriangles)->Unit(benchmark::kMillisecond);

void BM_OneChangedPieceOf200(benchmark::State& state) {
    std::map<QUuid, ScanMesh> meshes;
    for (int i = 0; i < 200; ++i) {
        auto p = grid(20, float(i));
        meshes[p->id] = ScanMesh{p, 1};
    }
    SceneSync sync;
    int revision = 1;
    sync.sync(meshes, revision);
    auto& changing = meshes.begin()->second;
    uint64_t rebuilt = 0;
    for (auto _ : state) {
        ++changing.revision;
        const auto changes = sync.sync(meshes, ++revision);
        for (const auto& id : changes.built) benchmark::DoNotOptimize(pieceNodes(*meshes.at(id).packet));
        rebuilt += changes.built.size();
    }
    state.counters["rebuilt/change"] = double(rebuilt) / double(state.iterations());
}
BENCHMARK(BM_OneChangedPieceOf200)->Unit(benchmark::kMicrosecond);

render::SceneCamera framed(const std::map<QUuid, ScanMesh>& meshes) {
    const auto f = *SceneSync::framing(SceneSync::bounds(meshes));
    render::SceneCamera camera;
    camera.fieldOfView = SceneSync::kFieldOfView;
    camera.nearPlane = 0.01;
    camera.farPlane = 500;
    camera.position = QVector3D(f.eye[0], f.eye[1], f.eye[2]);
    camera.target = QVector3D(f.centre[0], f.centre[1], f.centre[2]);
    return camera;
}

// What the main thread pays when a 300,000-triangle (900,000-index) piece arrives: the buffers of
// its surface and wire written (and waited for); the nodes were built on the worker.
void BM_UploadOfA900kIndexPiece(benchmark::State& state) {
    render::OffscreenMeshRenderer renderer(4);
    if (!renderer.isValid()) {
        state.SkipWithError("OpenGL non disponibile");
        return;
    }
    const auto packet = grid(388);
    std::map<QUuid, ScanMesh> meshes{{packet->id, ScanMesh{packet, 1}}};
    render::MeshScene scene;
    putNodes(scene, QStringLiteral("assi"), axesNodes());
    renderer.uploadOnly(scene);
    const auto nodes = pieceNodes(*packet);
    for (auto _ : state) {
        state.PauseTiming();
        // New geometry each time, as a changed piece brings.
        scene.remove(QStringLiteral("pezzo/0"));
        scene.remove(QStringLiteral("pezzo/1"));
        renderer.uploadOnly(scene);
        auto fresh = nodes;
        for (auto& n : fresh) n.geometry = std::make_shared<render::MeshGeometry>(*n.geometry);
        putNodes(scene, QStringLiteral("pezzo"), fresh);
        state.ResumeTiming();
        renderer.uploadOnly(scene);
    }
    state.counters["indices"] = double(packet->indices.size());
    state.counters["MB"] = double(renderer.lastStats().bytesUploaded) / 1e6;
}
BENCHMARK(BM_UploadOfA900kIndexPiece)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FrameOfAMillionTriangles(benchmark::State& state) {
    render::OffscreenMeshRenderer renderer(4);
    if (!renderer.isValid()) {
        state.SkipWithError("OpenGL non disponibile");
        return;
    }
    std::map<QUuid, ScanMesh> meshes;
    render::MeshScene scene;
    putNodes(scene, QStringLiteral("assi"), axesNodes());
    for (int k = 0; k < 4; ++k) {  // 4 × 250,000 triangles
        auto p = grid(354, float(k) * 10);
        meshes[p->id] = ScanMesh{p, 1};
        putNodes(scene, p->id.toString(), pieceNodes(*p));
    }
    const auto camera = framed(meshes);
    renderer.renderOnly(scene, camera, sceneLights(), QSize(960, 600));  // uploads once
    for (auto _ : state) renderer.renderOnly(scene, camera, sceneLights(), QSize(960, 600));
}
BENCHMARK(BM_FrameOfAMillionTriangles)->Unit(benchmark::kMillisecond)->Iterations(5);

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
