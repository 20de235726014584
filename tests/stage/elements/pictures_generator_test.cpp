// Generated pictures: sizes, bar colours, grid lines, checker squares, gradients.
#include "stage/elements/GeneratorRenderer.h"

#include <gtest/gtest.h>

using namespace zevor;

namespace {

GeneratorSpec spec(GeneratorStyle style, int divisions = 16, QString c1 = "#FFFFFF", QString c2 = "#000000") {
    GeneratorSpec g;
    g.style = style;
    g.divisions = divisions;
    g.color1 = std::move(c1);
    g.color2 = std::move(c2);
    return g;
}

// A pixel addressed bottom-up, as the pictures are described.
QRgb at(const QImage& img, int x, int yUp) { return img.pixel(x, img.height() - 1 - yUp); }

QRgb rgb(double r, double g, double b) { return qRgb(qRound(r * 255), qRound(g * 255), qRound(b * 255)); }

}  // namespace

TEST(PicturesGenerator, PixelSizeIsCappedAndRaised) {
    struct Case {
        QSizeF size;
        double scale;
        QSize expect;
    };
    const Case cases[] = {
        {{1920, 1080}, 1, {1920, 1080}},
        {{960, 540}, 2, {1920, 1080}},
        {{100000, 10}, 2, {4096, 1}},  // the height 0.4 is raised to one pixel
        {{8192, 4096}, 1, {4096, 2048}},
        {{0.5, 0.5}, 2, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        EXPECT_EQ(GeneratorRenderer::pixelSize(c.size, c.scale), c.expect);
        auto img = GeneratorRenderer::image(spec(GeneratorStyle::solid), c.size, c.scale);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->size(), c.expect);
        EXPECT_EQ(img->format(), QImage::Format_RGBA8888_Premultiplied);
    }
}

TEST(PicturesGenerator, SolidAndUnreadableColours) {
    auto red = GeneratorRenderer::image(spec(GeneratorStyle::solid, 16, "#FF0000"), {8, 8}, 1);
    EXPECT_EQ(red->pixel(4, 4), qRgb(255, 0, 0));
    auto fallback = GeneratorRenderer::image(spec(GeneratorStyle::solid, 16, "rosso"), {8, 8}, 1);
    EXPECT_EQ(fallback->pixel(4, 4), qRgb(255, 255, 255));
}

TEST(PicturesGenerator, BarsAndGreySteps) {
    auto img = GeneratorRenderer::image(spec(GeneratorStyle::bars), {700, 400}, 1);
    ASSERT_TRUE(img);
    const QRgb bars[7] = {rgb(0.75, 0.75, 0.75), rgb(0.75, 0.75, 0), rgb(0, 0.75, 0.75), rgb(0, 0.75, 0),
                          rgb(0.75, 0, 0.75),    rgb(0.75, 0, 0),    rgb(0, 0, 0.75)};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at(*img, i * 100 + 50, 300), bars[i]);
        EXPECT_EQ(at(*img, i * 100 + 50, 101), bars[i]);  // bars start at a quarter height
    }
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const int g = qRound(i / 7.0 * 255);
        EXPECT_EQ(at(*img, int(i * 87.5 + 40), 50), qRgb(g, g, g));
    }
}

TEST(PicturesGenerator, GridLinesOnA1920Picture) {
    auto img = GeneratorRenderer::image(spec(GeneratorStyle::grid, 16, "#FFFFFF", "#000000"), {1920, 1080}, 1);
    ASSERT_TRUE(img);
    auto lit = [&](int x, int yUp) { return qRed(at(*img, x, yUp)) > 100; };
    // Vertical lines every 120 px; horizontal lines centred: 540 ± k·120.
    for (int x : {240, 360, 1200, 1680})
        EXPECT_TRUE(lit(x, 130)) << x;
    for (int y : {60, 180, 300, 420, 660, 780, 900, 1020})
        EXPECT_TRUE(lit(90, y)) << y;
    // Between lines, away from the diagonals and the circle, the background.
    EXPECT_FALSE(lit(300, 120));
    EXPECT_FALSE(lit(90, 120));
    EXPECT_FALSE(lit(1500, 240));
    // Thick centre lines, border and the circle of radius 0.4 × 1080 = 432.
    EXPECT_TRUE(lit(961, 100) && lit(959, 100));  // 3 px wide
    EXPECT_FALSE(lit(963, 100));
    EXPECT_TRUE(lit(1, 400) && lit(1918, 400));
    EXPECT_TRUE(lit(960 + 432, 540 + 1) || lit(960 + 432, 540 - 1));
    EXPECT_TRUE(lit(960 - 431, 590) || lit(960 - 432, 590) || lit(960 - 430, 590));
}

TEST(PicturesGenerator, CheckerSquaresAndDivisions) {
    // Two divisions on 1920 × 1080: squares of 960, rows at 0 and 960.
    auto img = GeneratorRenderer::image(spec(GeneratorStyle::checker, 2, "#FFFFFF", "#000000"), {1920, 1080}, 1);
    ASSERT_TRUE(img);
    EXPECT_EQ(at(*img, 10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(at(*img, 970, 10), qRgb(0, 0, 0));
    EXPECT_EQ(at(*img, 10, 1000), qRgb(0, 0, 0));
    EXPECT_EQ(at(*img, 970, 1000), qRgb(255, 255, 255));  // the second row, cut at the top

    struct Case {
        int divisions;
        int cells;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{4, 4}}) {
        SCOPED_TRACE(c.divisions);
        auto ch = GeneratorRenderer::image(spec(GeneratorStyle::checker, c.divisions), {400, 100}, 1);
        // Count colour changes along the bottom row.
        int changes = 0;
        for (int x = 1; x < 400; ++x)
            changes += at(*ch, x, 2) != at(*ch, x - 1, 2) ? 1 : 0;
        EXPECT_EQ(changes + 1, c.cells);
    }
}

TEST(PicturesGenerator, HugeDivisionsAreCappedAtOnePixelCells) {
    // A hand-edited file may hold any integer; cells under a pixel cannot
    // show, so the picture is the one-pixel checker instead of a stall.
    auto img = GeneratorRenderer::image(spec(GeneratorStyle::checker, 2'000'000'000), {64, 16}, 1);
    ASSERT_TRUE(img);
    EXPECT_NE(at(*img, 0, 0), at(*img, 1, 0));
    EXPECT_NE(at(*img, 0, 0), at(*img, 0, 1));
    EXPECT_EQ(at(*img, 0, 0), at(*img, 1, 1));
    EXPECT_TRUE(GeneratorRenderer::image(spec(GeneratorStyle::grid, 2'000'000'000), {64, 16}, 1));
}

TEST(PicturesGenerator, GradientDirections) {
    GeneratorSpec g = spec(GeneratorStyle::gradient, 16, "#FF0000", "#0000FF");
    auto across = GeneratorRenderer::image(g, {200, 100}, 1);
    EXPECT_GT(qRed(across->pixel(0, 50)), 245);
    EXPECT_GT(qBlue(across->pixel(199, 50)), 245);
    g.vertical = true;
    auto down = GeneratorRenderer::image(g, {200, 100}, 1);
    EXPECT_GT(qRed(down->pixel(100, 0)), 245);   // c1 on the top edge
    EXPECT_GT(qBlue(down->pixel(100, 99)), 245);
}
