// The weekly schedule's share of the 20 Hz automation tick: one check with
// many armed entries (none due), and the re-arming of every entry after an
// edit of the schedule.
#include "../tests/automation/AutomationRig.h"
#include "automation/ScheduleRunner.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace zevor;

static ShowSchedule weekly(int entries) {
    ShowSchedule s;
    s.enabled = true;
    for (int i = 0; i < entries; ++i) {
        ScheduleEntry e;
        e.hour = i % 24;
        e.minute = (i * 7) % 60;
        e.weekdays = {1 + i % 7};
        e.action = ScheduleAction::stopAll;
        s.entries.push_back(e);
    }
    return s;
}

static void BM_ScheduleCheck(benchmark::State& state) {
    test::AutomationRig r;
    ScheduleRunner::Services s;
    s.wall = &r.rig.time.wall();
    s.scheduler = &r.rig.time;
    s.settings = &r.rig.settings;
    s.zone = QTimeZone("Europe/Rome");
    ScheduleRunner runner(*r.automation, *r.controller, s);
    r.controller->setSchedule(weekly(int(state.range(0))));
    runner.checkSchedule();  // arms every entry
    for (auto _ : state) runner.checkSchedule();
}
BENCHMARK(BM_ScheduleCheck)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

static void BM_ScheduleRearm(benchmark::State& state) {
    test::AutomationRig r;
    ScheduleRunner::Services s;
    s.wall = &r.rig.time.wall();
    s.scheduler = &r.rig.time;
    s.settings = &r.rig.settings;
    s.zone = QTimeZone("Europe/Rome");
    ScheduleRunner runner(*r.automation, *r.controller, s);
    ShowSchedule on = weekly(int(state.range(0)));
    ShowSchedule off = on;
    off.enabled = false;
    for (auto _ : state) {
        r.controller->setSchedule(off);
        runner.checkSchedule();  // forgets the due times
        r.controller->setSchedule(on);
        runner.checkSchedule();  // every entry's next time again
    }
}
BENCHMARK(BM_ScheduleRearm)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
