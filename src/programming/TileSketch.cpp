/*
 * Paints a cue into an image by walking its sketch elements in order, so later ones cover earlier
 * ones. Each element's frame, given as fractions of the picture, becomes a pixel rectangle; a
 * picture is rendered or asked from the thumbnails, and its crop is drawn there. Without a
 * picture, an element other than a text or generator gets a grey box with its symbol.
 */
#include "programming/TileSketch.h"

#include "stage/elements/ElementGeometry.h"
#include "stage/elements/GeneratorRenderer.h"
#include "stage/elements/TextRenderer.h"
#include "outputs/sketch/CueSketch.h"
#include "programming/toolkit/Icons.h"

#include <QPainter>

namespace zevor {

QImage paintCueSketch(const Cue& cue, QSize size, ThumbnailProvider* thumbnails) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, size.width(), size.height());
    for (const Cue& e : sketchElements(cue)) {
        // On a 160 by 90 picture, x 0.25 and width 0.5 give a rectangle that starts at 40 and is
        // 80 wide.
        const QRectF r(area.x() + e.frame.x * area.width(), area.y() + e.frame.y * area.height(),
                       e.frame.width * area.width(), e.frame.height * area.height());
        if (r.width() < 1 || r.height() < 1) continue;
        std::optional<QImage> img;
        switch (e.kind) {
        case CueKind::generator: img = GeneratorRenderer::image(e.generator.value_or(GeneratorSpec{}), r.size(), 1); break;
        case CueKind::text: img = TextRenderer::image(e.text.value_or(TextStyle{}), r.size(), area.height(), 1); break;
        default:
            if (thumbnails) img = thumbnails->image(e);
            break;
        }
        if (img && !img->isNull()) {
            const QRectF src(e.crop.x * img->width(), e.crop.y * img->height(), e.crop.width * img->width(),
                             e.crop.height * img->height());
            if (e.kind == CueKind::text || e.kind == CueKind::generator) {
                p.drawImage(r, *img, src);
                continue;
            }
            // A still's crop is fitted, filled or stretched into its frame as on the outputs.
            const QRectF f = ElementGeometry::playerFrame(r.size(), QSizeF(img->size()), e.crop, e.fit);
            if (f.isEmpty()) continue;
            // The frame's y counts from the bottom and the painter's from the top: with bottom 90,
            // y 10 and height 60, top is 20.
            const double top = r.bottom() - f.y() - f.height();
            const QRectF placed(r.x() + f.x() + e.crop.x * f.width(), top + e.crop.y * f.height(),
                                e.crop.width * f.width(), e.crop.height * f.height());
            p.save();
            // A filled still can be larger than its frame; the clip keeps it off its neighbours.
            p.setClipRect(r);
            p.drawImage(placed, *img, src);
            p.restore();
            continue;
        }
        if (e.kind == CueKind::text || e.kind == CueKind::generator) continue;
        p.fillRect(r, QColor(38, 38, 38));
        // Two fifths of the shorter side, so 100 by 50 gives 20; under 6 pixels only the box is
        // drawn.
        const int s = int(std::min({r.width(), r.height()} ) * 0.4);
        if (s >= 6) p.drawPixmap(QPointF(r.center().x() - s / 2.0, r.center().y() - s / 2.0), Icons::pixmap(symbol(e.kind), QColor(130, 130, 130), s));
    }
    return out;
}

}  // namespace zevor
