// A follower of the sync between computers: a mirrored command from leaving the principal to
// performed on the follower (TLS, loopback), the 50,000-entry media index on tmpfs, and a received
// show of 500 cues applied.
#include "../tests/sync/SyncRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {

// Runs pending events for at most about 1 ms and doesn't wait for new ones. Principal and follower
// live in this one process, so a loop that waits for either has to call it.
void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); }

// Sorts its own copy and picks the sample at p times the count, rounded down and held to the last
// index. With 2000 samples the median is index 1000; with none the result is 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void BM_MirroredCommandPerformedOnFollower(benchmark::State& state) {
    SyncRig p;
    auto f = followerRig(SyncRole::backup);
    f->service->connect({p.service->serviceName(), QHostAddress::LocalHost, p.port()});
    // The principal has a PIN to show only once the follower's connection has reached it, so this
    // wait comes between connecting and submitting.
    if (!waitUntil([&] { return p.service->pairingPIN().has_value(); })) {
        state.SkipWithError("no PIN");
        return;
    }
    // The PIN is read straight from the principal, in place of a person typing it. The wait above
    // has just checked that it is there.
    f->service->submitPIN(*p.service->pairingPIN());
    // Commands are timed only after pairing is complete and the follower reports that it is
    // following.
    if (!waitUntil([&] { return f->service->status().state == SyncStatus::Case::following; })) {
        state.SkipWithError("not following");
        return;
    }
    std::vector<double> ms;
    QElapsedTimer t;
    for (auto _ : state) {
        // The follower's own counter ends the wait, so a sample covers sending, receiving and
        // performing. It is read before the broadcast so that earlier commands don't count.
        const int before = f->service->commandsRepeated();
        t.start();
        p.service->broadcast(ShowCommand(ShowCommand::Action::freeze));
        while (f->service->commandsRepeated() == before && t.elapsed() < 5000) pump();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_MirroredCommandPerformedOnFollower)->Iterations(2000)->Unit(benchmark::kMillisecond);

void BM_MediaIndex50000OnTmpfs(benchmark::State& state) {
    // Where /dev/shm is missing the files go to the temporary folder, and the time then depends on
    // what that folder is stored on.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    // The X's become a unique ending, and the folder with its files is removed when the function
    // ends.
    QTemporaryDir dir(base + QStringLiteral("/zevor-index-XXXXXX"));
    // 100 folders of 499 files: 50,000 entries with the folders.
    for (int d = 0; d < 100; ++d) {
        const QString folder = dir.path() + QStringLiteral("/cartella%1").arg(d);
        QDir().mkpath(folder);
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement.
        for (int i = 0; i < 499; ++i) QFile(folder + QStringLiteral("/clip%1_%2.mp4").arg(d).arg(i)).open(QIODevice::WriteOnly);
    }
    size_t entries = 0;
    for (auto _ : state) {
        auto index = SyncService::buildMediaIndex({dir.path()});
        // 100 × 499 files plus 100 folders give 50,000; a counter of 49,900 would mean that
        // folders are left out.
        entries = index.size();
        benchmark::DoNotOptimize(index);
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_MediaIndex50000OnTmpfs)->Unit(benchmark::kMillisecond);

void BM_Apply500CueShow(benchmark::State& state) {
    auto f = followerRig(SyncRole::backup);
    ShowFile file;
    file.name = QStringLiteral("Grande");
    for (int i = 1; i <= 500; ++i) file.cues.push_back(Rig::cue(QString::number(i)));
    SyncShow show;
    show.file = file.toJson();
    show.outputsOn = false;
    // Applied once before the loop, so the timed rounds all start with this show already in place.
    f->service->applyShow(show, true);
    for (auto _ : state) {
        // Checked right after the call, so the callback must run before applyShow returns; a later
        // answer would count as not applied.
        bool applied = false;
        f->service->applyShow(show, false, [&](bool ok) { applied = ok; });
        if (!applied) state.SkipWithError("not applied");
    }
}
BENCHMARK(BM_Apply500CueShow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the application object is built, since Qt chooses its platform there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
