#pragma once
// A dummy JACK server started by a test, and python3-rtmidi as the other
// device on it (tests/remote/midi_peer.py).
//
// JACK keeps its servers in a shared registry of a few slots. The entry of a
// server that was killed is taken back only by a server of the same name, so
// each test's server has a name of its own that stays the same from run to
// run (and differs between checkouts, which may run at the same time).

#include "Wait.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>

namespace zevor::test {

inline bool haveJackAndRtmidi() {
    return !QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty() &&
           QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-c", "import rtmidi"}) == 0;
}

struct JackServer {
    QProcess jackd;
    QString name;
    bool up = false;

    explicit JackServer(const QString& role) {
        const QByteArray checkout =
            QCryptographicHash::hash(QByteArrayLiteral(ZEVOR_SOURCE_DIR), QCryptographicHash::Sha1).toHex().left(8);
        name = QStringLiteral("zevor-%1-%2").arg(role, QString::fromLatin1(checkout));
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
        qputenv("JACK_DEFAULT_SERVER", name.toLatin1());
        qputenv("JACK_NO_START_SERVER", "1");
        jackd.setProcessChannelMode(QProcess::MergedChannels);
        jackd.start(QStringLiteral("jackd"), {"-n", name, "-d", "dummy", "-r", "48000", "-p", "256"});
        if (!jackd.waitForStarted(10000)) return;
        up = waitUntil(
            [this] {
                if (jackd.state() != QProcess::Running) return true;
                QProcess lsp;
                lsp.setStandardOutputFile(QProcess::nullDevice());
                lsp.setStandardErrorFile(QProcess::nullDevice());
                lsp.start(QStringLiteral("jack_lsp"));
                return lsp.waitForFinished(10000) && lsp.exitCode() == 0;
            },
            30000) &&
             jackd.state() == QProcess::Running;
    }
    ~JackServer() {
        // Ended only once its clients have left: a server that tells a client
        // already gone that it ends dies of the broken pipe, and a server that
        // died keeps its name taken in the registry.
        if (jackd.state() == QProcess::Running)
            waitUntil([] {
                QProcess lsp;
                lsp.start(QStringLiteral("jack_lsp"));
                if (!lsp.waitForFinished(10000) || lsp.exitCode() != 0) return true;
                for (const QByteArray& port : lsp.readAllStandardOutput().split('\n'))
                    if (!port.isEmpty() && !port.startsWith("system:")) return false;
                return true;
            });
        jackd.terminate();
        if (!jackd.waitForFinished(10000)) jackd.kill();
        jackd.waitForFinished(5000);
    }
};

struct Peer {
    QProcess p;
    QByteArray out;

    Peer() {
        QObject::connect(&p, &QProcess::readyReadStandardOutput, [this] { out += p.readAllStandardOutput(); });
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZEVOR_SOURCE_DIR "/tests/remote/midi_peer.py")});
    }
    ~Peer() {
        p.write("quit\n");
        if (!p.waitForFinished(10000)) p.kill();
    }
    bool ready() { return waitUntil([&] { return out.contains("ready\n"); }, 30000); }
    // One line to the peer; waits for its answer `done` (a line of its own).
    bool command(const QByteArray& line, const QByteArray& done, int timeoutMs = 10000) {
        const int before = int(out.count(done));
        p.write(line + "\n");
        return waitUntil([&] { return int(out.count(done)) > before; }, timeoutMs);
    }
    void send(const char* hex) { EXPECT_TRUE(command(QByteArray("send ") + hex, "sent\n")) << hex; }
};

}  // namespace zevor::test
