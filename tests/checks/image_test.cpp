// The test pictures against the coordinates they are drawn from, at odd widths and at the heights
// where the fine line and the caption's font size change; the key, the rounding and the cache.
#include "checks/TestSignalImage.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;
namespace I = zevor::TestSignalImage;

namespace {

// Channels run from 0 to 255 but are signed, so that near() can subtract them in either order.
struct Rgb {
    int r, g, b;
};

// Takes drawing coordinates and reads the pixel that contains the point: the centre of the first
// of 11 steps at width 395 is 17.95, which is pixel 17. The last readable column is W - 1, since W
// itself lies outside the image.
Rgb at(const QImage& img, double x, double y) {
    const QColor c = img.pixelColor(int(std::floor(x)), int(std::floor(y)));
    return {c.red(), c.green(), c.blue()};
}

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 2) {
    // Each channel is judged alone. The default of 2 leaves room for rounding in the drawing;
    // callers pass 0 where the colour must be exact.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

// Turns channels from 0 to 1 into bytes, rounding to the nearest: 0.75 is 191.25 and becomes 191.
Rgb rgbF(double r, double g, double b) { return {int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255))}; }

// Aimed at no particular output, and without a label unless asked, so that no caption covers the
// points being sampled.
TestSignal signal(TestSignalPattern p, bool label = false) { return TestSignal{p, std::nullopt, label}; }

// The heights come in pairs around a limit. The line unit H / 540 is 1 at 540 and just above 1 at
// 541; the font size 0.045 H is 9.99 at 222, raised to 10, and 10.035 at 223.
const QSize kSizes[] = {{395, 222}, {397, 223}, {961, 540}, {963, 541}, {1921, 1080}};

// How many pixels wide a line is across row y near x, from how far each pixel moved from the
// background towards the line's colour in one channel.
double widthAcross(const QImage& img, double x, int y, int channel, double background, double line) {
    double sum = 0;
    for (int px = int(x) - 6; px <= int(x) + 6; ++px) {
        const QColor c = img.pixelColor(px, y);
        const double v = channel == 0 ? c.redF() : channel == 1 ? c.greenF() : c.blueF();
        sum += (v * 255 - background) / (line - background);
    }
    return sum;
}

}  // namespace

TEST(TestSignalImage, FlatPatternsRampAndBarsAtTheirCoordinates) {
    for (QSize size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const double W = size.width(), H = size.height();
        const QImage white = I::image(signal(TestSignalPattern::white), size, {});
        const QImage black = I::image(signal(TestSignalPattern::black), size, {});
        const QImage gray = I::image(signal(TestSignalPattern::gray), size, {});
        ASSERT_EQ(white.size(), size);
        EXPECT_EQ(white.format(), QImage::Format_RGBA8888_Premultiplied);
        // Both opposite corners and the middle, so a fill that stops one pixel short at an odd
        // size is noticed.
        for (auto [x, y] : {std::pair{0.0, 0.0}, {W - 1, H - 1}, {W / 2, H / 2}}) {
            EXPECT_TRUE(near(at(white, x, y), {255, 255, 255}, 0));
            EXPECT_TRUE(near(at(black, x, y), {0, 0, 0}, 0));
            // Half of 255 is 127.5, so the tolerance of 1 accepts 127 as well as 128.
            EXPECT_TRUE(near(at(gray, x, y), {128, 128, 128}, 1));
            EXPECT_EQ(white.pixelColor(int(x), int(y)).alpha(), 255);
        }

        const QImage ramp = I::image(signal(TestSignalPattern::ramp), size, {});
        for (int k = 0; k <= 10; ++k) {
            // Eleven steps go from 0 to 255 in tenths: step 5 is 127.5, which lround takes to 128.
            // Sampling at k + 0.5 hits the middle of a step, away from its overlapping edges.
            const int v = int(std::lround(k / 10.0 * 255));
            EXPECT_TRUE(near(at(ramp, (k + 0.5) * W / 11, H / 2), {v, v, v})) << "step " << k;
        }
        // No seam between steps: the overlap covers every column, and the steps only rise.
        for (int x = 0; x < size.width(); ++x) {
            ASSERT_EQ(ramp.pixelColor(x, int(H / 2)).alpha(), 255) << x;
            if (x > 0) {
                ASSERT_GE(ramp.pixelColor(x, int(H / 2)).red(), ramp.pixelColor(x - 1, int(H / 2)).red()) << x;
            }
        }

        const QImage bars = I::image(signal(TestSignalPattern::bars), size, {});
        const Rgb colours[] = {rgbF(.75, .75, .75), rgbF(.75, .75, 0), rgbF(0, .75, .75), rgbF(0, .75, 0),
                               rgbF(.75, 0, .75),   rgbF(.75, 0, 0),   rgbF(0, 0, .75)};
        // The row at 0.375 H crosses all seven bars; the samples at 0.875 H below use the same
        // column centres in the lower band.
        for (int k = 0; k < 7; ++k) EXPECT_TRUE(near(at(bars, (k + 0.5) * W / 7, 0.375 * H), colours[k])) << "bar " << k;
        EXPECT_TRUE(near(at(bars, 0.5 * W / 7, 0.875 * H), {0, 0, 0}));
        EXPECT_TRUE(near(at(bars, 1.5 * W / 7, 0.875 * H), {255, 255, 255})) << "white block under the yellow bar";
        EXPECT_TRUE(near(at(bars, 2.5 * W / 7, 0.875 * H), {0, 0, 0}));
        EXPECT_TRUE(near(at(bars, W - 1, H - 1), {0, 0, 0}));
    }
}

TEST(TestSignalImage, GridLinesCircleBorderAndCorners) {
    for (QSize size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const double W = size.width(), H = size.height();
        // L is the unit of line width and never falls below one pixel: 1 at height 222, 2 at 1080.
        // S is the side used for the corner marks, 86.4 at 1080.
        const double L = std::max(H / 540, 1.0), S = 0.08 * H;
        const QImage g = I::image(signal(TestSignalPattern::grid), size, {});
        ASSERT_FALSE(g.isNull());
        const Rgb bg = rgbF(0.08, 0.08, 0.08);
        // The grid has 16 by 9 cells, and 1.5 is the middle of the second one, clear of the lines,
        // the border and the corner mark.
        EXPECT_TRUE(near(at(g, 1.5 * W / 16, 1.5 * H / 9), bg)) << "inside a cell";

        // Fine lines: L wide (1 pixel up to 540 high), grey; across a row in the middle of a cell row.
        const int row = int(1.5 * H / 9);
        EXPECT_NEAR(widthAcross(g, 5 * W / 16, row, 0, bg.r, 0.55 * 255), L, 0.2) << "vertical line 5";
        // The centre cross is 2L wide and green.
        const int crossRow = int(2.5 * H / 9);
        // Measured in green, the channel in which the cross stands out most from the background.
        EXPECT_NEAR(widthAcross(g, W / 2, crossRow, 1, bg.g, 0.85 * 255), 2 * L, 0.3) << "centre cross";

        // The circle: white somewhere on the radius 0.4 H at 60°.
        int brightest = 0;
        // Walks along the radius in quarter pixels, because the stroke may fall between pixel
        // centres. The factors 0.5 and √3/2 are the cosine and sine of 60°, and y is subtracted as
        // it grows downwards. Taking the smallest channel of each point keeps a coloured line from
        // passing as white.
        for (double r = 0.4 * H - 4 * L; r <= 0.4 * H + 4 * L; r += 0.25) {
            const Rgb p = at(g, W / 2 + r * 0.5, H / 2 - r * std::sqrt(3.0) / 2);
            brightest = std::max(brightest, std::min({p.r, p.g, p.b}));
        }
        EXPECT_GE(brightest, 225) << "circle, white";
        EXPECT_TRUE(near(at(g, W / 2 + 0.3 * H * 0.5, H / 2 - 0.3 * H * std::sqrt(3.0) / 2), bg)) << "inside the circle";

        // The border reaches the edge and is 4L wide.
        EXPECT_TRUE(near(at(g, 0.3 * W, 0), {255, 255, 255})) << "top edge";
        EXPECT_TRUE(near(at(g, W - 1, 0.3 * H), {255, 255, 255})) << "right edge";
        EXPECT_TRUE(near(at(g, 0.3 * W, H - 1), {255, 255, 255})) << "bottom edge";
        // Two pixels past the border's inner edge, so at row 10 for height 1080. The column 0.3 W
        // is 4.8 cells from the left, between two grid lines.
        EXPECT_TRUE(near(at(g, 0.3 * W, 4 * L + 2), bg)) << "inside the border";

        // The corners, drawn last.
        EXPECT_TRUE(near(at(g, S / 2, S / 2), rgbF(1, 0.2, 0.2)));
        EXPECT_TRUE(near(at(g, W - S / 2, S / 2), rgbF(0.2, 0.85, 0.3)));
        EXPECT_TRUE(near(at(g, W - S / 2, H - S / 2), rgbF(0.2, 0.45, 1)));
        EXPECT_TRUE(near(at(g, S / 2, H - S / 2), rgbF(1, 0.8, 0)));
    }
}

TEST(TestSignalImage, CaptionBoxIsMeasuredFromTheDrawnText) {
    const QString title = QStringLiteral("Uscita 1");
    for (QSize size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const double H = size.height();
        // The font size, which is also the unit of the box's padding: 0.6 F at the left and right,
        // 0.25 F above and below.
        const double F = std::max(0.045 * H, 10.0);
        // On mid grey both the dark box and the white text stand out, so each can be found by its
        // brightness.
        const TestSignal s = signal(TestSignalPattern::gray, true);
        const QImage img = I::image(s, size, title);
        const QRectF box = I::captionBox(s, size, title);
        EXPECT_NEAR(box.top(), 0.62 * H, 1e-9);
        EXPECT_NEAR(box.center().x(), size.width() / 2.0, 1e-6);
        // Black at 70 % leaves 30 % of the grey: 128 × 0.3 = 38.4, so 38. The point at 0.3 F is in
        // the left padding, where there is no text.
        EXPECT_TRUE(near(at(img, box.left() + 0.3 * F, box.center().y()), {38, 38, 38})) << "black at 70 %";
        // Two pixels away from the box, since its edge may fall inside a pixel and blend.
        EXPECT_TRUE(near(at(img, box.left() - 2, box.center().y()), {128, 128, 128})) << "outside the box";
        EXPECT_TRUE(near(at(img, box.center().x(), box.top() - 2), {128, 128, 128}));
        // White text exactly where the measured box says it goes.
        int left = size.width(), right = -1, top = size.height(), bottom = -1;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x)
                if (img.pixelColor(x, y).red() > 180) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << "no text drawn";
        EXPECT_GE(left, box.left() + 0.6 * F - 2);
        EXPECT_LE(right, box.right() - 0.6 * F + 2);
        // The box without its padding is the measured text width. The further 0.15 F and 4 pixels
        // allow for the blank space that glyphs keep at their sides.
        EXPECT_GT(right - left, box.width() - 1.2 * F - 0.15 * F - 4) << "the text fills its measured width";
        EXPECT_GE(top, box.top() + 0.25 * F - 1);
        EXPECT_LE(bottom, box.bottom() - 0.25 * F + 1);
    }
    // Up to 222 pixels high the font stays at 10 pixels; from 223 it grows.
    const TestSignal s = signal(TestSignalPattern::grid, true);
    // At height 100 the formula gives 4.5, which is raised to 10 just like the 9.99 at 222, hence
    // equal boxes; at 400 it gives 18.
    EXPECT_EQ(I::captionBox(s, {395, 222}, title).height(), I::captionBox(s, {395, 100}, title).height());
    EXPECT_GT(I::captionBox(s, {395, 400}, title).height(), I::captionBox(s, {395, 222}, title).height());
}

TEST(TestSignalImage, CaptionOnlyWithLabelAndTitle) {
    const QSize size(397, 223);
    const QImage plain = I::image(signal(TestSignalPattern::grid, false), size, QStringLiteral("Uscita 1"));
    // QImage compares pixels here, so a label without a title must leave no trace at all, not even
    // an empty box.
    EXPECT_EQ(I::image(signal(TestSignalPattern::grid, true), size, QString()), plain) << "empty name: no caption";
    EXPECT_NE(I::image(signal(TestSignalPattern::grid, true), size, QStringLiteral("Uscita 1")), plain);
    EXPECT_EQ(I::captionText(signal(TestSignalPattern::grid, true), {3840, 2160}, QStringLiteral("Uscita 1")),
              QStringLiteral("Uscita 1  ·  3840×2160  ·  Griglia e cerchio"));
}

TEST(TestSignalImage, PixelSizeRoundsHalvesAwayAndRejectsWhatCannotBeDrawn) {
    const double nan = std::nan(""), inf = INFINITY;
    // pixels is empty for a size that must be refused.
    struct Row {
        QSizeF points;
        double scale;
        std::optional<QSize> pixels;
    };
    // The limit of 16384 applies after scaling and rounding: 8192.2 × 2 = 16384.4 is accepted as
    // 16384, while 8192.25 × 2 = 16384.5 becomes 16385 and is refused. In the same way 0.49 rounds
    // to 0 and fails, and 1e300 × 1e10 overflows to infinity.
    const Row rows[] = {
        {{1920, 1080}, 1, QSize(1920, 1080)},
        {{1920, 1080}, 2, QSize(3840, 2160)},
        {{100.25, 50}, 2, QSize(201, 100)},
        {{0.5, 0.5}, 1, QSize(1, 1)},
        {{8192.2, 10}, 2, QSize(16384, 20)},
        {{0.49, 10}, 1, std::nullopt},
        {{0, 10}, 1, std::nullopt},
        {{16385, 10}, 1, std::nullopt},
        {{8192.25, 10}, 2, std::nullopt},
        {{-10, 10}, 1, std::nullopt},
        {{1e300, 10}, 1e10, std::nullopt},
        {{nan, 10}, 1, std::nullopt},
        {{10, inf}, 1, std::nullopt},
        {{10, 10}, nan, std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(I::pixelSize(r.points, r.scale), r.pixels) << r.points.width() << "x" << r.points.height() << " @" << r.scale;
        // A refused size must also come out of the cached path as a null image.
        if (!r.pixels) {
            EXPECT_TRUE(I::cached(signal(TestSignalPattern::white), r.points, r.scale, {}).isNull());
        }
    }
    // image() takes whole pixels and so has to refuse bad sizes by itself, without pixelSize()
    // before it.
    for (QSize bad : {QSize(0, 10), QSize(10, 0), QSize(16385, 10), QSize(10, 16385), QSize(-5, 10)})
        EXPECT_TRUE(I::image(signal(TestSignalPattern::white), bad, {}).isNull());
}

TEST(TestSignalImage, KeyHoldsWhatChangesThePixels) {
    TestSignal s = signal(TestSignalPattern::grid, true);
    EXPECT_EQ(I::cacheKey(s, {1920, 1080}, QStringLiteral("Uscita 1")), QStringLiteral("grid|true|1920x1080|Uscita 1"));
    s.outputID = QUuid::createUuid();
    EXPECT_EQ(I::cacheKey(s, {1920, 1080}, QStringLiteral("Uscita 1")), QStringLiteral("grid|true|1920x1080|Uscita 1"))
        << "the target is not in the key";
    // An empty title keeps its separator, so the key still has four fields.
    EXPECT_EQ(I::cacheKey(signal(TestSignalPattern::ramp, false), {201, 100}, QString()), QStringLiteral("ramp|false|201x100|"));
}

TEST(TestSignalImage, CacheHoldsThirteenAndEmptiesOnTheFourteenth) {
    // The cache is shared by the whole process; pictures left by other tests would upset the
    // counts.
    I::clearCache();
    const TestSignal s = signal(TestSignalPattern::black);
    // Each i gives another width and with it another key.
    auto get = [&](int i) { return I::cached(s, QSizeF(10 + i, 10), 1, {}); };
    for (int i = 0; i < 13; ++i) ASSERT_FALSE(get(i).isNull());
    EXPECT_EQ(I::cacheSize(), 13);
    // The draw counter is compared with its own earlier value, as it also holds the draws made
    // before this test.
    qint64 draws = I::drawCount();
    for (int i = 0; i < 13; ++i) get(i);
    EXPECT_EQ(I::drawCount(), draws) << "thirteen keys stay cached";
    get(13);
    // The whole cache is dropped rather than its oldest entry, and the new picture is then the one
    // entry left.
    EXPECT_EQ(I::cacheSize(), 1) << "the fourteenth empties the cache";
    draws = I::drawCount();
    get(0);
    EXPECT_EQ(I::drawCount(), draws + 1) << "an earlier key is drawn again";
    EXPECT_EQ(I::cacheSize(), 2);

    // Two outputs of the same pixel size and name share one picture; a 1 × scale-2 view is another.
    TestSignal a = signal(TestSignalPattern::grid, true), b = a;
    a.outputID = QUuid::createUuid();
    b.outputID = QUuid::createUuid();
    const QImage first = I::cached(a, {200, 100}, 1, QStringLiteral("Uscita 1"));
    // QImage::cacheKey() identifies the pixel data, so equal values mean the same picture was
    // handed out, not an equal one drawn again.
    EXPECT_EQ(I::cached(b, {200, 100}, 1, QStringLiteral("Uscita 1")).cacheKey(), first.cacheKey());
    // 100 × 50 points at scale 2 are the same 200 × 100 pixels, so points and scale do not count
    // separately.
    EXPECT_EQ(I::cached(b, {100, 50}, 2, QStringLiteral("Uscita 1")).cacheKey(), first.cacheKey());
    EXPECT_EQ(I::cached(b, {100, 50}, 1, QStringLiteral("Uscita 1")).size(), QSize(100, 50));
    I::clearCache();
}
