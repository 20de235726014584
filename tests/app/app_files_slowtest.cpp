// The real application under Xvfb: a show named on the command line opens
// (read on the show-file worker), Ctrl+S writes it (on the worker too) and
// Ctrl+Q leaves, waiting for that work only a bounded time.
#include "support/RealApp.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using zevor::test::haveTool;
using zevor::test::RealApp;
using zevor::test::waitUntil;

TEST(ApplicationFiles, OpensSavesAndLeaves) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("xdotool"))) GTEST_SKIP() << "servono Xvfb e xdotool";
    // A display of its own: another test's window must not take the keys.
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    const QString show = app.path("gala.json");
    {
        QFile f(show);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"format":"Vostrane","version":1,"name":"gala","cues":[{"kind":"blackout","number":"1",)"
                R"("id":"00000000-0000-0000-0000-00000000000A"}]})");
    }
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();

    // The main window takes the show's name once it is read and applied.
    const QString window = app.waitForWindow(QStringLiteral("gala"), 60000);
    ASSERT_FALSE(window.isEmpty()) << app.log().toStdString();
    const auto logText = [&] { return app.log().toStdString(); };

    // Ctrl+S writes the show's own file, as the system writes it (indented).
    // Keys pressed before the window takes input are lost: pressed again
    // until the outcome shows.
    const auto press = [&](const char* keys) { app.key(window, QString::fromLatin1(keys)); };
    const bool saved = waitUntil([&] {
        QFile f(show);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("\n  \"cues\": [")) return true;
        press("ctrl+s");
        return false;
    }, 60000);
    EXPECT_TRUE(saved) << logText();

    // Ctrl+Q leaves: the clean show asks nothing and the process ends.
    int exitCode = -1;
    waitUntil([&] {
        press("ctrl+q");
        return (exitCode = app.waitForExit(2000)) != -1;
    }, 60000);
    EXPECT_EQ(exitCode, 0) << app.output().toStdString();
}
