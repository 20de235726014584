// The real listener in zevor-probe, fed by liblo's oscsend, python3-liblo and
// raw datagrams over 127.0.0.1 and ::1.
#include "FreeUdpPort.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zevor {
namespace {

using test::freeUdpPort;

using test::waitUntil;

// The macro is joined to the path as adjacent literals, so ZEVOR_SOURCE_DIR has to be defined as a
// quoted string.
const QString kPeer = QStringLiteral(ZEVOR_SOURCE_DIR "/tests/remote/osc_peer.py");

// Runs a program to its end and returns its standard output. Without exitCode, a non-zero exit
// fails the test and prints the error output; with it, the caller judges the code. EXPECT is used
// throughout because the ASSERT macros can't return from a function that yields a value.
QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    if (exitCode) *exitCode = p.exitCode();
    EXPECT_TRUE(exitCode || p.exitCode() == 0) << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                                               << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Skips the tests of the derived fixtures when the OSC tools are absent: a skip in SetUp keeps the
// test body from running.
struct Tools : ::testing::Test {
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("oscsend")).isEmpty()) GTEST_SKIP() << "liblo-tools is not installed";
        // Passing rc turns a failed import into a skip; without it, run would report the non-zero
        // exit as a failure.
        run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import liblo")}, &rc);
        if (rc != 0) GTEST_SKIP() << "python3-liblo is not installed";
    }
    int rc = 0;
};

struct OscsendGolden : Tools {};

// Ties the stored packets to the real tool: the parser tests read the same files without needing
// oscsend, and this comparison shows when the two drift apart.
TEST_F(OscsendGolden, WritesTheBytesTheParserTestsRead) {
    struct Case {
        const char* file;
        QStringList args;
    } cases[] = {
        {"go.osc", {"/vostrane/go"}},
        {"master.osc", {"/vostrane/master", "f", "0.5"}},
        {"cue_go.osc", {"/vostrane/cue/go", "s", "12"}},
        {"tbar.osc", {"/vostrane/tbar", "d", "0.25"}},
        {"mixed.osc", {"/x", "ihdsTFN", "7", "-5000000000", "2.5", "ciao"}},
    };
    for (const auto& c : cases) {
        QFile f(QStringLiteral(ZEVOR_TEST_DATA "/") + QString::fromLatin1(c.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // "-" stands where the host would, and the packet then comes out on standard output to be
        // compared byte for byte.
        EXPECT_EQ(run(QStringLiteral("oscsend"), QStringList{"-"} + c.args), f.readAll()) << c.file;
    }
}

struct ProbeListener : Tools {};

// The first listener must hold the port before the second tries it, and must go on receiving after
// the second is refused.
TEST_F(ProbeListener, PrintsWhatRealPeersSendAndASecondListenerIsRefused) {
    QTemporaryDir dir;
    const uint16_t port = freeUdpPort();
    const QString portText = QString::number(port);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A temporary runtime directory keeps the probes apart from the user's session, and the
    // offscreen platform lets them run without a display.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess listener;
    listener.setProcessEnvironment(env);
    QByteArray out;
    QObject::connect(&listener, &QProcess::readyReadStandardOutput, [&] { out += listener.readAllStandardOutput(); });
    listener.start(QStringLiteral(ZEVOR_PROBE), {"osc", "listen", portText, "--for", "120"});
    // Waits for the port to be open, since a datagram sent earlier would be lost: UDP doesn't keep
    // it for a later listener.
    ASSERT_TRUE(waitUntil([&] { return out.contains("stato: In ascolto su UDP " + portText.toLatin1()); }, 30000))
        << out.toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(ZEVOR_PROBE), {"osc", "listen", portText, "--for", "30"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()),
              "stato: Spento\nstato: Impossibile aprire la porta " + portText +
                  ": già in uso da un altro programma (Address already in use)\n");

    // Each sender runs to its end before the next starts, which is why the expected messages can
    // be listed in a fixed order.
    run(QStringLiteral("oscsend"), {"127.0.0.1", portText, "/vostrane/master", "f", "0.5"});
    run(QStringLiteral("oscsend"), {"127.0.0.1", portText, "/x", "ihdsTFN", "7", "-5000000000", "2.5", "ciao"});
    run(QStringLiteral("/usr/bin/python3"), {kPeer, "liblo", portText});
    // Not OSC: no zero byte. Dropped without a trace, the listener goes on.
    run(QStringLiteral("/usr/bin/python3"), {kPeer, "raw", "127.0.0.1", portText, "2f6162"});
    // oscsend's own packets, nested three deep, over IPv6 and IPv4.
    const QString data = QStringLiteral(ZEVOR_TEST_DATA "/");
    // The same three packets go to each address, so the expected list ends with three rows from
    // ::1 and then three from 127.0.0.1.
    for (const char* host : {"::1", "127.0.0.1"})
        run(QStringLiteral("/usr/bin/python3"),
            {kPeer, "nest", host, portText, data + "go.osc", data + "cue_go.osc", data + "tbar.osc"});

    // The raw datagram has no row here. The T-bar value appears as a float when python3-liblo
    // sends it and as a double from tbar.osc, so the type has to survive as sent.
    const QStringList want{
        R"({"address":"/vostrane/master","arguments":[{"type":"float","value":0.5}],"host":"127.0.0.1"})",
        R"({"address":"/x","arguments":[{"type":"int","value":7},{"type":"int64","value":-5000000000},{"type":"double","value":2.5},{"type":"string","value":"ciao"},{"type":"bool","value":true},{"type":"bool","value":false}],"host":"127.0.0.1"})",
        R"({"address":"/vostrane/go","arguments":[],"host":"127.0.0.1"})",
        R"({"address":"/vostrane/tbar","arguments":[{"type":"float","value":0.25}],"host":"127.0.0.1"})",
        R"({"address":"/vostrane/go","arguments":[],"host":"::1"})",
        R"({"address":"/vostrane/cue/go","arguments":[{"type":"string","value":"12"}],"host":"::1"})",
        R"({"address":"/vostrane/tbar","arguments":[{"type":"double","value":0.25}],"host":"::1"})",
        R"({"address":"/vostrane/go","arguments":[],"host":"127.0.0.1"})",
        R"({"address":"/vostrane/cue/go","arguments":[{"type":"string","value":"12"}],"host":"127.0.0.1"})",
        R"({"address":"/vostrane/tbar","arguments":[{"type":"double","value":0.25}],"host":"127.0.0.1"})",
    };
    // Picks the message lines, which start with a brace, out of output that also holds the
    // "stato:" lines. It reads out afresh at each call, so it can serve as a wait condition.
    auto messages = [&] {
        QStringList lines;
        for (const QString& l : QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts))
            if (l.startsWith('{')) lines << l;
        return lines;
    };
    // Waits for the number of messages only; their content and order are compared once the
    // listener has ended.
    EXPECT_TRUE(waitUntil([&] { return messages().size() >= want.size(); }, 30000)) << out.toStdString();
    // Otherwise the listener would stay up for the rest of its 120 seconds.
    listener.kill();
    listener.waitForFinished(10000);
    EXPECT_EQ(messages(), want);
    // Only the beginning is compared, as the messages follow it: the probe reports itself off,
    // then listening.
    EXPECT_TRUE(out.startsWith("stato: Spento\nstato: In ascolto su UDP " + portText.toLatin1() + "\n"));
}

}  // namespace
}  // namespace zevor
