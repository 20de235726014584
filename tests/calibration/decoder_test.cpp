// The decoder against the plain per-pixel reading: errors, thresholds, range
// checks, the share of lit pixels, and equal maps on every kind of photo set.
#include "CalibrationFixtures.h"

#include "calibration/SyntheticCamera.h"
#include "calibration/Texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace zevor;
using namespace zevor::test;
using Error = GrayCodeDecoder::DecodeError;

namespace {

// This gives 480 columns and 270 rows of cells. Each axis needs 9 bits, and since 9 bits can name
// 512 cells, codes 480 to 511 and 270 to 511 point outside the picture.
const GrayCodePlan plan;  // 1920 × 1080, block 4

// Gives none when decoding produced a map, so success and each error can be compared with a single
// expectation.
std::optional<Error> errorOf(const GrayCodeDecoder::Result& r) {
    if (const auto* e = std::get_if<Error>(&r)) return *e;
    return std::nullopt;
}

TEST(GrayCodeDecoder, ErrorTextsAreTheOperatorsSentences) {
    EXPECT_EQ(GrayCodeDecoder::text(Error::missingFrames), QStringLiteral("Mancano alcune foto della sequenza."));
    EXPECT_EQ(GrayCodeDecoder::text(Error::sizeMismatch),
              QStringLiteral("Le foto della camera hanno dimensioni diverse tra loro."));
    EXPECT_EQ(GrayCodeDecoder::text(Error::noLight),
              QStringLiteral("La camera non vede la luce del proiettore: controlla che inquadri la superficie "
                             "illuminata, che l'uscita sia accesa e che la stanza sia buia."));
    EXPECT_EQ(calibrationTexts::noLight, GrayCodeDecoder::text(Error::noLight));
}

// Each error comes from the first check that fails, in the order: white and
// black, sizes, column pairs, row pairs, light.
TEST(GrayCodeDecoder, FailsWithTheFirstErrorInOrder) {
    // Two pixels are enough here, since these checks are about whole photos. The three-pixel image
    // below can then never match their size.
    const auto full = photosOf(plan, {PixelCase{}, PixelCase{}});
    const GrayImage odd{3, 1, std::vector<std::uint8_t>(3, 100)};
    struct Case {
        const char* name;
        std::function<void(GrayCodeDecoder::Captures&)> change;
        std::optional<Error> expected;
    };
    // Cases with two faults show which check runs first: a missing white frame wins over a wrong
    // size, and a wrong size wins over missing column pairs. Frames outside the plan count for the
    // size check only, so one of the right size changes nothing.
    const std::vector<Case> cases = {
        {"complete", [](auto&) {}, std::nullopt},
        {"empty", [](auto& c) { c.clear(); }, Error::missingFrames},
        {"no black", [](auto& c) { c.erase(GrayCodeFrame::black()); }, Error::missingFrames},
        {"no white", [](auto& c) { c.erase(GrayCodeFrame::white()); }, Error::missingFrames},
        {"no white, another size",
         [&](auto& c) {
             c.erase(GrayCodeFrame::white());
             c[GrayCodeFrame::row(2, false)] = odd;
         },
         Error::missingFrames},
        {"another size, column frames missing",
         [&](auto& c) {
             c.erase(GrayCodeFrame::column(3, true));
             c.erase(GrayCodeFrame::column(0, false));
             c[GrayCodeFrame::row(5, true)] = odd;
         },
         Error::sizeMismatch},
        {"a frame outside the plan of another size", [&](auto& c) { c[GrayCodeFrame::row(20, false)] = odd; },
         Error::sizeMismatch},
        {"a frame outside the plan of the same size",
         [&](auto& c) { c[GrayCodeFrame::column(9, false)] = c.at(GrayCodeFrame::white()); }, std::nullopt},
        {"an inverted column missing", [](auto& c) { c.erase(GrayCodeFrame::column(8, true)); },
         Error::missingFrames},
        {"a normal row missing", [](auto& c) { c.erase(GrayCodeFrame::row(0, false)); }, Error::missingFrames},
        {"nothing lit",
         [](auto& c) { c[GrayCodeFrame::white()] = c.at(GrayCodeFrame::black()); }, Error::noLight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case alters its own copy, so faults do not add up from one case to the next.
        auto captures = full;
        c.change(captures);
        EXPECT_EQ(errorOf(GrayCodeDecoder::decode(plan, captures, 25)), c.expected);
        // The plain reading is held to the same expectations, because later tests rely on it as
        // the yardstick for errors as well as maps.
        EXPECT_EQ(errorOf(referenceDecode(plan, captures, 25)), c.expected);
    }
}

// Pixel 0 always decodes (so the map passes the light rule); pixel 1 is the case.
TEST(GrayCodeDecoder, ThresholdsRangesAndCellCentres) {
    const float undecoded = std::nanf("");
    struct Case {
        const char* name;
        PixelCase pixel;
        float x, y;  // NaN: undecoded
    };
    // A pixel on column 100, row 50 with the given contrast c. Bit weakBit, counted from the
    // coarsest as 0 to the finest as 8, has its normal and inverted photos only diff apart; -1
    // leaves every bit strong.
    auto contrast = [](int c, int weakBit, int diff) {
        PixelCase p;
        p.white = 100 + c;
        p.black = 100;
        p.columnCode = grayOf(100);
        p.rowCode = grayOf(50);
        p.weakBit = weakBit;
        p.weakDiff = diff;
        return p;
    };
    // Turns a Gray code back into a number by combining all its right shifts with exclusive or.
    // For 6, binary 110, that is 6 ^ 3 ^ 1 = 4.
    auto fromGray = [](std::uint32_t g) {
        std::uint32_t b = 0;
        for (; g; g >>= 1) b ^= g;
        return double(b);
    };
    // The code of 50 is 50 ^ 25 = 43. Without the bit of value 2 it is 41, which reads back as 49,
    // so losing this bit moves the result by a single row.
    ASSERT_EQ(fromGray(grayOf(50) & ~2u), 49);  // the second finest bit of 50's code is set
    // Positions are the centre of a cell as a fraction of the picture: column 100 gives 402 / 1920
    // = 0.209375 and row 50 gives 202 / 1080, about 0.187.
    const float x100 = float(100.5 * 4 / 1920), y50 = float(50.5 * 4 / 1080);
    auto at = [](std::uint32_t column, std::uint32_t row) {
        PixelCase p;
        p.columnCode = grayOf(column);
        p.rowCode = grayOf(row);
        return p;
    };
    auto weakRow = [&](int bit, int diff) {
        PixelCase p = contrast(155, bit, diff);
        p.weakColumn = false;
        return p;
    };
    // With its only set bit unreadable, column 1 falls back to code 0. The expected x is therefore
    // the centre of column 0, and the pixel still counts as decoded.
    PixelCase finestEqual = at(1, 0);  // Gray 1: only the finest bit set
    finestEqual.weakBit = 8;
    finestEqual.weakDiff = 0;
    // The contrast is signed: 20 - 200 = -180 is below 25. An absolute difference would wrongly
    // let this pixel through.
    PixelCase brighterBlack = at(1, 1);
    brighterBlack.white = 20;
    brighterBlack.black = 200;

    // The cases bracket one rule: a coarse bit needs its two photos at least max(4, contrast / 8)
    // apart, in whole numbers. That is 4 up to contrast 39, 5 at 40 and 19 at 155. The two finest
    // bits, 7 and 8, are exempt, since a wrong guess there costs little, and equal bytes read as
    // 0.
    const std::vector<Case> cases = {
        {"contrast 24", contrast(24, -1, 0), undecoded, undecoded},
        {"contrast 25", contrast(25, -1, 0), x100, y50},
        {"contrast 25, coarse bit 4 apart", contrast(25, 0, 4), x100, y50},
        {"contrast 25, coarse bit 3 apart", contrast(25, 0, 3), undecoded, undecoded},
        {"contrast 31, coarse bit 4 apart", contrast(31, 6, 4), x100, y50},
        {"contrast 31, coarse bit 3 apart", contrast(31, 6, 3), undecoded, undecoded},
        {"contrast 32 uses 4", contrast(32, 3, 4), x100, y50},
        {"contrast 40, coarse bit 5 apart", contrast(40, 2, 5), x100, y50},
        {"contrast 40, coarse bit 4 apart", contrast(40, 2, 4), undecoded, undecoded},
        {"contrast 155, coarse bit 19 apart", contrast(155, 1, 19), x100, y50},
        {"contrast 155, coarse bit 18 apart", contrast(155, 1, 18), undecoded, undecoded},
        {"contrast 155, coarse row bit 18 apart", weakRow(6, 18), undecoded, undecoded},
        {"contrast 155, second finest row bit 0 apart", weakRow(7, 0), x100,
         float((fromGray(grayOf(50) & ~2u) + 0.5) * 4 / 1080)},
        {"contrast 155, second finest column bit 1 apart", contrast(155, 7, 1), x100, y50},
        {"contrast 155, finest column bit 1 apart", contrast(155, 8, 1), x100, y50},
        {"black brighter than white", brighterBlack, undecoded, undecoded},
        {"equal finest bytes read as 0", finestEqual, float(0.5 * 4 / 1920), float(0.5 * 4 / 1080)},
        {"column 0, row 0", at(0, 0), 0.00104167f, 0.00185185f},
        {"column 479, row 269", at(479, 269), 0.99895833f, 0.99814815f},
        {"column 480", at(480, 10), undecoded, undecoded},
        {"column 511", at(511, 10), undecoded, undecoded},
        {"row 270", at(10, 270), undecoded, undecoded},
        {"row 511", at(10, 511), undecoded, undecoded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto captures = photosOf(plan, {at(7, 7), c.pixel});
        const auto result = GrayCodeDecoder::decode(plan, captures, 25);
        ASSERT_TRUE(std::holds_alternative<CalibrationMap>(result));
        const CalibrationMap& map = std::get<CalibrationMap>(result);
        ASSERT_EQ(map.points.size(), 2u);
        const auto& p = map.points[1];
        // An undecoded pixel has NaN in both coordinates, never in one alone, and validCount()
        // then counts only pixel 0.
        if (std::isnan(c.x)) {
            EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y)) << p.x << ", " << p.y;
            EXPECT_EQ(map.validCount(), 1);
        } else {
            EXPECT_NEAR(p.x, c.x, 5e-8);
            EXPECT_NEAR(p.y, c.y, 5e-8);
            EXPECT_EQ(map.validCount(), 2);
        }
        const auto reference = referenceDecode(plan, captures, 25);
        ASSERT_TRUE(std::holds_alternative<CalibrationMap>(reference));
        // Undecoded points hold NaN, which is not equal to itself, so a plain == on the
        // coordinates would report a difference where there is none.
        EXPECT_TRUE(sameMap(map, std::get<CalibrationMap>(reference)));
    }
}

// Exactly 0.2 % decoded is too little light; one pixel more is enough.
TEST(GrayCodeDecoder, NeedsMoreThanATwoHundredthOfTheCameraLit) {
    for (int lit : {0, 1, 2, 3}) {
        SCOPED_TRACE(lit);
        std::vector<PixelCase> pixels(1000);
        // With 1000 pixels each one is 0.1 % of the photo, so 2 are exactly 0.2 % and 3 are the
        // first number above it. The column is taken modulo 480 to stay within the picture, so
        // that light alone decides.
        for (int i = 0; i < 1000; ++i) {
            pixels[size_t(i)].columnCode = grayOf(std::uint32_t(i % 480));
            // White equal to black is a contrast of 0, below the limit of 25.
            if (i >= lit) pixels[size_t(i)].white = pixels[size_t(i)].black;
        }
        const auto result = GrayCodeDecoder::decode(plan, photosOf(plan, pixels), 25);
        if (lit <= 2) {
            EXPECT_EQ(errorOf(result), Error::noLight);
        } else {
            ASSERT_FALSE(errorOf(result));
            EXPECT_EQ(std::get<CalibrationMap>(result).validCount(), 3);
        }
    }
}

// Random pixels over several plans and contrast limits: the same map as the
// plain reading, bit for bit.
TEST(GrayCodeDecoder, EqualsThePlainReadingOnRandomPixels) {
    // Besides the usual plan: sides that are no multiple of the block, a picture of a single cell,
    // one lower than a block, and coarse blocks that need fewer bits.
    const std::vector<GrayCodePlan> plans = {{1920, 1080, 4}, {1000, 700, 3}, {4, 4, 4}, {12, 1, 4}, {1280, 800, 16}};
    // The fixed seed makes every run draw the same pixels, so a pixel number from a failure can be
    // found again.
    std::mt19937 random(58);
    for (const GrayCodePlan& p : plans) {
        // A contrast lies between -255 and 255, so -300 lets every pixel through and 256 none. The
        // two ends of int catch arithmetic on the limit that would overflow or be cut to a
        // narrower type.
        for (int minContrast : {25, 0, -300, 256, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
            SCOPED_TRACE(testing::Message() << p.width << "x" << p.height << "/" << p.block << " min " << minContrast);
            std::vector<PixelCase> pixels(3000);
            // Codes are drawn from the full range of the bits, not from the cells in use, so some
            // land outside the picture and exercise the range check.
            const std::uint32_t columnSpan = 1u << p.columnBits(), rowSpan = 1u << p.rowBits();
            for (auto& px : pixels) {
                px.black = int(random() % 256);
                px.white = int(random() % 256);
                px.columnCode = random() % columnSpan;
                px.rowCode = random() % rowSpan;
                px.weakColumn = random() % 2;
                px.weakBit = int(random() % 10) - 1;
                px.weakDiff = int(random() % 40);
                // Three pixels in four get a white at least 30 above black, capped at 255. Without
                // this, independent random bytes would leave too few pixels that pass the contrast
                // limit.
                if (random() % 4) px.white = std::max(px.white, std::min(255, px.black + 30 + int(random() % 120)));
            }
            auto captures = photosOf(p, pixels);
            // Bytes that follow no pattern at all.
            for (auto& [frame, img] : captures)
                for (size_t i = 2500; i < img.pixels.size(); ++i) img.pixels[i] = std::uint8_t(random());
            const auto fast = GrayCodeDecoder::decode(p, captures, minContrast);
            const auto plain = referenceDecode(p, captures, minContrast);
            ASSERT_EQ(errorOf(fast), errorOf(plain));
            // Both failed with the same error, as with limit 256, so there are no maps to compare.
            if (errorOf(fast)) continue;
            // Receives the pixel where the maps differ. The message is only built after sameMap()
            // has returned false, so it shows the updated value.
            int at = -1;
            EXPECT_TRUE(sameMap(std::get<CalibrationMap>(fast), std::get<CalibrationMap>(plain), &at)) << "pixel " << at;
        }
    }
}

// The 38 photos of a tilted, blurred and noisy synthetic camera: the same map as
// the plain reading, and most of the lit picture decoded.
TEST(GrayCodeDecoder, EqualsThePlainReadingOnCameraPhotos) {
    SyntheticCamera camera;
    camera.size = {640, 480};
    camera.homography = {0.26, 0.02, 60, -0.01, 0.3, 80, 0.00001, 0.00002, 1};
    camera.gain = 0.7;
    camera.offset = 20;
    camera.blurSigma = 1;
    camera.noiseSigma = 4;
    GrayCodeDecoder::Captures captures;
    std::uint64_t shot = 0;
    // The shot number goes up with each photo, so no two are taken with the same arguments.
    for (const auto& frame : plan.frames()) captures[frame] = camera.photograph(plan.pattern(frame), shot++);
    const auto fast = GrayCodeDecoder::decode(plan, captures, 25);
    const auto plain = referenceDecode(plan, captures, 25);
    ASSERT_FALSE(errorOf(fast));
    ASSERT_FALSE(errorOf(plain));
    const auto& map = std::get<CalibrationMap>(fast);
    int at = -1;
    EXPECT_TRUE(sameMap(map, std::get<CalibrationMap>(plain), &at)) << "pixel " << at;
    // One fifth of the photo is 61,440 of 307,200 pixels. Without this floor two nearly empty maps
    // would also count as equal.
    EXPECT_GT(map.validCount(), 640 * 480 / 5);
}

}  // namespace
