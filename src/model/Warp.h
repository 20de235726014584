#pragma once
// How the picture of an output (or of a mapped surface) is bent inside its
// four mapping corners: a corner pin, a mesh of control points or a polygon
// of source/target pairs. Every warp turns into drawing pieces.

#include "model/Json.h"
#include "model/NormGeometry.h"

#include <array>
#include <optional>
#include <vector>

namespace zevor {

// One drawing piece: four points (a quadrilateral mapped projectively, in
// top-left, top-right, bottom-right, bottom-left order) or three (a triangle
// mapped affinely). Source in the picture's unit square, target in output
// coordinates.
struct WarpPiece {
    std::vector<NormPoint> source;
    std::vector<NormPoint> target;

    bool operator==(const WarpPiece&) const = default;
};

enum class WarpKind { corners, mesh, polygon };

inline constexpr json::EnumEntry<WarpKind> kWarpKindTexts[] = {
    {WarpKind::corners, "corners"},
    {WarpKind::mesh, "mesh"},
    {WarpKind::polygon, "polygon"},
};

struct WarpMesh {
    static constexpr int kMinCount = 2;
    static constexpr int kMaxCount = 9;
    static constexpr int kMaxSmoothing = 4;

    int columns = 2;
    int rows = 2;
    std::vector<NormPoint> points = unitSquareGrid(2, 2);  // row-major, row 0 on top
    int smoothing = 1;  // 1 straight cells; 2…4 spline, smoothing² pieces per cell

    WarpMesh() = default;
    // The grid laid projectively into the four corners; degenerate corners
    // give the plain unit grid. Columns and rows are clamped to 2…9.
    WarpMesh(int columns, int rows, const std::vector<NormPoint>& corners, int smoothing);

    bool operator==(const WarpMesh&) const = default;
    static WarpMesh fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    // Point of the surface at unit coordinates (clamped to 0…1).
    NormPoint evaluate(double u, double v, bool smooth) const;
    WarpMesh resized(int columns, int rows) const;
    std::vector<WarpPiece> pieces() const;
    // Top-left, top-right, bottom-right, bottom-left control points.
    std::vector<NormPoint> corners() const;
    NormPoint at(int c, int r) const;  // with phantom points outside the grid

    // Point (c, r) = (c / (columns − 1), r / (rows − 1)).
    static std::vector<NormPoint> unitSquareGrid(int columns, int rows);

private:
    bool valid() const;
};

struct WarpPoint {
    NormPoint source;
    NormPoint target;

    bool operator==(const WarpPoint&) const = default;
    static WarpPoint fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

struct WarpPolygon {
    std::vector<WarpPoint> points;  // outline order

    bool operator==(const WarpPolygon&) const = default;
    static WarpPolygon fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    // Unit-square corners paired with the given corners, as many as the
    // shorter list.
    static WarpPolygon defaultFor(const std::vector<NormPoint>& corners);
    // Four points whose source and target are both the unit square.
    static WarpPolygon identity();

    // Ear clipping costs up to n³; beyond this many points (far more than an
    // operator places by hand) the polygon is fanned from its first point so a
    // redraw never stalls.
    static constexpr int kMaxEarClippingPoints = 256;

    // Ear clipping on the source points.
    std::vector<std::array<int, 3>> triangles() const;
    std::vector<WarpPiece> pieces() const;
};

struct Warp {
    WarpKind kind = WarpKind::corners;
    std::optional<WarpMesh> mesh;        // kept while another kind is in force
    std::optional<WarpPolygon> polygon;  // kept while another kind is in force

    bool operator==(const Warp&) const = default;
    static Warp fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    std::vector<WarpPiece> pieces(const std::vector<NormPoint>& corners) const;
    std::vector<NormPoint> outline(const std::vector<NormPoint>& corners) const;
    void switchTo(WarpKind kind, const std::vector<NormPoint>& corners);
};

}  // namespace zevor

// Field-by-field hashes, consistent with ==.
template <> struct std::hash<zevor::WarpPiece> {
    size_t operator()(const zevor::WarpPiece& v) const noexcept;
};
template <> struct std::hash<zevor::WarpMesh> {
    size_t operator()(const zevor::WarpMesh& v) const noexcept;
};
template <> struct std::hash<zevor::WarpPoint> {
    size_t operator()(const zevor::WarpPoint& v) const noexcept;
};
template <> struct std::hash<zevor::WarpPolygon> {
    size_t operator()(const zevor::WarpPolygon& v) const noexcept;
};
template <> struct std::hash<zevor::Warp> {
    size_t operator()(const zevor::Warp& v) const noexcept;
};
