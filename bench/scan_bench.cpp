// The scan server's store and saved scan: storing a large tablet piece on the main thread,
// scheduling a save of a full store, writing and reloading that store, and the OBJ text.
#include "devicelink/SecretStore.h"
#include "platform/AppPaths.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"
#include "scan/SavedScan.h"
#include "scan/ScanServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace zevor;
using namespace zevor::scan;

namespace {

PacketRef makePiece(int n, size_t vertices, size_t indices) {
    auto p = std::make_shared<devicelink::ScanMeshPacket>();
    p->id = QUuid(uint(n), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    p->transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0, -1, 1};
    p->vertices.resize(vertices);
    for (size_t i = 0; i < vertices; ++i) p->vertices[i] = {float(i) * 0.001f, float(i % 977) * 0.01f, 1.5f};
    p->indices.resize(indices);
    for (size_t i = 0; i < indices; ++i) p->indices[i] = uint32_t(i % vertices);
    return p;
}

struct Rig {
    explicit Rig(WorkRunner& files) : paths(dir.path()), keys(store, inline_, "scan") {
        server = std::make_unique<ScanServer>(ScanServer::Options{QStringLiteral("KIVO Zevor su prova")}, settings, time,
                                              time.wall(), keys, files, paths, discovery);
        server->promote(1, nullptr, std::nullopt);
    }
    QTemporaryDir dir;
    MemorySettings settings;
    VirtualTime time;
    FixedAppPaths paths;
    devicelink::MemorySecretStore store;
    InlineRunner inline_;
    devicelink::KeyRing keys;
    devicelink::FakeDiscovery discovery;
    std::unique_ptr<ScanServer> server;
};

// 12,000,000 triangles in ten pieces, each within the 16 MiB frame a tablet may send (and the
// saved file may hold).
std::vector<PacketRef> fullStore() {
    std::vector<PacketRef> pieces;
    for (int n = 1; n <= 10; ++n) pieces.push_back(makePiece(n, 100000, 3600000));
    return pieces;
}

void BM_StoreA900kIndexPiece(benchmark::State& state) {
    InlineRunner files;
    Rig rig(files);
    const auto piece = makePiece(1, 300000, 900000);
    const devicelink::ScanEvent event = devicelink::scanevent::Mesh{*piece};
    for (auto _ : state) {
        // The packet arrives decoded on the I/O thread; the main thread's part starts here.
        state.PauseTiming();
        devicelink::ScanEvent arrived = event;
        state.ResumeTiming();
        rig.server->handle(1, std::move(arrived));  // the same id: replaced each time
    }
    benchmark::DoNotOptimize(rig.server->revision());
}
BENCHMARK(BM_StoreA900kIndexPiece)->Unit(benchmark::kMillisecond);

void BM_ScheduleSaveOfA12MTriangleStore(benchmark::State& state) {
    InlineRunner files;
    Rig rig(files);
    // One triangle short of the cap, so the small piece below is stored, then replaced each time.
    auto pieces = fullStore();
    pieces.back() = makePiece(10, 100000, 3600000 - 3);
    for (const auto& p : pieces) rig.server->handle(1, devicelink::scanevent::Mesh{*p});
    const devicelink::ScanEvent small = devicelink::scanevent::Mesh{*makePiece(99, 3, 3)};
    for (auto _ : state) rig.server->handle(1, devicelink::ScanEvent(small));  // a change: the save is scheduled again
    if (rig.server->triangleCount() != 12000000) state.SkipWithError("the store is not full");
    state.counters["triangles"] = double(rig.server->triangleCount());
}
BENCHMARK(BM_ScheduleSaveOfA12MTriangleStore)->Unit(benchmark::kMicrosecond);

void BM_WriteA12MTriangleStore(benchmark::State& state) {
    InlineRunner files;
    Rig rig(files);
    rig.server->replace(fullStore(), "grande");
    for (auto _ : state) {
        state.PauseTiming();
        rig.server->replace(fullStore(), "grande");
        state.ResumeTiming();
        rig.time.advance(2.5);  // the save runs inline
    }
    state.counters["bytes"] = double(QFileInfo(rig.server->savedPath()).size());
}
BENCHMARK(BM_WriteA12MTriangleStore)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReloadA12MTriangleStore(benchmark::State& state) {
    InlineRunner files;
    Rig rig(files);
    rig.server->replace(fullStore(), "grande");
    rig.time.advance(2.5);
    for (auto _ : state) {
        ScanServer again(ScanServer::Options{QStringLiteral("KIVO Zevor su prova")}, rig.settings, rig.time,
                         rig.time.wall(), rig.keys, files, rig.paths, rig.discovery);
        again.start();
        if (again.triangleCount() != 12000000) state.SkipWithError("the saved store did not come back whole");
        benchmark::DoNotOptimize(again.triangleCount());
    }
}
BENCHMARK(BM_ReloadA12MTriangleStore)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ObjTextOf1MTriangles(benchmark::State& state) {
    const std::vector<PacketRef> pieces = {makePiece(1, 500000, 3000000)};
    size_t bytes = 0;
    for (auto _ : state) bytes = size_t(objText(pieces).size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ObjTextOf1MTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
