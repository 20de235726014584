// The "SCHERMI" bar with 8 screens and the all-screens tile on the real
// playback engine: a GO that changes every live thumbnail, timed on the main
// thread until all nine show the new picture (drawn on the bar's thread;
// OpenGL: run under Xvfb), and a rebuild of the bar after a layout change.
#include "../tests/control/ControllerRig.h"
#include "control/ShowController.h"
#include "render/RenderContext.h"
#include "layout/views/ScreenBar.h"
#include "layout/views/ScreenTilePictures.h"
#include "support/stage/StageRig.h"

#include <QApplication>
#include <QElapsedTimer>

#include <ctime>

#include <benchmark/benchmark.h>

using namespace zevor;

namespace {

struct BarBench {
    test::StageRig stage;
    test::ServiceFakes fakes;
    std::unique_ptr<ShowController> c;
    std::unique_ptr<ScreenBar> bar;
    std::vector<QWidget*> thumbnails;

    // `live`: thumbnails with their stage views; without, black ones (the
    // baseline that shows what the views themselves cost).
    explicit BarBench(bool live = true) {
        ControllerServices s;
        s.engine = stage.engine.get();
        s.clock = &stage.time;
        s.scheduler = &stage.time;
        c = std::make_unique<ShowController>(fakes.fill(s));
        c->updateLayout([](ScreenLayout& l) {
            l.screens.clear();
            for (int i = 0; i < 8; ++i) {
                StageScreen screen;
                screen.name = QStringLiteral("Schermo %1").arg(i + 1);
                screen.frame = {i / 8.0, 0, 1 / 8.0, 1};
                screen.colorIndex = i;
                l.screens.push_back(screen);
            }
        });
        c->setCues({test::StageRig::colour(QStringLiteral("#ff0000")), test::StageRig::colour(QStringLiteral("#0000ff"))});
        c->setSelection(c->cues()[0].id);
        auto pictures = ScreenTilePictures::maker(*stage.engine, stage.time);
        bar = std::make_unique<ScreenBar>(*c, [this, live, pictures](std::optional<QUuid> screen) -> QWidget* {
            if (!live) return nullptr;
            QWidget* w = pictures(screen);
            thumbnails.push_back(w);
            return w;
        });
        bar->resize(1900, 98);
        bar->show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 20; ++i) {
            stage.time.advance(1.0 / 60);
            QApplication::processEvents();
        }
    }
    static uint64_t frames(const QWidget* t) { return ScreenTilePictures::framesReceived(t).value_or(0); }
    // Every thumbnail has received a picture more than in `before`.
    bool allDrew(const std::vector<uint64_t>& before) const {
        for (size_t i = 0; i < thumbnails.size(); ++i)
            if (frames(thumbnails[i]) <= before[i]) return false;
        return true;
    }
};

double threadCpuMs() {
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Arg 1: the nine live thumbnails; 0: the same GO with black ones.
void BM_ScreenBarGoRedrawsNineThumbnails(benchmark::State& state) {
    const bool live = state.range(0) != 0;
    BarBench b(live);
    if (live && b.thumbnails.size() != 9) {
        state.SkipWithError("the bar has not nine thumbnails");
        return;
    }
    int stalls = 0;
    double mainCpu = 0;
    int64_t allTurns = 0;
    uint64_t framesBefore = 0;
    for (auto* t : b.thumbnails) framesBefore += BarBench::frames(t);
    for (auto _ : state) {
        std::vector<uint64_t> before;
        for (auto* t : b.thumbnails) before.push_back(BarBench::frames(t));
        const double cpu0 = threadCpuMs();
        b.c->go();
        QElapsedTimer deadline;
        deadline.start();
        // Without live thumbnails: the same turns of the loop as a frame takes.
        int turns = 0;
        // One engine tick, then the main loop sleeps until the views have drawn.
        b.stage.time.advance(1.0 / 60);
        while (live ? (!b.allDrew(before) && deadline.elapsed() < 2000) : turns < 2) {
            ++turns;
            QApplication::processEvents(live ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                             : QEventLoop::AllEvents);
        }
        allTurns += turns;
        mainCpu += threadCpuMs() - cpu0;
        if (live && !b.allDrew(before)) ++stalls;
        // The other cue becomes the standby for the next GO.
        state.PauseTiming();
        const auto& cues = b.c->cues();
        b.c->setSelection(cues[b.c->selection() == cues[0].id ? 1 : 0].id);
        state.ResumeTiming();
    }
    state.counters["stalls"] = stalls;
    state.counters["turns"] = double(allTurns) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["mainCpuMs"] = mainCpu / double(std::max<int64_t>(1, state.iterations()));
    // Frames each thumbnail drew per GO: the main thread's CPU time per frame
    // is the CPU column divided by this.
    uint64_t frames = 0;
    for (auto* t : b.thumbnails) frames += BarBench::frames(t);
    if (live)
        state.counters["framesPerGo"] =
            double(frames - framesBefore) / double(b.thumbnails.size()) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ScreenBarGoRedrawsNineThumbnails)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenBarRebuildAfterALayoutChange(benchmark::State& state) {
    BarBench b;
    int n = 0;
    for (auto _ : state) {
        b.c->updateLayout([&](ScreenLayout& l) { l.screens[0].name = QStringLiteral("Schermo %1").arg(++n); });
        b.bar->refresh();
        benchmark::DoNotOptimize(b.bar->tiles().size());
    }
}
BENCHMARK(BM_ScreenBarRebuildAfterALayoutChange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    render::prepareShareGroup();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
