// The controller's command path: renumbering a list of 1,000 cues (one change
// of the list, one engine sync) and a received command run through perform().
#include "../tests/control/ControllerRig.h"

#include <QGuiApplication>

#include <utility>

#include <benchmark/benchmark.h>

using namespace zevor;

static void BM_RenumberCues(benchmark::State& state) {
    zevor::test::Rig r;
    auto& c = r.make();
    std::vector<Cue> cues;
    for (int i = 0; i < state.range(0); ++i) cues.push_back(zevor::test::Rig::cue(QStringLiteral("x%1").arg(i)));
    for (auto _ : state) {
        state.PauseTiming();
        c.setCues(cues);  // numbers to change again
        r.forget();
        state.ResumeTiming();
        c.renumberCues();
    }
    if (c.cues().back().number != QString::number(state.range(0))) state.SkipWithError("the list was not renumbered");
}
BENCHMARK(BM_RenumberCues)->Arg(1000)->Unit(benchmark::kMillisecond);

static void BM_PerformReceivedStandby(benchmark::State& state) {
    zevor::test::Rig r;
    auto& c = r.withCues(100);
    ShowCommand a(ShowCommand::Action::standbyNumber), b(ShowCommand::Action::standbyNumber);
    a.text = QStringLiteral("10");
    b.text = QStringLiteral("90");
    ShowController::MirrorScope received(c);
    bool flip = false;
    for (auto _ : state) {
        c.perform((flip = !flip) ? a : b);
        if (r.engine.calls.size() > 10000) r.forget();
    }
}
BENCHMARK(BM_PerformReceivedStandby)->Unit(benchmark::kMicrosecond);

// GO of a cue that continues into nine more (a chain of ten fired cues).
static void BM_GoChainOfTen(benchmark::State& state) {
    zevor::test::Rig r;
    auto& c = r.withCues(100);
    {
        auto cues = c.cues();
        for (size_t i = 0; i < 9; ++i) cues[i].continueMode = ContinueMode::autoContinue;
        ShowController::MirrorScope quiet(c);
        c.setCues(cues);
    }
    const QUuid first = c.cues().front().id;
    for (auto _ : state) {
        c.setSelection(first);
        c.go();
        if (r.engine.calls.size() > 10000) r.forget();
        r.sent.clear();
    }
}
BENCHMARK(BM_GoChainOfTen)->Unit(benchmark::kMicrosecond);

// A grid column over four layers, 50 columns of generated pictures.
static void BM_PlayColumn(benchmark::State& state) {
    zevor::test::Rig r;
    auto& c = r.make();
    std::vector<Cue> cues;
    for (int column = 0; column < 50; ++column)
        for (CueLayer layer : kAllCueLayers) {
            Cue q = zevor::test::Rig::cue(QString::number(cues.size() + 1));
            q.layer = layer;
            q.gridColumn = column;
            cues.push_back(q);
        }
    c.setCues(cues);
    int column = 0;
    for (auto _ : state) {
        c.playColumn(column++ % 50);
        if (r.engine.calls.size() > 10000) r.forget();
        r.sent.clear();
    }
}
BENCHMARK(BM_PlayColumn)->Unit(benchmark::kMicrosecond);

// Looking a number up by value among 1,000 cues (no exact text match).
static void BM_IndexByNumberValue(benchmark::State& state) {
    zevor::test::Rig r;
    auto& c = r.withCues(1000);
    for (auto _ : state) benchmark::DoNotOptimize(c.index(QStringLiteral("999.0")));
}
BENCHMARK(BM_IndexByNumberValue)->Unit(benchmark::kMicrosecond);

// A show opened from a file, read beforehand as the worker would: the step
// the main thread takes when the read is done (the list stored, the standby
// prepared, the engine synced). Two shows of the same size take turns; the
// fake engine's own bookkeeping is part of the figure.
namespace {
// Work off the main thread runs when the bench says, outside the timed step.
class HeldRunner final : public WorkRunner {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        jobs.emplace_back(std::move(work), std::move(done));
    }
    // Runs the work queued so far; what is to follow on the main thread is returned.
    std::vector<std::function<void()>> runWork() {
        std::vector<std::function<void()>> dones;
        for (auto& [work, done] : std::exchange(jobs, {})) {
            if (work) work();
            if (done) dones.push_back(std::move(done));
        }
        return dones;
    }
    std::vector<std::pair<std::function<void()>, std::function<void()>>> jobs;
};
}  // namespace

static void BM_OpenShowMainThreadStep(benchmark::State& state) {
    const int count = int(state.range(0));
    zevor::test::Rig r;
    HeldRunner reader;
    auto services = r.services();
    services.showFiles = &reader;
    r.controller = std::make_unique<ShowController>(services);
    auto& c = *r.controller;
    QString paths[2];
    for (int f = 0; f < 2; ++f) {
        ShowFile file;
        file.name = QStringLiteral("grande");
        for (int i = 0; i < count; ++i) file.cues.push_back(zevor::test::Rig::cue(QString::number(i + 1)));
        paths[f] = r.dir.filePath(QStringLiteral("grande%1.zevor").arg(f));
        if (file.write(paths[f])) state.SkipWithError("the show was not written");
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.open(paths[++n % 2]);
        auto dones = reader.runWork();
        r.forget();
        state.ResumeTiming();
        for (auto& done : dones) done();
        state.PauseTiming();
        reader.runWork();
        state.ResumeTiming();
    }
    if (c.cues().size() != size_t(count)) state.SkipWithError("the show was not opened");
    state.counters["perCue"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenShowMainThreadStep)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
