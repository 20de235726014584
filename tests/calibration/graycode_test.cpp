// The plan's frames and pictures, the frames' file names, and grey photos.
#include "calibration/GrayCode.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>

using namespace zevor;
using Frame = GrayCodeFrame;

namespace {

// The defaults are 1920 × 1080 pixels in blocks of 4, which gives 480 and 270 cells. Both counts
// lie between 256 and 512 and so need 9 bits, and 2 + 2 * (9 + 9) makes 38 frames.
TEST(GrayCodePlan, TheControllersPlanHas38FramesInOrder) {
    const GrayCodePlan plan;
    EXPECT_EQ(plan.columns(), 480);
    EXPECT_EQ(plan.rows(), 270);
    EXPECT_EQ(plan.columnBits(), 9);
    EXPECT_EQ(plan.rowBits(), 9);
    // The comparison is sensitive to order: flat frames first, then columns before rows, coarsest
    // bit first, each plain frame directly before its inverted twin.
    std::vector<Frame> expected = {Frame::white(), Frame::black()};
    for (int b = 0; b < 9; ++b) expected.insert(expected.end(), {Frame::column(b, false), Frame::column(b, true)});
    for (int b = 0; b < 9; ++b) expected.insert(expected.end(), {Frame::row(b, false), Frame::row(b, true)});
    EXPECT_EQ(plan.frames(), expected);
}

TEST(GrayCodePlan, CountsAndBitsOfOtherPlans) {
    struct Case {
        GrayCodePlan plan;
        int columns, rows, columnBits, rowBits;
    };
    // Cell counts round up, so 9 pixels in blocks of 4 make 3 cells. The bits are the fewest that
    // can number the cells, but at least one: 1024 cells take 10 bits, as the highest index is
    // 1023, while 1025 take 11.
    const std::vector<Case> cases = {
        {{4, 4, 4}, 1, 1, 1, 1},       {{3, 9, 4}, 1, 3, 1, 2},      {{8, 1, 4}, 2, 1, 1, 1},
        {{9, 17, 4}, 3, 5, 2, 3},      {{1024, 512, 1}, 1024, 512, 10, 9}, {{1025, 513, 1}, 1025, 513, 11, 10},
        {{1920, 1080, 3}, 640, 360, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plan.width << "x" << c.plan.height << "/" << c.plan.block);
        EXPECT_EQ(c.plan.columns(), c.columns);
        EXPECT_EQ(c.plan.rows(), c.rows);
        EXPECT_EQ(c.plan.columnBits(), c.columnBits);
        EXPECT_EQ(c.plan.rowBits(), c.rowBits);
        EXPECT_EQ(int(c.plan.frames().size()), 2 + 2 * (c.columnBits + c.rowBits));
    }
}

// The bytes of one row of a column picture, or of one column of a row picture.
std::vector<int> profile(const GrayImage& img, bool columns) {
    std::vector<int> out;
    if (columns) for (int x = 0; x < img.width; ++x) out.push_back(img.pixels[size_t(x)]);
    else for (int y = 0; y < img.height; ++y) out.push_back(img.pixels[size_t(y) * img.width]);
    return out;
}

TEST(GrayCodePlan, StripesOfTheFrames) {
    const GrayCodePlan plan;
    // The coarsest column bit: black over code columns 0 to 255, white after.
    const GrayImage coarse = plan.pattern(Frame::column(0, false));
    ASSERT_EQ(coarse.width, 1920);
    ASSERT_EQ(coarse.height, 1080);
    // Bit 0 turns on at cell 256, whose Gray code is 256 ^ 128 = 384. That cell starts at pixel
    // 256 * 4 = 1024, so 1023 and 1024 are the two sides of the edge.
    for (int x : {0, 1023}) EXPECT_EQ(coarse.pixels[size_t(x)], 0) << x;
    for (int x : {1024, 1919}) EXPECT_EQ(coarse.pixels[size_t(x)], 255) << x;
    // The finest: codes of columns 1 and 2 (1 and 3) have their lowest bit set.
    const std::vector<int> fine = profile(plan.pattern(Frame::column(8, false)), true);
    // The Gray codes of cells 0 to 3 are 0, 1, 3 and 2, so their lowest bits run 0, 1, 1, 0. At 4
    // pixels a cell, the two lit cells join into one stripe of 8.
    const std::vector<int> first16(fine.begin(), fine.begin() + 16);
    EXPECT_EQ(first16, (std::vector<int>{0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0}));

    for (const Frame& f : plan.frames()) {
        SCOPED_TRACE(f.name().toStdString());
        const GrayImage img = plan.pattern(f);
        ASSERT_EQ(img.pixels.size(), size_t(1920 * 1080));
        if (f.kind == Frame::Kind::white || f.kind == Frame::Kind::black) {
            const int v = f.kind == Frame::Kind::white ? 255 : 0;
            EXPECT_EQ(std::count(img.pixels.begin(), img.pixels.end(), v), 1920 * 1080);
            continue;
        }
        const bool columns = f.kind == Frame::Kind::column;
        // Every row (column frames) or every column (row frames) is the same.
        const std::vector<int> p = profile(img, columns);
        // Sampling keeps the loop over full-size pictures short. Steps of 5 along the profile
        // still visit all four offsets within a block, since 5 leaves a remainder of 1 when
        // divided by 4.
        for (int i = 0; i < (columns ? 1080 : 1920); i += 97) {
            for (int j = 0; j < int(p.size()); j += 5) {
                const size_t at = columns ? size_t(i) * 1920 + size_t(j) : size_t(j) * 1920 + size_t(i);
                ASSERT_EQ(img.pixels[at], p[size_t(j)]);
            }
        }
        // Each pixel is the bit of the Gray code of its cell.
        for (int i = 0; i < int(p.size()); ++i) {
            // Neighbouring cells differ in just one bit of this code. For example, pixel 22 lies
            // in cell 5, and 5 ^ 2 = 7 sets the three lowest bits.
            const int cell = i / 4, gray = cell ^ (cell >> 1);
            // Frame bits count from the coarsest, so bit 8 needs a shift of 0 and bit 0 a shift of
            // 8, on both axes because each has 9 bits. The != works as an exclusive or that flips
            // the result for inverted frames.
            const bool lit = ((gray >> (8 - f.bit)) & 1) != f.inverted;
            ASSERT_EQ(p[size_t(i)], lit ? 255 : 0) << i;
        }
        // The inverted twin is the exact negative.
        if (!f.inverted) {
            const GrayImage twin = plan.pattern({f.kind, f.bit, true});
            for (size_t i = 0; i < img.pixels.size(); i += 101) ASSERT_EQ(img.pixels[i] + twin.pixels[i], 255);
        }
    }
}

// A bit beyond the plan's bit count, or a plan narrower than a block: all black,
// inverted all white.
TEST(GrayCodePlan, FramesWithoutACodeBitAreFlat) {
    struct Case {
        GrayCodePlan plan;
        Frame frame;
        int value;
    };
    // With 9 bits the valid indexes are 0 to 8, so 9 and −1 are the nearest ones outside. For 70
    // and −100, a shift count of 8 − bit would be negative or wider than an int, which C++ leaves
    // undefined. The small plans have a single cell with code 0, so even bit 0 is not set there.
    const std::vector<Case> cases = {
        {{1920, 1080, 4}, Frame::column(9, false), 0},  {{1920, 1080, 4}, Frame::column(9, true), 255},
        {{1920, 1080, 4}, Frame::row(70, false), 0},    {{1920, 1080, 4}, Frame::row(70, true), 255},
        {{1920, 1080, 4}, Frame::column(-1, false), 0}, {{1920, 1080, 4}, Frame::column(-100, true), 255},
        {{4, 6, 4}, Frame::column(0, false), 0},        {{4, 6, 4}, Frame::column(0, true), 255},
        {{3, 2, 4}, Frame::row(0, false), 0},           {{3, 2, 4}, Frame::row(0, true), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plan.width << " " << c.frame.name().toStdString());
        const GrayImage img = c.plan.pattern(c.frame);
        ASSERT_EQ(img.pixels.size(), size_t(c.plan.width) * c.plan.height);
        EXPECT_EQ(std::count(img.pixels.begin(), img.pixels.end(), c.value), c.plan.width * c.plan.height);
    }
}

TEST(GrayCodePlan, ImagesAreGreyCopiesOfThePatterns) {
    const GrayCodePlan plan;
    for (const Frame& f : {Frame::white(), Frame::column(8, true), Frame::row(3, false)}) {
        const QImage img = plan.image(f);
        ASSERT_EQ(img.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(img.size(), QSize(1920, 1080));
        const GrayImage pattern = plan.pattern(f);
        // Rows are compared one at a time because QImage aligns each scan line to 4 bytes, while
        // the pattern packs its rows without gaps.
        for (int y = 0; y < 1080; y += 53)
            ASSERT_EQ(0, memcmp(img.constScanLine(y), pattern.pixels.data() + size_t(y) * 1920, 1920));
    }
}

TEST(GrayCodeFrame, NamesReadBack) {
    const GrayCodePlan plan;
    std::set<QString> names;
    for (const Frame& f : plan.frames()) {
        names.insert(f.name());
        EXPECT_EQ(Frame::fromName(f.name()), f) << f.name().toStdString();
    }
    EXPECT_EQ(names.size(), 38u);
    EXPECT_EQ(Frame::column(3, false).name(), QStringLiteral("column-3"));
    EXPECT_EQ(Frame::row(0, true).name(), QStringLiteral("row-0-inv"));
    // The whole name has to match, upper and lower case included. A cut-off or doubled suffix is
    // refused rather than read in part.
    for (const char* bad : {"", "grey", "column", "column-", "column-x", "row-1-in", "row--1", "column-1-inv-inv",
                            "Column-1", "row-123"})
        EXPECT_FALSE(Frame::fromName(QString::fromLatin1(bad))) << bad;
}

TEST(GrayImage, SizeIsScaledDownAndTruncated) {
    struct Case {
        QSize photo;
        int maxWidth;
        QSize expected;
    };
    // Only the width is limited, so 1 × 3000 stays as it is. The height is cut, not rounded: 333 *
    // 999 / 1000 = 332.67 gives 332. It is kept at 1 or more, as 3 * 1000 / 4000 = 0.75 would
    // otherwise give 0.
    const std::vector<Case> cases = {
        {{1920, 1080}, 1280, {1280, 720}}, {{1280, 960}, 1280, {1280, 960}}, {{640, 480}, 1280, {640, 480}},
        {{1000, 333}, 999, {999, 332}},    {{3000, 1}, 1280, {1280, 1}},     {{1, 3000}, 1280, {1, 3000}},
        {{4000, 3}, 1000, {1000, 1}},      {{1281, 961}, 1280, {1280, 960}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.photo.width() << "x" << c.photo.height() << " to " << c.maxWidth);
        QImage photo(c.photo, QImage::Format_RGB32);
        // A new QImage has uninitialised pixels. White has to come out as exactly 255, which would
        // expose grey weights that add up to less than one.
        photo.fill(Qt::white);
        const auto grey = GrayImage::fromImage(photo, c.maxWidth);
        ASSERT_TRUE(grey);
        EXPECT_EQ(QSize(grey->width, grey->height), c.expected);
        EXPECT_EQ(grey->pixels.size(), size_t(c.expected.width()) * c.expected.height());
        EXPECT_EQ(std::count(grey->pixels.begin(), grey->pixels.end(), 255), c.expected.width() * c.expected.height());
    }
}

// The scale of a photo with a side of 0 would divide by zero.
TEST(GrayImage, NoPhotoNoGreyImage) {
    EXPECT_FALSE(GrayImage::fromImage(QImage(), 1280));
    EXPECT_FALSE(GrayImage::fromImage(QImage(0, 10, QImage::Format_RGB32), 1280));
    EXPECT_FALSE(GrayImage::fromImage(QImage(10, 0, QImage::Format_Grayscale8), 1280));
}

TEST(GrayImage, ColoursBecomeGreyInEveryFormat) {
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGB888, QImage::Format_RGBA8888, QImage::Format_RGBX8888,
                                      QImage::Format_RGBA8888_Premultiplied, QImage::Format_BGR888,
                                      QImage::Format_Grayscale16, QImage::Format_Indexed8};
    for (QImage::Format format : formats) {
        SCOPED_TRACE(int(format));
        QImage photo(40, 10, QImage::Format_RGB32);
        photo.fill(Qt::black);
        {
            // The inner block destroys the painter, and so ends the painting, before the photo is
            // converted.
            QPainter p(&photo);
            p.fillRect(0, 0, 10, 10, QColor(255, 0, 0));
            p.fillRect(10, 0, 10, 10, QColor(0, 255, 0));
            p.fillRect(20, 0, 10, 10, QColor(0, 0, 255));
            p.fillRect(30, 0, 10, 10, QColor(128, 128, 128));
        }
        const auto grey = GrayImage::fromImage(photo.convertToFormat(format), 1280);
        ASSERT_TRUE(grey);
        auto at = [&](int x) { return int(grey->pixels[size_t(5 * 40 + x)]); };
        if (format == QImage::Format_Grayscale16) {
            // The picture is grey already: every colour keeps one level.
            EXPECT_NEAR(at(35), 128, 2);
            continue;
        }
        // Luma weights: green brightest, blue darkest, grey unchanged.
        EXPECT_NEAR(at(5), 76, 3);
        EXPECT_NEAR(at(15), 150, 3);
        EXPECT_NEAR(at(25), 29, 3);
        EXPECT_NEAR(at(35), 128, 1);
    }
}

TEST(GrayImage, TransparentPixelsAreBlack) {
    QImage photo(8, 8, QImage::Format_ARGB32);
    // The colour bytes stay white under an alpha of 0, so a conversion that ignored alpha would
    // give 255 for all 64 pixels.
    photo.fill(QColor(255, 255, 255, 0));
    const auto grey = GrayImage::fromImage(photo, 1280);
    ASSERT_TRUE(grey);
    EXPECT_EQ(std::count(grey->pixels.begin(), grey->pixels.end(), 0), 64);
}

TEST(GrayImage, AreaResamplingAveragesStripes) {
    // One-pixel black and white stripes halved become mid-grey, not aliased.
    QImage photo(2560, 4, QImage::Format_Grayscale8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2560; ++x) photo.scanLine(y)[x] = (x % 2) ? 255 : 0;
    const auto grey = GrayImage::fromImage(photo, 1280);
    ASSERT_TRUE(grey);
    ASSERT_EQ(grey->width, 1280);
    ASSERT_EQ(grey->height, 2);
    // Each result pixel covers 2 × 2 photo pixels, two black and two white, with a mean of 127.5.
    // Picking single pixels instead would give only 0 or only 255.
    for (std::uint8_t v : grey->pixels) ASSERT_NEAR(int(v), 128, 1);
}

TEST(GrayImage, AGreyPhotoWithinTheWidthIsKeptByteForByte) {
    QImage photo(1280, 7, QImage::Format_Grayscale8);
    // The values wrap modulo 256 and, as 7 is odd, run through all 256 levels within a row, so a
    // change to any level would show.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 1280; ++x) photo.scanLine(y)[x] = std::uint8_t(x * 7 + y * 13);
    const auto grey = GrayImage::fromImage(photo, 1280);
    ASSERT_TRUE(grey);
    const QImage back = grey->toImage();
    ASSERT_EQ(back.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(back.size(), photo.size());
    for (int y = 0; y < 7; ++y) ASSERT_EQ(0, memcmp(back.constScanLine(y), photo.constScanLine(y), 1280));
    // A copy: changing the picture leaves the grey image as it was.
    QImage copy = grey->toImage();
    copy.scanLine(0)[0] = 99;
    // Pixel 0 was written as 0 * 7 + 0 * 13 = 0, so a 99 here would mean that the picture shares
    // the vector's memory.
    EXPECT_EQ(grey->pixels[0], std::uint8_t(0));
    EXPECT_TRUE(GrayImage{}.toImage().isNull());
}

}  // namespace
