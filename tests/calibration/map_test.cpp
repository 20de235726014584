// The map's queries: tint picture, extreme lit points, projector position at a
// camera point, decoded count.
#include "calibration/CalibrationMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zevor;

namespace {

CalibrationMap mapOf(int w, int h) { return CalibrationMap::undecoded(w, h); }

// Points lie row by row, so (x, y) is index y * width + x. Nothing checks the range, so callers
// have to stay inside the map.
void set(CalibrationMap& m, int x, int y, float px, float py) { m.points[size_t(y) * m.width + x] = {px, py}; }

TEST(CalibrationMap, UndecodedHoldsQuietNaNInBoth) {
    const CalibrationMap m = mapOf(3, 2);
    ASSERT_EQ(m.points.size(), 6u);
    for (const auto& p : m.points) {
        EXPECT_TRUE(std::isnan(p.x));
        EXPECT_TRUE(std::isnan(p.y));
        std::uint32_t bits;
        std::memcpy(&bits, &p.x, 4);
        EXPECT_EQ(bits, 0x7fc00000u);  // quiet
    }
    EXPECT_EQ(m.validCount(), 0);
}

TEST(CalibrationMap, CountsPointsWhoseXIsDecoded) {
    CalibrationMap m = mapOf(4, 4);
    set(m, 0, 0, 0.1f, 0.2f);
    set(m, 3, 3, 0.5f, std::nanf(""));  // only x counts
    // Index 5 is pixel (1, 1) in a map 4 wide. Its x is still NaN, so the count stays at the two
    // pixels set above.
    m.points[5].y = 0.3f;                // y alone does not
    EXPECT_EQ(m.validCount(), 2);
}

TEST(CalibrationMap, OverlayTintsDecodedPixelsPremultiplied) {
    CalibrationMap m = mapOf(5, 3);
    set(m, 1, 0, 0.1f, 0.1f);
    set(m, 4, 2, 0.9f, 0.9f);
    const QImage img = m.overlay(60, 220, 120);
    ASSERT_EQ(img.format(), QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(img.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t* px = img.constScanLine(y) + 4 * x;
            const bool lit = (x == 1 && y == 0) || (x == 4 && y == 2);
            // A lit pixel has an alpha of 64 and each colour divided by 4: 60, 220 and 120 become
            // 15, 55 and 30.
            const std::vector<int> expected = lit ? std::vector<int>{15, 55, 30, 64} : std::vector<int>{0, 0, 0, 0};
            EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), expected) << x << "," << y;
        }
    const QImage white = m.overlay(255, 255, 255);
    // Byte 4 is the red and byte 7 the alpha of pixel (1, 0). 255 / 4 = 63.75 is cut to 63, which
    // stays within the alpha of 64, as a premultiplied format demands.
    EXPECT_EQ(white.constScanLine(0)[4], 63);
    EXPECT_EQ(white.constScanLine(0)[7], 64);

    const QImage empty = mapOf(7, 4).overlay(60, 220, 120);
    ASSERT_EQ(empty.size(), QSize(7, 4));
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 28; ++i) ASSERT_EQ(empty.constScanLine(y)[i], 0);
}

TEST(CalibrationMap, LitCornersOfSampledPixels) {
    using Corners = std::array<QPointF, 4>;
    // No decoded pixel: none.
    EXPECT_FALSE(mapOf(10, 10).litCorners());
    // One decoded pixel: that point four times, at its top-left (not its centre).
    {
        // The pixel index is divided by the map's size: 20 / 100 and 10 / 50 are both 0.2. The
        // pixel's centre would give 0.205 and 0.21.
        CalibrationMap m = mapOf(100, 50);
        set(m, 20, 10, 0.5f, 0.5f);
        const auto c = m.litCorners();
        ASSERT_TRUE(c);
        for (const QPointF& p : *c) EXPECT_EQ(p, QPointF(0.2, 0.2));
    }
    // 640 wide: step 2, so odd columns and odd rows are never sampled.
    {
        // Both points have odd coordinates, so no corner is found although two pixels are decoded.
        // An empty result therefore does not prove that validCount() is 0.
        CalibrationMap m = mapOf(640, 480);
        set(m, 101, 101, 0.5f, 0.5f);
        set(m, 639, 479, 0.5f, 0.5f);
        EXPECT_FALSE(m.litCorners());
        set(m, 100, 102, 0.5f, 0.5f);
        const auto c = m.litCorners();
        ASSERT_TRUE(c);
        EXPECT_EQ((*c)[0], QPointF(100.0 / 640, 102.0 / 480));
    }
    // Four outliers around a block: each is the extreme of its corner's score.
    {
        CalibrationMap m = mapOf(200, 100);
        for (int y = 30; y <= 70; ++y)
            for (int x = 60; x <= 140; ++x) set(m, x, y, 0.5f, 0.5f);
        // The corners run clockwise from the top left. In pixels, x + y is smallest at (30, 20)
        // with 50 and largest at (180, 90) with 270, while x − y is largest at (170, 10) with 160
        // and smallest at (10, 80) with −70. The block spans only 90 to 210 and −10 to 110, so it
        // wins no corner.
        for (auto [x, y] : {std::pair{30, 20}, {170, 10}, {180, 90}, {10, 80}}) set(m, x, y, 0.5f, 0.5f);
        const auto c = m.litCorners();
        ASSERT_TRUE(c);
        const Corners expected = {QPointF(0.15, 0.2), QPointF(0.85, 0.1), QPointF(0.9, 0.9), QPointF(0.05, 0.8)};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR((*c)[i].x(), expected[i].x(), 1e-12) << i;
            EXPECT_NEAR((*c)[i].y(), expected[i].y(), 1e-12) << i;
        }
    }
    // A full square: its own corners, not pixel centres.
    {
        CalibrationMap m = mapOf(10, 10);
        for (int y = 2; y <= 7; ++y)
            for (int x = 3; x <= 8; ++x) set(m, x, y, 0.5f, 0.5f);
        const auto c = m.litCorners();
        ASSERT_TRUE(c);
        const Corners expected = {QPointF(0.3, 0.2), QPointF(0.8, 0.2), QPointF(0.8, 0.7), QPointF(0.3, 0.7)};
        for (int i = 0; i < 4; ++i) EXPECT_EQ((*c)[i], expected[i]) << i;
    }
    // A line at 45°: every pixel ties on the top-right and bottom-left scores; the first stays.
    {
        CalibrationMap m = mapOf(10, 10);
        for (int i = 0; i < 10; ++i) set(m, i, i, 0.5f, 0.5f);
        const auto c = m.litCorners();
        ASSERT_TRUE(c);
        // x − y is 0 all along the line, so a later pixel has to beat the score, not just equal
        // it, to replace (0, 0). x + y grows from 0 to 18, which moves the bottom-right corner to
        // the last pixel.
        EXPECT_EQ((*c)[1], QPointF(0, 0));
        EXPECT_EQ((*c)[3], QPointF(0, 0));
        EXPECT_EQ((*c)[0], QPointF(0, 0));
        EXPECT_EQ((*c)[2], QPointF(0.9, 0.9));
    }
}

// The square reaches radius pixels to each side of the rounded point. While it holds four decoded
// pixels or fewer, it widens to twice and lastly to four times the radius. A radius of 4 gives 4,
// 8 and 16, so a pixel 16 away still counts and one 17 away does not.
TEST(CalibrationMap, ProjectorIsTheUpperMedianOfTheFirstSquareWithMoreThanFour) {
    // NaN and the infinities have no int value, and converting them to one is undefined in C++.
    // The cases that use them expect no point.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<std::array<int, 2>> decoded;  // camera pixels; point i holds x = i/100, y = 1 − i/100
        QPointF at;
        int radius;
        std::optional<NormPoint> expected;
        // A size of 8 turns −0.3125 into exactly −2.5, a true half without rounding error.
        int size = 100;
    };
    // Map of 100 × 100; the point (0.5, 0.5) is pixel (50, 50).
    const std::vector<Case> cases = {
        {"five inside 9 × 9", {{46, 46}, {54, 54}, {50, 50}, {46, 54}, {54, 46}}, {0.5, 0.5}, 4, NormPoint{0.02, 0.98}},
        {"four inside, none further", {{46, 46}, {54, 54}, {50, 50}, {46, 54}}, {0.5, 0.5}, 4, std::nullopt},
        {"four inside, one at 16", {{46, 46}, {54, 54}, {50, 50}, {46, 54}, {66, 50}}, {0.5, 0.5}, 4,
         NormPoint{0.02, 0.98}},
        {"four inside, one at 17", {{46, 46}, {54, 54}, {50, 50}, {46, 54}, {67, 50}}, {0.5, 0.5}, 4, std::nullopt},
        {"six: the upper median", {{50, 50}, {51, 50}, {52, 50}, {53, 50}, {54, 50}, {49, 50}}, {0.5, 0.5}, 4,
         NormPoint{0.03, 0.98}},
        {"the second square when the first holds four", {{50, 50}, {51, 50}, {52, 50}, {53, 50}, {58, 50}, {59, 59}},
         {0.5, 0.5}, 4, NormPoint{0.02, 0.98}},
        // 12.5 rounds to 13: the points 4 to the right of 13 are in reach, 5 from 12.
        {"a half rounds up", {{17, 13}, {17, 14}, {17, 12}, {16, 13}, {16, 14}}, {0.125, 0.125}, 1,
         NormPoint{0.02, 0.98}},
        // −2.5 rounds to −3: column 1 is in reach, column 2 is not.
        {"a negative half rounds down", {{2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}}, {-0.3125, 0.5}, 1, std::nullopt, 8},
        {"a negative half reaches column 1", {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}}, {-0.3125, 0.5}, 1,
         NormPoint{0.02, 0.98}, 8},
        {"outside the map", {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}, {-0.03, -0.03}, 2, NormPoint{0.02, 0.98}},
        {"far outside the map", {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}, {-1e300, 5e299}, 4, std::nullopt},
        {"radius 0 counts as 1", {{49, 50}, {50, 50}, {51, 50}, {50, 49}, {50, 51}}, {0.5, 0.5}, 0,
         NormPoint{0.02, 0.98}},
        {"negative radius counts as 1", {{49, 50}, {50, 50}, {51, 50}, {50, 49}, {50, 51}}, {0.5, 0.5}, -7,
         NormPoint{0.02, 0.98}},
        {"radius 0 does not reach 5", {{45, 50}, {50, 50}, {51, 50}, {50, 49}, {50, 51}}, {0.5, 0.5}, 0,
         std::nullopt},
        {"NaN x", {{49, 50}, {50, 50}, {51, 50}, {50, 49}, {50, 51}}, {nan, 0.5}, 4, std::nullopt},
        {"NaN y", {{49, 50}, {50, 50}, {51, 50}, {50, 49}, {50, 51}}, {0.5, nan}, 4, std::nullopt},
        {"infinite x", {{49, 50}, {50, 50}, {51, 50}, {50, 49}, {50, 51}}, {inf, 0.5}, 4, std::nullopt},
        {"minus infinite y", {{49, 50}, {50, 50}, {51, 50}, {50, 49}, {50, 51}}, {0.5, -inf}, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationMap m = mapOf(c.size, c.size);
        // x rises with i while y falls. With six points the sorted index is 6 / 2 = 3, which gives
        // x = 0.03 from point 3 but y = 0.98 from point 2.
        for (size_t i = 0; i < c.decoded.size(); ++i)
            set(m, c.decoded[i][0], c.decoded[i][1], float(i) / 100, 1 - float(i) / 100);
        const auto p = m.projector(c.at, c.radius);
        EXPECT_EQ(p.has_value(), c.expected.has_value());
        // An empty optional must not be dereferenced, and a mismatch has already been recorded by
        // the check above.
        if (!p || !c.expected) continue;
        EXPECT_NEAR(p->x, c.expected->x, 1e-6);
        EXPECT_NEAR(p->y, c.expected->y, 1e-6);
    }
}

// x and y are each the median of their own axis, possibly from different pixels.
TEST(CalibrationMap, ProjectorMediansAxisByAxis) {
    CalibrationMap m = mapOf(20, 20);
    // Sorted, the middle x is 0.5, from column 10, and the middle y is 0.4, from column 11. No
    // single pixel holds that pair.
    const float xs[5] = {0.9f, 0.1f, 0.5f, 0.3f, 0.7f}, ys[5] = {0.2f, 0.8f, 0.6f, 0.4f, 0.0f};
    for (int i = 0; i < 5; ++i) set(m, 8 + i, 10, xs[i], ys[i]);
    const auto p = m.projector({0.5, 0.5}, 4);
    ASSERT_TRUE(p);
    // The expected values are floats widened to double, because the median is one of the stored
    // values and not an average of two.
    EXPECT_DOUBLE_EQ(p->x, double(0.5f));
    EXPECT_DOUBLE_EQ(p->y, double(0.4f));
}

}  // namespace
