// The real application under Xvfb as principal: "Computer di riserva" opens from the side menu,
// xdotool finds it by name, and when a scripted follower asks to pair the window shows the PIN in
// its large yellow digits (one screenshot, looked at for the yellow).
#include "scan/PrivateAvahi.h"
#include "support/Probe.h"
#include "support/RealApp.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using zevor::test::haveTool;
using zevor::test::listeningPorts;
using zevor::test::RealApp;
using zevor::test::runTool;
using zevor::test::waitUntil;

using zevor::test::yellowPixels;

TEST(SyncWindowInTheApplication, OpensFromTheSideMenuAndShowsThePinWhenAFollowerAsks) {
    for (const char* tool : {"Xvfb", "xdotool", "ss", "import"})
        if (!haveTool(QString::fromLatin1(tool))) GTEST_SKIP() << "servono Xvfb, xdotool, ss e imagemagick";
    zevor::test::PrivateAvahi avahi;
    if (const QString why = avahi.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    app.environment().insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), avahi.busAddress());
    app.setting(QStringLiteral("syncRole"), QStringLiteral("principal"));
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    const QString main = app.windows().front().id;

    // Prepare mode's side menu: the sync window is its eighth entry.
    const QString window = app.openFromSideMenu(main, 7, QStringLiteral("Computer di riserva"));
    ASSERT_FALSE(window.isEmpty()) << app.log().toStdString();
    const QByteArray found = runTool(QStringLiteral("xdotool"), {"search", "--name", "Computer di riserva"}, app.environment());
    EXPECT_FALSE(found.trimmed().isEmpty());
    EXPECT_EQ(yellowPixels(app.grab(window)), 0) << "no PIN before anyone asks";

    // A follower on every port the application listens on: the sync listener's asks for a PIN.
    std::vector<int> ports;
    ASSERT_TRUE(waitUntil([&] { return (ports = listeningPorts(app.pid())).size() >= 1; }, 60000));
    QTemporaryDir keys;
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int port : ports) {
        auto client = std::make_unique<QProcess>();
        client->start(zevor::test::probePath(),
                      {"sync-client", QStringLiteral("127.0.0.1:%1").arg(port), "--id",
                       "DDDDDDDD-0000-4000-8000-000000000001", "--keys", keys.filePath("k.json"), "--name", "Palco",
                       "--pin-from", keys.filePath("mai"), "--stay", "60"});
        clients.push_back(std::move(client));
    }
    QImage shot;
    const bool pin = waitUntil([&] {
        shot = app.grab(window);
        return yellowPixels(shot) > 200;
    }, 60000);
    shot.save(app.path("finestra-sync.png"));
    for (auto& c : clients) {
        c->kill();
        c->waitForFinished(5000);
    }
    EXPECT_TRUE(pin) << app.log().toStdString();
}
