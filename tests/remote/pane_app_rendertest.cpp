// The "Controllo remoto" pane in the real application under Xvfb: Ctrl+,
// opens the settings, Ctrl+Tab shows the pane, the open-network warning is
// drawn in orange, and a message sent with oscsend appears in the monitor
// with its green mark.
#include "FreeUdpPort.h"
#include "support/RealApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace zevor {
namespace {

using test::haveTool;
using test::RealApp;
using test::waitUntil;

bool orange(QRgb p) { return qRed(p) > 230 && qGreen(p) > 120 && qGreen(p) < 175 && qBlue(p) < 50; }
bool green(QRgb p) { return qRed(p) < 90 && qGreen(p) > 170 && qBlue(p) > 60 && qBlue(p) < 120; }

// The pixels that hold, in the given columns of the picture.
int count(const QImage& img, int fromX, int toX, bool (*test)(QRgb)) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = std::max(0, fromX); x < std::min(img.width(), toX); ++x) n += test(img.pixel(x, y));
    return n;
}

TEST(RemotePaneInTheApplication, WarningAndMonitorShowInTheSettingsWindow) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    if (!haveTool(QStringLiteral("oscsend"))) GTEST_SKIP() << "serve oscsend";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const uint16_t port = test::freeUdpPort();
    // OSC on and no allowed host: the open-network warning shows.
    app.setting(QStringLiteral("remoteSettings"),
                QStringLiteral(R"("{\"oscEnabled\":true,\"oscPort\":%1,\"oscAllowedHosts\":\"\"}")").arg(port));
    const QString show = app.path("remoto.json");
    {
        QFile f(show);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"format":"Vostrane","version":1,"name":"remoto","cues":[{"kind":"blackout","number":"1",)"
                R"("name":"Buio","id":"00000000-0000-0000-0000-00000000000B"}]})");
    }
    QDir().mkpath(QStringLiteral(ZEVOR_ARTEFACTS));
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("remoto"), 60000);
    ASSERT_FALSE(main.isEmpty()) << app.log().toStdString();

    app.key(main, QStringLiteral("ctrl+comma"));
    const QString settings = app.waitForWindow(QStringLiteral("Impostazioni"));
    ASSERT_FALSE(settings.isEmpty());
    // A grab taken before the window's first paint shows whatever was there.
    QImage img;
    EXPECT_TRUE(waitUntil([&] {
        img = app.grab(settings);
        return !img.isNull() && count(img, 0, img.width(), orange) == 0;
    }, 20000)) << "the general tab shows no warning";

    app.key(settings, QStringLiteral("ctrl+Tab"));
    ASSERT_TRUE(waitUntil([&] {
        img = app.grab(settings);
        return img.width() >= 960 && count(img, 0, img.width() / 2, orange) > 150;
    })) << "no orange warning on the left";
    // Nothing received yet: no green mark on the monitor's side.
    const int monitorFrom = img.width() - 380;  // the monitor is at least 320 wide
    EXPECT_LT(count(img, monitorFrom, img.width(), green), 10);

    // The listener opens at launch; until it does, datagrams are lost, so one is sent until it shows.
    const bool listed = waitUntil([&] {
        QProcess p;
        p.start(QStringLiteral("oscsend"), {QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("/vostrane/next")});
        p.waitForFinished(30000);
        img = app.grab(settings);
        return count(img, monitorFrom, img.width(), green) > 20;
    }, 60000);
    EXPECT_TRUE(listed) << "the handled message's mark did not appear in the monitor";
    const QString artefacts = QStringLiteral(ZEVOR_ARTEFACTS);
    img.save(artefacts + QStringLiteral("/settings-remote-app.png"));
    app.stop();
}

}  // namespace
}  // namespace zevor
