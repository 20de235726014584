/*
 * Works out how pieces of a picture are warped onto the stage and which parts of the stage are
 * black. transform finds the matrix from source to target corners, and layoutPiece places a
 * piece's layers with it. layerPath turns a screen into a stage outline, from which blackoutPath
 * builds a hard-edged area and visibilityOverlay a soft picture with opacity and feathering. Stage
 * coordinates run upwards, normalised screen coordinates downwards, so the outlines are flipped on
 * the way. The overlays and the test pattern are kept in static caches between calls.
 */
#include "stage/StageGeometry.h"

#include "model/Homography.h"

#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <list>

namespace zevor {

using render::Layer;
using render::Transform3D;

// Anchors at (0, 0) make position and transform work from a layer's corner instead of its centre,
// as layoutPiece expects. shape is not a sublayer: layoutPiece sets it as the mask of pieces that
// are not rectangles.
RenderPiece::RenderPiece()
    : layer(Layer::create(QStringLiteral("piece"))),
      shape(Layer::create(QStringLiteral("piece mask"))),
      view(Layer::create(QStringLiteral("piece view"))) {
    layer->setAnchorPoint({0, 0});
    layer->setMasksToBounds(true);
    shape->setAnchorPoint({0, 0});
    view->setAnchorPoint({0, 0});
    view->setContentsGravity(render::ContentsGravity::resize);
    layer->addSublayer(view);
}

namespace StageGeometry {

// Four corners on both sides give a perspective warp, three an affine map. Other or unequal
// counts, and corners that cannot be mapped, give nullopt.
std::optional<Transform3D> transform(const std::vector<QPointF>& from, const std::vector<QPointF>& to) {
    if (from.size() == 4 && to.size() == 4) {
        // A perspective map that stays finite inside the source keeps it convex, so a dented or
        // crossed target cannot be reached.
        if (!Homography::isConvex(to)) return std::nullopt;
        auto h = Homography::matrix(from, to);
        if (!h) return std::nullopt;
        Transform3D t;
        // The homography is stored by rows for column vectors, x' = h0 x + h1 y + h2, while
        // Transform3D keeps its translation in the fourth row. The entries are therefore
        // transposed, with h6 and h7 as the perspective terms m14 and m24.
        t.m11 = (*h)[0];
        t.m12 = (*h)[3];
        t.m14 = (*h)[6];
        t.m21 = (*h)[1];
        t.m22 = (*h)[4];
        t.m24 = (*h)[7];
        t.m41 = (*h)[2];
        t.m42 = (*h)[5];
        t.m44 = (*h)[8];
        // The matrix is scaled to weigh 1 at the origin. A piece far from it
        // may then weigh less than 0 over its whole polygon: the same warp,
        // but OpenGL clips every vertex of negative weight and the piece
        // vanishes. Scaled by −1 it weighs more than 0 where it is drawn.
        const QPointF c = (from[0] + from[1] + from[2] + from[3]) / 4;
        // The weight is taken at the mean of the source corners. With m14 = -0.01, m24 = 0, m44 =
        // 1 and a centre at x = 300 it is -2; negating all nine entries makes it 2 and maps each
        // point to the same place.
        if (c.x() * t.m14 + c.y() * t.m24 + t.m44 < 0) {
            for (double* v : {&t.m11, &t.m12, &t.m14, &t.m21, &t.m22, &t.m24, &t.m41, &t.m42, &t.m44}) *v = -*v;
        }
        return t;
    }
    if (from.size() == 3 && to.size() == 3) {
        const QPointF s0 = from[0], t0 = to[0];
        // Edges from the first corner take the translation out of the equations, leaving a 2 by 2
        // system for the linear part.
        const double a1 = from[1].x() - s0.x(), b1 = from[1].y() - s0.y();
        const double a2 = from[2].x() - s0.x(), b2 = from[2].y() - s0.y();
        const double c1 = to[1].x() - t0.x(), d1 = to[1].y() - t0.y();
        const double c2 = to[2].x() - t0.x(), d2 = to[2].y() - t0.y();
        const double ds = a1 * b2 - a2 * b1, dt = c1 * d2 - c2 * d1;
        // ds and dt are twice the signed areas of the triangles, so corners on one line are
        // refused. Written as a negated comparison, the test also refuses NaN.
        if (!(std::abs(ds) > 1e-9) || !(std::abs(dt) > 1e-9)) return std::nullopt;
        Transform3D t;
        // Solved by Cramer's rule. From (0,0), (10,0), (0,10) to (5,5), (25,5), (5,15): ds = 100,
        // m11 = 10 * 20 / 100 = 2, m22 = 10 * 10 / 100 = 1, m12 and m21 are 0, and the translation
        // is (5, 5).
        t.m11 = (b2 * c1 - b1 * c2) / ds;
        t.m12 = (b2 * d1 - b1 * d2) / ds;
        t.m21 = (a1 * c2 - a2 * c1) / ds;
        t.m22 = (a1 * d2 - a2 * d1) / ds;
        t.m41 = t0.x() - s0.x() * t.m11 - s0.y() * t.m21;
        t.m42 = t0.y() - s0.x() * t.m12 - s0.y() * t.m22;
        return t;
    }
    return std::nullopt;
}

namespace {

// Four corners on two columns and two rows (to the point): a plain rectangle.
bool isRectangle(const std::vector<QPointF>& source) {
    if (source.size() != 4) return false;
    // At most two distinct values per axis (no set: this runs for every piece of a mesh).
    const auto twoValues = [&](auto coordinate) {
        // second equal to first means that one value has been seen so far. Rounding absorbs small
        // errors: 0, 99.8, 100.3, 0 counts as 0 and 100. A third value ends the test.
        long long first = std::llround(coordinate(source[0])), second = first;
        for (const QPointF& p : source) {
            const long long v = std::llround(coordinate(p));
            if (v == first || v == second) continue;
            if (second != first) return false;
            second = v;
        }
        return true;
    };
    return twoValues([](const QPointF& p) { return p.x(); }) && twoValues([](const QPointF& p) { return p.y(); });
}

}  // namespace

// Sets all geometry afresh, so a piece can be laid out again with another spec. The layer gets the
// source's bounding box, the transform carries it to the target, and a mask cuts it to the polygon
// unless it is a rectangle.
void layoutPiece(RenderPiece& piece, const PieceSpec& spec) {
    // Rectangles meet their neighbours edge to edge: the renderer draws the
    // rectangles of one picture together from corners worked out once, so
    // their shared edges have no gap, and growing them would cover the seams
    // twice (brighter lines under any fade). Other shapes are drawn one by one
    // and overlap by a point to hide their seams.
    const bool rectangle = isRectangle(spec.source);
    QRectF r;
    if (!spec.source.empty()) {
        double x0 = spec.source[0].x(), x1 = x0, y0 = spec.source[0].y(), y1 = y0;
        for (const QPointF& p : spec.source) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        QRectF box(QPointF(x0, y0), QPointF(x1, y1));
        // The triangle (10,10), (50,10), (10,40) has its box grown to 9…51 by 9…41, making room
        // for the mask's overlap. An exact piece keeps its box, which then clips the grown mask.
        if (!spec.exact && !rectangle) box.adjust(-1, -1, 1, 1);
        r = box.intersected(spec.limit);
        // A piece wholly outside the limit becomes an empty rectangle at the origin.
        if (r.isEmpty()) r = QRectF(0, 0, 0, 0);
    }
    Layer& c = *piece.layer;
    c.setBounds(r);
    c.setPosition({0, 0});
    // With position and anchor at zero, the corner of the bounds lands on the origin. The
    // translation first moves it back to its place in the source, where spec.transform expects it;
    // the other order would warp the wrong area.
    c.setTransform(Transform3D::translation(r.x(), r.y()).then(spec.transform));
    c.setZPosition(spec.z);

    if (rectangle) {
        // Removes the mask that an earlier layout as another shape may have left.
        c.setMask(nullptr);
        return;
    }
    QPointF centre(0, 0);
    for (const QPointF& p : spec.source) centre += p;
    if (!spec.source.empty()) centre /= double(spec.source.size());
    QPolygonF poly;
    for (const QPointF& p : spec.source) {
        const QPointF d = p - centre;
        // Moves each corner one point away from the centre: an offset of (3, 4) has length 5 and
        // moves by (0.6, 0.8). The lower limit avoids a division by zero for a corner on the
        // centre. Subtracting the box corner gives coordinates within the mask's frame.
        const double len = std::max(std::hypot(d.x(), d.y()), 0.001);
        poly << p + d / len - r.topLeft();
    }
    QPainterPath path;
    if (!poly.isEmpty()) {
        path.addPolygon(poly);
        path.closeSubpath();
    }
    piece.shape->setFrame(r);
    piece.shape->setFillColor(Qt::black);
    piece.shape->setPath(path);
    if (c.mask() != piece.shape) c.setMask(piece.shape);
}

// Gives a screen's outline in stage points, y up. A shape of two points or fewer encloses nothing,
// so the frame is used instead.
QPainterPath layerPath(const StageScreen& screen, QSizeF stage) {
    const double w = stage.width(), h = stage.height();
    QPainterPath path;
    if (!screen.shape || screen.shape->size() <= 2) {
        const NormRect& f = screen.frame;
        // Flips the frame: with y = 0.1, height = 0.3 and a stage 1000 high it starts at 0.6 *
        // 1000 = 600 and ends at 900, 100 below the top.
        path.addRect(QRectF(f.x * w, (1 - f.y - f.height) * h, f.width * w, f.height * h));
        return path;
    }
    QPolygonF poly;
    for (const NormPoint& p : screen.outline()) poly << QPointF(p.x * w, (1 - p.y) * h);
    path.addPolygon(poly);
    path.closeSubpath();
    return path;
}

bool needsSoftOverlay(const ScreenLayout& layout) {
    for (const StageScreen& s : layout.screens)
        if (s.enabled && (s.opacity < 0.999 || s.feather > 0)) return true;
    return false;
}

// Returns the area to cover in black. Without screens it is empty, even when the outside is to be
// black.
QPainterPath blackoutPath(const ScreenLayout& layout, QSizeF stage) {
    QPainterPath none;
    none.setFillRule(Qt::WindingFill);
    if (layout.screens.empty()) return none;
    QPainterPath hidden;
    hidden.setFillRule(Qt::WindingFill);
    for (const StageScreen& s : layout.screens)
        if (!s.enabled) hidden.addPath(layerPath(s, stage));
    if (!layout.blackOutsideScreens) return hidden;
    QPainterPath enabled;
    enabled.setFillRule(Qt::WindingFill);
    for (const StageScreen& s : layout.screens)
        if (s.enabled) enabled.addPath(layerPath(s, stage));
    QPainterPath outside;
    outside.setFillRule(Qt::WindingFill);
    // Reaches 4 points past the stage on each side, so the rectangle's own edges lie outside the
    // picture.
    outside.addRect(QRectF(-4, -4, stage.width() + 8, stage.height() + 8));
    // Boolean operations read overlapping subpaths as even-odd: merge them first.
    if (!enabled.isEmpty()) outside = outside.subtracted(enabled.simplified());
    // The disabled screens are added after the enabled ones were cut out, so they stay black where
    // the two overlap.
    QPainterPath result = hidden.isEmpty() ? outside : hidden.simplified().united(outside);
    return result;
}

namespace {

// Digests the layout and the stage size for the overlay cache. The presence of a shape is hashed
// apart from its points, so no shape and an empty one differ. Names, colours and locks count too,
// though the overlay does not draw them.
uint64_t layoutKey(const ScreenLayout& l, QSizeF stage) {
    size_t h = qHashMulti(0, l.canvasWidth, l.canvasHeight, l.screens.size());
    for (const StageScreen& s : l.screens) {
        h = qHashMulti(h, s.id, s.name, s.frame.x, s.frame.y, s.frame.width, s.frame.height, s.enabled,
                       s.colorIndex, s.opacity, s.feather, s.locked, s.shape.has_value());
        if (s.shape)
            for (const NormPoint& p : *s.shape) h = qHashMulti(h, p.x, p.y);
    }
    h = qHashMulti(h, l.referencePath.has_value(), l.referencePath.value_or(QString()), l.referenceOpacity,
                   l.blackOutsideScreens, (long long)(stage.width()), (long long)(stage.height()));
    return uint64_t(h);
}

// Gaussian blur of a grey picture, borders extended.
void gaussianBlur(std::vector<float>& px, int w, int h, double sigma) {
    // Three standard deviations hold nearly the whole curve: sigma 2 gives radius 6 and 13
    // weights. sigma must be above 0, as the weights divide by it.
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> k(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += k[i + radius] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    // The weights are scaled to sum to 1, so an even area keeps its value.
    for (auto& v : k) v = float(v / sum);
    std::vector<float> tmp(px.size());
    // A Gaussian splits into a horizontal and a vertical pass, which costs two short sums per
    // pixel instead of a square one. The first pass writes to tmp, since overwriting px would feed
    // blurred values to the next pixels.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -radius; i <= radius; ++i) acc += k[i + radius] * px[y * w + std::clamp(x + i, 0, w - 1)];
            tmp[y * w + x] = acc;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -radius; i <= radius; ++i) acc += k[i + radius] * tmp[std::clamp(y + i, 0, h - 1) * w + x];
            px[y * w + x] = acc;
        }
}

struct OverlayEntry {
    uint64_t key;
    QImage image;
};

// Newest first; visibilityOverlay adds at the front and drops from the back.
std::list<OverlayEntry>& overlayCache() {
    static std::list<OverlayEntry> cache;
    return cache;
}

}  // namespace

// Returns a black picture whose alpha says how far each point is hidden. It may be smaller than
// the stage and then has to be stretched over it. An empty image means that it could not be
// allocated.
QImage visibilityOverlay(const ScreenLayout& layout, QSizeF stage) {
    const uint64_t key = layoutKey(layout, stage);
    auto& cache = overlayCache();
    for (const auto& e : cache)
        if (e.key == key) return e.image;

    const double longer = std::max(stage.width(), stage.height());
    // Keeps the longer side within 2048 pixels and never enlarges: a stage of 4096 by 2048 gives s
    // = 0.5 and a picture of 2048 by 1024.
    const double s = longer <= 1 ? 1.0 : std::min(2048.0 / longer, 1.0);
    const int w = std::max(1, int(stage.width() * s));
    const int h = std::max(1, int(stage.height() * s));
    // 1 hides (black on the stage), 0 shows.
    std::vector<float> grey(size_t(w) * h, layout.blackOutsideScreens ? 1.0f : 0.0f);
    // Turns canvas units into stage points. A feather of 20 on a canvas 1920 wide, shown on a
    // stage 960 wide, becomes 10 points, which s then turns into pixels.
    const double k = layout.canvasWidth > 0 ? stage.width() / layout.canvasWidth : 1.0;
    // Stage (y up) to bitmap pixels (y down).
    QTransform toPixels(s, 0, 0, -s, 0, stage.height() * s);

    // Returns how much of each pixel the outline covers, from 0 to 1, or an empty vector when the
    // bitmap cannot be allocated.
    auto coverage = [&](const QPainterPath& outline, double strokeWidth) {
        QImage m(w, h, QImage::Format_Grayscale8);
        if (m.isNull()) return std::vector<float>();
        m.fill(0);
        QPainter p(&m);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path = toPixels.map(outline);
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, Qt::white);
        // The black stroke takes half its width off the inside of the shape; the other half falls
        // on black. The later blur then fades mostly within the outline instead of spilling over
        // it.
        if (strokeWidth > 0) p.strokePath(path, QPen(Qt::black, strokeWidth));
        p.end();
        std::vector<float> v(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const uchar* row = m.constScanLine(y);
            for (int x = 0; x < w; ++x) v[size_t(y) * w + x] = row[x] / 255.0f;
        }
        return v;
    };

    for (const StageScreen& screen : layout.screens) {
        const QPainterPath outline = layerPath(screen, stage);
        // How far the screen hides what it covers: opacity 0.25 gives 0.75. A disabled screen or
        // one without opacity hides fully.
        const float g = !screen.enabled ? 1.0f : screen.opacity > 0 ? float(1 - std::min(screen.opacity, 1.0)) : 1.0f;
        const double blurWidth = screen.feather * k * s;
        std::vector<float> m;
        // A feather under half a pixel would hardly show, so the costly blur is left out.
        if (screen.enabled && blurWidth >= 0.5) {
            m = coverage(outline, blurWidth);
            if (m.empty()) continue;
            gaussianBlur(m, w, h, blurWidth / 3);
        } else {
            m = coverage(outline, 0);
            if (m.empty()) continue;
        }
        // Blends the screen over the earlier ones by its coverage, so where it covers fully the
        // later screen wins. At an edge with m = 0.5, grey 1 and g = 0 give 0.5.
        for (size_t i = 0; i < grey.size(); ++i) grey[i] = grey[i] * (1 - m[i]) + g * m[i];
    }

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        // With black the colour parts are 0, so the pixel is already premultiplied at any alpha.
        for (int x = 0; x < w; ++x) row[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(grey[size_t(y) * w + x] * 255)), 0, 255));
    }
    // Holds the eight last built pictures. A hit does not move its entry, so the one built first
    // goes first.
    cache.push_front({key, out});
    if (cache.size() > 8) cache.pop_back();
    return out;
}

}  // namespace StageGeometry

namespace TestPattern {

namespace {
const QColor kRed(255, 59, 48), kGreen(40, 205, 65), kBlue(0, 122, 255), kYellow(255, 204, 0);
}

// Draws the pattern at size times scale in pixels; an empty image is returned when a side rounds
// to 0 or less or the allocation fails.
QImage image(QSizeF size, double scale) {
    const int W = int(std::lround(size.width() * scale)), H = int(std::lround(size.height() * scale));
    if (W <= 0 || H <= 0) return {};
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return {};
    // The unit of line width: it grows with the scale but stays at least one pixel.
    const double u = std::max(scale, 1.0);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0, H);  // origin bottom left, y up
    p.scale(1, -1);
    p.fillRect(QRectF(0, 0, W, H), QColor::fromRgbF(0.08, 0.08, 0.08));
    p.setBrush(Qt::NoBrush);
    QPainterPath grid;
    // 17 lines bound 16 columns, and the next loop's 10 bound 9 rows; at 1920 by 1080 the cells
    // are squares of 120.
    for (int k = 0; k <= 16; ++k) {
        grid.moveTo(W * k / 16.0, 0);
        grid.lineTo(W * k / 16.0, H);
    }
    for (int k = 0; k <= 9; ++k) {
        grid.moveTo(0, H * k / 9.0);
        grid.lineTo(W, H * k / 9.0);
    }
    p.strokePath(grid, QPen(QColor::fromRgbF(0.55, 0.55, 0.55), u));
    p.setPen(QPen(kYellow, 2 * u));
    p.drawLine(QPointF(0, 0), QPointF(W, H));
    p.drawLine(QPointF(0, H), QPointF(W, 0));
    p.setPen(QPen(kGreen, 2 * u));
    p.drawLine(QPointF(W / 2.0, 0), QPointF(W / 2.0, H));
    p.drawLine(QPointF(0, H / 2.0), QPointF(W, H / 2.0));
    p.setPen(QPen(Qt::white, 2 * u));
    // Both radii come from the height, so the circle is round at any aspect ratio and shows a
    // stretched output at once.
    p.drawEllipse(QPointF(W / 2.0, H / 2.0), 0.4 * H, 0.4 * H);
    p.setPen(QPen(Qt::white, 4 * u));
    // The pen is 4u wide and centred 2u inside, so its outer edge meets the edge of the picture.
    p.drawRect(QRectF(2 * u, 2 * u, W - 4 * u, H - 4 * u));
    const double s = 0.08 * H;
    // With y up, H - s is the upper edge: red is top left, green top right, blue bottom right and
    // yellow bottom left, which makes a mirrored or turned output recognisable.
    p.fillRect(QRectF(0, H - s, s, s), kRed);
    p.fillRect(QRectF(W - s, H - s, s, s), kGreen);
    p.fillRect(QRectF(W - s, 0, s, s), kBlue);
    p.fillRect(QRectF(0, 0, s, s), kYellow);
    p.end();
    return img;
}

QImage cached(QSizeF size, double scale, bool showing) {
    static QSizeF cachedSize(-1, -1);
    static QImage cachedImage;
    // Nothing is drawn while the pattern is off, but the cached picture is kept for the next time.
    // The negated comparison also refuses a NaN width.
    if (!showing || !(size.width() > 1)) return {};
    if (!cachedImage.isNull() && cachedSize == size) return cachedImage;
    QImage img = image(size, scale);
    // A failed drawing leaves the cached picture and its size as they were.
    if (img.isNull()) return {};
    cachedSize = size;
    cachedImage = img;
    return img;
}

}  // namespace TestPattern

}  // namespace zevor
