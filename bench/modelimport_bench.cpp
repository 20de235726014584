// Model import and the photogrammetry log: a 1,000,000-triangle binary STL read through assimp,
// a 3,000,000-triangle model cut into packets, and one COLMAP log line read on the main thread.
#include "scan/ColmapReconstruction.h"
#include "scan/ModelImporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace zevor::scan;
namespace mi = zevor::scan::ModelImporter;

namespace {

// Times three separate steps of scan import: loading an STL file written on the spot, cutting a
// mesh built in memory into packets, and parsing log lines. Input is made before each timing loop.
// The two mesh benchmarks run a fixed three iterations, while the library picks the count for the
// log line.
void BM_LoadA1MTriangleBinarySTL(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("grande.stl");
    {
        // The scope closes the file, which flushes its buffered tail to disk before load opens the
        // path.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(80, '\0'));
        const uint32_t count = 1000000;
        f.write(reinterpret_cast<const char*>(&count), 4);
        // A binary STL is an 80-byte header, a 4-byte count and 50 bytes per triangle: twelve
        // floats (48 bytes) and a 2-byte attribute, left zero here. The file comes to 50,000,084
        // bytes.
        QByteArray tri(50, '\0');
        for (uint32_t i = 0; i < count; ++i) {
            // The normal, then three corners. For i = 1234 they are (234, 1, 0), (235, 1, 0) and
            // (234, 2, 0.5).
            float v[12] = {0, 0, 1, float(i % 1000), float(i / 1000), 0, float(i % 1000) + 1, float(i / 1000), 0,
                           float(i % 1000), float(i / 1000) + 1, 0.5f};
            std::memcpy(tri.data(), v, 48);
            f.write(tri);
        }
    }
    for (auto _ : state) {
        ImportedModel m = mi::load(path);
        benchmark::DoNotOptimize(m.indices.data());
        if (m.indices.size() != 3000000) state.SkipWithError("wrong triangle count");
    }
}
BENCHMARK(BM_LoadA1MTriangleBinarySTL)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PacketsOf3MTriangles(benchmark::State& state) {
    // A 1225 × 1225 grid: 1,500,625 vertices, 3,000,000 triangles.
    ImportedModel m;
    const uint32_t side = 1225;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) m.vertices.push_back({float(x) * 10, float((x * y) % 7), float(y) * 10});
    for (uint32_t y = 0; y + 1 < side && m.indices.size() < 9000000; ++y)
        for (uint32_t x = 0; x + 1 < side && m.indices.size() < 9000000; ++x) {
            // Vertices were added row by row, so y * side + x finds one. For x = 2, y = 1 the
            // square gives triangles 1227, 1228, 2452 and 1228, 2453, 2452, which share a
            // diagonal.
            const uint32_t a = y * side + x;
            m.indices.insert(m.indices.end(), {a, a + 1, a + side, a + 1, a + side + 1, a + side});
        }
    // The 1224 × 1224 squares give 8,989,056 indices; this brings the count to exactly 9,000,000.
    m.indices.resize(9000000);
    ModelImportOptions options;
    options.unit = ModelUnit::millimeters;
    options.realLength = 20;
    for (auto _ : state) {
        auto p = mi::packets(m, options);
        benchmark::DoNotOptimize(p.data());
    }
}
BENCHMARK(BM_PacketsOf3MTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColmapLogLine(benchmark::State& state) {
    const QString lines[] = {QStringLiteral("Processed file [17/240]"), QStringLiteral("  Name:            IMG_0017.jpg"),
                             QStringLiteral("  Features:        8192"),
                             QStringLiteral("I1227 18:00:00.000000 12345 feature_extraction.cc:420] Features: 8192")};
    ColmapProgress p(240);
    p.begin(ColmapProgress::Step::extract);
    size_t i = 0;
    // Takes the four line shapes in turn, so the result is a mean over them. The same progress
    // object serves all iterations.
    for (auto _ : state) benchmark::DoNotOptimize(p.line(lines[i++ % 4]));
}
BENCHMARK(BM_ColmapLogLine)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
