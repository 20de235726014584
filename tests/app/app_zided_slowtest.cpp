// The real application under Xvfb with the control-room service on: it starts the server at
// launch, publishes it through a private Avahi daemon and welcomes a tablet, which is told to open
// «iPad di zided» for a PIN while that window is closed.
#include "scan/PrivateAvahi.h"
#include "support/RealApp.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <vector>

using zevor::test::haveTool;
using zevor::test::listeningPorts;
using zevor::test::RealApp;
using zevor::test::waitUntil;

TEST(ApplicationZided, WelcomesATabletAndShowsNoPinWhileTheWindowIsClosed) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("ss"))) GTEST_SKIP() << "servono Xvfb e ss";
    zevor::test::PrivateAvahi avahi;
    if (const QString why = avahi.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    app.environment().insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), avahi.busAddress());
    app.setting(QStringLiteral("zidedEnabled"), QStringLiteral("true"));
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    std::vector<int> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = listeningPorts(app.pid())).empty(); }, 60000))
        << app.log().toStdString();
    bool welcomed = false;
    for (int port : ports) {
        QProcess tablet;
        tablet.start(QStringLiteral("python3"), {ZEVOR_SOURCE_DIR "/tests/devicelink/tablet_peer.py", "--port",
                                                 QString::number(port), "--key-file", app.path("tablet.json"),
                                                 "--protocol", "zided", "--hello-first", "--send", ""});
        ASSERT_TRUE(tablet.waitForStarted(30000));
        tablet.write("\n");  // no PIN to type: it gives up after the answer
        tablet.closeWriteChannel();
        if (!tablet.waitForFinished(60000)) tablet.kill();
        const QString out = QString::fromUtf8(tablet.readAllStandardOutput());
        if (!out.contains(QStringLiteral("Apri «iPad di zided» su KIVO Zevor per vedere il PIN."))) continue;
        welcomed = true;
        EXPECT_TRUE(out.contains(QStringLiteral("\"name\": \"KIVO Zevor su "))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("\"version\": 1"))) << out.toStdString();
    }
    EXPECT_TRUE(welcomed) << app.log().toStdString();
    // Published under its type on the private daemon.
    EXPECT_TRUE(waitUntil(
        [&] {
            QProcess browse;
            browse.setProcessEnvironment(avahi.environment());
            browse.start("avahi-browse", {"-rpt", "_dorbel-zided._tcp"});
            browse.waitForFinished(30000);
            return browse.readAllStandardOutput().contains("_dorbel-zided._tcp");
        },
        60000));
}
