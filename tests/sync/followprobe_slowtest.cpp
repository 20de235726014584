// `run --real --sync principal` and `run --real --sync backup` as a reviewer runs them: pairing
// by the printed PIN, GO seen on the backup, the clock offset, a stopped principal that continues
// in time, and a killed one whose backup goes silent, retries and takes over.
#include "remote/Wait.h"
#include "support/Probe.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>

using zevor::test::probePath;
using zevor::test::waitUntil;

namespace {

struct Node {
    Node(const QString& dir, const QString& name, QStringList args) : outFile(dir + "/" + name + ".txt") {
        process.setStandardOutputFile(outFile, QIODevice::Append);
        process.start(probePath(), QStringList{"run", "--real", "--sync"} + args +
                                       QStringList{"--state", dir + "/" + name, "--name", name, "new", "-"});
    }
    ~Node() {
        if (process.state() == QProcess::NotRunning) return;
        ::kill(pid_t(process.processId()), SIGCONT);
        process.closeWriteChannel();
        if (!process.waitForFinished(20000)) process.kill();
        process.waitForFinished(5000);
    }
    void say(const QString& line) { process.write((line + "\n").toUtf8()); }
    QString text() const {
        QFile f(outFile);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    bool has(const QString& t, int ms = 60000) {
        return waitUntil([&] { return text().contains(t); }, ms);
    }
    QString capture(const QString& pattern) {
        const QRegularExpression re(pattern);
        QString found;
        waitUntil([&] {
            auto m = re.match(text());
            if (m.hasMatch()) found = m.captured(1);
            return !found.isEmpty();
        }, 60000);
        return found;
    }
    // The last `sync` dump section.
    nlohmann::json dump() {
        const qsizetype before = text().size();
        say("dump");
        nlohmann::json out;
        waitUntil([&] {
            // The dump is printed at once, its braces alone on their lines; event lines come around it.
            const QString t = "\n" + text().mid(before);
            const qsizetype at = t.indexOf("\n{\n");
            const qsizetype end = at < 0 ? -1 : t.indexOf("\n}\n", at);
            if (end < 0) return false;
            try {
                out = nlohmann::json::parse(t.mid(at + 1, end - at + 1).toStdString());
                return out.contains("sync");
            } catch (...) {
                return false;
            }
        }, 30000);
        return out.value("sync", nlohmann::json::object());
    }
    QString outFile;
    QProcess process;
};

// A principal and a backup following it, paired by the printed PIN.
struct Linked {
    explicit Linked(QStringList principalExtra = {}) {
        principal = std::make_unique<Node>(dir.path(), "Regia",
                                           QStringList{"principal", "--listen", "127.0.0.1:0"} + principalExtra);
        principal->say("sync pairing open");
        port = principal->capture("sync: in ascolto 127\\.0\\.0\\.1:(\\d+)");
        backup = std::make_unique<Node>(dir.path(), "Palco",
                                        QStringList{"backup", "--follow", "KIVO Zevor su Regia=127.0.0.1:" + port});
        backup->say("sync connect KIVO Zevor su Regia");
        pin = principal->capture("sync: pin (\\d+) ");
        backup->say("sync pin " + pin);
    }
    bool following() { return backup->has("sync: stato following «KIVO Zevor su Regia»"); }
    QTemporaryDir dir;
    std::unique_ptr<Node> principal, backup;
    QString port, pin;
};

}  // namespace

TEST(SyncFollowProbe, PairGoClockOffsetAndTakeoverAfterAKill) {
    Linked l({"--clock-offset", "50"});
    ASSERT_FALSE(l.port.isEmpty()) << l.principal->text().toStdString();
    ASSERT_FALSE(l.pin.isEmpty()) << l.principal->text().toStdString();
    ASSERT_TRUE(l.following()) << l.backup->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return l.backup->dump().value("hasShow", false); }, 60000));

    l.principal->say("{\"action\":\"go\"}");
    ASSERT_TRUE(waitUntil([&] { return l.backup->dump().value("commandsRepeated", 0) >= 1; }, 60000));
    // Each process's clock has its own origin: the principal's clock read between two of the
    // backup's brackets the true offset.
    const double before = l.backup->dump().value("clock", 0.0);
    const double principalClock = l.principal->dump().value("clock", 0.0);
    auto d = l.backup->dump();
    const double after = d.value("clock", 0.0);
    const double halfTrip = d.value("roundTripMs", 0.0) / 2000.0;
    EXPECT_EQ(d.value("lastCommand", ""), "go");
    EXPECT_GE(d.value("clockOffset", 0.0), principalClock - after - halfTrip - 0.002) << d.dump();
    EXPECT_LE(d.value("clockOffset", 0.0), principalClock - before + halfTrip + 0.002) << d.dump();
    EXPECT_GT(principalClock - after, 49.0) << "the principal's --clock-offset";
    EXPECT_GE(d.value("lagMs", -1.0), 0.0);
    EXPECT_TRUE(d.value("followsPrincipal", false));

    l.backup->say("sync autotakeover on");
    l.principal->process.kill();  // SIGKILL; its entry stays listed
    ASSERT_TRUE(l.backup->has("sync: stato silent «KIVO Zevor su Regia»")) << l.backup->text().toStdString();
    ASSERT_TRUE(l.backup->has("sync: stato tookOver «KIVO Zevor su Regia»", 30000)) << l.backup->text().toStdString();
    EXPECT_TRUE(l.backup->has("sync: suono subentro"));
    EXPECT_FALSE(l.backup->text().contains("sync: stato failed")) << l.backup->text().toStdString();
    d = l.backup->dump();
    EXPECT_TRUE(d.value("outputVisible", false));
    EXPECT_FALSE(d.value("followsPrincipal", true));
}

TEST(SyncFollowProbe, AStoppedPrincipalSilencesTheBackupUnlessItContinuesInTime) {
    Linked l;
    ASSERT_TRUE(l.following()) << l.backup->text().toStdString();
    l.backup->say("sync takeover-seconds 3");
    l.backup->say("sync autotakeover on");
    const pid_t pid = pid_t(l.principal->process.processId());
    // Continued before the threshold: nothing happens. Stopping for a span is the point here, so
    // these two waits are for a time, not a condition.
    ::kill(pid, SIGSTOP);
    waitUntil([] { return false; }, 1500);
    ::kill(pid, SIGCONT);
    waitUntil([] { return false; }, 3000);
    EXPECT_FALSE(l.backup->text().contains("sync: stato silent")) << l.backup->text().toStdString();
    // Stopped for good, the TCP link up: silent, then the takeover.
    ::kill(pid, SIGSTOP);
    ASSERT_TRUE(l.backup->has("sync: stato silent «KIVO Zevor su Regia»", 30000)) << l.backup->text().toStdString();
    ASSERT_TRUE(l.backup->has("sync: stato tookOver «KIVO Zevor su Regia»", 30000));
    EXPECT_TRUE(l.backup->has("sync: suono allarme"));
    ::kill(pid, SIGCONT);
}
