/*
 * Draws a generated picture, such as a gradient, colour bars or a grid, into a new image. image()
 * refuses unusable sizes and scales, settles the pixel size, flips the painter so that y runs up,
 * and then draws one style. Pixel size and pen widths both come from usedScale(), so lines keep
 * their proportion when a large picture is scaled down to the side limit.
 */
#include "stage/elements/GeneratorRenderer.h"

#include "model/Color.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zevor::GeneratorRenderer {

namespace {

// Lowers the scale so the longer side stays within kMaxSide pixels; one factor serves both sides,
// which keeps the proportions. A side half as long as kMaxSide caps the scale at 2. Sides of one
// point or less skip the division, which would run towards infinity near zero.
double usedScale(QSizeF size, double scale) {
    const double longer = std::max(size.width(), size.height());
    if (longer <= 1)
        return std::min(scale, kMaxSide);
    return std::min(scale, kMaxSide / longer);
}

}  // namespace

QSize pixelSize(QSizeF size, double scale) {
    const double s = usedScale(size, scale);
    auto side = [&](double v) {
        // Fractions are cut off, not rounded: 100.9 becomes 100.
        const double px = std::trunc(v * s);
        // Raised to one pixel rather than failing: a sliver box still shows its colour.
        return px < 2 ? 1 : int(px);
    };
    return {side(size.width()), side(size.height())};
}

std::optional<QImage> image(const GeneratorSpec& spec, QSizeF size, double scale) {
    // Written as negated tests so that NaN is refused too; it would slip through a plain "<= 0".
    if (!(size.width() > 0) || !(size.height() > 0) || !(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    const double s = usedScale(size, scale);
    const QSize px = pixelSize(size, scale);
    QImage img(px, QImage::Format_RGBA8888_Premultiplied);
    // QImage comes out null when its memory cannot be allocated, and a painter could not draw on
    // it.
    if (img.isNull())
        return std::nullopt;
    // A new QImage holds undefined pixels, which would show through wherever a colour is not
    // opaque.
    img.fill(Qt::transparent);

    const double W = px.width();
    const double H = px.height();
    const QColor c1 = colorFromHex(spec.color1).value_or(QColor(Qt::white));
    const QColor c2 = colorFromHex(spec.color2).value_or(QColor(Qt::black));
    // Cells narrower than a pixel cannot show; capping the count at the pixel
    // width keeps a hand-edited divisions of millions from stalling the
    // drawing (a checker of n cells draws about n² squares).
    const int n = spec.divisions >= 2 ? std::min(spec.divisions, std::max(px.width(), 1)) : 1;
    const double cell = W / n;

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The drawing below is in pixels with the origin at the bottom left; Qt
    // draws top-down, so y is flipped once here.
    p.translate(0, H);
    p.scale(1, -1);

    switch (spec.style) {
    case GeneratorStyle::solid:
        p.fillRect(QRectF(0, 0, W, H), c1);
        break;
    case GeneratorStyle::gradient: {
        // Top to bottom in picture terms is from y = H down to y = 0 here.
        QLinearGradient g = spec.vertical ? QLinearGradient(0, H, 0, 0) : QLinearGradient(0, 0, W, 0);
        g.setColorAt(0, c1);
        g.setColorAt(1, c2);
        g.setSpread(QGradient::PadSpread);
        p.fillRect(QRectF(0, 0, W, H), g);
        break;
    }
    case GeneratorStyle::bars: {
        static const double bars[7][3] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                                          {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75}};
        // Bar edges often fall between pixels, and smoothing would blend neighbouring colours
        // there.
        p.setRenderHint(QPainter::Antialiasing, false);
        const double bw = W / 7;
        // Widths are rounded up so that no seams appear: at W = 100 the bars start 14.29 pixels
        // apart and are 15 wide, and the next bar covers the excess.
        for (int i = 0; i < 7; ++i)
            p.fillRect(QRectF(i * bw, H / 4, std::ceil(bw), H - H / 4),
                       QColor::fromRgbF(float(bars[i][0]), float(bars[i][1]), float(bars[i][2])));
        const double gw = W / 8;
        // Eight grey steps fill the bottom quarter; dividing by 7 makes the first pure black and
        // the last pure white.
        for (int i = 0; i < 8; ++i) {
            const float g = float(i) / 7.0f;
            p.fillRect(QRectF(i * gw, 0, std::ceil(gw), H / 4), QColor::fromRgbF(g, g, g));
        }
        break;
    }
    case GeneratorStyle::grid: {
        p.fillRect(QRectF(0, 0, W, H), c2);
        QPen thin(c1, std::max(s, 1.0));
        thin.setCapStyle(Qt::FlatCap);
        p.setPen(thin);
        // The half pixel of slack still draws the right-hand line when repeated adding of cell
        // ends slightly above W.
        for (double x = 0; x <= W + 0.5; x += cell)
            p.drawLine(QPointF(x, 0), QPointF(x, H));
        p.drawLine(QPointF(0, H / 2), QPointF(W, H / 2));
        // Rows are stepped outwards from the middle line by the column width, so the cells are
        // square and the grid is symmetric about the centre.
        for (double y = H / 2 + cell; y <= H; y += cell)
            p.drawLine(QPointF(0, y), QPointF(W, y));
        for (double y = H / 2 - cell; y >= 0; y -= cell)
            p.drawLine(QPointF(0, y), QPointF(W, y));
        QPen thick(c1, std::max(3 * s, 2.0));
        thick.setCapStyle(Qt::FlatCap);
        thick.setJoinStyle(Qt::MiterJoin);
        p.setPen(thick);
        p.setBrush(Qt::NoBrush);
        // At scale 1 the pen is 3 pixels wide, so an inset of 1.5 puts the whole border inside the
        // picture.
        p.drawRect(QRectF(1.5, 1.5, W - 3, H - 3));
        p.drawLine(QPointF(0, 0), QPointF(W, H));
        p.drawLine(QPointF(0, H), QPointF(W, 0));
        p.drawLine(QPointF(W / 2, 0), QPointF(W / 2, H));
        p.drawLine(QPointF(0, H / 2), QPointF(W, H / 2));
        const double r = 0.4 * std::min(W, H);
        p.drawEllipse(QPointF(W / 2, H / 2), r, r);
        break;
    }
    case GeneratorStyle::checker: {
        p.fillRect(QRectF(0, 0, W, H), c2);
        p.setRenderHint(QPainter::Antialiasing, false);
        const double side = std::ceil(cell);
        for (int i = 0;; ++i) {
            const double y = i * cell;
            if (i > 0 && y >= H)
                break;
            // Odd rows start one cell in. With W = 400 and 4 divisions, row 0 has squares at 0 and
            // 200, row 1 at 100 and 300; row 0 is the bottom one.
            for (double x = (i % 2 == 0) ? 0 : cell; x < W; x += 2 * cell)
                p.fillRect(QRectF(x, y, side, side), c1);
        }
        break;
    }
    }
    // Ended by hand because the painter would otherwise still be active on img while the return
    // value is made.
    p.end();
    return img;
}

}  // namespace zevor::GeneratorRenderer
