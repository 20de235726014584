// Decoded pictures to RGBA in the matrix and range their frame names, as a picture
// decoded through libav and a movie's thumbnail are: frames of one known colour made
// here in each matrix and range, and grey and RGB pictures that name none.
#include "playback/FrameColour.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace zevor {
namespace {

using FramePtr = std::unique_ptr<AVFrame, void (*)(AVFrame*)>;

FramePtr newFrame(AVPixelFormat format, int width, int height) {
    FramePtr f(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
    f->format = format;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f.get(), 0) < 0) f.reset();
    return f;
}

void fillPlane(AVFrame& f, int plane, int rows, int bytes, int value) {
    for (int y = 0; y < rows; ++y) std::memset(f.data[plane] + y * f.linesize[plane], value, size_t(bytes));
}

// One colour as 4:2:0 YUV, encoded with the weights and range given.
FramePtr yuvFrame(QColor colour, double kr, double kb, bool fullRange, AVPixelFormat format) {
    constexpr int w = 32, h = 16;
    FramePtr f = newFrame(format, w, h);
    if (!f) return f;
    const double r = colour.redF(), g = colour.greenF(), b = colour.blueF();
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    const double cb = (b - y) / (2 * (1 - kb)), cr = (r - y) / (2 * (1 - kr));
    auto level = [&](double v, bool chroma) {
        const double scaled = fullRange ? (chroma ? 128 + 255 * v : 255 * v) : (chroma ? 128 + 224 * v : 16 + 219 * v);
        return int(std::lround(scaled));
    };
    fillPlane(*f, 0, h, w, level(y, false));
    fillPlane(*f, 1, h / 2, w / 2, level(cb, true));
    fillPlane(*f, 2, h / 2, w / 2, level(cr, true));
    return f;
}

bool near(QColor got, QColor want, int tolerance = 4) {
    return std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
           std::abs(got.blue() - want.blue()) <= tolerance;
}

TEST(FrameColour, YuvFramesComeOutInTheMatrixAndRangeTheyName) {
    const QColor source(0x28, 0xb4, 0x5a);
    struct Case {
        const char* name;
        double kr, kb;
        bool fullRange;
        AVPixelFormat format;
        AVColorSpace space;
        AVColorRange range;
    };
    const Case cases[] = {
        {"bt709 limited", 0.2126, 0.0722, false, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
        {"bt709 full", 0.2126, 0.0722, true, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG},
        {"bt601 limited", 0.299, 0.114, false, AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG},
        {"nothing named: bt601 limited", 0.299, 0.114, false, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED,
         AVCOL_RANGE_UNSPECIFIED},
        {"yuvj: full by its format", 0.299, 0.114, true, AV_PIX_FMT_YUVJ420P, AVCOL_SPC_UNSPECIFIED,
         AVCOL_RANGE_UNSPECIFIED},
        {"bt709 yuvj", 0.2126, 0.0722, true, AV_PIX_FMT_YUVJ420P, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePtr f = yuvFrame(source, c.kr, c.kb, c.fullRange, c.format);
        ASSERT_TRUE(f);
        f->colorspace = c.space;
        f->color_range = c.range;
        // At its own size and reduced, as a still is fitted.
        for (QSize size : {QSize(32, 16), QSize(8, 4)}) {
            const QImage image = frameImage(*f, size);
            ASSERT_EQ(image.size(), size);
            const QColor got = image.pixelColor(size.width() / 2, size.height() / 2);
            EXPECT_TRUE(near(got, source)) << got.name().toStdString() << " at " << size.width();
        }
    }
}

// Grey and RGB stills (a grey PSD, a TGA through libav) name no range: grey is full
// range unless it says otherwise, RGB passes unchanged.
TEST(FrameColour, GreyAndRgbPicturesKeepTheirValues) {
    struct Case {
        const char* name;
        AVColorRange range;
        int stored, shown;
    };
    for (const Case& c : {Case{"grey, no range named", AVCOL_RANGE_UNSPECIFIED, 60, 60},
                          Case{"grey, full", AVCOL_RANGE_JPEG, 200, 200},
                          Case{"grey, limited", AVCOL_RANGE_MPEG, 16 + 219 / 2, 128}}) {
        SCOPED_TRACE(c.name);
        FramePtr f = newFrame(AV_PIX_FMT_GRAY8, 8, 4);
        ASSERT_TRUE(f);
        f->color_range = c.range;
        fillPlane(*f, 0, 4, 8, c.stored);
        // Reduced, as libswscale's same-size grey copy takes the values as they are.
        const QImage image = frameImage(*f, QSize(4, 2));
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(near(image.pixelColor(2, 1), QColor(c.shown, c.shown, c.shown), 2)) << image.pixelColor(2, 1).name().toStdString();
    }
    FramePtr rgb = newFrame(AV_PIX_FMT_RGB24, 8, 4);
    ASSERT_TRUE(rgb);
    rgb->colorspace = AVCOL_SPC_BT709;  // a matrix named on RGB changes nothing
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) std::memcpy(rgb->data[0] + y * rgb->linesize[0] + 3 * x, "\x28\xb4\x5a", 3);
    const QImage image = frameImage(*rgb, QSize(8, 4));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(4, 2), QColor(0x28, 0xb4, 0x5a));
}

TEST(FrameColour, AnEmptyFrameOrSizeGivesNoPicture) {
    FramePtr f = newFrame(AV_PIX_FMT_YUV420P, 8, 4);
    ASSERT_TRUE(f);
    EXPECT_TRUE(frameImage(*f, QSize()).isNull());
    FramePtr empty(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
    EXPECT_TRUE(frameImage(*empty, QSize(8, 4)).isNull());
}

}  // namespace
}  // namespace zevor
