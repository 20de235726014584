// A server that keeps authenticated links on a thread of their own: the link moves there when it
// authenticates, with no frame lost or reordered either way, and it still closes and ends there.
#include "RawPeer.h"

#include "devicelink/LinkTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace zevor;
using namespace zevor::devicelink;
using namespace zevor::test;

namespace {

// Runs a LinkServer with two named threads, test.io and test.links, and talks to it over localhost
// with RawPeer from the main thread. A peer first sends a gate frame, the one kind the server's
// beforeAuth accepts; the test then authenticates the connection, which moves it to the links
// thread. Callbacks record each frame with the name of the thread they ran on, under a mutex, and
// the tests wait for the count to grow before they read the records. Qt warnings raised meanwhile
// are collected and fail the test at the end.
constexpr uint8_t kGateKind = 1, kLinkKind = 2;

// Polls a condition while running the main thread's events, so callbacks delivered to this thread
// can arrive. The condition is tested before the clock, and on a timeout it returns false instead
// of hanging the run.
template <class F> bool waitFor(F done, int timeoutMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

// Qt's warnings, such as a socket used from a thread it does not live in.
std::mutex warningsMutex;
QStringList warnings;
// Qt calls the handler on whichever thread logs, hence the lock. Debug and info messages are
// dropped; warnings and worse are kept.
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    const std::lock_guard lock(warningsMutex);
    warnings << text;
}

// One frame as onFrame saw it, with the authenticated flag of that moment and the name of the
// thread the callback ran on.
struct Received {
    uint8_t kind;
    QByteArray payload;
    bool authenticated;
    QString thread;
};

// The constructor returns once the port is known, so a test can connect at once.
struct LinksApartServer {
    LinksApartServer() {
        warnings.clear();
        previous = qInstallMessageHandler(keepWarning);
        LinkServer::Options o;
        o.threadName = QStringLiteral("test.io");
        o.linkThreadName = QStringLiteral("test.links");
        o.texts = LinkTexts{"dati non validi", "perso: ", "troppo da inviare"};
        o.beforeAuth = [](uint8_t kind) { return kind == kGateKind; };
        server = std::make_unique<LinkServer>(std::move(o));
        server->onConnection = [this](std::shared_ptr<LinkConnection> c) {
            // The callbacks are set before the connection is stored. The tests use connection only
            // after count() has seen a frame from that link.
            c->onFrame = [this](const RawFrame& f, bool authenticated) {
                const std::lock_guard lock(mutex);
                frames.push_back({f.kind, f.payload, authenticated, QThread::currentThread()->objectName()});
            };
            c->onEnd = [this](const std::optional<QString>&) {
                ended = true;
            };
            connection = std::move(c);
        };
        // Port 0 lets the system choose a free one. If listening fails, port stays 0 and the wait
        // runs to its timeout.
        server->listen(QHostAddress::LocalHost, 0, [this](std::optional<quint16> p, const QString&) { port = p.value_or(0); });
        waitFor([this] { return port != 0; });
    }
    // The server first: its end reports to the members below.
    ~LinksApartServer() {
        server.reset();
        // The old handler returns only after the server has ended, so a warning raised during
        // shutdown is still caught.
        qInstallMessageHandler(previous);
        const std::lock_guard lock(warningsMutex);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    }
    size_t count() {
        const std::lock_guard lock(mutex);
        return frames.size();
    }

    QtMessageHandler previous = nullptr;
    std::unique_ptr<LinkServer> server;
    std::shared_ptr<LinkConnection> connection;
    quint16 port = 0;
    std::mutex mutex;
    std::vector<Received> frames;
    std::atomic<bool> ended{false};
};

}  // namespace

TEST(LinksApart, FramesKeepTheirOrderThroughTheMoveBothWays) {
    LinksApartServer s;
    ASSERT_NE(s.port, 0);
    RawPeer peer(s.port);
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.send(frame(kGateKind, "hello")));
    ASSERT_TRUE(waitFor([&] { return s.count() == 1; }));
    EXPECT_EQ(s.frames[0].thread, QStringLiteral("test.io"));

    // Frames sent before, with and after the move, in one go from the main thread.
    for (int i = 0; i < 200; ++i) {
        // Frames 0 to 99 are sent before the move and 100 to 199 after it, without waiting in
        // between, so some may still be queued when the link changes thread.
        if (i == 100) s.connection->authenticate(1 << 20);
        s.connection->send(frame(kLinkKind, QByteArray::number(i)));
    }
    for (int i = 0; i < 200; ++i) {
        const auto f = peer.frame();
        ASSERT_TRUE(f) << i;
        EXPECT_EQ(f->payload, QByteArray::number(i));
    }

    QByteArray burst;
    for (int i = 0; i < 200; ++i) burst += frame(kLinkKind, QByteArray::number(i));
    ASSERT_TRUE(peer.send(burst));
    // The gate frame plus 200 from the burst. The peer has already received frames sent after
    // authenticate, so the whole burst belongs to the moved link.
    ASSERT_TRUE(waitFor([&] { return s.count() == 201; }));
    for (int i = 0; i < 200; ++i) {
        // Index 0 is the gate frame, so the burst starts at 1.
        const Received& r = s.frames[size_t(i) + 1];
        EXPECT_EQ(r.payload, QByteArray::number(i));
        EXPECT_TRUE(r.authenticated);
        EXPECT_EQ(r.thread, QStringLiteral("test.links"));
    }

    // Closed from the main thread after the move: the peer sees the end, nothing is reported.
    s.connection->close();
    EXPECT_TRUE(peer.closedByServer());
    EXPECT_FALSE(s.ended);
}

TEST(LinksApart, TheServerEndsMovedAndPendingLinks) {
    // Held by pointer so the server can be destroyed in mid-test while both peers are still
    // connected.
    auto s = std::make_unique<LinksApartServer>();
    RawPeer linked(s->port);
    ASSERT_TRUE(linked.send(frame(kGateKind, "a")));
    ASSERT_TRUE(waitFor([&] { return s->count() == 1; }));
    // A copy of its own: the second peer will replace s->connection, and this link is still
    // examined after the server is gone.
    auto moved = s->connection;
    moved->authenticate(1 << 20);
    moved->send(frame(kLinkKind, "after"));
    const auto f = linked.frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->payload, QByteArray("after"));

    RawPeer pending(s->port);
    ASSERT_TRUE(pending.send(frame(kGateKind, "b")));
    // This second link stays unauthenticated, so the shutdown has to end one link on each thread.
    ASSERT_TRUE(waitFor([&] { return s->count() == 2; }));

    s.reset();
    EXPECT_TRUE(linked.closedByServer());
    EXPECT_TRUE(pending.closedByServer());
    EXPECT_TRUE(moved->isClosed());
}
