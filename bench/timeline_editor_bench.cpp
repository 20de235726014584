// The timeline editor's cost per edit: one step of a block drag writes the
// cue and the sheet redraws its rows from it (every pointer move during a
// drag), and the block lengths of every event (each looks at the later ones).
#include "../tests/automation/AutomationRig.h"
#include "automation/TimelineEditing.h"
#include "automation/views/TimelineEditorView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace zevor;

static std::vector<Cue> show(int events) {
    std::vector<Cue> cues;
    for (int i = 0; i < 20; ++i) cues.push_back(test::generator(QString::number(i + 1)));
    std::vector<test::Ev> ev;
    for (int i = 0; i < events; ++i)
        ev.push_back({double(i) * 0.5, QString::number(1 + i % 20), i % 3 ? TimelineAction::go : TimelineAction::stop});
    cues.push_back(test::timeline("T", 0, ev, cues));
    return cues;
}

static void BM_TimelineDragStep(benchmark::State& state) {
    test::AutomationRig r;
    r.setCues(show(int(state.range(0))));
    TimelineEditorView::Services s;
    s.automation = r.automation.get();
    s.timecode = r.receiver.get();
    s.scheduler = &r.rig.time;
    TimelineEditorView view(*r.controller, r.cue("T").id, s);
    view.resize(1400, 800);
    view.show();
    QApplication::processEvents();
    auto binding = *r.controller->binding(r.cue("T").id);
    const QUuid moved = r.cue("T").timeline[0].id;
    int step = 0;
    for (auto _ : state) {
        binding.set(withEventTime(binding.get(), moved, 0.1 * (++step % 50)));
        QApplication::processEvents();  // the repaint of what changed
    }
}
BENCHMARK(BM_TimelineDragStep)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

static void BM_BlockDurations(benchmark::State& state) {
    const auto cues = show(int(state.range(0)));
    const Cue& t = cues.back();
    const double view = viewLength(t, cues);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& e : t.timeline) sum += blockDuration(e, t, cues, view);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BlockDurations)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
