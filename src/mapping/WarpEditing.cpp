/*
 * Finds a warp in the engine's outputs by output id and target, and writes it back through the
 * controller. The target is either the output's own mapping or one of its surfaces, and both reads
 * and writes branch on that. setPoint and setKind go through update, so they judge the warp found
 * at the moment of the change and not an earlier read.
 */
#include "mapping/WarpEditing.h"

#include "control/ShowController.h"
#include "model/Homography.h"

#include <algorithm>

namespace zevor {

namespace {
NormPoint clampUnit(NormPoint p) { return {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)}; }
bool inside(int index, size_t count) { return index >= 0 && size_t(index) < count; }
}  // namespace

// Returns a copy; altering it does not touch the show.
OutputMapping WarpEditing::mapping() const {
    for (const OutputConfig& o : show_->engine().outputs())
        if (o.id == outputID_) return o.mapping;
    return OutputMapping{};
}

Warp WarpEditing::warp() const {
    const OutputMapping m = mapping();
    if (target_.isMain()) return m.warp;
    const auto s = m.surface(target_.surfaceID());
    return s ? s->warp : Warp{};
}

std::vector<NormPoint> WarpEditing::corners() const {
    const OutputMapping m = mapping();
    if (target_.isMain()) return m.corners;
    const auto s = m.surface(target_.surfaceID());
    return s ? s->corners : unitSquare();
}

// A mesh is counted by columns × rows, whereas point() tests the index against the points actually
// stored.
int WarpEditing::pointCount() const {
    const Warp w = warp();
    switch (w.kind) {
    case WarpKind::corners: return int(corners().size());
    case WarpKind::mesh: return w.mesh ? w.mesh->columns * w.mesh->rows : 0;
    case WarpKind::polygon: return w.polygon ? int(w.polygon->points.size()) : 0;
    }
    return 0;
}

// `source` matters only for a polygon; corners and mesh points have a single position.
std::optional<NormPoint> WarpEditing::point(int index, bool source) const {
    const Warp w = warp();
    switch (w.kind) {
    case WarpKind::corners: {
        const auto c = corners();
        if (inside(index, c.size())) return c[size_t(index)];
        return std::nullopt;
    }
    case WarpKind::mesh:
        if (w.mesh && inside(index, w.mesh->points.size())) return w.mesh->points[size_t(index)];
        return std::nullopt;
    case WarpKind::polygon:
        if (w.polygon && inside(index, w.polygon->points.size())) {
            const WarpPoint& p = w.polygon->points[size_t(index)];
            return source ? p.source : p.target;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void WarpEditing::update(const std::function<void(std::vector<NormPoint>&, Warp&)>& body) {
    const WarpTarget target = target_;
    show_->updateMapping(outputID_, [&](OutputMapping& m) {
        if (target.isMain()) {
            body(m.corners, m.warp);
            return;
        }
        // The surface is looked up by id inside the change, so its place in the list may vary.
        // When none matches, `body` does not run.
        for (MappingSurface& s : m.surfaces) {
            if (s.id != *target.surfaceID()) continue;
            body(s.corners, s.warp);
            return;
        }
    });
}

// A drag to (1.2, −0.1) stores (1, 0). The kind is read inside the update, so the index is tested
// against the points that kind holds then.
void WarpEditing::setPoint(int index, bool source, NormPoint p) {
    const NormPoint q = clampUnit(p);
    update([&](std::vector<NormPoint>& corners, Warp& w) {
        switch (w.kind) {
        case WarpKind::corners:
            if (inside(index, corners.size())) corners[size_t(index)] = q;
            break;
        case WarpKind::mesh:
            if (w.mesh && inside(index, w.mesh->points.size())) w.mesh->points[size_t(index)] = q;
            break;
        case WarpKind::polygon:
            if (w.polygon && inside(index, w.polygon->points.size())) {
                WarpPoint& wp = w.polygon->points[size_t(index)];
                (source ? wp.source : wp.target) = q;
            }
            break;
        }
    });
}

void WarpEditing::setKind(WarpKind kind) {
    update([&](std::vector<NormPoint>& corners, Warp& w) {
        if (kind == WarpKind::corners && w.kind == WarpKind::mesh && w.mesh) {
            const auto meshCorners = w.mesh->corners();
            // A perspective mapping needs a convex quadrilateral, so a folded or dented mesh
            // leaves the stored corners as they were.
            if (Homography::isConvex(meshCorners)) corners = meshCorners;
        }
        // Comes after the corners are replaced, since switchTo receives them.
        w.switchTo(kind, corners);
    });
}

}  // namespace zevor
