#pragma once
// A 4×4 layer transform in the row-vector convention: a point (x, y, z, 1)
// times the matrix gives (x', y', z', w'); translation sits in m41/m42/m43 and
// the perspective terms in m14/m24. a.then(b) applies a first, then b.

#include <QPointF>

#include <optional>

namespace zevor::render {

struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    bool operator==(const Transform3D&) const = default;

    static Transform3D identity() { return {}; }
    static Transform3D translation(double tx, double ty, double tz = 0);
    static Transform3D scale(double sx, double sy, double sz = 1);
    // Counter-clockwise in the y-up layer plane for a positive angle.
    static Transform3D rotationZ(double radians);

    // This transform followed by `next`.
    Transform3D then(const Transform3D& next) const;
    bool isIdentity() const { return *this == Transform3D{}; }
    // Only scale and translation in the plane (no rotation, skew or perspective).
    bool isAxisAligned() const;
    // No perspective terms: the plane maps affinely.
    bool isAffine() const;

    // Maps a point of the z = 0 plane with the perspective divide; none when it
    // lands at or behind the eye (w ≤ 0).
    std::optional<QPointF> map(QPointF p) const;
    // The plane-to-plane part: z in and out dropped, as a layer is flattened
    // into its superlayer.
    Transform3D flattened() const;
    std::optional<Transform3D> inverted() const;
};

}  // namespace zevor::render
