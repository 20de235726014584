// Real peers against the principal: openssl s_client with the documented key reads the welcome
// frame; socat as a blind relay between a follower and the principal lets it authenticate.
#include "sync/SyncRig.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {
// Puts standard command-line tools on the other end of the principal's socket, so the wire is
// tested by programs that share none of this code. In the first test openssl speaks TLS with the
// documented key and the raw frame is picked out of its output. In the second, socat copies bytes
// between a FollowerPeer and the principal, on a port found by binding to port 0 and releasing it
// again on return. A test is skipped when its tool is not installed.
quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}
}  // namespace

TEST(SyncRealPeers, OpensslClientWithTheDocumentedKeyReadsTheWelcome) {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "openssl missing";
    SyncRig r;
    QProcess client;
    client.setProcessChannelMode(QProcess::SeparateChannels);
    // With -quiet, openssl prints no session details, so standard output holds only the bytes the
    // principal sent.
    client.start(QStringLiteral("openssl"),
                 {QStringLiteral("s_client"), QStringLiteral("-connect"), QStringLiteral("127.0.0.1:%1").arg(r.port()),
                  QStringLiteral("-tls1_3"), QStringLiteral("-ciphersuites"), QStringLiteral("TLS_AES_128_GCM_SHA256"),
                  QStringLiteral("-psk"), QString::fromLatin1(devicelink::tls::kDefaultPskHex), QStringLiteral("-psk_identity"),
                  QString::fromLatin1(devicelink::tls::kDefaultIdentity), QStringLiteral("-quiet")});
    ASSERT_TRUE(client.waitForStarted());
    QByteArray out;
    // Each read empties the process's buffer, so the pieces are added up: the nonce may arrive
    // split over several reads. If the client exits early the wait ends at once, and the checks
    // below fail on the missing frame.
    const bool got = waitUntil([&] {
        out += client.readAllStandardOutput();
        return out.contains("\"nonce\"") || client.state() == QProcess::NotRunning;
    });
    client.kill();
    client.waitForFinished();
    ASSERT_TRUE(got) << client.readAllStandardError().toStdString();
    const qsizetype at = out.indexOf('{');
    // Five bytes come before the JSON: four of length, then the kind.
    ASSERT_GE(at, 5);
    EXPECT_EQ(uint8_t(out[at - 1]), uint8_t(SyncKind::welcome));
    // The cut ends at the first closing brace, which is right only while the welcome holds no
    // nested object.
    const auto welcome = devicelink::ScanWelcome::decode(out.mid(at, out.indexOf('}', at) - at + 1));
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->name, QStringLiteral("KIVO Zevor su Regia"));

    // The same client with another key gets no welcome.
    QProcess wrong;
    // The identity is the right one and only the key differs. In TLS 1.3 the client proves the key
    // during the handshake, so the handshake fails before any frame could be sent.
    wrong.start(QStringLiteral("openssl"),
                {QStringLiteral("s_client"), QStringLiteral("-connect"), QStringLiteral("127.0.0.1:%1").arg(r.port()),
                 QStringLiteral("-tls1_3"), QStringLiteral("-psk"), QStringLiteral("00112233445566778899aabbccddeeff"),
                 QStringLiteral("-psk_identity"), QString::fromLatin1(devicelink::tls::kDefaultIdentity),
                 QStringLiteral("-quiet")});
    ASSERT_TRUE(wrong.waitForStarted());
    // Waiting for the exit makes the output complete, so the missing nonce means it never came.
    ASSERT_TRUE(waitUntil([&] { return wrong.state() == QProcess::NotRunning; }));
    EXPECT_FALSE(wrong.readAllStandardOutput().contains("nonce"));
}

TEST(SyncRealPeers, SocatAsABlindRelayLetsAFollowerAuthenticate) {
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty()) GTEST_SKIP() << "socat missing";
    SyncRig r;
    const quint16 relayPort = freePort();
    QProcess socat;
    socat.start(QStringLiteral("socat"), {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(relayPort),
                                          QStringLiteral("TCP:127.0.0.1:%1").arg(r.port())});
    ASSERT_TRUE(socat.waitForStarted());
    std::unique_ptr<FollowerPeer> f;
    // A started process is not yet a listening one, so early connections may be refused. Each try
    // therefore uses a new peer, and counts only if a welcome arrives before the peer closes or
    // two seconds pass.
    ASSERT_TRUE(waitUntil([&] {
        f = std::make_unique<FollowerPeer>(relayPort);
        return waitUntil([&] { return f->welcome.has_value() || f->closed; }, 2000) && f->welcome.has_value();
    }));
    f->hello(QStringLiteral("Oltre socat"));
    auto key = f->pairWith(*r.service);
    ASSERT_TRUE(key);
    f->auth(*key);
    // A closed peer ends the wait too, so the count is checked again below.
    ASSERT_TRUE(waitUntil([&] { return r.service->links().size() == 1 || f->closed; }));
    EXPECT_EQ(r.service->links().size(), 1u);
    f->ping(3);
    EXPECT_TRUE(f->next(SyncKind::show));
    socat.kill();
    socat.waitForFinished();
}
