/*
 * Runs real OSCServer instances against loopback UDP sockets and checks the state changes and
 * messages they report. A test with traffic takes a port from freeUdpPort, calls start(), waits
 * for listening() and then sends, because a datagram sent before the socket is bound is lost.
 * Recorder turns the server's two signals into vectors that are compared whole, so order and
 * surplus entries count too. Results are polled with waitUntil, since the reader has its own
 * thread and nothing is ready when start() or stop() returns.
 */
#include "remote/OscServer.h"

#include "FreeUdpPort.h"

#include "OscBytes.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zevor {
namespace {

using test::freeUdpPort;

using test::OscBytes;
using test::waitUntil;

// Build it before start(), or the first state change is missed. Its slots capture this, so it has
// to stay where it was constructed.
struct Recorder {
    std::vector<std::pair<bool, QString>> states;
    std::vector<std::pair<QString, QString>> messages;  // description, host
    // Receiver of both connections. As the last member it is destroyed first, and Qt then
    // disconnects the slots while the vectors still exist.
    QObject context;

    explicit Recorder(OSCServer& s) {
        QObject::connect(&s, &OSCServer::stateChanged, &context,
                         [this](bool on, const QString& text) { states.emplace_back(on, text); });
        QObject::connect(&s, &OSCServer::messageReceived, &context,
                         [this](const OSCMessage& m, const QString& host) { messages.emplace_back(m.description(), host); });
    }
};

// A port nobody holds right now (bound and released by the kernel's choice).
void sendTo(const char* host, uint16_t port, const std::vector<uint8_t>& bytes) {
    if (std::strchr(host, ':')) {
        const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        inet_pton(AF_INET6, host, &a.sin6_addr);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::close(fd);
    } else {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, host, &a.sin_addr);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::close(fd);
    }
}

TEST(OscServer, PortZeroIsInvalidAfterSpento) {
    OSCServer s;
    Recorder r(s);
    s.start(0);
    // start() first reports "Spento" and then the error, so one state is not yet the answer.
    ASSERT_TRUE(waitUntil([&] { return r.states.size() >= 2; }));
    EXPECT_EQ(r.states, (std::vector<std::pair<bool, QString>>{{false, "Spento"}, {false, "Porta non valida"}}));
    EXPECT_FALSE(s.listening());
}

TEST(OscServer, DeliversInOrderWithTheSendersHostOverIPv4AndIPv6) {
    OSCServer s;
    Recorder r(s);
    const uint16_t port = freeUdpPort();
    s.start(port);
    ASSERT_TRUE(waitUntil([&] { return s.listening(); }));
    EXPECT_EQ(s.stateText(), QStringLiteral("In ascolto su UDP %1").arg(port));

    // Malformed datagrams in between never stop the listener.
    sendTo("127.0.0.1", port, OscBytes().raw({1, 2, 3}).b);
    // One datagram, two messages: a bundle is delivered element by element, in order.
    sendTo("127.0.0.1", port, OscBytes::bundle().element(OscBytes().str("/a")).element(OscBytes().str("/b")).b);
    // The tag promises a four-byte integer and one byte follows, so /c must be absent from the
    // expected list.
    sendTo("127.0.0.1", port, OscBytes::message("/c", ",i").raw({0}).b);
    sendTo("::1", port, OscBytes::message("/d", ",f").f32(0.5f).b);
    ASSERT_TRUE(waitUntil([&] { return r.messages.size() >= 3; }));
    const std::vector<std::pair<QString, QString>> want{{"/a", "127.0.0.1"}, {"/b", "127.0.0.1"}, {"/d 0.5", "::1"}};
    EXPECT_EQ(r.messages, want);

    s.stop();
    ASSERT_TRUE(waitUntil([&] { return !s.listening(); }));
    EXPECT_EQ(s.stateText(), QStringLiteral("Spento"));
    // Nothing arrives after stop, and the port is free again.
    sendTo("127.0.0.1", port, OscBytes().str("/late").b);
    OSCServer again;
    // Reaching the listening state on the same port proves that stop() released it.
    again.start(port);
    ASSERT_TRUE(waitUntil([&] { return again.listening(); }));
    // Gives a delivery still in the event queue its chance to land before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(r.messages.size(), 3u);
}

TEST(OscServer, ABusyPortIsReportedNotShared) {
    OSCServer first, second;
    Recorder r(second);
    const uint16_t port = freeUdpPort();
    first.start(port);
    ASSERT_TRUE(waitUntil([&] { return first.listening(); }));
    second.start(port);
    ASSERT_TRUE(waitUntil([&] { return r.states.size() >= 2; }));
    EXPECT_FALSE(second.listening());
    const QString prefix = QStringLiteral("Impossibile aprire la porta %1: ").arg(port);
    EXPECT_TRUE(r.states.back().second.startsWith(prefix)) << r.states.back().second.toStdString();
    EXPECT_TRUE(r.states.back().second.contains(QStringLiteral("già in uso"))) << r.states.back().second.toStdString();

    // A plain IPv4 socket cannot take the port from under the listener either.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Linux lets UDP sockets share a port when both set SO_REUSEADDR. With it set here, the bind
    // below fails only because the listener's socket does not permit sharing.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
}

TEST(OscServer, RestartingDropsWhatTheOldListenerHadQueued) {
    OSCServer s;
    Recorder r(s);
    const uint16_t port = freeUdpPort();
    s.start(port);
    ASSERT_TRUE(waitUntil([&] { return s.listening(); }));
    // Stopping from inside a delivery ends that datagram's delivery.
    QObject::connect(&s, &OSCServer::messageReceived, &r.context, [&](const OSCMessage& m, const QString&) {
        // Qt calls slots in connection order, so Recorder has already stored /stop when this one
        // stops the server.
        if (m.address == QLatin1String("/stop")) s.stop();
    });
    // Both messages travel in one datagram, so /after is already decoded or pending when /stop is
    // handled.
    sendTo("127.0.0.1", port, OscBytes::bundle().element(OscBytes().str("/stop")).element(OscBytes().str("/after")).b);
    ASSERT_TRUE(waitUntil([&] { return !r.messages.empty() && !s.listening(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.messages.size(), 1u);
}

// The reader runs on a thread of its own, named so that it shows in tools.
TEST(OscServer, ReadsOnItsOwnNamedThread) {
    // Each entry under task is a thread, and its comm file holds the name plus a newline, hence
    // trimmed(). A thread that ends between listing and opening is skipped, because open() fails.
    auto named = [] {
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "vostrane.osc") return true;
        }
        return false;
    };
    OSCServer s;
    s.start(freeUdpPort());
    ASSERT_TRUE(waitUntil([&] { return s.listening(); }));
    EXPECT_TRUE(waitUntil(named));
    s.stop();
    // The kernel drops a joined thread's task entry a moment after the join.
    EXPECT_TRUE(waitUntil([&] { return !named(); }));
}

TEST(OscServer, LocalAddressesAreDottedAndNeverLoopback) {
    for (const QString& a : OSCServer::localIPv4Addresses()) {
        // inet_pton returns 1 for a valid dotted address alone. A host with no address to offer
        // passes with an empty list.
        in_addr v;
        EXPECT_EQ(inet_pton(AF_INET, a.toLatin1().constData(), &v), 1) << a.toStdString();
        EXPECT_FALSE(a.startsWith(QLatin1String("127."))) << a.toStdString();
    }
}

}  // namespace
}  // namespace zevor
