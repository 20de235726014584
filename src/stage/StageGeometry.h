#pragma once
// The pure geometry and pictures of a stage view: the matrix that warps one
// piece from stage coordinates onto the view, the placement and mask of a
// piece, screen outlines, the hard and soft blackouts of what the layout hides,
// and the canvas test pattern. Stage coordinates are points, origin bottom
// left, y up. Main thread only (the caches are unlocked).

#include "model/ScreenLayout.h"
#include "render/Layer.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zevor {

// Which pieces a clip is drawn in.
struct Group {
    enum class Kind { surface, main, hidden };
    Kind kind = Kind::main;
    QUuid id;  // the mapping surface, for `surface`

    static Group mainGroup() { return {Kind::main, {}}; }
    static Group hiddenGroup() { return {Kind::hidden, {}}; }
    static Group surface(const QUuid& id) { return {Kind::surface, id}; }
    bool operator==(const Group&) const = default;
};

// One piece to draw.
struct PieceSpec {
    QString key;
    Group group;
    QSizeF stage;                 // the space of the piece's contents
    std::vector<QPointF> source;  // the piece's polygon in stage coordinates
    render::Transform3D transform;  // stage → view
    QRectF limit;                 // the part of the stage the view shows
    bool isMain = true;
    double z = 0;
    bool exact = false;           // LED-wall pixel-map piece: never grown
};

// The layers of one live piece of a stage view. Every piece of a group shows
// the same picture (its clips, blackout, pattern and blend, drawn once per
// frame into the group's canvas), each through its own warp: `view` shows the
// canvas over the piece's limit, the container cuts and warps it.
struct RenderPiece {
    RenderPiece();
    render::LayerPtr layer;  // container: anchor 0, 0, clips to its bounds
    render::LayerPtr shape;  // the container's mask when the piece is not a plain rectangle
    render::LayerPtr view;   // the group's canvas, framed to the piece's limit
};

namespace StageGeometry {

// Four points to four (projective; the target must be a convex quadrilateral)
// or three to three (affine); none for degenerate or mismatched lists.
std::optional<render::Transform3D> transform(const std::vector<QPointF>& from, const std::vector<QPointF>& to);

// Bounds, position, transform, z and mask of a piece's container. A
// rectangle keeps its bounds; other shapes get a mask pushed out by a point
// (bounds grown to hold it) unless `exact`.
void layoutPiece(RenderPiece& piece, const PieceSpec& spec);

// A screen's outline as a closed path in stage coordinates.
QPainterPath layerPath(const StageScreen& screen, QSizeF stage);

// True when a screen's opacity or feathered edge needs the soft overlay.
bool needsSoftOverlay(const ScreenLayout& layout);

// What the layout blacks out, as a path to fill (winding rule).
QPainterPath blackoutPath(const ScreenLayout& layout, QSizeF stage);

// Black with an alpha mask, stretched over the stage (first row at the top);
// a null image when it cannot be drawn. Cached (8 entries, shared).
QImage visibilityOverlay(const ScreenLayout& layout, QSizeF stage);

}  // namespace StageGeometry

namespace TestPattern {

// The canvas test pattern at size × scale pixels (first row at the top); null
// when either side is not positive.
QImage image(QSizeF size, double scale);
// The same through a one-entry process-wide cache keyed by the size alone;
// null when not `showing` or the width is not above 1.
QImage cached(QSizeF size, double scale, bool showing);

}  // namespace TestPattern

}  // namespace zevor
