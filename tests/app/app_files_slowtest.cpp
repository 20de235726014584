// The real application under Xvfb: a show named on the command line opens
// (read on the show-file worker), Ctrl+S writes it (on the worker too) and
// Ctrl+Q leaves, waiting for that work only a bounded time. With the scan service on, a tablet
// is welcomed and shown no PIN while the scan window is closed.
#include "scan/PrivateAvahi.h"
#include "support/RealApp.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <vector>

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

using zevor::test::listeningPorts;

TEST(ApplicationScan, WelcomesATabletAndShowsNoPinWhileTheScanWindowIsClosed) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("ss"))) GTEST_SKIP() << "servono Xvfb e ss";
    // The listener counts only once it is advertised: a daemon of the test's own.
    zevor::test::PrivateAvahi avahi;
    if (const QString why = avahi.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    app.environment().insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), avahi.busAddress());
    app.setting(QStringLiteral("scanEnabled"), QStringLiteral("true"));
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    std::vector<int> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = listeningPorts(app.pid())).empty(); }, 60000))
        << app.log().toStdString();
    // The process may listen for other services too: the scan service is the one that welcomes.
    bool welcomed = false;
    for (int port : ports) {
        QProcess tablet;
        tablet.start(QStringLiteral("python3"), {ZEVOR_SOURCE_DIR "/tests/devicelink/tablet_peer.py", "--port",
                                                 QString::number(port), "--key-file", app.path("tablet.json"), "--send",
                                                 "hello"});
        ASSERT_TRUE(tablet.waitForStarted(30000));
        tablet.write("\n");  // no PIN to type: it gives up after the answer
        tablet.closeWriteChannel();
        if (!tablet.waitForFinished(60000)) tablet.kill();
        const QString out = QString::fromUtf8(tablet.readAllStandardOutput());
        if (!out.contains(QStringLiteral("\"welcome\""))) continue;
        welcomed = true;
        EXPECT_TRUE(out.contains(QStringLiteral("\"name\": \"KIVO Zevor su "))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Apri «Scansione palco» su KIVO Zevor per vedere il PIN."))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("need-pin"))) << out.toStdString();
    }
    EXPECT_TRUE(welcomed) << app.log().toStdString();
}
