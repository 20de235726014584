#pragma once
// The one way every warp view of the mapping editor reads and changes a warp.
// It keeps nothing: each read looks at the engine's outputs as they are now,
// and each write is one ShowController::updateMapping, so the stored show is
// the only truth and every view follows every change, whoever made it.
//
// Point numbering, shared by handles, selection, nudge pad and controls:
// corners: corner i in stored order; mesh: control point i, row by row
// (column i % columns, row i / columns, row 0 on top); polygon: point i in
// outline order, `source` choosing its source instead of its target.

#include "mapping/WarpTarget.h"
#include "model/Output.h"

#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace zevor {

class ShowController;

class WarpEditing {
public:
    WarpEditing(ShowController& show, const QUuid& outputID, const WarpTarget& target)
        : show_(&show), outputID_(outputID), target_(target) {}

    ShowController& show() const { return *show_; }
    const QUuid& outputID() const { return outputID_; }
    const WarpTarget& target() const { return target_; }

    // The output's mapping, or the default mapping when the engine holds no
    // such output.
    OutputMapping mapping() const;
    // The target's warp and corners; the defaults when the surface is gone.
    Warp warp() const;
    std::vector<NormPoint> corners() const;

    // Corners 4; a mesh columns × rows; a polygon its points; 0 for a mesh or
    // polygon kind stored without its data.
    int pointCount() const;
    // None for an index outside the points.
    std::optional<NormPoint> point(int index, bool source) const;

    // Each of these is one updateMapping; nothing changes for an index
    // outside the points, a vanished output or surface.
    // The point is clamped into the unit square.
    void setPoint(int index, bool source, NormPoint p);
    // To corners from a convex mesh, the mesh's corner points become the
    // corners; then Warp::switchTo, which keeps an existing mesh or polygon.
    void setKind(WarpKind kind);
    // Runs `body` on the target's corners and warp.
    void update(const std::function<void(std::vector<NormPoint>& corners, Warp& warp)>& body);

private:
    ShowController* show_;
    QUuid outputID_;
    WarpTarget target_;
};

}  // namespace zevor
