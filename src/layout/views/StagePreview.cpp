/*
 * Paints a stage layout and its outputs as a scaled diagram with a caption. setStage() stores the
 * data, drops the cached image and asks for a repaint; paintEvent() rebuilds the image through
 * draw() when it is missing or has the wrong pixel size, then copies it to the widget. place()
 * decides where the canvas goes, and the screens and output regions, given as fractions of the
 * canvas, are mapped into that rectangle.
 */
#include "layout/views/StagePreview.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

// `width` must not be 0 for a dashed pen. At width 1.5 the pattern is 4 and about 2.67 line
// widths, which gives dashes of 6 and gaps of 4 at any width.
QPen pen(const QColor& colour, double width, bool dashed) {
    QPen p(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setMiterLimit(10);
    // Dash lengths are in units of the line width.
    if (dashed) p.setDashPattern({6 / width, 4 / width});
    p.setDashOffset(0);
    return p;
}

QColor white(double alpha) {
    QColor c(Qt::white);
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace

StagePreview::Placement StagePreview::place(QSizeF area, double canvasWidth, double canvasHeight) {
    // Sizes under 1, and NaN, become 1, so the ratio never divides by zero.
    const double W = std::max(1.0, canvasWidth), H = std::max(1.0, canvasHeight);
    const double a = W / H;
    const double A = area.width(), B = area.height();
    const double w = std::min((B - kCaptionHeight) * a, A);
    const double h = w / a;
    const QRectF c((A - w) / 2, (B - kCaptionHeight - h) / 2, w, h);
    return {c, QPointF(c.x(), c.y() + c.height() + 8)};
}

QString StagePreview::captionText(const ScreenLayout& layout) {
    // Drops the fraction instead of rounding, so 1920.9 reads 1920; a number that is not finite
    // reads 0.
    const auto whole = [](double v) { return QString::number(std::isfinite(v) ? std::trunc(v) : 0, 'f', 0); };
    return whole(layout.canvasWidth) + QStringLiteral(" \u00d7 ") + whole(layout.canvasHeight) +
           QStringLiteral(" px \u00b7 tratteggiato = cosa inquadra ogni proiettore, più chiaro = zona sovrapposta");
}

StagePreview::StagePreview(QWidget* parent)
    : QWidget(parent), projectorIcon_(QIcon::fromTheme(QStringLiteral("video-display"))) {}

void StagePreview::setStage(const ScreenLayout& layout, const std::vector<OutputConfig>& outputs) {
    // Setting an equal stage again keeps the cached drawing and causes no repaint.
    if (layout == layout_ && outputs == outputs_) return;
    layout_ = layout;
    outputs_ = outputs;
    cache_ = QImage();
    update();
}

void StagePreview::paintEvent(QPaintEvent*) {
    // The drawing is kept until the stage or the size changes: a repaint
    // of an unchanged preview (an expose, a sibling's change) is one copy.
    const qreal dpr = devicePixelRatioF();
    // Counted in device pixels, so moving to a display with another scale also rebuilds the image:
    // 333 points at 1.5 become 500 pixels.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (cache_.isNull() || cache_.size() != pixels) {
        cache_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Has to be set before the painter is opened, so that draw() can work in widget
        // coordinates at any scale.
        cache_.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels, and the drawing leaves the margins around the
        // canvas untouched.
        cache_.fill(Qt::transparent);
        QPainter into(&cache_);
        into.setFont(font());
        draw(into);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), cache_);
}

void StagePreview::draw(QPainter& p) {
    const Placement at = place(QSizeF(size()), layout_.canvasWidth, layout_.canvasHeight);
    const QRectF C = at.canvas;
    const auto map = [&](const NormRect& r) {
        return QRectF(C.x() + r.x * C.width(), C.y() + r.y * C.height(), r.width * C.width(), r.height * C.height());
    };
    // Axis-aligned fills without antialiasing: Qt's raster engine hands
    // antialiased fills of this size to its thread pool, far slower here.
    p.fillRect(C, Qt::black);
    p.setRenderHint(QPainter::Antialiasing);

    QFont headline = font();
    headline.setPointSizeF(13);
    headline.setWeight(QFont::DemiBold);
    QFont caption = font();
    caption.setPointSizeF(10);

    // Screens are painted in list order, so later ones lie over earlier ones. The shape comes from
    // the outline, while the name is centred on the frame.
    for (const StageScreen& s : layout_.screens) {
        QPolygonF poly;
        for (const NormPoint& q : s.outline()) poly << QPointF(C.x() + q.x * C.width(), C.y() + q.y * C.height());
        QColor fill = s.color();
        fill.setAlphaF(0.35f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPolygon(poly);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(s.color(), 2, false));
        p.drawPolygon(poly);

        p.setFont(headline);
        const QFontMetricsF fm(headline);
        const QSizeF text(fm.horizontalAdvance(s.name), fm.height());
        const QRectF frame = map(s.frame);
        // The box follows the text with 4 of padding on each side, so a long name can reach beyond
        // its screen.
        const QRectF box(frame.center().x() - text.width() / 2 - 4, frame.center().y() - text.height() / 2 - 4,
                         text.width() + 8, text.height() + 8);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 153));
        p.drawRoundedRect(box, 4, 4);
        p.setPen(Qt::white);
        p.drawText(box.adjusted(4, 4, -4, -4), Qt::AlignCenter, s.name);
    }

    const QIcon& projector = projectorIcon_;
    for (size_t k = 0; k < outputs_.size(); ++k) {
        const QRectF r = map(outputs_[k].region);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Each region adds 7% white, so where two overlap the cover is about 13.5% and reads
        // lighter.
        p.fillRect(r, white(0.07));
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(white(0.7), 1.5, true));
        p.drawRect(r);

        p.setFont(caption);
        const QFontMetricsF fm(caption);
        // Every second label sits 16 lower, which keeps the labels of neighbouring outputs apart
        // when their regions overlap.
        const QPointF at(r.x() + 5, r.y() + 4 + 16 * double(k % 2));
        const double width = std::max(10.0, r.width() - 8);
        const double icon = fm.height();
        double x = at.x();
        if (!projector.isNull()) {
            projector.paint(&p, QRectF(x, at.y(), icon, icon).toRect());
            x += icon + 3;
        }
        const QString label = QString::number(k + 1) + QLatin1Char(' ') + outputs_[k].name;
        p.setPen(white(0.85));
        // What the icon leaves for the label: a region 100 wide gives 92, and an icon of 12 plus
        // the gap of 3 leaves 77. In a very narrow region it stops at 0 instead of going negative.
        const double room = std::max(0.0, at.x() + width - x);
        p.drawText(QRectF(x, at.y(), room, fm.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   fm.elidedText(label, Qt::ElideRight, room));
    }

    p.setFont(caption);
    p.setPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f));  // the secondary text colour
    const QFontMetricsF fm(caption);
    // drawText at a point expects the baseline, while place() gives the top of the caption, hence
    // the ascent.
    p.drawText(QPointF(at.caption.x(), at.caption.y() + fm.ascent()), captionText(layout_));
}

}  // namespace zevor
