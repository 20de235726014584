// The control-room tablets' state push and commands: the 0.2 s push to 8 linked board tablets of a
// 100-prize board when nothing changed, and a show tablet's command on loopback until its new
// state is back at the tablet (the main thread runs its loop meanwhile, as in the application).
#include "../tests/control/ControllerRig.h"
#include "devicelink/Discovery.h"
#include "devicelink/Frames.h"
#include "devicelink/Messages.h"
#include "devicelink/Pairing.h"
#include "devicelink/SecretStore.h"
#include "zided/ZidedServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace zevor;
using namespace zevor::zided;

namespace {

using Kind = ZidedProtocol::Kind;

QByteArray keyOf(int n) { return QByteArray(32, char('a' + n)); }
QString idOf(int n) { return QStringLiteral("tab-%1").arg(n); }

// A tablet on a blocking socket, for a thread of its own.
struct Tablet {
    ~Tablet() {
        if (fd >= 0) ::close(fd);
    }
    bool connect(quint16 port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }
    bool send(const QByteArray& bytes) {
        return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    std::optional<devicelink::RawFrame> next(Kind kind) {
        while (true) {
            while (auto f = reader.next())
                if (f->kind == ZidedProtocol::raw(kind)) return f;
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return std::nullopt;
            reader.append(QByteArrayView(buf, n));
        }
    }
    // Welcome, auth with the stored key, the computer's answer and the first state.
    bool link(quint16 port, int n) {
        if (!connect(port)) return false;
        auto welcome = next(Kind::welcome);
        if (!welcome) return false;
        const auto w = devicelink::ScanWelcome::decode(welcome->payload);
        if (!w) return false;
        const auto proof = devicelink::ScanPairing::proof(keyOf(n), devicelink::scanClientLabel(), w->nonce.value_or(QString()));
        send(ZidedProtocol::frame(Kind::auth, devicelink::ScanAuth{idOf(n), proof, QStringLiteral("nonce")}.encoded()));
        auto result = next(Kind::authResult);
        if (!result || !devicelink::ScanAuthResult::decode(result->payload)->ok) return false;
        reader.setLimit(ZidedProtocol::linkLimit);
        return next(Kind::state).has_value();
    }
    int fd = -1;
    devicelink::FrameReader reader;
};

// The server on a controller of fakes, its tablets' keys stored as if paired earlier.
struct Room {
    test::Rig rig;
    devicelink::MemorySecretStore store;
    InlineRunner runner;
    devicelink::KeyRing keys{store, runner, ZidedServer::kKeyService};
    devicelink::FakeDiscovery discovery;
    std::unique_ptr<ZidedServer> server;

    explicit Room(int tablets) {
        auto s = rig.services();
        s.board = nullptr;  // the controller's own board game
        rig.controller = std::make_unique<ShowController>(s);
        for (int n = 0; n < tablets; ++n)
            store.write(ZidedServer::kKeyService, idOf(n), QString::fromLatin1(keyOf(n).toBase64()));
        rig.settings.setValue(ZidedServer::kEnabledSetting, true);
        ZidedServer::Options options{QStringLiteral("KIVO Zevor su prova"), QHostAddress::LocalHost, 0};
        server = std::make_unique<ZidedServer>(options,
                                               ZidedServer::Services{&rig.settings, &rig.time, &keys, &discovery, rig.controller.get()});
        server->start();
        pumpUntil([&] { return server->listening(); });
    }
    template <class F> static bool pumpUntil(F&& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    // Links the tablets one after the other (two may wait per address) from a thread while the
    // main loop runs.
    bool link(std::vector<Tablet>& tablets) {
        std::atomic<bool> done{false};
        std::atomic<int> linked{0};
        std::thread thread([&] {
            for (size_t n = 0; n < tablets.size(); ++n)
                if (tablets[n].link(server->port(), int(n))) ++linked;
            done = true;
        });
        pumpUntil([&] { return done && server->links().size() == size_t(linked); });
        thread.join();
        return linked == int(tablets.size());
    }
};

BoardSpec hundredPrizes() {
    BoardSpec b;
    b.prizes.clear();
    for (int i = 1; i <= 100; ++i) b.prizes.push_back({QUuid::createUuid(), QString::number(i * 100) + QStringLiteral(" €"), std::nullopt, std::nullopt});
    for (const auto& p : b.prizes) b.boxes.push_back(p.id);
    b.reveal = true;
    b.columns = 10;
    for (int i = 0; i < 30; ++i) b.history.push_back({b.prizes[size_t(i)].id, i + 1});
    return b;
}

}  // namespace

// Eight board tablets on one 100-prize board (reveal on, 30 boxes opened), nothing changed: each
// state built in full and compared, nothing sent.
static void BM_ZidedSendStateUnchanged8Links100Prizes(benchmark::State& state) {
    Room room(8);
    Cue cue = test::Rig::cue("1", CueKind::board);
    cue.board = hundredPrizes();
    {
        ShowController::MirrorScope quiet(*room.rig.controller);
        room.rig.controller->setCues({cue, test::Rig::cue("2"), test::Rig::cue("3")});
    }
    std::map<QString, ZidedRole> roles;
    for (int n = 0; n < 8; ++n) roles[idOf(n)] = ZidedRole::board(cue.id);
    room.server->setRoles(roles);
    std::vector<Tablet> tablets(8);
    if (!room.link(tablets)) {
        state.SkipWithError("tablets not linked");
        return;
    }
    room.server->sendState(true);
    for (auto _ : state) room.server->sendState(false);
    state.counters["links"] = double(room.server->links().size());
}
BENCHMARK(BM_ZidedSendStateUnchanged8Links100Prizes)->Unit(benchmark::kMicrosecond);

// A show tablet's "next"/"previous" by turns: sent on loopback, handled on the main thread through
// the controller, its new state read back by the tablet. p99 over 1,000 commands.
static void BM_ZidedCommandRoundTrip(benchmark::State& state) {
    Room room(1);
    {
        ShowController::MirrorScope quiet(*room.rig.controller);
        room.rig.controller->setCues({test::Rig::cue("1"), test::Rig::cue("2"), test::Rig::cue("3")});
        room.rig.controller->setSelection(room.rig.controller->cues()[1].id);
    }
    room.server->setRoles({{idOf(0), ZidedRole::show()}});
    std::vector<Tablet> tablets(1);
    if (!room.link(tablets)) {
        state.SkipWithError("tablet not linked");
        return;
    }
    Tablet& t = tablets[0];
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        std::atomic<bool> done{false};
        std::atomic<int> lost{0};
        std::thread tablet([&] {
            for (int i = 0; i < 1000; ++i) {
                const auto action = i % 2 == 0 ? ZidedCommand::Action::next : ZidedCommand::Action::previous;
                const auto start = std::chrono::steady_clock::now();
                t.send(ZidedProtocol::frame(Kind::command, ZidedCommand{action, std::nullopt, std::nullopt, std::nullopt}.encoded()));
                if (!t.next(Kind::state)) {
                    ++lost;
                    break;
                }
                ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            done = true;
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        tablet.join();
        if (lost) {
            state.SkipWithError("a state did not come back");
            return;
        }
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
        state.counters["max_ms"] = ms.back();
    }
}
BENCHMARK(BM_ZidedCommandRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
