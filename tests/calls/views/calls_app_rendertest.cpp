// The real application under Xvfb: calls switched on in the settings listen on their port from
// the launch; Ctrl+Alt+K opens "Chiamate"; "Copia link" puts the link on the X clipboard (read
// with xclip); the master token is in neither the settings nor the key file.
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::RealApp;
using test::waitUntil;

quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::AnyIPv4, 0);
    return s.serverPort();
}

TEST(CallsInTheApplication, ListensFromTheLaunchAndCopiesTheLinkToTheClipboard) {
    ASSERT_TRUE(test::haveTool("Xvfb") && test::haveTool("xdotool") && test::haveTool("xclip"))
        << "servono Xvfb, xdotool e xclip";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const quint16 port = freePort();
    app.setting(QStringLiteral("callsEnabled"), QStringLiteral("true"));
    app.setting(QStringLiteral("callsPort"), QString::number(port));
    ShowFile show;
    show.name = QStringLiteral("ospiti");
    const QString path = app.path(QStringLiteral("ospiti.json"));
    ASSERT_FALSE(show.write(path));
    ASSERT_TRUE(app.start({path})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("ospiti"));
    ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();

    // The server was started at launch: the port is open before any window.
    EXPECT_TRUE(waitUntil([&] {
        const auto ports = test::listeningPorts(app.pid());
        return std::find(ports.begin(), ports.end(), int(port)) != ports.end();
    })) << app.log().toStdString();

    app.key(main, QStringLiteral("ctrl+alt+k"));
    const QString calls = app.waitForWindow(QStringLiteral("Chiamate"));
    ASSERT_FALSE(calls.isEmpty()) << app.log().toStdString();
    const QRect geometry = app.geometry(calls);
    EXPECT_GE(geometry.width(), 600);
    EXPECT_GE(geometry.height(), 560);

    // From the switch, Tab reaches the first row's "Copia link".
    const QRegularExpression link(QStringLiteral("^https://[^/:]+:%1/1\\?k=[a-hjkmnp-z2-9]{20}$").arg(port));
    const auto clipboard = [&] {
        QProcess xclip;
        xclip.setProcessEnvironment(app.environment());
        xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
        xclip.waitForFinished(10000);
        return QString::fromUtf8(xclip.readAllStandardOutput()).trimmed();
    };
    app.key(calls, QStringLiteral("Tab"));
    app.key(calls, QStringLiteral("space"));
    QString copied;
    ASSERT_TRUE(waitUntil([&] { return link.match(copied = clipboard()).hasMatch(); }, 20000))
        << "negli appunti: " << copied.toStdString();

    RecordProperty("link", copied.toStdString());
    // The token is kept for the run only here (no Secret Service): in no file of the run.
    const QString key = copied.section(QStringLiteral("?k="), 1);
    QDirIterator files(app.folder().path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (f.size() > 4'000'000 || !f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains("callsToken")) << f.fileName().toStdString();
        EXPECT_FALSE(bytes.contains(key.toUtf8())) << f.fileName().toStdString();
    }
}

}  // namespace
}  // namespace zevor
