// Text pictures: type size, margins and placement, measured by the bounding
// box of the drawn pixels.
#include "stage/elements/TextRenderer.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

using namespace zevor;

namespace {

// A fixed font and no shadow, so that the measured ink is that of the letters alone.
TextStyle plain(QString content = "Testo") {
    TextStyle s;
    s.content = std::move(content);
    s.fontName = "DejaVu Sans";
    s.shadow = false;
    return s;
}

// Bounding box (pixels, top-left origin) of pixels with visible alpha.
QRect inked(const QImage& img) {
    // The box starts inside out, and x1 stays at −1 if no pixel passes the threshold. That is how
    // an empty picture is recognised at the end.
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 60) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

}  // namespace

TEST(PicturesText, PointSizeFollowsStageHeight) {
    TextStyle s = plain();
    // The size is a percentage of the stage height: the default 8 gives 0.08 × 1080 = 86.4.
    EXPECT_DOUBLE_EQ(TextRenderer::pointSize(s, 1080), 86.4);
    s.size = 0;
    // A size of 0 is raised to one point.
    EXPECT_DOUBLE_EQ(TextRenderer::pointSize(s, 1080), 1);
}

TEST(PicturesText, MissingFontFallsBackToSystemFont) {
    TextStyle s = plain();
    s.fontName = "Nessun Carattere Simile";
    const QFont f = TextRenderer::font(s, 20);
    EXPECT_NE(f.family(), s.fontName);
    // `QFontInfo` gives the family really used, which may differ from the one requested.
    EXPECT_TRUE(QFontDatabase::hasFamily(QFontInfo(f).family()));
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 20);
    EXPECT_TRUE(f.bold());
}

TEST(PicturesText, EmptyBoxGivesNoPicture) {
    // At scale 2 this width would be 0.8 pixels and could round to 1, so the box must be judged
    // empty in points, before scaling.
    EXPECT_FALSE(TextRenderer::image(plain(), {0.4, 100}, 1080, 2));
    EXPECT_FALSE(TextRenderer::image(plain(), {100, 0}, 1080, 2));
    auto img = TextRenderer::image(plain(), {100.7, 50.2}, 1080, 2);
    ASSERT_TRUE(img);
    // The scale is applied before rounding: 100.7 × 2 = 201.4 gives 201, while rounding first
    // would give 202.
    EXPECT_EQ(img->size(), QSize(201, 100));
    EXPECT_EQ(img->format(), QImage::Format_RGBA8888_Premultiplied);
}

TEST(PicturesText, HugeBoxIsDrawnAtALowerScale) {
    auto img = TextRenderer::image(plain(), {100000, 1000}, 1080, 2);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 8192);
    // The width of 200000 pixels is brought down to 8192, a scale of 0.08192 instead of 2. The
    // height becomes 81.92 and is cut to 81.
    EXPECT_EQ(img->height(), 81);
}

TEST(PicturesText, AlignmentAndMargins) {
    // On a 1080-point stage the margins are 21.6 points.
    struct Case {
        TextAlign align;
        const char* what;
    };
    for (Case c : {Case{TextAlign::left, "left"}, Case{TextAlign::center, "center"}, Case{TextAlign::right, "right"}}) {
        SCOPED_TRACE(c.what);
        TextStyle s = plain("HHHH");
        s.align = c.align;
        // 5 % of 1080 is 54 points, small enough for the four letters to stay on one line with
        // room to move.
        s.size = 5;
        auto img = TextRenderer::image(s, {1920, 300}, 1080, 1);
        ASSERT_TRUE(img);
        const QRect box = inked(*img);
        ASSERT_FALSE(box.isNull());
        if (c.align == TextAlign::left)
            EXPECT_NEAR(box.left(), 21.6, 8);
        // `right()` is the last inked column, so the extra 1 turns the difference into the number
        // of empty columns. The tolerance leaves room for the space a font keeps beside its
        // letters.
        if (c.align == TextAlign::right)
            EXPECT_NEAR(1920 - 1 - box.right(), 21.6, 8);
        if (c.align == TextAlign::center)
            EXPECT_NEAR((box.left() + box.right()) / 2.0, 960, 3);
    }
}

TEST(PicturesText, VerticalPlacement) {
    TextStyle s = plain("Hxg");
    s.size = 10;  // 108 points
    const QSizeF box(800, 600);
    struct Case {
        double vertical;
        const char* what;
    };
    for (Case c : {Case{0, "top"}, Case{0.5, "middle"}, Case{1, "bottom"}}) {
        SCOPED_TRACE(c.what);
        s.vertical = c.vertical;
        const QRectF r = TextRenderer::textRect(s, box, 1080);
        // The height of the laid-out text is a whole number of points.
        EXPECT_DOUBLE_EQ(r.height(), std::ceil(r.height()));
        // `vertical` is the share of the free space left above the text. With a height of 126, for
        // instance, 0.5 would give (600 − 126) × 0.5 = 237.
        EXPECT_NEAR(r.y(), (600 - r.height()) * c.vertical, 1e-9);
        auto img = TextRenderer::image(s, box, 1080, 1);
        const QRect ink = inked(*img);
        // The ink sits within the laid-out line.
        EXPECT_GE(ink.top(), r.top() - 1);
        EXPECT_LE(ink.bottom(), r.bottom() + 1);
    }
    // Centred: the ink's middle is near the box's middle.
    s.vertical = 0.5;
    const QRect mid = inked(*TextRenderer::image(s, box, 1080, 1));
    // The tolerance is wide because the line keeps space for accents and descenders, so its ink is
    // not exactly in its middle.
    EXPECT_NEAR((mid.top() + mid.bottom()) / 2.0, 300, 25);

    // Taller than the box: starts at the top whatever `vertical` says.
    s.content = "uno\ndue\ntre\nquattro\ncinque\nsei";
    // Six lines of 108-point type need more than the 600 points of the box. The free space is then
    // negative, and 1 would push the first lines out at the top if it were not limited.
    s.vertical = 1;
    EXPECT_DOUBLE_EQ(TextRenderer::textRect(s, box, 1080).y(), 0);
}

TEST(PicturesText, LongLinesWrapWithinTheMargins) {
    TextStyle s = plain("parola parola parola parola parola parola parola parola");
    s.size = 5;
    // This line has the default size of 86.4 points and the wrapped text only 54. More than twice
    // its height is therefore over three of the smaller lines, not just two.
    const QRectF one = TextRenderer::textRect(plain("parola"), {600, 800}, 1080);
    const QRectF many = TextRenderer::textRect(s, {600, 800}, 1080);
    EXPECT_GT(many.height(), one.height() * 2);
    const QRect ink = inked(*TextRenderer::image(s, {600, 800}, 1080, 1));
    // The margin is 21.6 points, and an edge pixel may be partly covered, so the limit is the
    // whole number below.
    EXPECT_GE(ink.left(), 21);
    EXPECT_LE(ink.right(), 600 - 21);
}

TEST(PicturesText, BackgroundFillsTheWholeBoxAndScaleMultiplies) {
    TextStyle s = plain("x");
    s.background = true;
    s.backgroundColor = "#FF0000";
    s.backgroundOpacity = 0.5;
    auto img = TextRenderer::image(s, {200, 100}, 1080, 2);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), QSize(400, 200));
    // This pixel lies in the margin, where no letter can reach, so it shows the background alone.
    const QColor corner = img->pixelColor(1, 1);
    EXPECT_NEAR(corner.alphaF(), 0.5, 0.01);
    // The image stores premultiplied colour, but `pixelColor` divides the alpha out again, hence
    // the full 255 at half opacity.
    EXPECT_EQ(corner.red(), 255);
    EXPECT_EQ(corner.green(), 0);
    // Type at scale 2 is twice as tall in pixels.
    TextStyle t = plain("H");
    const QRect one = inked(*TextRenderer::image(t, {400, 300}, 1080, 1));
    const QRect two = inked(*TextRenderer::image(t, {400, 300}, 1080, 2));
    EXPECT_NEAR(two.height(), 2.0 * one.height(), 3);
}

TEST(PicturesText, ShadowFallsBelowTheLetters) {
    TextStyle s = plain("H");
    s.color = "#FFFFFF";
    s.shadow = true;
    s.size = 20;
    auto img = TextRenderer::image(s, {600, 400}, 1080, 1);
    TextStyle flat = s;
    flat.shadow = false;
    const QRect without = inked(*TextRenderer::image(flat, {600, 400}, 1080, 1));
    const QRect with = inked(*img);
    // Rows count downwards in the image, so a larger bottom means lower on screen.
    EXPECT_GT(with.bottom(), without.bottom());
}

// The shadow is blurred only around the lines: every line of every alignment,
// paragraph and slant keeps its soft rim on all sides where the box leaves room.
TEST(PicturesText, TheShadowSpreadsAroundEveryLine) {
    // Counts any alpha above 0, unlike `inked`, whose threshold of 60 would drop the faint rim
    // this test looks for. It has no case for an empty picture, so each text must draw something.
    const auto anyInk = [](const QImage& img) {
        int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 0) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        return QRect(QPoint(x0, y0), QPoint(x1, y1));
    };
    struct Case {
        const char* what;
        QString content;
        TextAlign align;
        bool italic;
        double scale;
    };
    // The longer line sets one side, the shorter one stands at the bottom.
    const std::vector<Case> cases{
        {"left", "Buonasera a tutti\nSala", TextAlign::left, false, 1},
        {"centre", "Buonasera a tutti\nSala", TextAlign::center, false, 1},
        {"right", "Buonasera a tutti\nSala", TextAlign::right, false, 1},
        {"right, slanted, scale 2", "Sala\nBuonasera a tutti", TextAlign::right, true, 2},
        {"left, one paragraph wrapped", "Buonasera a tutti quanti voi in sala", TextAlign::left, true, 0.5},
    };
    for (const auto& c : cases) {
        TextStyle s = plain(c.content);
        s.size = 6;
        s.align = c.align;
        s.italic = c.italic;
        TextStyle shadowed = s;
        shadowed.shadow = true;
        // The box is larger than the text on the sides measured, so the rim is not cut off by the
        // edge of the picture.
        const QSizeF box(700, 400);
        const QRect letters = anyInk(*TextRenderer::image(s, box, 1080, c.scale));
        const QRect all = anyInk(*TextRenderer::image(shadowed, box, 1080, c.scale));
        // 0.12 p blurred is a spread of several pixels each way.
        const int rim = int(0.12 * 6 * 10.8 * c.scale / 2);
        ASSERT_GE(rim, 1);
        EXPECT_LE(all.left(), letters.left() - rim) << c.what;
        EXPECT_GE(all.right(), letters.right() + rim) << c.what;
        EXPECT_GE(all.bottom(), letters.bottom() + rim) << c.what;
        // The shadow is shifted downwards, which can use up the rim above the letters, so no
        // minimum is asked for here.
        EXPECT_LE(all.top(), letters.top()) << c.what;
    }
}
