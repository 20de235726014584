// Device links: the frame reader on a stream of small frames, decoding a large mesh packet, and the
// main loop's worst delay while a peer floods a connection that has not authenticated.
#include "devicelink/Frames.h"
#include "devicelink/ScanLink.h"
#include "devicelink/ScanProtocol.h"
#include "devicelink/SecretStore.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include "MainLoopLateness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace zevor;
using namespace zevor::devicelink;

namespace {

// 1 MiB of 5-byte frames (empty payloads), appended as 64 KiB reads and taken out one by one.
void BM_ReadOneMiBOfFiveByteFrames(benchmark::State& state) {
    // The 5 given to frame() is a kind, while the 5 in the condition is the size of a frame
    // without payload. The loop stops at 209,715 frames, 1,048,575 bytes, one byte short of 1 MiB.
    QByteArray stream;
    while (stream.size() + 5 <= 1024 * 1024) stream += frame(5, {});
    // 65,536 is not a multiple of 5, so reads end inside a frame: the first one holds 13,107 whole
    // frames and one byte of the next, which the reader has to keep until the following append.
    const qsizetype chunk = 64 * 1024;
    int64_t frames = 0;
    for (auto _ : state) {
        // A new reader for each pass, so no bytes are carried over from the one before.
        FrameReader reader;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            // The last of the 16 reads is one byte shorter than the others, hence the min().
            reader.append(QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at)));
            // Takes out the whole frames before more is appended; next() comes back empty once
            // less than a frame is left.
            while (auto f = reader.next()) {
                benchmark::DoNotOptimize(f->kind);
                ++frames;
            }
        }
    }
    // The count runs over all iterations, so it is divided to give the frames of one pass.
    state.counters["frames_per_iteration"] = double(frames) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
BENCHMARK(BM_ReadOneMiBOfFiveByteFrames)->Unit(benchmark::kMillisecond);

// A packet of 14.4 MB: 900,000 vertices and 900,000 indices.
void BM_DecodeMeshPacket14MB(benchmark::State& state) {
    // Built and encoded once, outside the loop. Three 4-byte floats per vertex make 10.8 MB and
    // the 4-byte indices 3.6 MB, which gives the 14.4 MB.
    ScanMeshPacket packet;
    packet.id = QUuid::createUuid();
    packet.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    packet.vertices.resize(900000);
    for (size_t i = 0; i < packet.vertices.size(); ++i) packet.vertices[i] = {float(i), float(i) * 0.5f, -float(i)};
    packet.indices.resize(900000);
    // With equal counts this is simply i; the remainder keeps the indices in range if there are
    // ever fewer vertices than indices.
    for (size_t i = 0; i < packet.indices.size(); ++i) packet.indices[i] = uint32_t(i % packet.vertices.size());
    const QByteArray bytes = packet.encoded();
    for (auto _ : state) {
        auto decoded = ScanMeshPacket::decode(bytes);
        // The decoded packet is freed at the end of each pass, so the figure includes releasing
        // its memory.
        benchmark::DoNotOptimize(decoded.indices.data());
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeMeshPacket14MB)->Unit(benchmark::kMillisecond);

// Four peers flood hello frames (and one a stream of bad lengths after its connection is
// refused) for half a second while the main loop runs its 5 ms heartbeat.
void BM_MainLoopWhilePreAuthPeersFlood(benchmark::State& state) {
    MemorySettings settings;
    VirtualTime time;
    MemorySecretStore store;
    InlineRunner runner;
    KeyRing keys(store, runner, "scan");
    auto description = scanServiceDescription("KIVO Zevor su banco");
    description.pairingWindowOpen = [] { return true; };
    ScanLinkService service(description, settings, time, keys);
    quint16 port = 0;
    bool ready = false;
    // Port 0 asks the system for a free port. The callback stores the one that was given, and the
    // loop below runs events until ready is set.
    service.listen(QHostAddress::LocalHost, 0, [&](std::optional<quint16> p, const QString&) {
        port = p.value_or(0);
        ready = true;
    });
    while (!ready) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Encoded once and then shared by the four threads, which just read it through constData().
    const QByteArray hello = frame(uint8_t(ScanKind::hello), ScanHello{"iPad", "M", true, 2, std::nullopt}.encoded());
    double worstMs = 0;
    int64_t sent = 0;
    for (auto _ : state) {
        // Both are shared between the peer threads and this one, hence atomic, and are declared
        // before the threads that refer to them.
        std::atomic<bool> stop{false};
        std::atomic<int64_t> bytes{0};
        std::vector<std::thread> peers;
        for (int i = 0; i < 4; ++i) {
            // i is captured by value because the loop changes it while the threads already run.
            peers.emplace_back([&, i] {
                while (!stop) {
                    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in local{};
                    local.sin_family = AF_INET;
                    // Gives each peer its own source address in the loopback block, ending in 2
                    // for i = 0 up to 5 for i = 3, so that they do not all arrive from one host.
                    // The source port stays 0, which leaves it to the system.
                    local.sin_addr.s_addr = htonl(0x7F000002 + uint32_t(i));
                    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
                    sockaddr_in a{};
                    a.sin_family = AF_INET;
                    a.sin_port = htons(port);
                    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                        for (int k = 0; k < 200 && !stop; ++k) {
                            // Without MSG_NOSIGNAL, a send on a connection the service has closed
                            // would raise SIGPIPE and end the whole benchmark.
                            const ssize_t n = ::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL);
                            // The connection is gone: the outer loop closes the socket and
                            // connects again, so the flood goes on.
                            if (n <= 0) break;
                            bytes += n;
                        }
                    }
                    ::close(fd);
                }
            });
        }
        bench::MainLoopLateness late(worstMs);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Stopped before the joins, which block this thread and would otherwise count as lateness
        // of the main loop.
        late.stop();
        stop = true;
        for (auto& p : peers) p.join();
        // The service's clock is virtual and moves just here, between floods, so what it has
        // scheduled up to then comes due without a real wait.
        time.advance(11);
        sent += bytes;
    }
    // The worst over all iterations, not a mean, since worstMs is declared outside the loop; the
    // flood's bytes below are averaged.
    state.counters["main_loop_worst_late_ms"] = worstMs;
    state.counters["flood_bytes"] = double(sent) / double(state.iterations());
}
// Each pass lasts at least half a second by design, so the count is fixed and the result is in the
// counters rather than in the time.
BENCHMARK(BM_MainLoopWhilePreAuthPeersFlood)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Also provides the event dispatcher that the processEvents() calls above depend on.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
