/*
 * Turns a warp into lines and handles in view coordinates, and turns pointer positions back into
 * warp points. An overlay holds the warp and corners as read at construction; lines, handles and
 * hit all work on that copy through screen(). A drag goes the other way: dragStep builds a new
 * overlay, converts the pointer with normalized() and writes through the editing object. screen()
 * and normalized() have to stay inverse to each other, or a dragged handle would drift from the
 * pointer.
 */
#include "mapping/WarpOverlay.h"

#include <QSize>

#include <algorithm>
#include <cmath>

namespace zevor {

WarpOverlay::WarpOverlay(const WarpEditing& editing, QSizeF size, bool editSource, const NormRect& region)
    : editing_(editing), warp_(editing.warp()), corners_(editing.corners()), size_(size), editSource_(editSource),
      region_(region) {}

// Only polygon points have a source, so the flag has no effect for the other kinds.
bool WarpOverlay::sourceMode() const { return editSource_ && warp_.kind == WarpKind::polygon; }

// The main target's sources are relative to the region, so they are first placed inside it. With
// region x 0.5 and width 0.5, a source x of 0.4 becomes 0.7, which is 700 in a view 1000 wide.
// Surface sources skip this step.
QPointF WarpOverlay::screen(NormPoint p) const {
    if (sourceMode() && editing_.target().isMain())
        p = {region_.x + p.x * region_.width, region_.y + p.y * region_.height};
    return {p.x * size_.width(), p.y * size_.height()};
}

// Undoes screen(): 700 of 1000 is 0.7, and (0.7 − 0.5) / 0.5 gives back 0.4. The lower bounds
// prevent a division by zero for an empty view or region. The result may fall outside 0 to 1.
NormPoint WarpOverlay::normalized(QPointF q) const {
    NormPoint n{q.x() / std::max(1.0, size_.width()), q.y() / std::max(1.0, size_.height())};
    if (sourceMode() && editing_.target().isMain())
        n = {(n.x - region_.x) / std::max(0.01, region_.width), (n.y - region_.y) / std::max(0.01, region_.height)};
    return n;
}

std::vector<WarpOverlay::Line> WarpOverlay::lines() const {
    std::vector<Line> out;
    switch (warp_.kind) {
    case WarpKind::corners: {
        Line l{{}, true, true};
        for (const NormPoint& p : corners_) l.points.push_back(screen(p));
        out.push_back(std::move(l));
        break;
    }
    case WarpKind::polygon: {
        if (!warp_.polygon) break;
        Line l{{}, true, true};
        const bool src = sourceMode();
        for (const WarpPoint& p : warp_.polygon->points) l.points.push_back(screen(src ? p.source : p.target));
        out.push_back(std::move(l));
        break;
    }
    case WarpKind::mesh: {
        if (!warp_.mesh) break;
        const WarpMesh& m = *warp_.mesh;
        // At least two each way, because the parameters below divide by the count minus one.
        const int cols = std::max(2, m.columns), rows = std::max(2, m.rows);
        const bool smooth = m.smoothing > 1;
        const int n = smooth ? kSmoothSegments : 1;
        // Steps along a whole line: a smooth mesh of four columns takes 3 × kSmoothSegments. A
        // linear one needs a single step per cell, as its edges are straight.
        const int across = (cols - 1) * n, down = (rows - 1) * n;
        out.reserve(size_t(cols + rows));
        for (int r = 0; r < rows; ++r) {
            Line l;
            l.points.reserve(size_t(across + 1));
            const double v = double(r) / (rows - 1);
            // Includes both ends, so k / across runs from 0 to exactly 1 and the line reaches the
            // border of the mesh.
            for (int k = 0; k <= across; ++k) l.points.push_back(screen(m.evaluate(double(k) / across, v, smooth)));
            out.push_back(std::move(l));
        }
        for (int c = 0; c < cols; ++c) {
            Line l;
            l.points.reserve(size_t(down + 1));
            const double u = double(c) / (cols - 1);
            for (int k = 0; k <= down; ++k) l.points.push_back(screen(m.evaluate(u, double(k) / down, smooth)));
            out.push_back(std::move(l));
        }
        break;
    }
    }
    return out;
}

// `selected` is compared with the point index, so −1 marks no handle. Mesh handles get their own
// size and rim and no number; the others are labelled from 1.
std::vector<WarpOverlay::HandlePlace> WarpOverlay::handles(int selected) const {
    std::vector<HandlePlace> out;
    const bool src = sourceMode();
    const bool mesh = warp_.kind == WarpKind::mesh;
    auto pointAt = [&](int i) -> std::optional<NormPoint> {
        switch (warp_.kind) {
        case WarpKind::corners:
            if (i < int(corners_.size())) return corners_[size_t(i)];
            return std::nullopt;
        case WarpKind::mesh:
            if (warp_.mesh && i < int(warp_.mesh->points.size())) return warp_.mesh->points[size_t(i)];
            return std::nullopt;
        case WarpKind::polygon:
            if (warp_.polygon && i < int(warp_.polygon->points.size())) {
                const WarpPoint& p = warp_.polygon->points[size_t(i)];
                return src ? p.source : p.target;
            }
            return std::nullopt;
        }
        return std::nullopt;
    };
    int count = 0;
    switch (warp_.kind) {
    case WarpKind::corners: count = int(corners_.size()); break;
    case WarpKind::mesh: count = warp_.mesh ? warp_.mesh->columns * warp_.mesh->rows : 0; break;
    case WarpKind::polygon: count = warp_.polygon ? int(warp_.polygon->points.size()) : 0; break;
    }
    for (int i = 0; i < count; ++i) {
        const auto p = pointAt(i);
        // The mesh count is columns × rows, so a mesh storing fewer points than that simply yields
        // fewer handles.
        if (!p) continue;
        HandlePlace h;
        h.index = i;
        h.centre = screen(*p);
        h.selected = i == selected;
        if (mesh) {
            h.size = Handle::kMeshSize;
            h.rim = Handle::kMeshRim;
        } else {
            h.label = QString::number(i + 1);
        }
        out.push_back(h);
    }
    return out;
}

// Searches from the last handle to the first, so where two overlap the higher index wins.
std::optional<int> WarpOverlay::hit(QPointF q) const {
    const auto hs = handles(-1);
    for (auto it = hs.rbegin(); it != hs.rend(); ++it) {
        const QPointF d = q - it->centre;
        if (std::hypot(d.x(), d.y()) <= it->hitRadius()) return it->index;
    }
    return std::nullopt;
}

// The editing object is a copy but points at the same show, so the write reaches the stored warp.
// A new overlay at each step makes the conversion follow the warp's current kind.
int WarpOverlay::dragStep(WarpEditing editing, QSizeF size, bool editSource, const NormRect& region, int index,
                          QPointF q) {
    const WarpOverlay now(editing, size, editSource, region);
    const NormPoint n = now.normalized(q);
    editing.setPoint(index, now.sourceMode(), {std::clamp(n.x, 0.0, 1.0), std::clamp(n.y, 0.0, 1.0)});
    return index;
}

// Fits the output's aspect into the offered area: 1920 × 1080 in 800 × 600 gives 800 × 450, while
// a square output gives 600 × 600.
QSizeF fitPicture(QSizeF offered, QSize outputSize) {
    const double W = offered.width(), H = offered.height();
    // Written as a negated test so that NaN also ends in an empty size.
    if (!(W > 0 && H > 0)) return {0, 0};
    const double aspect = double(std::max(0, outputSize.width())) / std::max(1, outputSize.height());
    if (!(aspect > 0)) return {0, 0};
    if (aspect < W / H) return {H * aspect, H};
    return {W, W / aspect};
}

// No text when the region is the whole canvas to within 0.0001. Percentages are cut, not rounded:
// a width of 0.666 reads 66%.
std::optional<QString> regionText(const NormRect& r) {
    if (std::abs(r.x) < 0.0001 && std::abs(r.y) < 0.0001 && std::abs(r.width - 1) < 0.0001 &&
        std::abs(r.height - 1) < 0.0001)
        return std::nullopt;
    const auto percent = [](double v) { return QString::number(static_cast<long long>(std::trunc(v * 100))); };
    return QStringLiteral("Questa uscita mostra %1% × %2% della tela").arg(percent(r.width), percent(r.height));
}

}  // namespace zevor
