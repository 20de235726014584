// The private X display the real-application tests run on: a program that
// connects while others come and go (the tests poll with xdotool while the
// application starts) must never be turned away.
#include "support/PrivateDisplay.h"
#include "support/RealApp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <map>

using zevor::test::haveTool;
using zevor::test::PrivateDisplay;

TEST(PrivateDisplay, ANewcomerConnectsWhileOtherClientsComeAndGo) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("xdotool")))
        GTEST_SKIP() << "servono Xvfb e xdotool";
    PrivateDisplay display(QSize(1920, 1080));
    ASSERT_FALSE(display.name().isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.remove(QStringLiteral("XAUTHORITY"));

    // Short-lived clients, one after another: the server is left without any
    // between two of them, again and again.
    QProcess churn;
    churn.setProcessEnvironment(env);
    churn.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("for i in $(seq 300); do xdotool getmouselocation >/dev/null 2>&1; done")});
    ASSERT_TRUE(churn.waitForStarted(10000));
    int tries = 0, refused = 0;
    while (churn.state() != QProcess::NotRunning || tries < 50) {
        ++tries;
        if (zevor::test::runTool(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")}, env, 20000).isEmpty())
            ++refused;
        churn.waitForFinished(0);
    }
    churn.waitForFinished(60000);
    EXPECT_EQ(refused, 0) << "of " << tries << " connections";
}

// The application names a crash on its standard error, and the test that
// drove it fails for it, even after it had seen everything it looked for.
TEST(RealApplication, ACrashFailsTheTestThatDroveItAndShowsWhereItHappened) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("xdotool")))
        GTEST_SKIP() << "servono Xvfb e xdotool";
    EXPECT_NONFATAL_FAILURE(
        {
            zevor::test::RealApp app;
            ASSERT_TRUE(app.start({}));
            ::kill(pid_t(app.pid()), SIGSEGV);
            app.waitForExit(20000);
        },
        "the application crashed:\nkivo-zevor: arresto per il segnale 11 (SEGV) nel thread \"kivo-zevor\"\n");
}

namespace {

// This process's environment without any display: a server, a container, an SSH session.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

bool writeScript(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() &&
           f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

}  // namespace

// Where no display opens, the application says so in Italian and how to start
// it, and leaves with 1 before Qt could abort with a crash report.
TEST(RealApplication, WithoutADisplayItSaysHowToStartAndLeavesWithoutACrash) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int unused = 4000 + int(::getpid() % 1000);
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) ++unused;
    struct Row {
        const char* what;
        std::map<QString, QString> set;
        QString reason;
    };
    const Row rows[] = {
        {"no display", {}, QStringLiteral("DISPLAY e WAYLAND_DISPLAY non sono impostati")},
        {"xcb asked for", {{"QT_QPA_PLATFORM", "xcb"}}, QStringLiteral("DISPLAY e WAYLAND_DISPLAY non sono impostati")},
        {"an X display nobody serves", {{"DISPLAY", QStringLiteral(":%1").arg(unused)}},
         QStringLiteral("il display X «:%1» non risponde").arg(unused)},
        {"a Wayland socket nobody serves", {{"WAYLAND_DISPLAY", "zevor-nessuno"}, {"XDG_RUNTIME_DIR", dir.path()}},
         QStringLiteral("il display Wayland «zevor-nessuno» non risponde; DISPLAY non è impostato")},
    };
    for (const Row& row : rows) {
        QProcessEnvironment env = withoutDisplay();
        for (const auto& [name, value] : row.set) env.insert(name, value);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(zevor::test::appPath(), {});
        ASSERT_TRUE(app.waitForFinished(60000)) << row.what;
        const QString err = QString::fromUtf8(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << row.what << "\n" << err.toStdString();
        EXPECT_EQ(app.exitCode(), 1) << row.what;
        EXPECT_EQ(err.toStdString(), (QStringLiteral("Nessun display trovato: ") + row.reason +
                                      QStringLiteral(".\nAvvia KIVO Zevor da una sessione grafica, oppure su uno "
                                                     "schermo virtuale: bash scripts/run-xvfb.sh\n"))
                                         .toStdString())
            << row.what;
    }
}

// scripts/run.sh without a display starts the application on the virtual
// screen of scripts/run-xvfb.sh and says so; with one, on that display. The
// set-up and the build are stood in for, and so is the application, which
// reports where it runs.
TEST(RunScript, WithoutADisplayTheApplicationStartsOnTheVirtualScreen) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("xdpyinfo")))
        GTEST_SKIP() << "servono Xvfb e xdpyinfo";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("scripts")) && QDir(dir.path()).mkpath(QStringLiteral("build/apps")));
    for (const char* name : {"run.sh", "run-xvfb.sh"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZEVOR_SOURCE_DIR "/scripts/") + QLatin1String(name),
                                dir.filePath(QStringLiteral("scripts/") + QLatin1String(name))));
    ASSERT_TRUE(writeScript(dir.filePath(QStringLiteral("scripts/setup.sh")), "echo setup\n"));
    ASSERT_TRUE(writeScript(dir.filePath(QStringLiteral("scripts/build.sh")), "echo build\n"));
    ASSERT_TRUE(writeScript(dir.filePath(QStringLiteral("build/apps/kivo-zevor")),
                            "#!/bin/sh\necho \"app [$QT_QPA_PLATFORM] $*\"\n"
                            "d=$(xdpyinfo 2>/dev/null | grep -o 'dimensions: *[0-9x]*' | tr -s ' ')\n"
                            "echo \"${d:-nessuno schermo}\"\n"));
    const auto run = [&](const QProcessEnvironment& env) {
        QProcess script;
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("bash"), {dir.filePath(QStringLiteral("scripts/run.sh")), QStringLiteral("gala.json")});
        EXPECT_TRUE(script.waitForFinished(60000));
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        return script.readAllStandardOutput().toStdString();
    };

    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("ZEVOR_BUILD_DIR"), dir.filePath(QStringLiteral("build")));
    std::string headless = run(env);
    // Its display number is any free one.
    const size_t number = headless.find("Display virtuale :");
    ASSERT_NE(number, std::string::npos) << headless;
    headless.replace(number, headless.find(' ', number + 17) - number, "Display virtuale :N");
    EXPECT_EQ(headless,
              "setup\nbuild\nNessun display: KIVO Zevor parte sullo schermo virtuale di scripts/run-xvfb.sh\n"
              "Display virtuale :N (3840x1080)\napp [xcb] gala.json\ndimensions: 3840x1080\n");

    // A display there (one nobody serves: the stand-in only reports it).
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4999"));
    EXPECT_EQ(run(env), "setup\nbuild\napp [] gala.json\nnessuno schermo\n");
}
