// The real application under Xvfb with the control-room service on: «iPad di zided» opens from
// the side menu, xdotool finds it by name, and when a tablet asks to pair the pane shows the PIN
// in its large yellow digits (one screenshot, looked at for the yellow).
#include "support/Probe.h"
#include "support/RealApp.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using zevor::test::haveTool;
using zevor::test::listeningPorts;
using zevor::test::RealApp;
using zevor::test::runTool;
using zevor::test::waitUntil;

using zevor::test::yellowPixels;

TEST(ZidedPaneInTheApplication, OpensFromTheSideMenuAndShowsThePinWhenATabletAsks) {
    for (const char* tool : {"Xvfb", "xdotool", "ss", "import", "python3"})
        if (!haveTool(QString::fromLatin1(tool))) GTEST_SKIP() << "servono Xvfb, xdotool, ss, imagemagick e python3";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    app.setting(QStringLiteral("zidedEnabled"), QStringLiteral("true"));
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    const QString main = app.windows().front().id;

    // Prepare mode's side menu: the pane is its ninth entry, after "Computer di riserva…".
    const QString window = app.openFromSideMenu(main, 8, QStringLiteral("iPad di zided"));
    ASSERT_FALSE(window.isEmpty()) << app.log().toStdString();
    const QByteArray found = runTool(QStringLiteral("xdotool"), {"search", "--name", "iPad di zided"}, app.environment());
    EXPECT_FALSE(found.trimmed().isEmpty());
    const QImage closed = app.grab(window);
    EXPECT_GE(closed.width(), 520);
    EXPECT_GE(closed.height(), 360);
    EXPECT_EQ(yellowPixels(closed), 0) << "no PIN before a tablet asks";

    // A tablet on every port the application listens on: the control-room listener asks for a PIN.
    std::vector<int> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = listeningPorts(app.pid())).empty(); }, 60000));
    QTemporaryDir keys;
    std::vector<std::unique_ptr<QProcess>> tablets;
    for (int port : ports) {
        auto tablet = std::make_unique<QProcess>();
        tablet->start(QStringLiteral("python3"),
                      {ZEVOR_SOURCE_DIR "/tests/devicelink/tablet_peer.py", "--port", QString::number(port), "--key-file",
                       keys.filePath(QStringLiteral("k%1.json").arg(port)), "--protocol", "zided", "--hello-first",
                       "--send", ""});
        tablets.push_back(std::move(tablet));
    }
    QImage shot;
    const bool pin = waitUntil([&] {
        shot = app.grab(window);
        return yellowPixels(shot) > 200;
    }, 60000);
    shot.save(app.path("ipad-di-zided.png"));
    for (auto& t : tablets) {
        t->kill();
        t->waitForFinished(5000);
    }
    EXPECT_TRUE(pin) << app.log().toStdString();
}
