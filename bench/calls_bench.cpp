// Guest calls: a page answered over TLS on loopback, the hub thread's CPU for one
// guest's second of pictures and voice, and the caller's time of a broadcast to
// four guests.
#include "calls/CallCertificate.h"
#include "calls/CallConnection.h"
#include "calls/CallKeys.h"
#include "calls/CallProtocol.h"
#include "calls/CallService.h"
#include "calls/CallSlotMedia.h"
#include "calls/GuestPage.h"
#include "platform/Time.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSslSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using namespace zevor;
using namespace zevor::calls;

namespace {

// Runs one CallService on loopback for all the benchmarks and measures it from the guest's side
// and from the caller's. Two benchmarks speak real TLS to it through a blocking socket, the third
// attaches connections whose transport discards the bytes. The hub works on its own thread, so
// onHub is the way to run something there and wait for it, and the CPU reading is built on it. The
// slot media are shared between threads and are reached under the server's lock.
const QString kToken = QStringLiteral("abcdefghjkmnpqrstuv2");

// Member order matters: the service's factory uses the lock and the map, so both are declared
// before the service and destroyed after it.
struct Server {
    QTemporaryDir folder;
    std::mutex lock;
    std::map<int, std::shared_ptr<CountingSlotMedia>> media;
    CallService service{systemMediaClock(), [this](int slot) {
                            auto m = std::make_shared<CountingSlotMedia>();
                            // The benchmarks look into the same map from the main thread, hence
                            // the lock. A new media for a slot replaces the old entry, which lives
                            // on while a benchmark still holds it.
                            std::lock_guard g(lock);
                            media[slot] = m;
                            return m;
                        }};
    quint16 port = 0;

    Server() {
        CallCertificate certificate(folder.path(), {QStringLiteral("/usr/bin/openssl"), {}});
        const auto id = certificate.identity();
        if (!id) qFatal("no identity: %s", qPrintable(certificate.lastError()));
        service.hub().setToken(kToken);
        std::promise<quint16> listening;
        // Port 0 lets the system choose a free one. The callback delivers the number through the
        // promise, and the constructor blocks until it has it.
        service.listen(QHostAddress::LocalHost, 0, *id, [&](const QString&, quint16 p) { listening.set_value(p); });
        port = listening.get_future().get();
    }

    // Runs `fn` on the hub thread and waits for it.
    void onHub(std::function<void()> fn) {
        // The task may use references to locals because the caller waits until it is done. Never
        // call this from the hub thread: it would wait for a task that only it can run.
        std::promise<void> done;
        service.queue().post([&] {
            fn();
            done.set_value();
        });
        done.get_future().wait();
    }

    double hubCpuSeconds() {
        clockid_t id{};
        // pthread_self must be evaluated on the hub thread to name its clock; the clock itself can
        // then be read from this thread.
        onHub([&] { pthread_getcpuclockid(pthread_self(), &id); });
        timespec t{};
        clock_gettime(id, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
};

// Made in main and gone before the application object: the hub thread's end is a queued task.
Server* theServer = nullptr;
Server& server() { return *theServer; }

std::unique_ptr<QSslSocket> connectTls(quint16 port) {
    auto s = std::make_unique<QSslSocket>();
    // The server's certificate was made a moment ago in a temporary folder and no authority
    // vouches for it, so verification would fail.
    s->setPeerVerifyMode(QSslSocket::VerifyNone);
    s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!s->waitForEncrypted(10000)) qFatal("no TLS: %s", qPrintable(s->errorString()));
    return s;
}

// Takes a copy, so sorting leaves the caller's order alone. For 300 values and p = 0.99 the index
// is 297, the 298th smallest. The clamp keeps p = 1 on the last value, and an empty list gives 0.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// From the TCP connect to the last byte of a slot's page.
void BM_ConnectToPageAnswered(benchmark::State& state) {
    Server& srv = server();
    const QByteArray request = "GET /1?k=" + slotKey(1, kToken).toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto s = connectTls(srv.port);
        s->write(request);
        QByteArray got;
        // Stays -1 until the header is complete, since the total size is unknown before then.
        qsizetype need = -1;
        while (need < 0 || got.size() < need) {
            if (!s->waitForReadyRead(10000)) break;
            got += s->readAll();
            const qsizetype end = got.indexOf("\r\n\r\n");
            if (need < 0 && end > 0) {
                // 16 is the length of the searched text, so this points at the number's first
                // digit. A header ending at 100 with a length of 5000 needs 100 + 4 + 5000 = 5104
                // bytes.
                const qsizetype at = got.indexOf("Content-Length: ") + 16;
                need = end + 4 + got.mid(at, got.indexOf("\r\n", at) - at).toLongLong();
            }
        }
        ms.push_back(double(t.nsecsElapsed()) * 1e-6);
        if (!got.startsWith("HTTP/1.1 200 OK")) state.SkipWithError("no page");
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}

// Turns a server frame into a client's, which WebSocket requires to be masked. It sets the mask
// bit in the second byte, puts the four key bytes between header and payload, and XORs the payload
// with the key in rotation: a first byte 0x7b becomes 0x7b ^ 0x0f = 0x74. The header is found as
// frame size minus payload size, so the number of length bytes does not matter.
QByteArray masked(uint8_t opcode, const QByteArray& payload) {
    QByteArray f = frame(Opcode(opcode), payload);
    const qsizetype header = f.size() - payload.size();
    f[1] = char(uint8_t(f[1]) | 0x80);
    const char mask[4] = {0x0f, 0x1e, 0x2d, 0x3c};
    QByteArray out = f.left(header);
    out.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i) out += char(payload[i] ^ mask[i & 3]);
    return out;
}

// One second of a guest's traffic (30 pictures of 100 KB, 50 voice messages), sent
// as fast as the socket takes it; the figure is the hub thread's CPU for it, so
// the share of one core at the real rate.
void BM_GuestSecondOfMediaOnTheHubThread(benchmark::State& state) {
    Server& srv = server();
    auto s = connectTls(srv.port);
    s->write("GET /ws?slot=2&k=" + slotKey(2, kToken).toLatin1() +
             " HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    s->write(masked(1, R"({"type":"hello","name":"bench"})"));
    s->waitForReadyRead(10000);
    s->readAll();
    QByteArray second;
    const QByteArray picture = masked(2, QByteArray("\x01\x00", 2) + QByteArray(100000, 'p'));
    const QByteArray voice = masked(2, QByteArray("\x02") + QByteArray(1920, 'v'));
    for (int i = 0; i < 50; ++i) {
        second += voice;
        // Three pictures in every five rounds: 10 × 3 = 30 over the 50 voice messages. The last
        // round, 49 % 5 = 4, adds none, so the batch ends with voice.
        if (i % 5 < 3) second += picture;
    }
    double cpu = 0;
    for (auto _ : state) {
        std::shared_ptr<CountingSlotMedia> m;
        uint64_t before = 0;
        {
            std::lock_guard g(srv.lock);
            m = srv.media[2];
        }
        // The count runs on from one iteration to the next, so each waits for 50 more than it
        // found.
        if (m) before = m->count(2).messages;
        const double start = srv.hubCpuSeconds();
        s->write(second);
        while (s->bytesToWrite() > 0 || s->encryptedBytesToWrite() > 0) s->waitForBytesWritten(1000);
        // An emptied socket buffer only means that the bytes have left this side. The CPU is read
        // once the media has counted the messages, or work still under way would be missed. The
        // map is read anew each time because the entry may appear or change meanwhile.
        for (;;) {
            {
                std::lock_guard g(srv.lock);
                m = srv.media[2];
            }
            if (m && m->count(2).messages >= before + 50) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        cpu += srv.hubCpuSeconds() - start;
    }
    // Each iteration carries one second of traffic, so CPU seconds per iteration are a share of
    // one core: 0.03 s gives 3 %.
    state.counters["hub_core_percent"] = 100.0 * cpu / double(state.iterations());
}

class Sink final : public CallTransport {
public:
    explicit Sink(Scheduler& queue) : queue_(queue) {}
    void send(QByteArray bytes, std::function<void()> written) override {
        benchmark::DoNotOptimize(bytes.constData());
        // Posted rather than called, so the completion runs after send has returned and cannot
        // re-enter the sender.
        if (written) queue_.post(std::move(written));
    }
    void cancel() override {}

private:
    Scheduler& queue_;
};

// The caller's side of one 100 KB broadcast to four admitted guests (the frames are
// written on the hub thread).
void BM_BroadcastHundredKilobytesToFourGuests(benchmark::State& state) {
    Server& srv = server();
    // Static, because the connections keep its address and it must outlive them.
    static GuestPage page(QByteArray("__SLOT__"), QByteArray());
    std::vector<std::shared_ptr<CallConnection>> guests;
    srv.onHub([&] {
        for (int slot = 1; slot <= 4; ++slot) {
            auto c = std::make_shared<CallConnection>(
                CallConnection::Context{&srv.service.hub(), &srv.service.queue(), &systemMediaClock(), &page},
                std::make_unique<Sink>(srv.service.queue()), QStringLiteral("10.0.0.%1").arg(slot));
            c->start();
            // The bytes enter as if read from a socket, so each guest goes through the upgrade
            // request and the hello message before the loop starts.
            c->received("GET /ws?slot=" + QByteArray::number(slot) + "&k=" + slotKey(slot, kToken).toLatin1() +
                        " HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: a\r\n\r\n");
            c->received(masked(1, R"({"type":"hello","name":"g"})"));
            guests.push_back(c);
        }
    });
    const QByteArray message = QByteArray("\x04") + QByteArray(100000, 'j');
    const bool droppable = state.range(0) != 0;
    int n = 0;
    for (auto _ : state) {
        srv.service.hub().broadcast(message, droppable);
        // Lets the hub thread keep up, outside the timing.
        if (++n % 64 == 0) {
            state.PauseTiming();
            // The empty task is a barrier: onHub returns only when the hub thread has reached it.
            srv.onHub([] {});
            state.ResumeTiming();
        }
    }
    // Both arguments use slots 1 to 4, so one run's guests are ended before the next run connects
    // its own.
    srv.onHub([&] {
        for (auto& g : guests) g->transportEnded();
    });
}

}  // namespace

BENCHMARK(BM_ConnectToPageAnswered)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GuestSecondOfMediaOnTheHubThread)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
// Without real time the figure is the calling thread's CPU time, which leaves out the hub thread's
// writing.
BENCHMARK(BM_BroadcastHundredKilobytesToFourGuests)->Arg(1)->Arg(0)->Iterations(5000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto s = std::make_unique<Server>();
    theServer = s.get();
    benchmark::RunSpecifiedBenchmarks();
    // From here theServer points at nothing, so server() must not be called again.
    s.reset();
    benchmark::Shutdown();
    return 0;
}
