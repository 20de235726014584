#pragma once
// Tests of the Secret Service: this test binary run again inside a private session bus with an
// unlocked gnome-keyring of its own, and a session bus where nothing answers.
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace zevor::test {

// The programs the private keyring needs that this machine lacks, as one text.
inline QString missingKeyringPrograms() {
    QString missing;
    for (const char* program : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            missing += QString::fromLatin1(program) + QLatin1Char(' ');
    return missing;
}

struct InsideRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Runs the tests matching `filter` (disabled ones too) of this binary in a fresh home with its
// own session bus and keyring.
inline InsideRun runInsidePrivateKeyring(const QString& filter) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString script = QStringLiteral(
        "printf zevor | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec \"$0\" "
        "--gtest_filter=%1 --gtest_also_run_disabled_tests").arg(filter);
    p.start("dbus-run-session", {"--", "sh", "-c", script, QCoreApplication::applicationFilePath()});
    InsideRun run;
    run.finished = p.waitForFinished(240000);
    run.exitCode = p.exitCode();
    run.output = QString::fromUtf8(p.readAll());
    return run;
}

// A session bus address where nothing answers.
inline const char* const kNoSessionBus = "unix:path=/nonexistent/zevor-no-bus";

// While it lives, this process's session bus is one where nothing answers.
class NoSessionBus {
public:
    NoSessionBus() : saved_(qgetenv("DBUS_SESSION_BUS_ADDRESS")) { qputenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus); }
    ~NoSessionBus() {
        if (saved_.isNull()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else qputenv("DBUS_SESSION_BUS_ADDRESS", saved_);
    }
    NoSessionBus(const NoSessionBus&) = delete;
    NoSessionBus& operator=(const NoSessionBus&) = delete;

private:
    QByteArray saved_;
};

}  // namespace zevor::test
