// The real application with OSC switched on in its settings: oscsend GOes and
// stops the show through the remote-control service.
#include "FreeUdpPort.h"
#include "support/RealApp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zevor {
namespace {

using test::freeUdpPort;

using test::haveTool;
using test::RealApp;
using test::waitUntil;

void oscsend(uint16_t port, const QString& address) {
    QProcess p;
    p.start(QStringLiteral("oscsend"), {QStringLiteral("127.0.0.1"), QString::number(port), address});
    p.waitForFinished(30000);
}

TEST(RemoteInApplication, OscsendGoesAndStopsTheRealApplication) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("xdotool")) || !haveTool(QStringLiteral("oscsend")))
        GTEST_SKIP() << "servono Xvfb, xdotool e oscsend";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    const uint16_t port = freeUdpPort();
    app.setting(QStringLiteral("remoteSettings"),
                QStringLiteral(R"("{\"oscEnabled\":true,\"oscPort\":%1,\"oscAllowedHosts\":\"127.0.0.1\"}")").arg(port));
    const QString show = app.path("remoto.json");
    {
        QFile f(show);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"format":"Vostrane","version":1,"name":"remoto","cues":[{"kind":"blackout","number":"1",)"
                R"("name":"Buio","id":"00000000-0000-0000-0000-00000000000B"}]})");
    }
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    ASSERT_FALSE(app.waitForWindow(QStringLiteral("remoto"), 60000).isEmpty()) << app.log().toStdString();

    // The listener opens at launch; until it does, datagrams are lost, so GO is sent again until it shows.
    const bool went = waitUntil([&] {
        if (app.log().contains(QStringLiteral("Cue 1 «"))) return true;
        oscsend(port, QStringLiteral("/vostrane/go"));
        return false;
    }, 60000);
    EXPECT_TRUE(went) << app.log().toStdString();
    const bool stopped = waitUntil([&] {
        if (app.log().contains(QStringLiteral("Stop tutto"))) return true;
        oscsend(port, QStringLiteral("/vostrane/stop"));
        return false;
    }, 60000);
    EXPECT_TRUE(stopped) << app.log().toStdString();
    app.stop();
}

}  // namespace
}  // namespace zevor
