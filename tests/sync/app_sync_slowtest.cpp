// The application as principal: its sync listener welcomes `openssl s_client` with the documented
// key and closes a plain TCP client without a welcome.
#include "scan/PrivateAvahi.h"
#include "remote/Wait.h"
#include "support/RealApp.h"

#include <QProcess>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <vector>

using zevor::test::haveTool;
using zevor::test::listeningPorts;
using zevor::test::RealApp;
using zevor::test::waitUntil;

namespace {
// Runs one client against `port` and returns all it printed: a welcome, or whatever came before
// the client exited or the 30 seconds ran out.
QByteArray opensslWelcome(int port) {
    QProcess client;
    client.start(QStringLiteral("openssl"),
                 {"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(port), "-tls1_3", "-ciphersuites",
                  "TLS_AES_128_GCM_SHA256", "-psk", "ac76314e3f2dcd43677dbc37837e3d2723097f0e0ba7aa275145477c2a81e355",
                  "-psk_identity", "kivo-zevor-sync", "-quiet"});
    QByteArray out;
    waitUntil([&] {
        client.waitForReadyRead(100);
        // Output is added up because the welcome may arrive in several pieces and the searched
        // word may be split between two reads.
        out += client.readAllStandardOutput();
        return out.contains("\"nonce\"") || client.state() == QProcess::NotRunning;
    }, 30000);
    // After a welcome the client would stay connected, so it is ended here.
    client.kill();
    client.waitForFinished();
    return out;
}
}  // namespace

TEST(ApplicationSync, ThePrincipalWelcomesOpensslAndClosesAPlainClient) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("ss")) || !haveTool(QStringLiteral("openssl")))
        GTEST_SKIP() << "servono Xvfb, ss e openssl";
    zevor::test::PrivateAvahi avahi;
    if (const QString why = avahi.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    // Set before the start, so the application announces itself on the private Avahi's bus and not
    // on the machine's.
    app.environment().insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), avahi.busAddress());
    app.setting(QStringLiteral("syncRole"), QStringLiteral("principal"));
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    std::vector<int> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = listeningPorts(app.pid())).empty(); }, 60000)) << app.log().toStdString();
    int syncPort = 0;
    // The application may listen on several ports and the list does not say which one is for sync.
    // Each is tried, and the one whose answer carries the sync name is kept; the others are passed
    // over without failing the test.
    for (int port : ports) {
        const QByteArray out = opensslWelcome(port);
        if (!out.contains("KIVO Zevor su ")) continue;
        syncPort = port;
        EXPECT_TRUE(out.contains("\"version\":1")) << out.toStdString();
    }
    ASSERT_NE(syncPort, 0) << app.log().toStdString();

    QTcpSocket plain;
    plain.connectToHost(QStringLiteral("127.0.0.1"), quint16(syncPort));
    ASSERT_TRUE(plain.waitForConnected(30000));
    plain.write(QByteArray::fromHex("0000002e01") + R"({"name":"In chiaro","version":1,"role":"backup"})");
    QByteArray got;
    const bool closed = waitUntil([&] {
        plain.waitForReadyRead(100);
        got += plain.readAll();
        // Keeps reading until the socket is closed by the other side, so `got` holds everything
        // sent before the close.
        return plain.state() == QAbstractSocket::UnconnectedState;
    }, 30000);
    EXPECT_TRUE(closed);
    // Only a welcome is ruled out: the listener may still send some TLS bytes, such as an alert,
    // before it closes.
    EXPECT_FALSE(got.contains("nonce"));
    // The refused client is logged (on the main thread, then written to the log file).
    EXPECT_TRUE(waitUntil([&] { return app.log().contains("Più computer"); }, 30000)) << app.log().toStdString();
}
