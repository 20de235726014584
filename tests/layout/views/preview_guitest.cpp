// The stage preview: where the canvas and the caption go, and what a grab of
// two overlapping outputs shows.
#include "layout/views/StagePreview.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace zevor;

TEST(StagePreview, PlacementTable) {
    struct Case {
        const char* what;
        QSizeF area;
        double canvasWidth, canvasHeight;
        QRectF canvas;
        QPointF caption;
    };
    const Case cases[] = {
        {"wide area", {600, 400}, 1920, 1080, {0, 16.25, 600, 337.5}, {0, 361.75}},
        {"tall area", {400, 600}, 1920, 1080, {0, 172.5, 400, 225}, {0, 405.5}},
        {"height decides", {1000, 230}, 1920, 1080, {(1000 - 200 * 16 / 9.0) / 2, 0, 200 * 16 / 9.0, 200}, {(1000 - 200 * 16 / 9.0) / 2, 208}},
        {"a zero side counts as 1", {100, 130}, 0, 0, {0, 0, 100, 100}, {0, 108}},
        {"zero width against a height", {300, 130}, 0, 50, {149, 0, 2, 100}, {149, 108}},
    };
    for (const auto& c : cases) {
        const auto at = StagePreview::place(c.area, c.canvasWidth, c.canvasHeight);
        EXPECT_NEAR(at.canvas.x(), c.canvas.x(), 1e-9) << c.what;
        EXPECT_NEAR(at.canvas.y(), c.canvas.y(), 1e-9) << c.what;
        EXPECT_NEAR(at.canvas.width(), c.canvas.width(), 1e-9) << c.what;
        EXPECT_NEAR(at.canvas.height(), c.canvas.height(), 1e-9) << c.what;
        EXPECT_NEAR(at.caption.x(), c.caption.x(), 1e-9) << c.what;
        EXPECT_NEAR(at.caption.y(), c.caption.y(), 1e-9) << c.what;
    }
}

TEST(StagePreview, CaptionShowsTheLayoutsOwnSize) {
    ScreenLayout l;
    l.canvasWidth = 5107.9;
    l.canvasHeight = 0;
    EXPECT_EQ(StagePreview::captionText(l),
              QStringLiteral("5107 × 0 px · tratteggiato = cosa inquadra ogni proiettore, più chiaro = zona sovrapposta"));
}

TEST(StagePreview, OverlapOfTwoOutputsIsLighterAndTheCaptionSitsUnderTheCanvas) {
    // Two outputs side by side overlapping by a tenth of the canvas, no screens.
    ScreenLayout l;
    l.canvasWidth = 2000;
    l.canvasHeight = 1000;
    l.screens.clear();
    OutputConfig left(QStringLiteral("A")), right(QStringLiteral("B"));
    left.region = {0, 0, 0.55, 1};
    right.region = {0.45, 0, 0.55, 1};
    StagePreview preview;
    preview.resize(600, 330);  // canvas 600 × 300 at (0, 0), caption from y = 308
    preview.setStage(l, {left, right});
    const QImage img = preview.grab().toImage();
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) img.save(QStringLiteral("stage_preview.png"));

    const auto grey = [&](int x, int y) { return qGray(img.pixel(x, y)); };
    const int single = grey(100, 200), band = grey(300, 200), other = grey(500, 200);
    EXPECT_GT(single, 5);  // the light fill over black
    EXPECT_EQ(single, other);
    EXPECT_GT(band, single + 5);
    // The dashed frame of the right output crosses the band: along its left
    // edge some pixels are lit brightly, some not (the gaps).
    int lit = 0, dark = 0;
    for (int y = 60; y < 300; ++y) (grey(270, y) > 100 ? lit : dark)++;
    EXPECT_GT(lit, 20);
    EXPECT_GT(dark, 20);

    // The caption: text pixels in the strip from 8 points under the canvas,
    // none between the canvas and it.
    const QRgb bg = img.pixel(599, 329);
    const auto inked = [&](int fromY, int toY) {
        int n = 0;
        for (int y = fromY; y < toY; ++y)
            for (int x = 0; x < 300; ++x)
                if (std::abs(qGray(img.pixel(x, y)) - qGray(bg)) > 40) ++n;
        return n;
    };
    EXPECT_EQ(inked(300, 308), 0);
    EXPECT_GT(inked(308, 330), 50);
}

TEST(StagePreview, AShapedScreenIsFilledAlongItsOutlineWithItsNameAtTheFrameCentre) {
    ScreenLayout l;
    l.canvasWidth = 2000;
    l.canvasHeight = 1000;
    // A triangle over the whole canvas: top left, top right, bottom left.
    StageScreen shaped(QStringLiteral("Vela"), {{0, 0}, {1, 0}, {0, 1}}, 0);
    l.screens = {shaped};
    StagePreview preview;
    preview.resize(600, 330);
    preview.setStage(l, {});
    const QImage img = preview.grab().toImage();
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) img.save(QStringLiteral("stage_preview_shaped.png"));
    const QRgb filled = img.pixel(60, 60), empty = img.pixel(560, 280);
    EXPECT_GT(qRed(filled) + qGreen(filled) + qBlue(filled), 60);  // the screen colour at 0.35
    EXPECT_EQ(qRgb(qRed(empty), qGreen(empty), qBlue(empty)), qRgb(0, 0, 0));  // outside the outline: black canvas
    // The name's dark box sits at the frame's centre (300, 150), on the
    // triangle's long edge, not at the outline's centroid (200, 100).
    const QRgb boxEdge = img.pixel(278, 142);  // in the box margin, above the edge
    EXPECT_LT(qGray(boxEdge), qGray(filled));
    int lightText = 0;
    for (int y = 140; y < 160; ++y)
        for (int x = 280; x < 320; ++x)
            if (qGray(img.pixel(x, y)) > 180) ++lightText;
    EXPECT_GT(lightText, 5);
}

TEST(StagePreview, ADrawingIsKeptUntilTheStageChanges) {
    ScreenLayout l;
    l.canvasWidth = 2000;
    l.canvasHeight = 1000;
    l.screens.clear();
    OutputConfig one(QStringLiteral("A"));
    one.region = {0, 0, 0.5, 1};
    StagePreview preview;
    preview.resize(600, 330);
    preview.setStage(l, {one});
    const QImage first = preview.grab().toImage();
    EXPECT_EQ(preview.grab().toImage(), first) << "an unchanged stage draws the same";

    // A changed region shows at once: the right half gains the light fill.
    one.region = {0, 0, 1, 1};
    preview.setStage(l, {one});
    const QImage second = preview.grab().toImage();
    EXPECT_GT(qGray(second.pixel(450, 150)), qGray(first.pixel(450, 150)));
    // A new size draws afresh for that size.
    preview.resize(300, 200);
    EXPECT_EQ(preview.grab().toImage().size(), QSize(300, 200));
}
