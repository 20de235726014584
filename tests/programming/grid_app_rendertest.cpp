// The real application under Xvfb: a show named on the command line fills the
// CUE area with its tiles, a click on a tile makes that cue the standby and
// Space fires it; a very large show leaves the window answering.
#include "app/ColourShow.h"
#include "support/RealApp.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace zevor::test;

namespace {

bool blue(QRgb c) { return qBlue(c) > 220 && qRed(c) < 40 && qGreen(c) < 40; }
// Theme::preview and Theme::program as the tile's title strip paints them.
bool orange(QRgb c) { return qRed(c) > 230 && qGreen(c) > 120 && qGreen(c) < 170 && qBlue(c) < 30; }
bool green(QRgb c) { return qRed(c) < 70 && qGreen(c) > 180 && qBlue(c) > 60 && qBlue(c) < 110; }

// The bounding box of the pixels that hold, in the lower half of the window
// (the CUE area; the monitors are above it), on lines where at least 150 of
// them do: a tile's picture is 186 wide, the "SCHERMI" bar's live thumbnails
// of a 16:9 stage at most 100.
QRect box(const QImage& img, bool (*test)(QRgb)) {
    QRect r;
    for (int y = img.height() / 2; y < img.height(); ++y) {
        QRect line;
        int hits = 0;
        for (int x = 0; x < img.width(); ++x)
            if (test(img.pixel(x, y))) {
                line |= QRect(x, y, 1, 1);
                ++hits;
            }
        if (hits >= 150) r |= line;
    }
    return r;
}

// Whether the title strip just above the picture is painted in that colour.
bool titleIs(const QImage& img, const QRect& picture, bool (*test)(QRgb)) {
    int hits = 0;
    for (int y = std::max(0, picture.top() - 18); y < picture.top(); ++y)
        for (int x = picture.left() + 20; x < picture.right() - 20; ++x)
            if (test(img.pixel(x, y))) ++hits;
    return hits > 200;
}

}  // namespace

TEST(GridInTheApplication, ShowsTheTilesAClickMakesTheStandbyAndSpaceFiresIt) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("griglia"), {Qt::red, Qt::blue});
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("griglia"));
    ASSERT_FALSE(main.isEmpty());

    // The second cue's tile shows its picture in the CUE area.
    QRect tile;
    ASSERT_TRUE(waitUntil([&] {
        tile = box(app.grab(main), blue);
        return tile.width() > 100 && tile.height() > 20;
    })) << "nessun riquadro blu";
    const QImage before = app.grab(main);
    EXPECT_FALSE(titleIs(before, tile, orange));

    app.click(main, tile.center().x(), tile.center().y());
    EXPECT_TRUE(waitUntil([&] { return titleIs(app.grab(main), box(app.grab(main), blue), orange); }))
        << "il riquadro non è passato in standby";

    app.key(main, QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return app.log().contains(QStringLiteral("[GO]  Cue 2")); })) << app.log().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        const QImage img = app.grab(main);
        // On air the tile shows the stage picture: still blue, under a green title.
        return titleIs(img, box(img, blue), green);
    })) << "il riquadro non è in onda";
    const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS");
    if (!artefacts.isEmpty()) app.grab(main).save(artefacts + QStringLiteral("/grid-app-on-air.png"));
}

// 20,000 cues on the four lines: once the show is in, the main thread is free
// at once (the grid makes the tiles it shows, not one per cue), so Escape
// stops everything within a few seconds, not minutes later.
TEST(GridInTheApplication, AVeryLargeShowLeavesTheWindowAnswering) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool")) << "servono Xvfb e xdotool";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = app.path(QStringLiteral("grande.json"));
    {
        QFile f(show);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text = R"({"format":"Vostrane","version":1,"name":"grande","cues":[)";
        const char* kinds[] = {"blackout", "generator", "text"};
        for (int i = 0; i < 20000; ++i) {
            if (i) text += ',';
            text += R"({"kind":")" + QByteArray(kinds[i % 3]) + R"(","number":")" + QByteArray::number(i + 1) +
                    R"(","layer":)" + QByteArray::number(i % 4 + 1) + '}';
        }
        text += "]}";
        f.write(text);
    }
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("grande"), 120000);
    ASSERT_FALSE(main.isEmpty()) << app.log().toStdString();
    // Each Escape is answered at once, also those that come after the grid
    // has taken the show.
    const auto stops = [&] { return app.log().count(QStringLiteral("[Stop]  Stop tutto")); };
    qint64 longest = 0;
    for (int i = 1; i <= 3; ++i) {
        QElapsedTimer answered;
        answered.start();
        const bool stopped = waitUntil([&] {
            if (stops() >= i) return true;
            app.key(main, QStringLiteral("Escape"));
            return false;
        }, 30000);
        longest = std::max(longest, answered.elapsed());
        ASSERT_TRUE(stopped) << "Escape " << i << " not answered in 30 s\n" << app.log().toStdString();
    }
    EXPECT_LT(longest, 5000) << "an Escape waited " << longest << " ms";
}
