#pragma once
// One `zevor-probe run --real --sync ROLE` process fed line by line, its output in a file, and two
// of them linked by the printed PIN.
#include "remote/Wait.h"
#include "support/Probe.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>

namespace zevor::test {

struct ProbeNode {
    ProbeNode(const QString& dir, const QString& name, QStringList args, const QString& show = QStringLiteral("new"))
        : outFile(dir + "/" + name + ".txt") {
        process.setStandardOutputFile(outFile, QIODevice::Append);
        process.start(probePath(), QStringList{"run", "--real", "--sync"} + args +
                                       QStringList{"--state", dir + "/" + name, "--name", name, show, "-"});
    }
    ~ProbeNode() { stop(); }
    // Ends the run as its script ends, so its settings are written.
    void stop() {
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
    // The first capture of `pattern` written after position `from` of the output.
    QString capture(const QString& pattern, qsizetype from = 0) {
        const QRegularExpression re(pattern);
        QString found;
        waitUntil([&] {
            auto m = re.match(text().mid(from));
            if (m.hasMatch()) found = m.captured(1);
            return !found.isEmpty();
        }, 60000);
        return found;
    }
    // The whole dump printed for a `dump` line said now.
    nlohmann::json fullDump() {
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
        return out;
    }
    nlohmann::json dump() { return fullDump().value("sync", nlohmann::json::object()); }

    QString outFile;
    QProcess process;
};

inline const QString kPrincipalName = QStringLiteral("KIVO Zevor su Regia");

// A principal "Regia" and a follower "Palco" of `role` following it, paired by the printed PIN.
struct LinkedNodes {
    explicit LinkedNodes(const QString& role = QStringLiteral("backup"), QStringList principalExtra = {},
                         QStringList followerExtra = {}) {
        principal = std::make_unique<ProbeNode>(dir.path(), "Regia",
                                                QStringList{"principal", "--listen", "127.0.0.1:0"} + principalExtra);
        principal->say("sync pairing open");
        port = principal->capture("sync: in ascolto 127\\.0\\.0\\.1:(\\d+)");
        follower = std::make_unique<ProbeNode>(dir.path(), "Palco",
                                               QStringList{role, "--follow", kPrincipalName + "=127.0.0.1:" + port} +
                                                   followerExtra);
        follower->say("sync connect " + kPrincipalName);
        pin = principal->capture("sync: pin (\\d+) ");
        follower->say("sync pin " + pin);
        deviceID = principal->capture("sync: collegato (\\S+)");
    }
    bool following() { return follower->has("sync: stato following «" + kPrincipalName + "»"); }
    QTemporaryDir dir;
    std::unique_ptr<ProbeNode> principal, follower;
    QString port, pin, deviceID;
};

}  // namespace zevor::test
