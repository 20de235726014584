#include "model/Homography.h"

#include "model/NormGeometry.h"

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

}  // namespace

std::optional<Matrix> matrix(const std::vector<QPointF>& from, const std::vector<QPointF>& to) {
    if (from.size() != 4 || to.size() != 4) return std::nullopt;
    // NaN would slip through the pivot test (comparisons are false) and come
    // out as a matrix of NaNs.
    if (!allFinite(from) || !allFinite(to)) return std::nullopt;

    double a[8][9];
    for (int k = 0; k < 4; ++k) {
        const double x = from[k].x(), y = from[k].y();
        const double X = to[k].x(), Y = to[k].y();
        const double r0[9] = {x, y, 1, 0, 0, 0, -X * x, -X * y, X};
        const double r1[9] = {0, 0, 0, x, y, 1, -Y * x, -Y * y, Y};
        for (int c = 0; c < 9; ++c) {
            a[2 * k][c] = r0[c];
            a[2 * k + 1][c] = r1[c];
        }
    }

    for (int i = 0; i < 8; ++i) {
        int pivot = i;
        double best = std::fabs(a[i][i]);
        for (int r = i + 1; r < 8; ++r) {
            const double v = std::fabs(a[r][i]);
            if (v > best) {
                best = v;
                pivot = r;
            }
        }
        if (!(best > 1e-12)) return std::nullopt;
        if (pivot != i)
            for (int c = 0; c < 9; ++c) std::swap(a[i][c], a[pivot][c]);
        for (int k = 0; k < 8; ++k) {
            if (k == i) continue;
            const double f = a[k][i] / a[i][i];
            if (f == 0) continue;
            for (int c = i; c < 9; ++c) a[k][c] -= f * a[i][c];
        }
    }

    Matrix m;
    for (int i = 0; i < 8; ++i) m[i] = a[i][8] / a[i][i];
    m[8] = 1;

    double scale = 0;
    for (double v : m) {
        if (!std::isfinite(v)) return std::nullopt;
        scale = std::max(scale, std::fabs(v));
    }
    // A target collapsed onto a line or a point still solves the system, but
    // the transform is singular: everything would land on that line.
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!(std::fabs(det) > 1e-10 * scale * scale * scale)) return std::nullopt;
    return m;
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
