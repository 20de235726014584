// The real application under Xvfb: a show named on the command line opens
// (read on the show-file worker), Ctrl+S writes it (on the worker too) and
// Ctrl+Q leaves, waiting for that work only a bounded time.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "support/PrivateDisplay.h"

namespace {

QString appPath() {
    // The probe is build/tools/zevor-probe, the application build/apps/kivo-zevor.
    QDir build = QFileInfo(QStringLiteral(ZEVOR_PROBE)).dir();
    build.cdUp();
    return build.filePath(QStringLiteral("apps/kivo-zevor"));
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Polls until `ready` gives a text, or a generous deadline passes.
QString waitFor(const std::function<QString()>& ready) {
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        const QString got = ready();
        if (!got.isEmpty()) return got;
        QThread::msleep(200);
    }
    return {};
}

}  // namespace

TEST(ApplicationFiles, OpensSavesAndLeaves) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "serve un display X (xvfb-run)";
    if (!QFileInfo(appPath()).isFile() || !QFileInfo(appPath()).isExecutable()) GTEST_SKIP() << "applicazione non compilata";
    if (QProcess::execute("sh", {"-c", "command -v xdotool >/dev/null"}) != 0) GTEST_SKIP() << "xdotool assente";
    // A display of its own: another test's window must not take the keys.
    zevor::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    display.use();

    QTemporaryDir dir;
    for (const char* sub : {"data", "state", "config/Dorbel", "run"}) ASSERT_TRUE(QDir(dir.path()).mkpath(sub));
    QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QFile conf(dir.filePath("config/Dorbel/KIVO Zevor.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nlegalAcceptedVersion=1\nshowSplash=false\n");
    }
    const QString show = dir.filePath("gala.json");
    {
        QFile f(show);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"format":"Vostrane","version":1,"name":"gala","cues":[{"kind":"blackout","number":"1",)"
                R"("id":"00000000-0000-0000-0000-00000000000A"}]})");
    }

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(appPath(), {show});
    ASSERT_TRUE(app.waitForStarted());
    const QString pid = QString::number(app.processId());

    // The main window takes the show's name once it is read and applied.
    const QString window = waitFor([&] {
        return run("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", "^gala$"}).section('\n', 0, 0);
    });
    ASSERT_FALSE(window.isEmpty()) << app.readAll().toStdString();

    const auto logText = [&] {
        QFile f(dir.filePath("state/Dorbel/Dorbel-diagnostica.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(nessun log)");
    };
    // The show is applied once the log says it is open.
    const QString opened = waitFor([&] {
        return QString::fromStdString(logText()).contains("[Show]  Aperto: gala.json") ? QStringLiteral("ok") : QString();
    });
    ASSERT_EQ(opened, "ok") << logText();

    // Ctrl+S writes the show's own file, as the system writes it (indented).
    // Keys pressed before the window takes input are lost: pressed again
    // until the outcome shows.
    const auto press = [&](const char* keys) {
        run("xdotool", {"windowfocus", "--sync", window});
        run("xdotool", {"key", keys});
    };
    const QString saved = waitFor([&] {
        QFile f(show);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("\n  \"cues\": [")) return QStringLiteral("ok");
        press("ctrl+s");
        return QString();
    });
    EXPECT_EQ(saved, "ok") << logText();

    // Ctrl+Q leaves: the clean show asks nothing and the process ends.
    bool ended = false;
    waitFor([&] {
        press("ctrl+q");
        ended = app.waitForFinished(2000);
        return ended ? QStringLiteral("ok") : QString();
    });
    if (!ended) app.kill();
    EXPECT_TRUE(ended) << app.readAll().toStdString();
    EXPECT_EQ(app.exitCode(), 0);
}
