/*
 * Scales a pixel map into a given area and draws it. All geometry, colours and texts are settled
 * in place, which needs no painter; paint asks it for a Placement and only draws that, and image
 * wraps paint for an off-screen picture. Numbers from the map pass through finite or whole first,
 * so NaN and infinity turn into 0 before they reach a rectangle or the label.
 */
#include "mapping/PixelMapPreview.h"

#include "model/ScreenLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zevor::PixelMapPreview {

namespace {

// The fraction dropped; a number from a received show can be any size.
QString whole(double v) { return QString::number(std::isfinite(v) ? (long long)std::trunc(std::clamp(v, -1e15, 1e15)) : 0); }
double finite(double v) { return std::isfinite(v) ? v : 0; }

QFont smallFont(bool semibold) {
    QFont f;
    f.setPointSizeF(9);
    f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return f;
}

}  // namespace

Placement place(const PixelMap& map, QSizeF size) {
    Placement p;
    // At least 1 per side, so the divisions below are always defined.
    const double sw = std::max(1.0, finite(map.outputWidth)), sh = std::max(1.0, finite(map.outputHeight));
    // The smaller ratio makes the whole signal fit: 1920 × 1080 in 400 × 300 gives min(0.208,
    // 0.278) = 0.208, a 400 × 225 rectangle with 37.5 free above and below. A negative area gives
    // scale 0.
    const double k = std::max(0.0, std::min(size.width() / sw, size.height() / sh));
    p.scale = k;
    p.signal = QRectF((size.width() - sw * k) / 2, (size.height() - sh * k) / 2, sw * k, sh * k);
    const auto& palette = StageScreen::palette();
    for (size_t i = 0; i < map.slices.size(); ++i) {
        const PixelSlice& s = map.slices[i];
        // Parts share the signal's origin and scale but are not cut to it, so one that reaches
        // past the signal is placed outside its rectangle.
        p.parts.push_back({QRectF(p.signal.left() + finite(s.x) * k, p.signal.top() + finite(s.y) * k,
                                  finite(s.source.width) * k, finite(s.source.height) * k),
                           palette[i % palette.size()], s.name});
    }
    p.label = QStringLiteral("Segnale ") + whole(sw) + QStringLiteral("×") + whole(sh);
    return p;
}

void paint(QPainter& painter, const PixelMap& map, QSizeF size) {
    const Placement p = place(map, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(p.signal, Qt::black);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(p.signal);
    painter.setFont(smallFont(true));
    for (const auto& part : p.parts) {
        QColor fill = part.color;
        // Only the copy is made translucent; the outline below uses the part's full colour, and
        // overlapping parts stay visible through each other.
        fill.setAlphaF(0.45f);
        painter.fillRect(part.rect, fill);
        painter.setPen(QPen(part.color, 1));
        painter.drawRect(part.rect);
        painter.setPen(Qt::white);
        // Centred on the part, even when the part is smaller than its name.
        const QFontMetricsF fm(painter.font());
        const QSizeF text(fm.horizontalAdvance(part.name), fm.height());
        painter.drawText(QRectF(part.rect.center() - QPointF(text.width() / 2, text.height() / 2), text),
                         Qt::AlignCenter | Qt::TextDontClip, part.name);
    }
    painter.setFont(smallFont(false));
    painter.setPen(QColor(128, 128, 128));
    const QFontMetricsF fm(painter.font());
    const QSizeF text(fm.horizontalAdvance(p.label), fm.height());
    // The label's box ends 4 units inside the signal's bottom right corner and grows up and to the
    // left.
    const QPointF bottomRight(p.signal.right() - 4, p.signal.bottom() - 4);
    painter.drawText(QRectF(bottomRight - QPointF(text.width(), text.height()), text),
                     Qt::AlignRight | Qt::AlignBottom | Qt::TextDontClip, p.label);
    painter.restore();
}

QImage image(const PixelMap& map, QSize size) {
    // At least 1 × 1, because a painter cannot open an empty image; the drawing is still laid out
    // for the size asked for.
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    paint(painter, map, QSizeF(size));
    return img;
}

}  // namespace zevor::PixelMapPreview
