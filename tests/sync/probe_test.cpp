// zevor-probe rights, link labels sync, link proof --binding and sync-client, as a reviewer runs them.
#include "support/Probe.h"
#include "sync/SyncRig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

// Runs the zevor-probe program as a child process and checks its exit code, output and error text.
// The rights and link tests are single runs with everything given up front. The pairing test runs
// the probe beside a live principal from SyncRig: the test has to wait for the principal's PIN,
// hand it over through a file and then drive the principal's ticks until the probe exits.
TEST(ProbeSync, RightsSummaryAndEachCommand) {
    const QString rights = writeTempFile("rights.json", R"({"show":false,"board":true,"master":true,"layers":[2]})");
    auto all = runProbe({"rights", rights});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    const QStringList lines = all.out.split('\n', Qt::SkipEmptyParts);
    // One summary line plus one line for each of the 39 actions.
    ASSERT_EQ(lines.size(), 40);
    EXPECT_EQ(lines[0], QStringLiteral("riepilogo: linee Principale · tabellone · master"));
    EXPECT_EQ(lines[1], QStringLiteral("go: rifiutato"));
    EXPECT_TRUE(lines.contains(QStringLiteral("masterVideo: permesso")));
    EXPECT_TRUE(lines.contains(QStringLiteral("boardReset: permesso")));

    // A show gives the cues' lines; unknown actions are refused; a bad line is named.
    const QString show = writeTempFile(
        "show.json",
        R"({"format":"Vostrane","version":1,"name":"S","cues":[{"id":"0F8C5E4A-1B2C-4D5E-8F90-A1B2C3D4E5F6","number":"1","kind":"generator","layer":2}]})");
    const QByteArray commands = "{\"action\":\"play\",\"cueID\":\"0f8c5e4a-1b2c-4d5e-8f90-a1b2c3d4e5f6\"}\n"
                                "{\"action\":\"play\"}\n{\"action\":\"stopLayer\",\"number\":3}\n"
                                "{\"action\":\"explode\"}\nnot json\n";
    auto some = runProbe({"rights", rights, "--show", show, "-"}, commands);
    EXPECT_EQ(some.exitCode, 1);
    EXPECT_EQ(some.out, QStringLiteral("riepilogo: linee Principale · tabellone · master\nplay: permesso\nplay: rifiutato\n"
                                       "stopLayer: rifiutato\nexplode: rifiutato\n"));
    EXPECT_TRUE(some.err.contains(QStringLiteral("riga 5: comando non leggibile"))) << some.err.toStdString();
    EXPECT_EQ(runProbe({"rights", writeTempFile("bad.json", R"({"show":true})")}).exitCode, 1);
}

TEST(ProbeSync, LabelsAndBoundProof) {
    auto labels = runProbe({"link", "labels", "sync"});
    EXPECT_EQ(labels.out, QStringLiteral("cliente: zevor-sync-follower\nserver: zevor-sync-principal\n"));
    const QByteArray key(32, 'k');
    // The expected proof takes the binding as its base64 text, joined to the nonce by a colon, not
    // as decoded bytes.
    auto proof = runProbe({"link", "proof", "--binding", "QklORA==", QString::fromLatin1(key.toBase64()), "L", "N"});
    EXPECT_EQ(proof.out.trimmed(), devicelink::ScanPairing::proof(key, "L", QStringLiteral("N:QklORA==")));
}

TEST(ProbeSync, SyncClientPairsByThePrintedPinAndFollows) {
    SyncRig r;
    QTemporaryDir dir;
    const QString pinFile = dir.filePath("principal.txt");
    const QString keys = dir.filePath("keys.json");
    QProcess client;
    client.start(probePath(), {"sync-client", QStringLiteral("127.0.0.1:%1").arg(r.port()), "--id",
                               "DDDDDDDD-0000-4000-8000-000000000001", "--keys", keys, "--name", "Riserva", "--pin-from",
                               pinFile, "--pings", "2", "--stay", "1.5"});
    ASSERT_TRUE(client.waitForStarted());
    // The PIN exists only once the client has asked to pair, so the client starts before its PIN
    // file is there.
    ASSERT_TRUE(waitUntil([&] { return r.service->pairingPIN().has_value(); }));
    QFile f(pinFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("sync: in ascolto\nsync: pin " + r.service->pairingPIN()->toLatin1() + " «Riserva» 127.0.0.1\n");
    // Closing flushes the buffered text, so the other process can read it.
    f.close();
    // The principal's ticks run on virtual time: one every 250 ms once the client is linked, so
    // virtual time runs at twice the real pace and the client's pings keep the link alive.
    QElapsedTimer sinceTick;
    sinceTick.start();
    ASSERT_TRUE(waitUntil([&] {
        if (!r.service->links().empty() && sinceTick.elapsed() >= 250) {
            r.tick();
            sinceTick.restart();
        }
        return client.state() == QProcess::NotRunning;
    }, 60000));
    const QString out = QString::fromUtf8(client.readAllStandardOutput());
    EXPECT_EQ(client.exitCode(), 0) << out.toStdString() << client.readAllStandardError().toStdString();
    const auto lines = out.split('\n', Qt::SkipEmptyParts);
    // Gives the first line of a kind, or -1. Since welcome must be at 0 or later and each next
    // kind strictly after the one before, a missing kind fails the chain too.
    auto at = [&](const char* kind) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(QStringLiteral("\"kind\":\"%1\"").arg(QLatin1String(kind)))) return i;
        return -1;
    };
    EXPECT_GE(at("welcome"), 0);
    EXPECT_GT(at("paired"), at("welcome"));
    EXPECT_GT(at("authenticated"), at("paired"));
    EXPECT_GT(at("pong"), at("authenticated"));
    EXPECT_GT(at("show"), at("pong"));
    // value() returns an empty string for index -1, so a missing show fails here without reading
    // out of range.
    EXPECT_TRUE(lines.value(at("show")).contains("\"cues\":3")) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("\"kind\":\"show\"")), 1) << "no resend while nothing changes";
    EXPECT_FALSE(out.contains(QStringLiteral("\"key\""))) << "the paired key is summarised away";
    EXPECT_TRUE(QFile::exists(keys));
}
