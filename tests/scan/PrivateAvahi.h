#pragma once
// An Avahi daemon of the test's own: in a private network namespace with only lo, on a system bus
// of its own (tests/scan/avahi_netns.sh). Programs outside reach it through `environment()`
// (DBUS_SYSTEM_BUS_ADDRESS), so they publish and browse there and never on the real network.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zevor::test {

class PrivateAvahi {
public:
    // Empty when the daemon answers; otherwise why it cannot run here. `inner` runs inside once
    // the daemon answers: it must print "avahi-ready" and live until its standard input closes.
    QString start(const QString& inner = QStringLiteral("echo avahi-ready; cat >/dev/null")) {
        for (const char* tool : {"unshare", "ip", "dbus-daemon", "avahi-daemon", "avahi-browse"})
            if (QStandardPaths::findExecutable(tool).isEmpty() &&
                QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"}).isEmpty())
                return QStringLiteral("manca %1 (avahi-daemon, avahi-utils, dbus, iproute2)").arg(tool);
        QProcess check;
        check.start("unshare", {"-n", "-m", "true"});
        if (!check.waitForFinished(30000) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
            return QStringLiteral("namespaces refused here (unshare -n -m): ") + QString::fromUtf8(check.readAllStandardError());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // Inside: says it is ready, then lives until its standard input closes.
        process_.start("unshare", {"-n", "-m", ZEVOR_SOURCE_DIR "/tests/scan/avahi_netns.sh", dir_.path(), "bash", "-c",
                                   inner});
        for (int i = 0; i < 600 && !output().contains("avahi-ready") && process_.state() != QProcess::NotRunning; ++i)
            process_.waitForReadyRead(100);
        if (!output().contains("avahi-ready"))
            return QStringLiteral("the private Avahi daemon did not start: ") + output();
        return {};
    }
    ~PrivateAvahi() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();  // the script stops what it started
        if (!process_.waitForFinished(30000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // A line to the inner command's standard input.
    void send(const QByteArray& line) { process_.write(line + '\n'); }
    QString folder() const { return dir_.path(); }
    QString busAddress() const { return QStringLiteral("unix:path=") + dir_.filePath("bus"); }
    QProcessEnvironment environment() const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", busAddress());
        return env;
    }
    QString output() {
        out_ += QString::fromUtf8(process_.readAll());
        return out_;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString out_;
};

}  // namespace zevor::test
