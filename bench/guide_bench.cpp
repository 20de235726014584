// The guide and the tutorial window: opening the tutorial (its screenshots read when a card
// first shows them), switching lesson, and showing the guide's 27-section topic.
#include "../tests/control/ControllerRig.h"
#include "guide/Tutorial.h"
#include "guide/views/GuideView.h"
#include "guide/views/TutorialView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace zevor;

namespace {

// Handling one event can post others, so the queue is run three times. This is a fixed number of
// passes, not a wait until nothing is left: a timer due later does not hold it up.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

static void BM_TutorialWindowOpens(benchmark::State& state) {
    test::Rig rig;
    rig.make();
    for (auto _ : state) {
        auto view = std::make_unique<TutorialView>(*rig.controller);
        view->resize(1150, 760);
        view->show();
        settle();
        // The window is destroyed off the clock, and its leftover events are run there too, so
        // they are not charged to the next opening.
        state.PauseTiming();
        view.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TutorialWindowOpens)->Unit(benchmark::kMillisecond);

static void BM_TutorialSwitchesLesson(benchmark::State& state) {
    test::Rig rig;
    rig.make();
    TutorialView view(*rig.controller);
    view.resize(1150, 760);
    view.show();
    settle();
    const auto& lessons = tutorial::lessons();
    size_t i = 0;
    for (auto _ : state) {
        // Stepping before selecting makes the first timed switch go to index 1; three lessons give
        // 1, 2, 0, 1. The list must not be empty, as its size is the divisor.
        i = (i + 1) % lessons.size();
        view.selectLesson(lessons[i].id);
        settle();
    }
}
BENCHMARK(BM_TutorialSwitchesLesson)->Unit(benchmark::kMillisecond);

static void BM_GuideShowsTheControlTopic(benchmark::State& state) {
    test::Rig rig;
    rig.make();
    GuideView view(*rig.controller);
    view.resize(900, 640);
    view.show();
    settle();
    for (auto _ : state) {
        rig.controller->setGuideTopic(GuideTopic::control);  // 27 sections
        settle();
        // Leaving the topic off the clock makes the next timed call a real change, not a repeat of
        // the topic already set.
        state.PauseTiming();
        rig.controller->setGuideTopic(GuideTopic::audio);
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GuideShowsTheControlTopic)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed; it replaces
    // any value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
