// The sync window's refresh on the service's tick with four followers shown, on the offscreen
// platform: one tick where each follower's report changed, and one where nothing did.
#include "sync/views/SyncView.h"
#include "sync/views/SyncViewSource.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace zevor;
using namespace zevor::sync;

namespace {

// BENCHMARK_MAIN leaves no place to build the application, so the first Window does it through
// this function. QApplication keeps references to argc and argv, so they are static as well; later
// calls return the same object.
QApplication& app() {
    static int argc = 1;
    static char name[] = "sync_view_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

struct Window {
    // Declared before the view, so it is destroyed after it.
    StandInSyncSource source;
    std::unique_ptr<SyncView> view;
    Window() {
        app();
        source.fields.role = SyncRole::principal;
        source.fields.listening = true;
        source.fields.serviceName = "KIVO Zevor su regia";
        for (int i = 0; i < 3; ++i) {
            OutputConfig o;
            o.name = QStringLiteral("Uscita %1").arg(i + 1);
            source.showOutputs.push_back(o);
        }
        for (int i = 0; i < 4; ++i) {
            SyncBackup b;
            b.id = QStringLiteral("device-%1").arg(i);
            b.name = QStringLiteral("Computer %1").arg(i);
            b.connected = b.responding = true;
            // Follower 1 is the outputs computer and follower 2 the operator's; 0 and 3 are
            // neither.
            b.isOutputs = i == 1;
            b.isOperator = i == 2;
            b.report = SyncReport{40, {"a.mov", "b.mov", "c.mov", "d.mov", "e.mov"}, 1.5, true};
            source.fields.backups.push_back(b);
        }
        view = std::make_unique<SyncView>(source, SyncViewServices{});
        view->resize(620, 760);
        view->show();
        // Handles the events of the first show before any tick is timed.
        QCoreApplication::processEvents();
    }
};

void BM_TickWithFourFollowersReporting(benchmark::State& state) {
    Window w;
    int tick = 0;
    for (auto _ : state) {
        ++w.source.fields.tick;
        ++tick;
        // The lag runs 1 to 6, then 0, and starts again, so it differs from the tick before each
        // time. The constructor gives all four a report, so the arrow is valid here.
        for (SyncBackup& b : w.source.fields.backups) b.report->lagMs = double(tick % 7);
        w.source.set();
    }
    // A total since the window was built, not divided by the iterations: if it stays the same in
    // longer runs, the ticks build no rows.
    state.counters["rowBuilds"] = w.view->rowBuilds();
}
BENCHMARK(BM_TickWithFourFollowersReporting)->Unit(benchmark::kMicrosecond);

void BM_TickWithNothingChanged(benchmark::State& state) {
    Window w;
    for (auto _ : state) {
        // Only the tick number moves; the reports keep their values from the constructor.
        ++w.source.fields.tick;
        w.source.set();
    }
    state.counters["rowBuilds"] = w.view->rowBuilds();
}
BENCHMARK(BM_TickWithNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
