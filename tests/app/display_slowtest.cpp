// The private X display the real-application tests run on: a program that
// connects while others come and go (the tests poll with xdotool while the
// application starts) must never be turned away.
#include "support/PrivateDisplay.h"
#include "support/RealApp.h"

#include <QProcess>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>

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
