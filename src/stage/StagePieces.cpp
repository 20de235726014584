/*
 * Turns a stage snapshot into plain drawing instructions without touching layers. The frame comes
 * first, because it fixes how large the whole canvas is and where the view sits in it. Warp lists
 * are then worked out per group, and those lists with the frame become piece specs holding a
 * source polygon and a matrix. Clips are chosen and assigned to groups separately, so a change of
 * clips need not disturb the geometry. The recent warps are the shared state here, kept in an
 * unlocked static list.
 */
#include "stage/StagePieces.h"

#include <algorithm>

namespace zevor {

using render::Transform3D;

// The y axis flips: in a 1920 by 1080 view the point 0.25, 0.75 becomes 480, 270.
QPointF stageToView(const NormPoint& p, QSizeF size) { return QPointF(p.x * size.width(), (1 - p.y) * size.height()); }

std::vector<QPointF> stageToView(const std::vector<NormPoint>& points, QSizeF size) {
    std::vector<QPointF> v;
    v.reserve(points.size());
    for (const auto& p : points) v.push_back(stageToView(p, size));
    return v;
}

const Transform3D& hiddenPieceTransform() {
    static const Transform3D t = Transform3D::scale(0, 0, 1);
    return t;
}

// The on-air order is kept. A cue may be on air in several clips at once and all of them are
// returned; preview gives one clip or none.
std::vector<ClipPtr> sourceClips(const StageState& state, const StageSource& source) {
    switch (source.kind) {
    case StageSource::Kind::program: return state.onAir();
    case StageSource::Kind::preview:
        if (state.preview) return {state.preview};
        return {};
    case StageSource::Kind::cue: {
        std::vector<ClipPtr> out;
        for (const auto& c : state.onAir())
            if (c->cue.id == source.cueID) out.push_back(c);
        return out;
    }
    }
    return {};
}

StageFrame stageFrame(const OutputConfig* output, const ScreenLayout& layout, const std::optional<QUuid>& focusScreen,
                      QSizeF view) {
    StageFrame f;
    // Both flags stay false without an output, which is what lets later code use the output
    // pointer once a flag is set. A pixel map in force switches the mapping off.
    f.usePixelMap = output && output->pixelMap.enabled && !output->pixelMap.slices.empty() &&
                    output->pixelMap.outputWidth >= 1 && output->pixelMap.outputHeight >= 1;
    f.useMapping = output && output->mapping.enabled && !f.usePixelMap;
    if (f.usePixelMap)
        f.region = NormRect::full();
    else if (output)
        f.region = output->region;
    else if (auto s = layout.screen(focusScreen))
        f.region = s->frame;
    // A region at 0.25, 0.25 of size 0.5 by 0.5 in a 960 by 540 view gives a 1920 by 1080 canvas
    // with origin 480, 270. The floor of 0.01 avoids division by zero and caps the canvas at a
    // hundred times the view.
    f.canvas = QSizeF(view.width() / std::max(f.region.width, 0.01), view.height() / std::max(f.region.height, 0.01));
    f.origin = QPointF(f.region.x * f.canvas.width(), (1 - f.region.y - f.region.height) * f.canvas.height());
    return f;
}

namespace {

// The last warps asked for, the most recent first.
WarpPieces cachedPieces(const Warp& warp, const std::vector<NormPoint>& corners) {
    struct Entry {
        Warp warp;
        std::vector<NormPoint> corners;
        WarpPieces pieces;
    };
    static std::vector<Entry> entries;
    constexpr size_t kEntries = 8;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // A hit hands back the same shared list, not an equal copy, so StageView::movePieces can
        // recognise an untouched warp by its address.
        if (it->corners == corners && it->warp == warp) {
            std::rotate(entries.begin(), it, it + 1);
            return entries.front().pieces;
        }
    }
    auto pieces = std::make_shared<const std::vector<WarpPiece>>(warp.pieces(corners));
    // The last entry is the one unused for longest. Views still holding its list keep it alive
    // through their own pointer.
    if (entries.size() == kEntries) entries.pop_back();
    entries.insert(entries.begin(), Entry{warp, corners, pieces});
    return pieces;
}

}  // namespace

// The order is a contract with buildPieces: list 0 is the main canvas and list n belongs to
// surface n - 1. Without a pixel map or mapping, the main list is one piece taking the unit square
// to itself.
std::vector<WarpPieces> warpPieces(const OutputConfig* output, const ScreenLayout& layout, const StageFrame& frame) {
    std::vector<WarpPieces> groups;
    if (frame.usePixelMap)
        groups.push_back(std::make_shared<const std::vector<WarpPiece>>(
            output->pixelMap.pieces(layout.canvasWidth, layout.canvasHeight)));
    else if (frame.useMapping)
        groups.push_back(cachedPieces(output->mapping.warp, output->mapping.corners));
    else
        groups.push_back(std::make_shared<const std::vector<WarpPiece>>(1, WarpPiece{unitSquare(), unitSquare()}));
    if (!frame.useMapping) return groups;
    for (const MappingSurface& surface : output->mapping.surfaces) groups.push_back(cachedPieces(surface.warp, surface.corners));
    return groups;
}

void placePiece(PieceSpec& spec, const WarpPiece& warp, const StageFrame& frame, QSizeF view) {
    const auto src = stageToView(warp.source, view);
    const auto dst = stageToView(warp.target, view);
    if (spec.isMain) {
        Transform3D m;
        if (frame.usePixelMap || frame.useMapping)
            m = StageGeometry::transform(src, dst).value_or(hiddenPieceTransform());
        // Canvas points are first shifted so the region's top left lands on 0, 0, then warped,
        // because the warp was computed in view points. The source polygon gets the opposite shift
        // to lie in canvas coordinates.
        spec.transform = Transform3D::translation(-frame.origin.x(), -frame.origin.y()).then(m);
        spec.source.clear();
        for (const QPointF& p : src) spec.source.push_back(p + frame.origin);
    } else {
        spec.transform = StageGeometry::transform(src, dst).value_or(hiddenPieceTransform());
        spec.source = src;
    }
}

std::vector<PieceSpec> buildPieces(const OutputConfig* output, const ScreenLayout& layout, const StageFrame& frame,
                                   QSizeF view) {
    return buildPieces(output, frame, view, warpPieces(output, layout, frame));
}

// The warp lists must come from the same output and frame, since surfaces are looked up by list
// index. Keys such as main/0 depend on group and position alone, so a rebuilt piece finds its
// existing layers.
std::vector<PieceSpec> buildPieces(const OutputConfig* output, const StageFrame& frame, QSizeF view,
                                   const std::vector<WarpPieces>& warp) {
    std::vector<PieceSpec> specs;
    size_t total = 0;
    for (const auto& g : warp) total += g->size();
    specs.reserve(total);
    for (size_t group = 0; group < warp.size(); ++group) {
        const MappingSurface* surface = group > 0 ? &output->mapping.surfaces[group - 1] : nullptr;
        const QString prefix = surface ? surface->id.toString(QUuid::WithoutBraces) + QLatin1Char('/')
                                       : QStringLiteral("main/");
        const std::vector<WarpPiece>& pieces = *warp[group];
        for (size_t i = 0; i < pieces.size(); ++i) {
            PieceSpec s;
            s.key = prefix + QString::number(i);
            if (surface) {
                s.group = Group::surface(surface->id);
                s.stage = view;
                s.limit = QRectF(QPointF(0, 0), view);
                s.isMain = false;
                s.z = StageZ::surfacePiece + double(group - 1);
                s.exact = false;
            } else {
                s.group = Group::mainGroup();
                s.stage = frame.canvas;
                s.limit = QRectF(frame.origin, view);
                s.isMain = true;
                s.z = StageZ::mainPiece;
                s.exact = frame.usePixelMap;
            }
            placePiece(s, pieces[i], frame, view);
            specs.push_back(std::move(s));
        }
    }
    return specs;
}

// Ownership is tested before the mapping, so a clip for another output's surface never falls back
// to this main canvas. A clip on this output's own surface does fall back to it while the mapping
// is off.
Group clipGroup(const PlaybackClip& clip, const OutputConfig* output, const StageState& state, bool useMapping) {
    if (!output) return Group::mainGroup();
    const OutputConfig* owner = state.outputOwning(clip.cue.surfaceID);
    if (owner && owner->id != output->id) return Group::hiddenGroup();
    if (useMapping && clip.cue.surfaceID && output->mapping.surface(clip.cue.surfaceID))
        return Group::surface(*clip.cue.surfaceID);
    return Group::mainGroup();
}

}  // namespace zevor
