/*
 * Hit-tests points against a screen's polygon and builds the path that draws one. Both use the
 * even-odd rule, so an outline that crosses itself is hollow in the same places on screen and
 * under the pointer.
 */
#include "model/ScreenOutline.h"

#include <QPolygonF>

namespace zevor {

bool outlineContains(const std::vector<NormPoint>& outline, NormPoint p) {
    bool inside = false;
    const size_t n = outline.size();
    if (n == 0) return false;
    // `j` trails `i` by one and starts at the last point, so the first pass tests the edge that
    // closes the polygon.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const NormPoint& a = outline[i];
        const NormPoint& b = outline[j];
        // Exactly one end below the point's line: the edge is not horizontal,
        // so the division below is safe.
        if ((a.y > p.y) != (b.y > p.y)) {
            // `x` is where the edge meets the point's horizontal line; only crossings to the right
            // count. For p = (0.5, 0.5), the edge from (1, 0) to (1, 1) gives x = 1 and flips
            // `inside`.
            const double x = (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x;
            if (x > p.x) inside = !inside;
        }
    }
    return inside;
}

bool screenContains(const StageScreen& screen, NormPoint p) { return outlineContains(screen.outline(), p); }

QPainterPath outlinePath(const QRectF& rect, const std::optional<std::vector<NormPoint>>& points) {
    QPainterPath path;
    if (points && points->size() > 2) {
        QPolygonF poly;
        poly.reserve(qsizetype(points->size()) + 1);
        for (const auto& pt : *points)
            poly << QPointF(rect.left() + pt.x * rect.width(), rect.top() + pt.y * rect.height());
        poly << poly.front();
        path.addPolygon(poly);
        path.closeSubpath();
        path.setFillRule(Qt::OddEvenFill);
        return path;
    }
    path.addRect(rect);
    return path;
}

std::optional<std::vector<NormPoint>> outlineShapePoints(const StageScreen& screen) {
    if (screen.shape && screen.shape->size() > 2) return screen.shape;
    return std::nullopt;
}

}  // namespace zevor
