/*
 * Builds, chains and inverts layer matrices, and maps points of the z = 0 plane through them. The
 * factories start from the identity and fill only the cells they need. then() is the full 4×4
 * product, while map() and inverted() read just the nine x, y and w cells. Operations return new
 * values and leave their operands unchanged.
 */
#include "render/Transform3D.h"

#include <cmath>

namespace zevor::render {

Transform3D Transform3D::translation(double tx, double ty, double tz) {
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3D::scale(double sx, double sy, double sz) {
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

Transform3D Transform3D::rotationZ(double radians) {
    Transform3D t;
    const double c = std::cos(radians), s = std::sin(radians);
    t.m11 = c;
    t.m12 = s;
    t.m21 = -s;
    t.m22 = c;
    return t;
}

// Order matters: scale(2, 2).then(translation(10, 0)) takes x = 3 to 16, the reverse order to 26.
Transform3D Transform3D::then(const Transform3D& b) const {
    const double a[4][4] = {{m11, m12, m13, m14}, {m21, m22, m23, m24},
                            {m31, m32, m33, m34}, {m41, m42, m43, m44}};
    const double bb[4][4] = {{b.m11, b.m12, b.m13, b.m14}, {b.m21, b.m22, b.m23, b.m24},
                             {b.m31, b.m32, b.m33, b.m34}, {b.m41, b.m42, b.m43, b.m44}};
    double r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = a[i][0] * bb[0][j] + a[i][1] * bb[1][j] + a[i][2] * bb[2][j] + a[i][3] * bb[3][j];
    return {r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3],
            r[2][0], r[2][1], r[2][2], r[2][3], r[3][0], r[3][1], r[3][2], r[3][3]};
}

bool Transform3D::isAffine() const {
    return m14 == 0 && m24 == 0 && m44 == 1;
}

// The comparisons are exact, so a half turn built by rotationZ() fails: its computed sine is tiny
// but not zero.
bool Transform3D::isAxisAligned() const {
    return isAffine() && m12 == 0 && m21 == 0;
}

std::optional<QPointF> Transform3D::map(QPointF p) const {
    const double x = p.x() * m11 + p.y() * m21 + m41;
    const double y = p.x() * m12 + p.y() * m22 + m42;
    const double w = p.x() * m14 + p.y() * m24 + m44;
    // Written as a negation so that a NaN w is refused too.
    if (!(w > 1e-12) || !std::isfinite(x / w) || !std::isfinite(y / w)) return std::nullopt;
    return QPointF(x / w, y / w);
}

// Keeps m14 and m24, so perspective survives flattening.
Transform3D Transform3D::flattened() const {
    Transform3D t = *this;
    t.m13 = t.m23 = t.m43 = 0;
    t.m31 = t.m32 = t.m34 = 0;
    t.m33 = 1;
    return t;
}

std::optional<Transform3D> Transform3D::inverted() const {
    // Inverse of the plane part: rows (x, y, w) of [m11 m12 m14; m21 m22 m24; m41 m42 m44].
    const double a = m11, b = m12, c = m14, d = m21, e = m22, f = m24, g = m41, h = m42, i = m44;
    // Cofactors of the first row, used for det and again below. For scale(2, 4), A = 4 and det =
    // 8, giving m11 = 0.5.
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    // The limit is absolute: scale(1e-8, 1e-8) has det 1e-16 and yields no inverse.
    if (!(std::abs(det) > 1e-15) || !std::isfinite(det)) return std::nullopt;
    const double inv = 1.0 / det;
    // The z cells stay at identity, so depth is not undone.
    Transform3D t;
    t.m11 = A * inv;
    t.m12 = -(b * i - c * h) * inv;
    t.m14 = (b * f - c * e) * inv;
    t.m21 = B * inv;
    t.m22 = (a * i - c * g) * inv;
    t.m24 = -(a * f - c * d) * inv;
    t.m41 = C * inv;
    t.m42 = -(a * h - b * g) * inv;
    t.m44 = (a * e - b * d) * inv;
    return t;
}

}  // namespace zevor::render
