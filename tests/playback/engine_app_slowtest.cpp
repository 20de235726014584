// The real application under X: a still continues at once into a movie that
// cannot be opened. The operator must see the still back on PROGRAM and the
// reason in the status line, never a black screen. Driven with xdotool and
// looked at through ImageMagick's window grabs.
#include "media_fixtures.h"

#include "support/RealApp.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <gtest/gtest.h>

using zevor::test::haveTool;
using zevor::test::RealApp;
using zevor::test::waitUntil;

namespace {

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

}  // namespace

TEST(EngineApp, MovieThatCannotOpenLeavesTheStillOnProgram) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("xdotool")) || !haveTool(QStringLiteral("import")))
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
    // A display of its own: another test's window must not take the keys.
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    const QTemporaryDir& dir = app.folder();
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
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    // The main window: the one at least 800 pixels wide.
    QString window;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& w : app.windows())
                if (app.grab(w.id).width() >= 800) {
                    window = w.id;
                    return true;
                }
            return false;
        },
        30000))
        << "the main window never showed";

    // The standby still is prepared on PREVIEW (left), PROGRAM (right) is black.
    ASSERT_TRUE(waitUntil([&] { return redShare(app.grab(window), 0.1, 0.5) > 0.05; }, 20000)) << "no preview";
    // The right half holds PROGRAM and the transport column, whose STOP
    // button is red too.
    EXPECT_LT(redShare(app.grab(window), 0.55, 1.0), 0.03);

    app.key(window, QStringLiteral("space"));

    // The failure reaches the log ...
    QString log;
    EXPECT_TRUE(waitUntil(
        [&] {
            log = app.log();
            return log.contains(QStringLiteral("[Errore]  Cue 2 – "));
        },
        20000))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[GO]  Cue 2"))) << "the movie was fired";

    // ... and the still is on PROGRAM again, grab after grab.
    int redInARow = 0;
    const bool back = waitUntil(
        [&] {
            redInARow = redShare(app.grab(window), 0.55, 1.0) > 0.05 ? redInARow + 1 : 0;
            return redInARow >= 3;
        },
        15000);
    EXPECT_TRUE(back) << "PROGRAM is not showing the still";
}
