// The real application under X: a still continues at once into a movie that
// cannot be opened. The operator must see the still back on PROGRAM and the
// reason in the status line, never a black screen. Driven with xdotool and
// looked at through ImageMagick's window grabs.
#include "media_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <gtest/gtest.h>

#include "support/PrivateDisplay.h"

namespace {

QString appPath() {
    // ZEVOR_APP names another build of the application to check.
    const QString other = qEnvironmentVariable("ZEVOR_APP");
    if (!other.isEmpty()) return other;
    // Beside the probe in the same build: build/tools/zevor-probe, build/apps/kivo-zevor.
    return QFileInfo(QStringLiteral(ZEVOR_PROBE)).dir().filePath(QStringLiteral("../apps/kivo-zevor"));
}

QString run(const QString& program, const QStringList& args, int timeoutMs = 10000) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QImage grab(const QString& window) {
    QProcess p;
    p.start(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")});
    if (!p.waitForFinished(10000)) return {};
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

// Share of strongly red pixels in the columns [from, to) of the window's width.
double redShare(const QImage& shot, double from, double to) {
    if (shot.isNull()) return 0;
    int red = 0, all = 0;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = int(shot.width() * from); x < int(shot.width() * to); x += 4) {
            const QColor c = shot.pixelColor(x, y);
            ++all;
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
        }
    return all ? double(red) / all : 0;
}

bool pollUntil(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (done()) return true;
        QThread::msleep(100);
    }
    return done();
}

}  // namespace

TEST(EngineApp, MovieThatCannotOpenLeavesTheStillOnProgram) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    if (!QFileInfo::exists(appPath())) GTEST_SKIP() << "the application is not built";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        GTEST_SKIP() << "xdotool or ImageMagick missing";
    // A display of its own: another test's window must not take the keys.
    zevor::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    display.use();

    QTemporaryDir dir;
    const QString still = dir.filePath(QStringLiteral("rosso.png"));
    ASSERT_TRUE(zevor::testmedia::writePng(still, 64, 36, 0xff0000));
    const QString broken = dir.filePath(QStringLiteral("rotto.mov"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a movie at all");
    }
    const QString show = dir.filePath(QStringLiteral("rotto.json"));
    {
        QFile f(show);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QTextStream(&f) << R"({"format": "Vostrane", "version": 1, "name": "Rotto", "cues": [)"
                        << R"({"number": "1", "name": "Rosso", "kind": "image", "filePath": ")" << still
                        << R"(", "layer": 2, "transition": "cut", "continueMode": "autoContinue"},)"
                        << R"({"number": "2", "name": "Filmato rotto", "kind": "video", "filePath": ")" << broken
                        << R"(", "layer": 2, "transition": "cut"}]})";
    }
    // Folders of its own; the legal notes already accepted.
    for (const char* sub : {"data", "state", "config/Dorbel"}) ASSERT_TRUE(QDir(dir.path()).mkpath(sub));
    {
        QFile f(dir.filePath(QStringLiteral("config/Dorbel/KIVO Zevor.conf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nlegalAcceptedVersion=1\n");
    }

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(appPath(), {show});
    ASSERT_TRUE(app.waitForStarted(10000));
    struct Stop {
        QProcess& p;
        ~Stop() {
            p.kill();
            p.waitForFinished(10000);
        }
    } stop{app};
    const QString pid = QString::number(app.processId());

    QString window;
    ASSERT_TRUE(pollUntil(
        [&] {
            for (const QString& w : run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", pid}).split('\n')) {
                const QString geometry = run(QStringLiteral("xdotool"), {"getwindowgeometry", w});
                if (geometry.contains(QStringLiteral("Geometry: ")) && !w.isEmpty()) {
                    const QString size = geometry.section(QStringLiteral("Geometry: "), 1).trimmed();
                    if (size.section('x', 0, 0).toInt() >= 800) {
                        window = w;
                        return true;
                    }
                }
            }
            return false;
        },
        30000))
        << "the main window never showed";

    // The standby still is prepared on PREVIEW (left), PROGRAM (right) is black.
    ASSERT_TRUE(pollUntil([&] { return redShare(grab(window), 0.1, 0.5) > 0.05; }, 20000)) << "no preview";
    // The right half holds PROGRAM and the transport column, whose STOP
    // button is red too.
    EXPECT_LT(redShare(grab(window), 0.55, 1.0), 0.03);

    run(QStringLiteral("xdotool"), {"windowfocus", "--sync", window});
    run(QStringLiteral("xdotool"), {"key", "space"});

    // The failure reaches the log ...
    const QString logPath = dir.filePath(QStringLiteral("state/Dorbel/Dorbel-diagnostica.log"));
    QString log;
    EXPECT_TRUE(pollUntil(
        [&] {
            QFile f(logPath);
            if (!f.open(QIODevice::ReadOnly)) return false;
            log = QString::fromUtf8(f.readAll());
            return log.contains(QStringLiteral("[Errore]  Cue 2 – "));
        },
        20000))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[GO]  Cue 2"))) << "the movie was fired";

    // ... and the still is on PROGRAM again, grab after grab.
    int redInARow = 0;
    const bool back = pollUntil(
        [&] {
            redInARow = redShare(grab(window), 0.55, 1.0) > 0.05 ? redInARow + 1 : 0;
            return redInARow >= 3;
        },
        15000);
    EXPECT_TRUE(back) << "PROGRAM is not showing the still";
}
