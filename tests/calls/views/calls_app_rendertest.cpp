// The real application under Xvfb: calls switched on in the settings listen on their port from
// the launch; Ctrl+Alt+K opens "Chiamate"; "Copia link" puts the link on the X clipboard (read
// with xclip); the master token is in neither the settings nor the key file. A guest in headless
// Chromium on that link, its red camera on the output window once its live cue is on air.
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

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


// The guest's side of a real application: the link copied from "Chiamate", the page joined in
// headless Chromium with a red fake camera, GO on the live cue "call:1": the page says "IN ONDA"
// and the output window shows the guest's colour.
TEST(CallsInTheApplication, AGuestOnAirShowsItsCameraOnTheOutputWindow) {
    ASSERT_TRUE(test::haveTool("Xvfb") && test::haveTool("xdotool") && test::haveTool("xclip") &&
                test::haveTool("ffmpeg"))
        << "servono Xvfb, xdotool, xclip e ffmpeg";
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "/usr/bin/python3 missing";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const quint16 port = freePort();
    app.setting(QStringLiteral("callsEnabled"), QStringLiteral("true"));
    app.setting(QStringLiteral("callsPort"), QString::number(port));
    ShowFile show;
    show.name = QStringLiteral("ospiti");
    OutputConfig output(QStringLiteral("Uscita 1"));
    output.windowed = true;
    show.outputs = std::vector<OutputConfig>{output};
    Cue cue;
    cue.number = QStringLiteral("1");
    cue.kind = CueKind::live;
    cue.liveSourceID = QStringLiteral("call:1");
    show.cues = {cue};
    const QString path = app.path(QStringLiteral("ospiti.json"));
    ASSERT_FALSE(show.write(path));
    ASSERT_TRUE(app.start({path})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("ospiti"));
    ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();
    app.key(main, QStringLiteral("ctrl+shift+o"));
    const QString out = app.waitForWindow(QStringLiteral("Uscita 1"));
    ASSERT_FALSE(out.isEmpty()) << app.log().toStdString();

    app.key(main, QStringLiteral("ctrl+alt+k"));
    const QString calls = app.waitForWindow(QStringLiteral("Chiamate"));
    ASSERT_FALSE(calls.isEmpty()) << app.log().toStdString();
    const auto clipboard = [&] {
        QProcess xclip;
        xclip.setProcessEnvironment(app.environment());
        xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
        xclip.waitForFinished(10000);
        return QString::fromUtf8(xclip.readAllStandardOutput()).trimmed();
    };
    app.key(calls, QStringLiteral("Tab"));
    app.key(calls, QStringLiteral("space"));
    QString link;
    ASSERT_TRUE(waitUntil([&] { return (link = clipboard()).startsWith(QLatin1String("https://")); }, 20000));
    // The link names this computer's address; the server listens on every address, so loopback
    // reaches it on any machine.
    link.replace(QRegularExpression(QStringLiteral("^https://[^/:]+:")), QStringLiteral("https://127.0.0.1:"));
    // "Chiamate" opened over the middle of the output window: without a compositor a grab of
    // the output shows black wherever another window covers it. Beside it, as an operator would.
    const QRect outputBox = app.geometry(out), callsBox = app.geometry(calls);
    app.move(calls, outputBox.left() > callsBox.width() + 10 ? 0 : outputBox.right() + 10, outputBox.top());
    ASSERT_FALSE(app.geometry(calls).intersects(outputBox)) << "«Chiamate» copre ancora l'uscita";

    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("red.y4m"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0xE01818:s=320x240:r=30",
                                            "-t", "1", "-pix_fmt", "yuv420p", video});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZEVOR_SOURCE_DIR "/tests/calls/guest_browser.py"), link,
                                                       QStringLiteral("Anna"), "180", "--video", video});
    ASSERT_TRUE(browser.waitForStarted());
    QString page;
    QJsonObject last;
    const auto pageSays = [&](const std::function<bool(const QJsonObject&)>& match, int ms) {
        return waitUntil([&] {
            browser.waitForReadyRead(20);
            while (browser.canReadLine()) {
                const QString l = QString::fromUtf8(browser.readLine()).trimmed();
                page += l + QLatin1Char('\n');
                last = QJsonDocument::fromJson(l.toUtf8()).object();
                if (match(last)) return true;
            }
            return false;
        }, ms);
    };
    ASSERT_TRUE(pageSays([](const QJsonObject& o) { return o.contains(QLatin1String("title")) || o.contains(QLatin1String("skip")); },
                         90000))
        << page.toStdString();
    if (last.contains(QLatin1String("skip"))) GTEST_SKIP() << last[QLatin1String("skip")].toString().toStdString();
    browser.write("go\n");
    ASSERT_TRUE(pageSays([](const QJsonObject& o) { return o[QLatin1String("status")] == QLatin1String("Collegato alla zided"); },
                         60000))
        << page.toStdString() << app.log().toStdString();

    app.key(main, QStringLiteral("space"));
    EXPECT_TRUE(pageSays([](const QJsonObject& o) { return o[QLatin1String("tally")] == QLatin1String("IN ONDA"); }, 30000))
        << page.toStdString();
    QImage shot;
    // The camera's colour across the picture (the 4:3 camera fills the middle three quarters of
    // the page's 16:9 picture), once the cue's fade is over.
    const QColor camera(0xe0, 0x18, 0x18);
    const auto across = [](const QImage& i) {
        const int y = i.height() / 2;
        return std::vector<QColor>{i.pixelColor(i.width() / 5, y), i.pixelColor(i.width() / 2, y),
                                   i.pixelColor(i.width() * 4 / 5, y)};
    };
    const auto showsCamera = [&](const QImage& i) {
        if (i.isNull()) return false;
        for (const QColor& c : across(i))
            if (std::max({std::abs(c.red() - camera.red()), std::abs(c.green() - camera.green()),
                          std::abs(c.blue() - camera.blue())}) > 14)
                return false;
        return true;
    };
    const bool onOutput = waitUntil([&] { return showsCamera(shot = app.grab(out)); }, 30000);
    QDir().mkpath(QStringLiteral(ZEVOR_ARTEFACTS));
    shot.save(QStringLiteral(ZEVOR_ARTEFACTS "/calls-output.png"));
    std::string seen = shot.isNull() ? std::string("nessuna immagine") : std::string();
    if (!shot.isNull())
        for (const QColor& c : across(shot)) seen += c.name().toStdString() + " ";
    EXPECT_TRUE(onOutput) << seen << app.log().toStdString();

    browser.terminate();
    if (!browser.waitForFinished(20000)) browser.kill();
}

}  // namespace
}  // namespace zevor
