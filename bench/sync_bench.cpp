// The sync between computers: the principal's change test on a show of 500 cues, a mirrored
// command from the principal to a linked follower over TLS on loopback, a 10 MB show to four
// links, and the pong of a linked follower while peers flood the listener before authenticating.
#include "../tests/sync/SyncRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {

// One turn of the event loop, limited to about 1 ms. It returns at once when nothing is pending,
// so the loops that wait with it spin instead of sleeping, and they need their own time limit.
void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); }

// Takes the vector by value, so sorting leaves the caller's samples in order. The index is p times
// the count, cut to a whole number: 2000 samples and p = 0.5 give index 1000. The min keeps p = 1
// inside the vector, and an empty vector gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void BM_ChangeDetection500Cues(benchmark::State& state) {
    SyncRig r(false);
    r.rig.withCues(500);
    for (auto _ : state) {
        auto data = r.service->showData();
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_ChangeDetection500Cues)->Unit(benchmark::kMillisecond);

void BM_MirroredCommandToLinkedFollower(benchmark::State& state) {
    SyncRig r;
    auto f = linkedFollower(r);
    // Without a link there is nothing to time. SkipWithError only marks the run as failed, so the
    // return is needed too.
    if (!f) {
        state.SkipWithError("no link");
        return;
    }
    std::vector<double> ms;
    QElapsedTimer t;
    for (auto _ : state) {
        // Read before the broadcast, so that commands which arrived in earlier rounds don't end
        // this round's wait.
        const int before = f->count(SyncKind::command);
        t.start();
        r.service->broadcast(ShowCommand(ShowCommand::Action::freeze));
        while (f->count(SyncKind::command) == before && t.elapsed() < 5000) pump();
        // A wait that reaches its 5 s limit is kept as a sample of about 5000 ms, so a lost
        // command shows up in the percentiles.
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
// The fixed count gives both percentiles the same number of samples in every run, with about 20 of
// them above the 99th.
BENCHMARK(BM_MirroredCommandToLinkedFollower)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_TenMegabyteShowToFourLinks(benchmark::State& state) {
    SyncRig r;
    {
        std::vector<Cue> cues;
        for (int i = 0; i < 2000; ++i) {
            Cue c;
            c.number = QString::number(i + 1);
            c.kind = CueKind::generator;
            // 2000 cues of 5000 characters make 10 million characters, nearly all of the show's
            // size.
            c.notes = QString(5000, QLatin1Char('n'));
            cues.push_back(c);
        }
        // The scope lasts to the end of this inner block, so it is over before the links are made.
        ShowController::MirrorScope quiet(r.controller());
        r.controller().setCues(std::move(cues));
    }
    std::vector<std::unique_ptr<FollowerPeer>> links;
    for (int i = 0; i < 4; ++i) {
        links.push_back(linkedFollower(r, QStringLiteral("R%1").arg(i)));
        if (!links.back()) {
            state.SkipWithError("no link");
            return;
        }
        links.back()->ping(1);
    }
    // Each link's show from the setup is asked for here, ahead of the rounds and their counts.
    for (auto& f : links) f->next(SyncKind::show);
    r.tick();
    int round = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        {
            ShowController::MirrorScope quiet(r.controller());
            // A name with a new number each round makes the show differ from the one before, so
            // the tick has a change to find.
            r.controller().setShowName(QStringLiteral("Giro %1").arg(++round));
        }
        // One count per link, in the order of `links`, taken before the tick; `all` compares them
        // by index.
        std::vector<int> before;
        for (auto& f : links) before.push_back(f->count(SyncKind::show));
        r.tick();
        // This timer only limits the wait to 20 s. The benchmark's own clock measures the whole
        // round, with the rename and the tick.
        QElapsedTimer t;
        t.start();
        // True once every link has at least one show more than before, so the slowest link decides
        // when the round ends.
        auto all = [&] {
            for (size_t i = 0; i < links.size(); ++i)
                if (links[i]->count(SyncKind::show) == before[i]) return false;
            return true;
        };
        while (!all() && t.elapsed() < 20000) pump();
        bytes = links[0]->frames.back().payload.size();
    }
    state.counters["show_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_TenMegabyteShowToFourLinks)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PongWhilePeersFloodBeforeAuth(benchmark::State& state) {
    SyncRig r;
    auto f = linkedFollower(r);
    if (!f) {
        state.SkipWithError("no link");
        return;
    }
    const quint16 port = r.port();
    double worst = 0;
    int64_t floods = 0;
    for (auto _ : state) {
        // The threads hold references to these two, so they must outlive the threads; the joins at
        // the end of the round see to that.
        std::atomic<bool> stop{false};
        std::atomic<int64_t> connections{0};
        std::vector<std::thread> flooders;
        for (int n = 0; n < 4; ++n) {
            // `port` and `n` are copied because the loop goes on changing `n` while the threads
            // run.
            flooders.emplace_back([&stop, &connections, port, n] {
                const QByteArray hello = SyncProtocol::frame(SyncKind::hello, SyncHello{QStringLiteral("x")}.encoded());
                // Filled with whole hello frames until it holds at least 60,000 bytes, so it never
                // ends inside a frame. It is built once per thread and sent again on each
                // connection.
                QByteArray burst;
                while (burst.size() < 60000) burst += hello;
                while (!stop) {
                    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    sockaddr_in local{};
                    local.sin_family = AF_INET;
                    // Each thread binds its own loopback address, with last numbers 2 to 5, so the
                    // listener sees four different peers. The local port stays zero, which lets
                    // the system choose one.
                    const std::string from = "127.0.0." + std::to_string(2 + n);
                    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
                    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
                    sockaddr_in remote{};
                    remote.sin_family = AF_INET;
                    remote.sin_port = htons(port);
                    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
                    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
                        (void)::send(fd, burst.constData(), size_t(burst.size()), MSG_NOSIGNAL);
                        // Counts connections that were made, whether or not the whole burst was
                        // taken by the socket.
                        ++connections;
                    }
                    ::close(fd);
                }
            });
        }
        QElapsedTimer whole;
        whole.start();
        // Pings go out one at a time, each after the last pong or its 5 s limit, for about half a
        // second per run.
        while (whole.elapsed() < 500) {
            QElapsedTimer t;
            t.start();
            const int before = f->count(SyncKind::pong);
            f->ping(double(whole.elapsed()));
            while (f->count(SyncKind::pong) == before && t.elapsed() < 5000) pump();
            // `worst` is declared outside the benchmark loop, so it is the longest wait of all
            // runs together, not an average.
            worst = std::max(worst, double(t.nsecsElapsed()) / 1e6);
        }
        stop = true;
        // After the joins no thread can add to `connections`, so the total read next is final.
        for (auto& th : flooders) th.join();
        floods += connections;
    }
    state.counters["worst_pong_ms"] = worst;
    state.counters["connections_per_run"] = double(floods) / double(state.iterations());
}
BENCHMARK(BM_PongWhilePeersFloodBeforeAuth)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is built, so this has to come first. With
    // offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
