/*
 * Turns a warp into pieces, pairs of matching source and target outlines that together describe
 * how the picture is bent. Warp::pieces() chooses by kind: one quad for plain corners, a grid of
 * quads for a mesh, triangles for a polygon. The mesh code rests on WarpMesh::at(), which also
 * answers one step outside the grid so that the spline has neighbours at the edges. The polygon is
 * cut in source space, and the same point indices then serve the target side. Warp holds its mesh
 * and polygon side by side, so the one not in use survives a change of kind.
 */
#include "model/Warp.h"

#include "model/Homography.h"

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

// Takes 64 bits so that a huge count from JSON is limited before it is narrowed to int.
int clampCount(int64_t v) { return int(std::clamp<int64_t>(v, WarpMesh::kMinCount, WarpMesh::kMaxCount)); }

NormPoint lerp(const NormPoint& a, const NormPoint& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The curve passes through p1 at t = 0 and p2 at t = 1, while p0 and p3 just shape its slope.
// Evenly spaced values 0, 1, 2, 3 at t = 0.5 give 0.5 × (2 + 1) = 1.5, so an undistorted grid
// stays straight.
NormPoint catmullRom(const NormPoint& p0, const NormPoint& p1, const NormPoint& p2, const NormPoint& p3,
                     double t) {
    const double t2 = t * t, t3 = t2 * t;
    auto blend = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
    };
    return {blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y)};
}

// The sign tells on which side of a the vector b lies; triangles() uses it for both corner
// direction and point-in-triangle tests.
double cross(const NormPoint& a, const NormPoint& b) { return a.x * b.y - a.y * b.x; }
NormPoint sub(const NormPoint& a, const NormPoint& b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace

// ---- mesh ---------------------------------------------------------------------------

std::vector<NormPoint> WarpMesh::unitSquareGrid(int columns, int rows) {
    // The divisions below need at least two points per side, so kMinCount must not fall below 2.
    // With three columns x runs 0, 0.5, 1; points are stored row by row, the layout at() expects.
    columns = clampCount(columns);
    rows = clampCount(rows);
    std::vector<NormPoint> pts;
    pts.reserve(size_t(columns * rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) pts.push_back({double(c) / (columns - 1), double(r) / (rows - 1)});
    return pts;
}

// Places the grid points by the perspective mapping of the unit square onto the corners, so a new
// mesh starts out agreeing with the corner warp at its points. Loops use the clamped members, not
// the raw arguments c and r.
WarpMesh::WarpMesh(int c, int r, const std::vector<NormPoint>& corners, int s)
    : columns(clampCount(c)), rows(clampCount(r)), points(), smoothing(s) {
    const auto m = Homography::matrix(unitSquare(), corners);
    points.reserve(size_t(columns * rows));
    for (int row = 0; row < rows; ++row) {
        const double y = double(row) / (rows - 1);
        for (int col = 0; col < columns; ++col) {
            const double x = double(col) / (columns - 1);
            NormPoint p{x, y};
            // Without a matrix, or where the divisor w is almost zero, the point keeps its place
            // in the unit square, so the mesh still gets its full number of points.
            if (m) {
                const auto& k = *m;
                const double w = k[6] * x + k[7] * y + k[8];
                if (std::fabs(w) > 1e-12) p = {(k[0] * x + k[1] * y + k[2]) / w, (k[3] * x + k[4] * y + k[5]) / w};
            }
            points.push_back(p);
        }
    }
}

WarpMesh WarpMesh::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    WarpMesh m;
    m.columns = clampCount(r.optional<int64_t>("columns", 2));
    m.rows = clampCount(r.optional<int64_t>("rows", 2));
    m.smoothing = int(std::clamp<int64_t>(r.optional<int64_t>("smoothing", 1), 1, kMaxSmoothing));
    m.points = r.optional<std::vector<NormPoint>>("points", {});
    // Compared with the clamped counts, since those are what at() indexes by. A 3 × 3 mesh stored
    // with 8 points keeps its counts but restarts from the flat grid of 9.
    if (m.points.size() != size_t(m.columns * m.rows)) m.points = unitSquareGrid(m.columns, m.rows);
    return m;
}

Json WarpMesh::toJson() const {
    return json::ObjectWriter()
        .put("columns", columns)
        .put("rows", rows)
        .put("points", points)
        .put("smoothing", smoothing)
        .take();
}

bool WarpMesh::valid() const {
    return columns >= kMinCount && columns <= kMaxCount && rows >= kMinCount && rows <= kMaxCount &&
           points.size() == size_t(columns * rows);
}

NormPoint WarpMesh::at(int c, int r) const {
    // Phantom points continue the edge linearly, the column first.
    if (c < 0) return sub({2 * at(0, r).x, 2 * at(0, r).y}, at(1, r));
    if (c > columns - 1) return sub({2 * at(columns - 1, r).x, 2 * at(columns - 1, r).y}, at(columns - 2, r));
    if (r < 0) return sub({2 * at(c, 0).x, 2 * at(c, 0).y}, at(c, 1));
    if (r > rows - 1) return sub({2 * at(c, rows - 1).x, 2 * at(c, rows - 1).y}, at(c, rows - 2));
    return points[size_t(r * columns + c)];
}

NormPoint WarpMesh::evaluate(double u, double v, bool smooth) const {
    // A mesh built by hand with the wrong number of points has no surface;
    // answer with the plain square rather than reading past the list.
    if (!valid()) return {std::clamp(u, 0.0, 1.0), std::clamp(v, 0.0, 1.0)};
    u = std::clamp(u, 0.0, 1.0);
    v = std::clamp(v, 0.0, 1.0);
    const double gx = (columns - 1) * u, gy = (rows - 1) * v;
    // The cap puts the far edge into the last cell instead of one beyond it. With 3 columns and u
    // = 1, gx is 2, i is 1 and fx is 1.
    const int i = std::min(columns - 2, int(std::floor(gx)));
    const int j = std::min(rows - 2, int(std::floor(gy)));
    const double fx = gx - i, fy = gy - j;
    if (!smooth) {
        const NormPoint top = lerp(at(i, j), at(i + 1, j), fx);
        const NormPoint bottom = lerp(at(i, j + 1), at(i + 1, j + 1), fx);
        return lerp(top, bottom, fy);
    }
    // Four splines across the columns, then one down through their results. As i is at most
    // columns − 2, the indices run from −1 to columns, just the one phantom step that at()
    // provides; the rows behave alike.
    NormPoint rowsAt[4];
    for (int k = 0; k < 4; ++k) {
        const int r = j - 1 + k;
        rowsAt[k] = catmullRom(at(i - 1, r), at(i, r), at(i + 1, r), at(i + 2, r), fx);
    }
    return catmullRom(rowsAt[0], rowsAt[1], rowsAt[2], rowsAt[3], fy);
}

// Samples the present surface at the new grid positions, with the same choice of spline or
// straight cells as pieces(). Going from 2 to 3 columns adds a middle point at u = 0.5. A mesh
// that is not valid() comes out as the flat square, because evaluate() answers so.
WarpMesh WarpMesh::resized(int newColumns, int newRows) const {
    WarpMesh out;
    out.columns = clampCount(newColumns);
    out.rows = clampCount(newRows);
    out.smoothing = smoothing;
    out.points.clear();
    out.points.reserve(size_t(out.columns * out.rows));
    const bool smooth = smoothing > 1;
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.columns; ++c)
            out.points.push_back(evaluate(double(c) / (out.columns - 1), double(r) / (out.rows - 1), smooth));
    return out;
}

std::vector<WarpPiece> WarpMesh::pieces() const {
    if (!valid()) return {};
    // Capped so that a hand-made mesh cannot ask for millions of pieces.
    const int s = smoothing >= 2 ? std::min(smoothing, kMaxSmoothing) : 1;
    const bool smooth = smoothing > 1;
    // Each mesh cell is split s times per direction: 3 × 3 points with s = 2 give nx = ny = 4, so
    // 16 pieces.
    const int nx = s * (columns - 1), ny = s * (rows - 1);
    std::vector<NormPoint> grid;
    grid.reserve(size_t((nx + 1) * (ny + 1)));
    if (smooth) {
        // What evaluate() gives, with each column's spline through every row
        // (phantom rows included) worked out once instead of once per point.
        const int span = rows + 2;
        // One block of span points per column t, with row r at offset r + 1 to make room for
        // phantom row −1. Reading from offset j therefore starts at row j − 1, and j ≤ rows − 2
        // keeps the fourth point inside the block. Cell index and fraction must be worked out as
        // in evaluate(), or resized() would sample a different surface.
        std::vector<NormPoint> across(size_t((nx + 1) * span));
        for (int t = 0; t <= nx; ++t) {
            const double gx = (columns - 1) * std::clamp(double(t) / nx, 0.0, 1.0);
            const int i = std::min(columns - 2, int(std::floor(gx)));
            const double fx = gx - i;
            for (int r = -1; r <= rows; ++r)
                across[size_t(t * span + r + 1)] = catmullRom(at(i - 1, r), at(i, r), at(i + 1, r), at(i + 2, r), fx);
        }
        for (int k = 0; k <= ny; ++k) {
            const double gy = (rows - 1) * std::clamp(double(k) / ny, 0.0, 1.0);
            const int j = std::min(rows - 2, int(std::floor(gy)));
            const double fy = gy - j;
            for (int t = 0; t <= nx; ++t) {
                const NormPoint* c = &across[size_t(t * span + j)];  // rows j − 1 … j + 2
                grid.push_back(catmullRom(c[0], c[1], c[2], c[3], fy));
            }
        }
    } else {
        for (int k = 0; k <= ny; ++k)
            for (int t = 0; t <= nx; ++t) grid.push_back(evaluate(double(t) / nx, double(k) / ny, smooth));
    }
    // Neighbouring pieces take their shared corners from the same grid entries, so their target
    // edges meet exactly.
    auto S = [&](int k, int t) { return grid[size_t(k * (nx + 1) + t)]; };
    std::vector<WarpPiece> out;
    out.reserve(size_t(nx * ny));
    for (int k = 0; k < ny; ++k) {
        for (int t = 0; t < nx; ++t) {
            const double x0 = double(t) / nx, x1 = double(t + 1) / nx;
            const double y0 = double(k) / ny, y1 = double(k + 1) / ny;
            // Source and target must list their corners in the same order round the quad, because
            // they are paired by position.
            out.push_back({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}},
                           {S(k, t), S(k, t + 1), S(k + 1, t + 1), S(k + 1, t)}});
        }
    }
    return out;
}

// The corners go round the outline rather than in the row order of the stored points.
std::vector<NormPoint> WarpMesh::corners() const {
    if (!valid()) return unitSquare();
    return {at(0, 0), at(columns - 1, 0), at(columns - 1, rows - 1), at(0, rows - 1)};
}

// ---- polygon ------------------------------------------------------------------------

WarpPoint WarpPoint::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    return {r.required<NormPoint>("source"), r.required<NormPoint>("target")};
}

Json WarpPoint::toJson() const { return json::ObjectWriter().put("source", source).put("target", target).take(); }

WarpPolygon WarpPolygon::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    WarpPolygon p;
    p.points = r.optional<std::vector<WarpPoint>>("points", {});
    // Fewer than three points enclose no area, so the polygon falls back to the unit square mapped
    // onto itself.
    if (p.points.size() < 3) p = identity();
    return p;
}

Json WarpPolygon::toJson() const { return json::ObjectWriter().put("points", points).take(); }

WarpPolygon WarpPolygon::defaultFor(const std::vector<NormPoint>& corners) {
    const auto square = unitSquare();
    WarpPolygon p;
    // Pairs by position and stops at the shorter list, so surplus corners are ignored.
    for (size_t i = 0; i < std::min(square.size(), corners.size()); ++i) p.points.push_back({square[i], corners[i]});
    return p;
}

WarpPolygon WarpPolygon::identity() { return defaultFor(unitSquare()); }

// Cuts the source outline into triangles by ear clipping and returns indices into points. For
// (0,0), (1,0), (1,1), (0,1) the first ear is {3, 0, 1}, leaving {1, 2, 3}.
std::vector<std::array<int, 3>> WarpPolygon::triangles() const {
    const int n = int(points.size());
    if (n < 3) return {};
    if (n == 3) return {{0, 1, 2}};
    auto src = [&](int i) { return points[size_t(i)].source; };

    // Twice the signed area; its sign gives the winding, so outlines drawn in either direction
    // work. The square above gives 2, which is positive.
    double a2 = 0;
    for (int k = 0; k < n; ++k) {
        const NormPoint p = src(k), q = src((k + 1) % n);
        a2 += p.x * q.y - q.x * p.y;
    }
    const bool positive = a2 > 0;

    std::vector<int> remaining(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) remaining[size_t(i)] = i;
    std::vector<std::array<int, 3>> out;
    out.reserve(size_t(n - 2));

    // A round removes one point or ends the loop. Outlines above the point limit skip this search,
    // whose cost grows steeply with the number of points, and go straight to the fan below.
    while (remaining.size() >= 4 && n <= kMaxEarClippingPoints) {
        const int m = int(remaining.size());
        bool cut = false;
        for (int i = 0; i < m; ++i) {
            const int prev = remaining[size_t((i + m - 1) % m)];
            const int cur = remaining[size_t(i)];
            const int next = remaining[size_t((i + 1) % m)];
            const NormPoint A = src(prev), B = src(cur), C = src(next);
            const double c = cross(sub(B, A), sub(C, A));
            // Skips corners that bend inwards or are practically flat; written as a negated test
            // so that a NaN is skipped too.
            if (!((positive ? c : -c) > 1e-12)) continue;
            bool empty = true;
            for (int other : remaining) {
                if (other == prev || other == cur || other == next) continue;
                const NormPoint P = src(other);
                const double d1 = cross(sub(B, A), sub(P, A));
                const double d2 = cross(sub(C, B), sub(P, B));
                const double d3 = cross(sub(A, C), sub(P, C));
                const bool below = d1 < 0 || d2 < 0 || d3 < 0;
                const bool above = d1 > 0 || d2 > 0 || d3 > 0;
                // Signs that do not mix mean the point lies inside or on the triangle's border. A
                // point on an edge, or one that coincides with a corner, therefore blocks the ear
                // as well.
                if (!(below && above)) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            out.push_back({prev, cur, next});
            remaining.erase(remaining.begin() + i);
            cut = true;
            // The scan starts afresh after a cut, since the erase shifted the positions and
            // changed the neighbours.
            break;
        }
        if (!cut) break;
    }
    if (remaining.size() == 3) {
        out.push_back({remaining[0], remaining[1], remaining[2]});
    } else if (remaining.size() > 3) {
        // When no ear was found or the limit was passed, a fan from the first remaining point
        // completes the list, so the total is n − 2 triangles on this path too.
        for (size_t k = 1; k + 1 < remaining.size(); ++k) out.push_back({remaining[0], remaining[k], remaining[k + 1]});
    }
    return out;
}

std::vector<WarpPiece> WarpPolygon::pieces() const {
    std::vector<WarpPiece> out;
    for (const auto& t : triangles()) {
        WarpPiece p;
        for (int i : t) {
            p.source.push_back(points[size_t(i)].source);
            p.target.push_back(points[size_t(i)].target);
        }
        out.push_back(std::move(p));
    }
    return out;
}

// ---- warp ---------------------------------------------------------------------------

Warp Warp::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    Warp w;
    // Kind and shapes are read independently: a kind whose shape is not stored is still accepted,
    // and pieces() then builds a starting shape from the corners.
    w.kind = r.lenientEnum("kind", kWarpKindTexts, WarpKind::corners);
    w.mesh = r.maybe<WarpMesh>("mesh");
    w.polygon = r.maybe<WarpPolygon>("polygon");
    return w;
}

Json Warp::toJson() const {
    return json::ObjectWriter()
        .putEnum("kind", kWarpKindTexts, kind)
        .putIf("mesh", mesh)
        .putIf("polygon", polygon)
        .take();
}

std::vector<WarpPiece> Warp::pieces(const std::vector<NormPoint>& corners) const {
    switch (kind) {
    case WarpKind::corners: return {WarpPiece{unitSquare(), corners}};
    case WarpKind::mesh: return mesh ? mesh->pieces() : WarpMesh(3, 3, corners, 2).pieces();
    case WarpKind::polygon: return polygon ? polygon->pieces() : WarpPolygon::defaultFor(corners).pieces();
    }
    return {};
}

std::vector<NormPoint> Warp::outline(const std::vector<NormPoint>& corners) const {
    if (kind == WarpKind::mesh && mesh) {
        const WarpMesh& m = *mesh;
        // at() needs two points per side and a full list, so a mesh lacking them is answered with
        // the corners.
        if (m.points.size() != size_t(m.columns * m.rows) || m.columns < 2 || m.rows < 2) return corners;
        std::vector<NormPoint> out;
        // Goes once round the border without repeating a corner: a 3 × 3 mesh gives 3 + 2 + 2 + 1
        // = 8 points. Mesh points alone are used, so the curve of a smoothed edge between them
        // does not show.
        for (int c = 0; c < m.columns; ++c) out.push_back(m.at(c, 0));
        for (int r = 1; r < m.rows; ++r) out.push_back(m.at(m.columns - 1, r));
        for (int c = m.columns - 2; c >= 0; --c) out.push_back(m.at(c, m.rows - 1));
        for (int r = m.rows - 2; r >= 1; --r) out.push_back(m.at(0, r));
        return out;
    }
    if (kind == WarpKind::polygon && polygon) {
        std::vector<NormPoint> out;
        for (const auto& p : polygon->points) out.push_back(p.target);
        return out;
    }
    return corners;
}

// A shape is created from the corners just the first time its kind is chosen. An existing one is
// left alone, so switching away and back keeps its edits, even if the corners have changed since.
void Warp::switchTo(WarpKind k, const std::vector<NormPoint>& corners) {
    kind = k;
    if (k == WarpKind::mesh && !mesh) mesh = WarpMesh(3, 3, corners, 2);
    if (k == WarpKind::polygon && !polygon) polygon = WarpPolygon::defaultFor(corners);
}

}  // namespace zevor
