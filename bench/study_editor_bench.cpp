// The study cards' figure lines (report included) for 16 projectors, and what
// one field edit costs: study writes and room rebuilds.
#include "study/StudyEditor.h"
#include "study/StudyScene.h"

#include <benchmark/benchmark.h>

using namespace zevor;
using namespace zevor::study;

namespace {

// The editor reads and writes `study` through callbacks that hold `this`, so an instance has to
// stay at the address where it was built. `writes` goes up by one for each study the editor hands
// back, which is how the benchmarks see what an edit costs.
struct Study16 {
    ProjectionStudy study;
    ScreenLayout layout;
    std::vector<OutputConfig> outputs;
    int writes = 0;
    StudyEditor editor{[this]() -> const ProjectionStudy& { return study; },
                       [this](const ProjectionStudy& s) {
                           study = s;
                           ++writes;
                       }};
    Study16() {
        for (int i = 0; i < 8; ++i) {
            OutputConfig o;
            // Eight full-height strips side by side: i = 3 starts at 0.375 and is 0.125 wide.
            o.region = NormRect{i / 8.0, 0, 1 / 8.0, 1};
            outputs.push_back(o);
        }
        for (int i = 0; i < 16; ++i) {
            ProjectorSpec p;
            p.name = QStringLiteral("Proiettore %1").arg(i + 1);
            // Sixteen steps of 0.8 run from -6 to 6, while z runs from 8 to 23.
            p.x = -6 + 0.8 * i;
            p.y = 2.5 + 0.2 * (i % 4);
            p.z = 8 + i;
            p.colorIndex = i;
            // Projectors i and i + 8 share an output, so every output is used by two projectors.
            p.outputID = outputs[size_t(i % 8)].id;
            study.projectors.push_back(p);
        }
        editor.setOutputs(outputs);
    }
};

void BM_FigureLinesOf16Cards(benchmark::State& state) {
    Study16 s;
    size_t lines = 0;
    for (auto _ : state) {
        for (const auto& p : s.study.projectors) {
            auto l = s.editor.lines(p);
            // The sum grows over all iterations; kAvgIterations divides it again, so the counter
            // is the number of lines in one pass over 16 cards.
            lines += l.size();
            benchmark::DoNotOptimize(l);
        }
    }
    state.counters["lines"] = benchmark::Counter(double(lines), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FigureLinesOf16Cards)->Unit(benchmark::kMicrosecond);

void BM_OneFieldEdit(benchmark::State& state) {
    Study16 s;
    StudyScene scene;
    // The first update is made before `serial0` is read, so the counter holds only the rebuilds
    // that the edits cause.
    scene.update(s.study, s.layout, s.outputs, std::nullopt, true, true);
    const QUuid id = s.study.projectors[5].id;
    const uint64_t serial0 = scene.serial();
    const int writes0 = s.writes;
    int n = 1;  // projector 6 stands at 13 m: begin with 12
    for (auto _ : state) {
        // Each typed value differs from the last: a real change every time.
        s.editor.typeCardField(id, QStringLiteral("z"), (n++ % 2) ? QStringLiteral("12") : QStringLiteral("13"));
        scene.update(s.study, s.layout, s.outputs, std::nullopt, true, true);
    }
    state.counters["writes"] = benchmark::Counter(double(s.writes - writes0), benchmark::Counter::kAvgIterations);
    state.counters["rebuilds"] =
        benchmark::Counter(double(scene.serial() - serial0), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneFieldEdit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
