/*
 * Paints the board's pictures into transparent bitmaps. Each of the three picture functions gets
 * its bitmap, scales the painter so that drawing happens in points, fills its shape if it has one
 * and passes its text to drawLine. They return nothing when the bitmap cannot be made. No state is
 * kept between calls, so the caller decides when a picture has to be drawn again.
 */
#include "stage/elements/BoardRenderer.h"

#include "stage/elements/Blur.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zevor::BoardRenderer {

namespace {

// A bitmap of trunc(w × s) × trunc(h × s) pixels at 72 dpi (a font point is
// a drawing unit); none under one pixel.
std::optional<QImage> bitmap(QSizeF size, double scale) {
    const double pw = std::trunc(size.width() * scale);
    const double ph = std::trunc(size.height() * scale);
    // Board pictures are at most a stage wide; a bitmap beyond this is a
    // broken size and is not attempted.
    if (!(pw >= 1) || !(ph >= 1) || pw > 16384 || ph > 16384)
        return std::nullopt;
    QImage img(int(pw), int(ph), QImage::Format_RGBA8888_Premultiplied);
    if (img.isNull())
        return std::nullopt;
    // 72 dots per inch are 72 / 0.0254 = 2834.6 per metre. Text measured against this image then
    // comes out in the units it is drawn in.
    img.setDotsPerMeterX(2835);
    img.setDotsPerMeterY(2835);
    img.fill(Qt::transparent);
    return img;
}

struct LineText {
    QString text;
    QRectF area;
    QColor color;
    Qt::Alignment align = Qt::AlignHCenter;
    double fontFraction = 0.6;  // of the area's height
    bool shadow = false;
    bool strike = false;
};

// One clipped line, shrunk in proportion when wider than its area, centred
// vertically by ascender + descender.
void drawLine(QPainter& p, const QImage& device, double scale, const QString& fontName, const LineText& t) {
    // Written as negated comparisons so that a NaN size is turned away as well.
    if (t.text.isEmpty() || !(t.area.width() > 2) || !(t.area.height() > 2))
        return;
    double size = t.fontFraction * t.area.height();
    QFont f = boardFont(fontName, size);
    {
        const double width = QFontMetricsF(f, const_cast<QImage*>(&device)).horizontalAdvance(t.text);
        if (width > t.area.width() && width > 0) {
            // Text width grows in step with font size, so one correction is enough: a size of 60
            // that measures 300 in an area 200 wide becomes 40.
            size *= t.area.width() / width;
            f = boardFont(fontName, size);
        }
    }
    f.setStrikeOut(t.strike);
    const QFontMetricsF fm(f, const_cast<QImage*>(&device));
    const double lineH = fm.ascent() + fm.descent();
    const QRectF line(t.area.x(), t.area.y() + (t.area.height() - lineH) / 2, t.area.width(), lineH);
    const int flags = int(t.align) | Qt::AlignVCenter | Qt::TextSingleLine;

    p.save();
    p.setClipRect(t.area, Qt::IntersectClip);
    if (t.shadow) {
        // Black at 55 %, 0.05 × the size below, blurred by 0.08 × the size.
        QImage mask(device.size(), QImage::Format_ARGB32_Premultiplied);
        // The mask needs the same resolution as the target, or the same point size would give
        // letters of another size and the shadow would not fit the text.
        mask.setDotsPerMeterX(2835);
        mask.setDotsPerMeterY(2835);
        mask.fill(Qt::transparent);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::TextAntialiasing, true);
            mp.scale(scale, scale);
            mp.setClipRect(t.area);
            mp.setFont(f);
            mp.setPen(QColor(0, 0, 0, 140));
            mp.drawText(line.translated(0, 0.05 * size), flags, t.text);
        }
        // The blur works on pixels, hence the factor scale: size 50 at scale 2 gives 0.08 × 50 × 2
        // / 2 = 4.
        blurShadowMask(mask, 0.08 * size * scale / 2);
        p.save();
        // The mask already has the bitmap's pixel size, so it is copied without the scale. The
        // clip is off to let the soft edge spread beyond the text area; the restore brings both
        // back for the text itself.
        p.resetTransform();
        p.setClipping(false);
        p.drawImage(0, 0, mask);
        p.restore();
    }
    p.setFont(f);
    p.setPen(t.color);
    p.drawText(line, flags, t.text);
    p.restore();
}

}  // namespace

// An unknown family falls back to the system font. The lower limit is there because Qt accepts
// only point sizes above zero, and hinting is off so that letter widths follow the size evenly,
// which the shrinking in drawLine relies on.
QFont boardFont(const QString& fontName, double points) {
    QFont f = QFontDatabase::hasFamily(fontName) ? QFont(fontName)
                                                 : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(std::max(points, 0.1));
    f.setBold(true);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The sheen runs from white through almost nothing at half height to a dark lower edge. It is
// clipped to the path, but the rim is drawn after the clip is lifted, because half of its width
// lies outside the path.
void applyGloss(QPainter& p, const QPainterPath& path, const QRectF& rect, double line) {
    p.save();
    p.setClipPath(path, Qt::IntersectClip);
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, QColor(255, 255, 255, qRound(0.38 * 255)));
    g.setColorAt(0.5, QColor(255, 255, 255, qRound(0.04 * 255)));
    g.setColorAt(1, QColor(0, 0, 0, qRound(0.18 * 255)));
    p.fillRect(rect, g);
    p.restore();
    p.save();
    p.setPen(QPen(QColor(255, 255, 255, qRound(0.55 * 255)), line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

std::optional<QImage> plate(const PlateLook& look, QSizeF size, double scale) {
    std::optional<QImage> img = bitmap(size, scale);
    if (!img)
        return std::nullopt;
    const double w = size.width();
    const double h = size.height();
    const bool edges = look.layout == BoardLayoutStyle::edges;
    QPainter p(&*img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.scale(scale, scale);

    const double lw = std::max(0.04 * h, 1.0);
    // The rim is centred on the outline, so the shape is drawn in by half a line to keep it inside
    // the bitmap. Without a rim the plate uses the full size.
    const QRectF rect = edges ? QRectF(lw / 2, lw / 2, w - lw, h - lw) : QRectF(0, 0, w, h);
    const double radius = (edges ? 0.22 : 0.18) * h;
    // The opacity stays on the painter and so fades everything drawn afterwards: fill, gloss,
    // shadow and text.
    if (look.eliminatedLook == BoardEliminatedStyle::dim)
        p.setOpacity(0.22);
    else if (look.eliminatedLook == BoardEliminatedStyle::strike)
        p.setOpacity(0.45);

    // A flat end reaches past the bitmap by the radius, so that end is square.
    QRectF shape = rect;
    if (look.flat < 0)
        shape.setLeft(shape.left() - radius);
    else if (look.flat > 0)
        shape.setRight(shape.right() + radius);
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    p.fillPath(path, look.fill);
    if (edges)
        applyGloss(p, path, rect, lw);

    // Keeps the text clear of the rounded ends, with more room where it is aligned to one side.
    const double inset = (edges ? 0.35 : 0.2) * h;
    LineText t;
    t.text = look.label;
    t.area = rect.adjusted(inset, 0, -inset, 0);
    t.color = look.textColor;
    t.align = !edges ? Qt::AlignHCenter : (look.side < 0 ? Qt::AlignRight : Qt::AlignLeft);
    t.fontFraction = 0.6;
    t.shadow = edges;
    t.strike = look.eliminatedLook == BoardEliminatedStyle::strike;
    drawLine(p, *img, scale, look.fontName, t);
    // The painter has to finish before the image is handed back, since it would otherwise still be
    // active on it at the return.
    p.end();
    return img;
}

// An empty text gives a fully transparent picture, not a missing one.
std::optional<QImage> label(const QString& text, QSizeF size, double scale, const QColor& textColor,
                            const QString& fontName) {
    std::optional<QImage> img = bitmap(size, scale);
    if (!img)
        return std::nullopt;
    QPainter p(&*img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.scale(scale, scale);
    LineText t;
    t.text = text;
    t.area = QRectF(QPointF(0, 0), size);
    t.color = textColor;
    t.fontFraction = 0.7;
    drawLine(p, *img, scale, fontName, t);
    p.end();
    return img;
}

std::optional<QImage> panel(const std::vector<std::pair<QString, double>>& lines, QSizeF size, double scale,
                            const QColor& fill, const QColor& border, const std::vector<QColor>& textColors,
                            const QString& fontName, bool gloss) {
    std::optional<QImage> img = bitmap(size, scale);
    if (!img)
        return std::nullopt;
    const double w = size.width();
    const double h = size.height();
    QPainter p(&*img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.scale(scale, scale);

    const double lw = std::max(0.035 * h, 2.0);
    const QRectF rect(lw / 2, lw / 2, w - lw, h - lw);
    const double radius = 0.16 * h;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, fill);
    if (gloss) {
        // With gloss the rim comes from applyGloss, and the border colour is not used.
        applyGloss(p, path, rect, lw);
    } else {
        p.setPen(QPen(border, lw));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }

    double block = 0;
    for (const auto& l : lines)
        block += l.second * h;
    // Centres the lines as one block. For fractions 0.26 and 0.5 on a height of 200 the block is
    // 152 high, starts at 24 and has lines of 52 and 100.
    double y = (h - block) / 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        const double lh = lines[i].second * h;
        LineText t;
        t.text = lines[i].first;
        t.area = QRectF(0.06 * w, y, 0.88 * w, lh);
        t.color = textColors.empty() ? QColor(Qt::white) : textColors[std::min(i, textColors.size() - 1)];
        t.fontFraction = 0.8;
        t.shadow = gloss;
        drawLine(p, *img, scale, fontName, t);
        y += lh;
    }
    p.end();
    return img;
}

}  // namespace zevor::BoardRenderer
