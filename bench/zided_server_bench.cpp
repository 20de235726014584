// The control-room server while four peers that never authenticate flood it with garbage
// (frames of no kind, hellos that do not decode), reconnecting as soon as they are closed: the
// main thread's worst delay meanwhile.
#include "MainLoopLateness.h"

#include "devicelink/Discovery.h"
#include "devicelink/SecretStore.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "zided/ZidedServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace zevor;
using namespace zevor::zided;

namespace {

QByteArray garbage() {
    QByteArray out;
    const QByteArray junk(200, 'x');
    // Whole pairs of frames are added until the size reaches 60,000, so the burst passes that by
    // less than one pair.
    while (out.size() < 60000) {
        out += devicelink::frame(0x77, junk);
        // The frame and its JSON are well formed; it is the number given as device that makes the
        // hello fail, so the server does the work of parsing it first.
        out += ZidedProtocol::frame(ZidedProtocol::Kind::hello, "{\"device\": 12}");
    }
    return out;
}

void BM_ZidedMainThreadWhilePendingPeersFlood(benchmark::State& state) {
    MemorySettings settings;
    settings.setValue(ZidedServer::kEnabledSetting, true);
    devicelink::MemorySecretStore store;
    InlineRunner runner;
    devicelink::KeyRing keys(store, runner, ZidedServer::kKeyService);
    devicelink::FakeDiscovery discovery;
    // Port 0 lets the system choose a free one, which is read back from the server once it
    // listens.
    ZidedServer::Options options{QStringLiteral("KIVO Zevor su prova"), QHostAddress::LocalHost, 0};
    // The server gets pointers to these locals, so they are declared before it and outlive it.
    ZidedServer server(options, {&settings, &mainScheduler(), &keys, &discovery, nullptr});
    server.start();
    QElapsedTimer wait;
    // Listening begins only as the event loop runs, so events are pumped here, for 30 seconds at
    // most.
    wait.start();
    while (!server.listening() && wait.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The wait may also have ended by its time limit.
    if (!server.listening()) {
        state.SkipWithError("not listening");
        return;
    }
    const quint16 port = server.port();
    const QByteArray burst = garbage();
    double worst = 0;
    int64_t connections = 0;
    for (auto _ : state) {
        // The threads hold references to these two, so they must be joined before the iteration
        // ends.
        std::atomic<bool> stop{false};
        std::atomic<int64_t> made{0};
        std::vector<std::thread> flooders;
        for (int n = 0; n < 4; ++n) {
            // The port and n go in by value: n changes as the loop goes on and is gone before the
            // threads end.
            flooders.emplace_back([&stop, &made, &burst, port, n] {
                while (!stop) {
                    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    sockaddr_in local{};
                    local.sin_family = AF_INET;
                    const std::string from = "127.0.0." + std::to_string(2 + n);
                    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
                    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
                    sockaddr_in remote{};
                    remote.sin_family = AF_INET;
                    remote.sin_port = htons(port);
                    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
                    // The send result is ignored because the server may close in mid-burst;
                    // MSG_NOSIGNAL keeps that from ending the whole process with SIGPIPE.
                    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
                        (void)::send(fd, burst.constData(), size_t(burst.size()), MSG_NOSIGNAL);
                        ++made;
                    }
                    ::close(fd);
                }
            });
        }
        double runWorst = 0;
        {
            // The measurement ends with this block, before the joins below, which hold up the main
            // thread and would count as its delay.
            bench::MainLoopLateness lateness(runWorst);
            while (lateness.elapsedMs() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Must come before the joins, since the flooders loop until they see it.
        stop = true;
        for (auto& th : flooders) th.join();
        // The worst of all runs, not their mean: 4, 9 and 6 ms report 9.
        worst = std::max(worst, runWorst);
        connections += made;
    }
    state.counters["worst_delay_ms"] = worst;
    state.counters["connections_per_run"] = double(connections) / double(state.iterations());
}
// Wall-clock time, as the load is spread over other threads; three runs of at least 500 ms each.
BENCHMARK(BM_ZidedMainThreadWhilePendingPeersFlood)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The application object has to exist before the benchmarks run, because they pump its event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
