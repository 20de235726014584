#pragma once
// The four-point projective transform (corner pin) and the convexity test of
// a corner quadrilateral. Points are in whatever unit the caller uses.

#include <QPointF>

#include <array>
#include <optional>
#include <vector>

namespace zevor {

struct NormPoint;

namespace Homography {

// Row-major 3×3 matrix m0…m8 with m8 = 1:
//   x' = (m0·x + m1·y + m2) / (m6·x + m7·y + m8)
//   y' = (m3·x + m4·y + m5) / (m6·x + m7·y + m8)
using Matrix = std::array<double, 9>;

// The matrix that maps each `from` point onto the `to` point of the same
// index. None unless both lists hold exactly four finite points, the system is
// solvable and the result is a usable (non-singular, finite) transform: a
// list that collapses onto a line or a point, or has three points on one
// line, gives none, and the caller then leaves that piece out instead of
// drawing garbage. Both lists are normalised before solving, so the answer
// does not depend on the unit: a quadrilateral in 16K pixels solves exactly
// as the same one in fractions does.
std::optional<Matrix> matrix(const std::vector<QPointF>& from, const std::vector<QPointF>& to);
std::optional<Matrix> matrix(const std::vector<NormPoint>& from, const std::vector<NormPoint>& to);

// True when exactly four points form a strictly convex quadrilateral, turning
// either way.
bool isConvex(const std::vector<QPointF>& points);
bool isConvex(const std::vector<NormPoint>& points);

// Applies a matrix; none where the point maps to infinity.
std::optional<QPointF> apply(const Matrix& m, QPointF p);

}  // namespace Homography
}  // namespace zevor
