#include "model/Homography.h"

#include "model/NormGeometry.h"

#include <algorithm>
#include <cmath>

namespace zevor::Homography {

namespace {

std::vector<QPointF> toQt(const std::vector<NormPoint>& pts) {
    std::vector<QPointF> out;
    out.reserve(pts.size());
    for (const auto& p : pts) out.emplace_back(p.x, p.y);
    return out;
}

bool allFinite(const std::vector<QPointF>& pts) {
    for (const auto& p : pts)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
    return true;
}

// Far beyond any canvas or output (16K pixels are 1.6e4): the products of
// the solve would lose every digit of the picture.
constexpr double kMaxCoordinate = 1e12;

bool allUsable(const std::vector<QPointF>& pts) {
    for (const auto& p : pts)
        if (!(std::fabs(p.x()) <= kMaxCoordinate) || !(std::fabs(p.y()) <= kMaxCoordinate)) return false;
    return true;
}

// The similarity that moves four points' centroid to the origin and their
// mean distance from it to √2.
struct Normaliser {
    double cx = 0, cy = 0, s = 1;
    QPointF map(QPointF p) const { return QPointF((p.x() - cx) * s, (p.y() - cy) * s); }
    Matrix forward() const { return {s, 0, -s * cx, 0, s, -s * cy, 0, 0, 1}; }
    Matrix inverse() const { return {1 / s, 0, cx, 0, 1 / s, cy, 0, 0, 1}; }
};

std::optional<Normaliser> normaliser(const std::vector<QPointF>& pts) {
    Normaliser n;
    for (const auto& p : pts) {
        n.cx += p.x() / 4;
        n.cy += p.y() / 4;
    }
    double mean = 0;
    for (const auto& p : pts) mean += std::hypot(p.x() - n.cx, p.y() - n.cy) / 4;
    // All four points on one spot, up to the rounding of their position.
    const double where = std::max({std::fabs(n.cx), std::fabs(n.cy), mean});
    if (!(mean > 1e-12 * where) || !(mean > 0)) return std::nullopt;
    n.s = std::sqrt(2.0) / mean;
    return n;
}

// In normalised points (mean distance √2) a triangle of twice-area below
// this is a line: some 1e-10 of the quadrilateral's size.
bool hasCollinearTriple(const std::array<QPointF, 4>& p) {
    static constexpr int triples[4][3] = {{0, 1, 2}, {1, 2, 3}, {2, 3, 0}, {3, 0, 1}};
    for (const auto& t : triples) {
        const QPointF a = p[size_t(t[0])], b = p[size_t(t[1])], c = p[size_t(t[2])];
        const double cross = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
        if (!(std::fabs(cross) > 1e-10)) return true;
    }
    return false;
}

double det(const Matrix& m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += a[size_t(3 * i + k)] * b[size_t(3 * k + j)];
            r[size_t(3 * i + j)] = v;
        }
    return r;
}

// The unit square onto four points (corner order as everywhere), in closed
// form: any four points without three on one line, the perspective row
// included, with no assumption about where the centroid goes.
Matrix squareToQuad(const std::array<QPointF, 4>& q) {
    const double x0 = q[0].x(), y0 = q[0].y(), x1 = q[1].x(), y1 = q[1].y();
    const double x2 = q[2].x(), y2 = q[2].y(), x3 = q[3].x(), y3 = q[3].y();
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double d = dx1 * dy2 - dx2 * dy1;  // not 0: corners 1, 2, 3 are not on one line
    const double g = (sx * dy2 - dx2 * sy) / d, h = (dx1 * sy - sx * dy1) / d;
    return {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1};
}

// The inverse up to a factor, which a projective matrix does not mind.
Matrix adjugate(const Matrix& m) {
    return {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
            m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
            m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
}

}  // namespace

std::optional<Matrix> matrix(const std::vector<QPointF>& from, const std::vector<QPointF>& to) {
    if (from.size() != 4 || to.size() != 4) return std::nullopt;
    // NaN and infinities fail the range test too (comparisons with NaN are
    // false); they would come out as a matrix of NaNs.
    if (!allUsable(from) || !allUsable(to)) return std::nullopt;

    // Solved between the normalised quadrilaterals, so that every threshold
    // below means the same for unit fractions and for 16K pixels.
    const auto nf = normaliser(from), nt = normaliser(to);
    if (!nf || !nt) return std::nullopt;
    std::array<QPointF, 4> f, t;
    for (int k = 0; k < 4; ++k) {
        f[size_t(k)] = nf->map(from[size_t(k)]);
        t[size_t(k)] = nt->map(to[size_t(k)]);
    }
    // Three points on one line (or two equal points) in either list: no
    // usable transform. The bow tie has none and still solves.
    if (hasCollinearTriple(f) || hasCollinearTriple(t)) return std::nullopt;

    const Matrix n = product(squareToQuad(t), adjugate(squareToQuad(f)));
    double scale = 0;
    for (double v : n) {
        if (!std::isfinite(v)) return std::nullopt;
        scale = std::max(scale, std::fabs(v));
    }
    // Between normalised quadrilaterals a usable transform is well away from
    // singular whatever the caller's unit.
    if (!(std::fabs(det(n)) > 1e-10 * scale * scale * scale)) return std::nullopt;

    // Back to the caller's unit: m = T_to⁻¹ · n · T_from, then m8 = 1.
    const Matrix m = product(nt->inverse(), product(n, nf->forward()));
    double big = 0;
    for (double v : m) big = std::max(big, std::fabs(v));
    // The source origin maps to infinity: not expressible with m8 = 1.
    if (!(std::fabs(m[8]) > 1e-12 * big)) return std::nullopt;
    Matrix out;
    for (size_t i = 0; i < 9; ++i) {
        out[i] = m[i] / m[8];
        if (!std::isfinite(out[i])) return std::nullopt;
    }
    out[8] = 1;
    return out;
}

std::optional<Matrix> matrix(const std::vector<NormPoint>& from, const std::vector<NormPoint>& to) {
    return matrix(toQt(from), toQt(to));
}

bool isConvex(const std::vector<QPointF>& p) {
    if (p.size() != 4 || !allFinite(p)) return false;
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF a = p[i], b = p[(i + 1) % 4], c = p[(i + 2) % 4];
        const double turn = (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
        if (std::fabs(turn) < 1e-9) return false;
        (turn > 0 ? positive : negative)++;
    }
    return positive == 4 || negative == 4;
}

bool isConvex(const std::vector<NormPoint>& points) { return isConvex(toQt(points)); }

std::optional<QPointF> apply(const Matrix& m, QPointF p) {
    const double w = m[6] * p.x() + m[7] * p.y() + m[8];
    if (!(std::fabs(w) > 1e-12)) return std::nullopt;
    return QPointF((m[0] * p.x() + m[1] * p.y() + m[2]) / w, (m[3] * p.x() + m[4] * p.y() + m[5]) / w);
}

}  // namespace zevor::Homography
