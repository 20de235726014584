// Remote inputs: parsing OSC packets and MIDI bytes, and the whole way from a
// datagram on loopback to the command applied on the main thread.
#include "../tests/control/ControllerRig.h"
#include "remote/MidiParser.h"
#include "remote/OscParser.h"
#include "remote/OscServer.h"
#include "remote/RemoteControl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "AllocationCount.h"
#include "MainLoopLateness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

using namespace zevor;


namespace {

struct Packet {
    std::vector<uint8_t> b;
    Packet& str(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        while (b.size() % 4) b.push_back(0);
        return *this;
    }
    Packet& u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
        return *this;
    }
    Packet& u64(uint64_t v) { return u32(uint32_t(v >> 32)).u32(uint32_t(v)); }
};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A port the kernel picks for us, released and taken by the listener.
uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool waitUntil(const std::function<bool()>& ready) {
    QElapsedTimer wait;
    wait.start();
    while (!ready() && wait.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ready();
}

// Sends state.range(0) datagrams at 1,000 a second, each setting the master
// volume and carrying its send time, while the main loop sleeps until a
// datagram's hand-off wakes it, as in the application. `latencies` is filled
// by the receiving side; its percentiles become the counters.
void sendAndMeasure(benchmark::State& state, uint16_t port, std::vector<double>& latencies) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        latencies.clear();
        std::thread sender([port, count] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                std::this_thread::sleep_until(next);
                next += std::chrono::milliseconds(1);
                Packet p;
                p.str("/vostrane/master").str(",fh").u32(0x3f000000).u64(uint64_t(nowNs()));
                ::sendto(fd, p.b.data(), p.b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            ::close(fd);
        });
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (int(latencies.size()) >= count) loop.quit();
        });
        poll.start(50);
        QTimer::singleShot(count + 10000, &loop, &QEventLoop::quit);
        loop.exec();
        sender.join();
    }
    if (latencies.empty()) {
        state.SkipWithError("nothing arrived");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, size_t(q * double(latencies.size())))]; };
    state.counters["received"] = double(latencies.size());
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = latencies.back();
}

}  // namespace

// Eight numbers: the message's own two allocations (address, argument list), none per argument.
static void BM_OscParseNumbers(benchmark::State& state) {
    Packet p;
    p.str("/vostrane/macro/1").str(",iiiiffff");
    for (int i = 0; i < 8; ++i) p.u32(uint32_t(i));
    long allocations = 0;
    for (auto _ : state) {
        allocations += allocationsDuring([&] { benchmark::DoNotOptimize(OSCParser::parseMessage(p.b)); });
    }
    state.counters["allocs/message"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_OscParseNumbers);

// A bundle of 16 messages with one float each, read in place.
static void BM_OscParseBundle(benchmark::State& state) {
    Packet b;
    b.str("#bundle").u64(1);
    for (int i = 0; i < 16; ++i) {
        Packet m;
        m.str("/vostrane/master").str(",f").u32(0x3f000000);
        b.u32(uint32_t(m.b.size()));
        b.b.insert(b.b.end(), m.b.begin(), m.b.end());
    }
    for (auto _ : state) benchmark::DoNotOptimize(OSCParser::parsePacket(b.b));
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_OscParseBundle);

static void BM_MidiBytes(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 100; ++i) bytes.insert(bytes.end(), {0x90, 0x3c, 0x64, 0xb0, 0x07, uint8_t(i), 0xf8});
    MIDIByteParser parser;
    std::vector<MIDIEvent> out;
    for (auto _ : state) {
        out.clear();
        parser.feed(bytes, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_MidiBytes);

// 1,000 datagrams a second on loopback for three seconds; each carries its
// send time and sets the master volume through the controller's command path.
// Latency is taken on the main thread after the command ran.
static void BM_OscDatagramToCommand(benchmark::State& state) {
    test::Rig rig;
    ShowController& show = rig.withCues(10);
    OSCServer server;
    std::vector<double> latencies;
    QObject context;
    QObject::connect(&server, &OSCServer::messageReceived, &context, [&](const OSCMessage& m, const QString&) {
        if (m.arguments.size() != 2) return;
        show.setMasterVolume(m.arguments[0].number().value_or(0));
        const int64_t sent = std::get<int64_t>(m.arguments[1].value);
        latencies.push_back(double(nowNs() - sent) / 1e6);
        if (rig.sent.size() > 10000) rig.forget();
    });
    const uint16_t port = freeLoopbackPort();
    server.start(port);
    if (!waitUntil([&] { return server.listening(); })) {
        state.SkipWithError("the listener did not start");
        return;
    }
    sendAndMeasure(state, port, latencies);
}
BENCHMARK(BM_OscDatagramToCommand)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);


// The same load through the whole remote-control service: the allow list,
// the "/vostrane/" tree, the command path and the log entry. Latency is
// taken when the log entry is made, after the command ran.
static void BM_ServiceDatagramToCommand(benchmark::State& state) {
    test::Rig rig;
    rig.withCues(10);
    RemoteControl::Services services;
    services.show = rig.controller.get();
    services.settings = &rig.settings;
    RemoteControl remote(services);
    std::vector<double> latencies;
    QObject context;
    QObject::connect(&remote, &RemoteControl::logChanged, &context, [&] {
        const int64_t now = nowNs();
        if (remote.log().empty()) return;
        const auto& e = remote.log().back();
        if (!e.handled) return;
        const qsizetype blank = e.text.lastIndexOf(u' ');
        const int64_t sent = e.text.mid(blank + 1).toLongLong();
        latencies.push_back(double(now - sent) / 1e6);
        if (rig.sent.size() > 10000) rig.forget();
    });
    const uint16_t port = freeLoopbackPort();
    RemoteSettings settings = remote.settings();
    settings.oscEnabled = true;
    settings.oscPort = port;
    settings.oscAllowedHosts = QStringLiteral("127.0.0.1");
    remote.setSettings(settings);
    remote.start();
    if (!waitUntil([&] { return remote.oscListening(); })) {
        state.SkipWithError("the listener did not start");
        return;
    }
    sendAndMeasure(state, port, latencies);
}
BENCHMARK(BM_ServiceDatagramToCommand)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One datagram holding a bundle of 2,000 "/vostrane/go" with a cue number
// each, through the whole service. The counters say how long the main loop
// was held at most while the bundle was worked through (a 5 ms timer's
// lateness), in how many passes, and what the bundle cost in all.
static void BM_ServiceBundleOf2000Goes(benchmark::State& state) {
    constexpr int kGoes = 2000;
    test::Rig rig;
    ShowController& show = rig.withCues(3);
    int goes = 0;
    show.onCommand = [&](const ShowCommand& c) {
        if (c.action == ShowCommand::Action::goNumber) ++goes;
    };
    RemoteControl::Services services;
    services.show = &show;
    services.settings = &rig.settings;
    RemoteControl remote(services);
    const uint16_t port = freeLoopbackPort();
    RemoteSettings settings = remote.settings();
    settings.oscEnabled = true;
    settings.oscPort = port;
    settings.oscAllowedHosts = QStringLiteral("127.0.0.1");
    remote.setSettings(settings);
    remote.start();
    if (!waitUntil([&] { return remote.oscListening(); })) {
        state.SkipWithError("the listener did not start");
        return;
    }
    Packet bundle;
    bundle.str("#bundle").u64(1);
    for (int i = 0; i < kGoes; ++i) {
        Packet m;
        m.str("/vostrane/go").str(",s").str(std::to_string(i % 3 + 1));
        bundle.u32(uint32_t(m.b.size()));
        bundle.b.insert(bundle.b.end(), m.b.begin(), m.b.end());
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    double worstMs = 0, totalMs = 0;
    const uint64_t passesBefore = remote.oscServer().passes();
    for (auto _ : state) {
        goes = 0;
        double worst = 0;
        bench::MainLoopLateness lateness(worst);
        // Let the timer settle before the bundle lands.
        QEventLoop settle;
        QTimer::singleShot(30, &settle, &QEventLoop::quit);
        settle.exec();
        worst = 0;
        const qint64 start = lateness.elapsedMs();
        ::sendto(fd, bundle.b.data(), bundle.b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (!waitUntil([&] { return goes >= kGoes; })) {
            state.SkipWithError("the bundle was not worked through");
            break;
        }
        totalMs += double(lateness.elapsedMs() - start);
        lateness.stop();
        worstMs = std::max(worstMs, worst);
        rig.forget();
    }
    ::close(fd);
    state.counters["worst_main_loop_wait_ms"] = worstMs;
    const double iterations = double(std::max<int64_t>(1, state.iterations()));
    state.counters["bundle_ms"] = totalMs / iterations;
    state.counters["passes"] = double(remote.oscServer().passes() - passesBefore) / iterations;
}
BENCHMARK(BM_ServiceBundleOf2000Goes)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
