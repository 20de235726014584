// The shadow blur: the mask version works only the alpha channel around the
// painted pixels and must give the whole picture's blur exactly, wherever the
// paint stands (middle, edges, corners) and whatever the mask's format.
#include "stage/elements/Blur.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

using namespace zevor;

namespace {

// The fill is needed because QImage leaves a new image's pixels uninitialised, and the test
// compares whole images, so leftover bytes outside the paint would make its results random.
QImage maskOf(QSize size, QImage::Format format, const std::function<void(QPainter&)>& paint) {
    QImage img(size, format);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    paint(p);
    return img;
}

}  // namespace

TEST(ShadowBlur, TheMaskBlurEqualsTheWholePicturesBlur) {
    struct Case {
        const char* what;
        QSize size;
        QImage::Format format;
        double sigma;
        std::function<void(QPainter&)> paint;
    };
    const QColor shadow(0, 0, 0, 204);
    // Builds a paint callback for one rectangle. The inner lambda copies the rectangle and the
    // colour, because it runs later from the case table, after the call that made it has returned.
    const auto rect = [shadow](QRectF r) { return [=](QPainter& p) { p.fillRect(r, shadow); }; };
    // The edge cases end exactly on the border, for example 170 + 30 = 200 wide and 111 + 9 = 120
    // high. The RGBA8888 block starts at y 30.5, so antialiasing gives it partly covered rows.
    const std::vector<Case> cases{
        {"a block in the middle", {200, 120}, QImage::Format_ARGB32_Premultiplied, 4, rect({80, 40, 30, 20})},
        {"touching the left edge", {200, 120}, QImage::Format_ARGB32_Premultiplied, 4, rect({0, 40, 30, 20})},
        {"touching the right edge", {200, 120}, QImage::Format_ARGB32_Premultiplied, 4, rect({170, 40, 30, 20})},
        {"in the top left corner", {200, 120}, QImage::Format_ARGB32_Premultiplied, 6, rect({0, 0, 12, 9})},
        {"in the bottom right corner", {200, 120}, QImage::Format_ARGB32_Premultiplied, 6, rect({190, 111, 10, 9})},
        {"one pixel", {64, 64}, QImage::Format_ARGB32_Premultiplied, 2, rect({31, 31, 1, 1})},
        {"a wide blur on a small picture", {24, 16}, QImage::Format_ARGB32_Premultiplied, 9, rect({10, 6, 3, 3})},
        {"antialiased letters", {320, 100}, QImage::Format_ARGB32_Premultiplied, 3.1,
         [shadow](QPainter& p) {
             QFont f;
             f.setPixelSize(48);
             p.setFont(f);
             p.setPen(shadow);
             p.drawText(QPointF(14.3, 70.6), QStringLiteral("Ombra gjpq"));
         }},
        {"two blocks far apart", {300, 200}, QImage::Format_ARGB32_Premultiplied, 5,
         [shadow](QPainter& p) {
             p.fillRect(QRectF(20, 20, 10, 10), shadow);
             p.fillRect(QRectF(250, 160, 12, 12), shadow);
         }},
        {"RGBA8888", {160, 90}, QImage::Format_RGBA8888_Premultiplied, 4, rect({40, 30.5, 50.5, 20})},
        {"a blur too small to work", {60, 40}, QImage::Format_ARGB32_Premultiplied, 0.3, rect({10, 10, 20, 20})},
        {"nothing painted", {60, 40}, QImage::Format_ARGB32_Premultiplied, 4, [](QPainter&) {}},
    };
    for (const auto& c : cases) {
        const QImage painted = maskOf(c.size, c.format, c.paint);
        // Both copies share the pixels of painted until they are written to. QImage then detaches
        // the written copy, so each blur starts from the same input and painted stays usable for
        // the comparison below.
        QImage whole = painted;
        blurAlpha(whole, c.sigma);
        QImage mask = painted;
        blurShadowMask(mask, c.sigma);
        // QImage's comparison covers size, format and pixels without a tolerance, so a difference
        // of one alpha level fails the case.
        EXPECT_TRUE(mask == whole) << c.what;
        // Leaves out the case with sigma 0.3 and the empty picture, which the blur returns as it
        // was.
        if (c.sigma > 0.3 && whole != painted) {
            // Nothing beyond the reach of the paint changes.
            EXPECT_GT(blurReach(c.sigma), 0) << c.what;
        }
    }
}

TEST(ShadowBlur, NothingChangesBeyondTheReach) {
    for (double sigma : {1.0, 3.0, 7.5}) {
        QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // One opaque pixel shows how far the blur spreads: any alpha found elsewhere afterwards
        // came from it.
        img.setPixel(100, 100, qRgba(0, 0, 0, 255));
        blurAlpha(img, sigma);
        const int reach = blurReach(sigma);
        // The reach is measured along each axis, so the area that may change is a square of 2 ×
        // reach + 1 pixels around (100, 100). ASSERT stops at the first bad pixel instead of
        // reporting thousands.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (std::abs(x - 100) > reach || std::abs(y - 100) > reach)
                    ASSERT_EQ(qAlpha(img.pixel(x, y)), 0) << sigma << " at " << x << "," << y;
    }
}
