/*
 * Changes a warp in place, resampling or relaying its mesh and inserting, removing or replacing
 * its polygon points. Adding a point takes two steps: midpointAfter works on the points on
 * display, and insert tests the resulting index again on the stored ones. Nothing is kept between
 * calls.
 */
#include "mapping/WarpActions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zevor::WarpActions {

// A 4 × 3 grid with smoothing 2 gives 3 × 2 × 2 × 2 = 24 pieces; smoothing 3 raises it to 54.
int pieceCount(int columns, int rows, int smoothing) {
    return (columns - 1) * (rows - 1) * smoothing * smoothing;
}

void resize(Warp& stored, int columns, int rows) {
    if (stored.mesh) stored.mesh = stored.mesh->resized(columns, rows);
}

void setSmoothing(Warp& stored, int smoothing) {
    if (stored.mesh) stored.mesh->smoothing = std::clamp(smoothing, 1, WarpMesh::kMaxSmoothing);
}

void resetGrid(Warp& stored, const std::vector<NormPoint>& corners, int columns, int rows, int smoothing) {
    stored.mesh = WarpMesh(columns, rows, corners, smoothing);
}

// Source and target are halved separately, so the new point lies on the edge in both outlines.
// With four points and 3 selected, the edge runs from point 3 to point 0 and the index is 4, an
// append.
std::optional<Insertion> midpointAfter(const std::vector<WarpPoint>& shown, int selected) {
    const int n = int(shown.size());
    if (n == 0) return std::nullopt;
    const int i = std::clamp(selected, 0, n - 1);
    const WarpPoint& a = shown[size_t(i)];
    const WarpPoint& b = shown[size_t((i + 1) % n)];
    auto mid = [](const NormPoint& p, const NormPoint& q) { return NormPoint{(p.x + q.x) / 2, (p.y + q.y) / 2}; };
    return Insertion{i + 1, {mid(a.source, b.source), mid(a.target, b.target)}};
}

void insert(Warp& stored, const Insertion& insertion) {
    if (!stored.polygon) return;
    auto& pts = stored.polygon->points;
    // An index equal to the size is valid and appends.
    if (insertion.index < 0 || size_t(insertion.index) > pts.size()) return;
    pts.insert(pts.begin() + insertion.index, insertion.point);
}

void removePoint(Warp& stored, int selected) {
    if (!stored.polygon) return;
    auto& pts = stored.polygon->points;
    // Three points are the least an outline can have, so a triangle loses none.
    if (pts.size() < 4 || selected < 0 || size_t(selected) >= pts.size()) return;
    pts.erase(pts.begin() + selected);
}

std::optional<ReadyShape> readyShapeNamed(const QString& label) {
    for (const auto& e : kReadyShapes)
        if (label == QString::fromUtf8(e.label)) return e.shape;
    return std::nullopt;
}

WarpPolygon readyShape(ReadyShape shape, const std::vector<NormPoint>& corners) {
    int n = 0;
    switch (shape) {
    case ReadyShape::rectangle: return WarpPolygon::defaultFor(corners);
    case ReadyShape::triangle: n = 3; break;
    case ReadyShape::pentagon: n = 5; break;
    case ReadyShape::hexagon: n = 6; break;
    case ReadyShape::octagon: n = 8; break;
    }
    WarpPolygon p;
    p.points.reserve(size_t(n));
    for (int k = 0; k < n; ++k) {
        // The angle starts at −90°, and y grows downwards. For a triangle, k = 0 gives source
        // (0.5, 0) and target (0.5, 0.1); k = 1 is at 30° and gives source (0.933, 0.75).
        const double theta = k * 2 * std::numbers::pi / n - std::numbers::pi / 2;
        const double c = std::cos(theta), s = std::sin(theta);
        p.points.push_back({{0.5 + 0.5 * c, 0.5 + 0.5 * s}, {0.5 + 0.4 * c, 0.5 + 0.4 * s}});
    }
    return p;
}

void applyReadyShape(Warp& stored, ReadyShape shape, const std::vector<NormPoint>& corners) {
    stored.polygon = readyShape(shape, corners);
}

// Rescales by the bounding box of the targets: with x from 0.2 to 0.6, a target at 0.3 gets source
// 0.25.
void fitSources(Warp& stored) {
    if (!stored.polygon || stored.polygon->points.empty()) return;
    auto& pts = stored.polygon->points;
    double minX = pts[0].target.x, maxX = minX, minY = pts[0].target.y, maxY = minY;
    for (const auto& p : pts) {
        minX = std::min(minX, p.target.x);
        maxX = std::max(maxX, p.target.x);
        minY = std::min(minY, p.target.y);
        maxY = std::max(maxY, p.target.y);
    }
    // The floor prevents a division by zero when all targets lie on one vertical or horizontal
    // line.
    const double w = std::max(0.001, maxX - minX), h = std::max(0.001, maxY - minY);
    for (auto& p : pts) p.source = {(p.target.x - minX) / w, (p.target.y - minY) / h};
}

}  // namespace zevor::WarpActions
