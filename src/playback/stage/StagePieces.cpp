/*
 * Works out how one output shows the stage in a view of a given size: which part of the canvas it
 * covers, which warped pieces draw it and which pieces a clip belongs to. stageFrame comes first
 * and settles the mode, canvas size and origin; buildPieces relies on that frame, so both need the
 * same output and view. clipGroup then ties clips to pieces through matching Group values.
 * Normalized points have y going up and view points y going down, so conversions flip y.
 */
#include "playback/stage/StagePieces.h"

#include <algorithm>

namespace zevor {

using render::Transform3D;

// In a 1920 x 1080 view the point (0.25, 0.75) becomes (480, 270).
QPointF stageToView(const NormPoint& p, QSizeF size) { return QPointF(p.x * size.width(), (1 - p.y) * size.height()); }

std::vector<QPointF> stageToView(const std::vector<NormPoint>& points, QSizeF size) {
    std::vector<QPointF> v;
    v.reserve(points.size());
    for (const auto& p : points) v.push_back(stageToView(p, size));
    return v;
}

// Scaling x and y to zero flattens a piece to nothing. It is used where no transform maps source
// to target, so the piece keeps its key and its place in the list but shows no picture.
const Transform3D& hiddenPieceTransform() {
    static const Transform3D t = Transform3D::scale(0, 0, 1);
    return t;
}

std::vector<ClipPtr> sourceClips(const StageState& state, const StageSource& source) {
    switch (source.kind) {
    case StageSource::Kind::program: return state.onAir();
    case StageSource::Kind::preview:
        if (state.preview) return {state.preview};
        return {};
    // Several clips can carry the same cue id, so the matches are all returned, in on-air order.
    case StageSource::Kind::cue: {
        std::vector<ClipPtr> out;
        for (const auto& c : state.onAir())
            if (c->cue.id == source.cueID) out.push_back(c);
        return out;
    }
    }
    return {};
}

// A pixel map wins over mapping, but only with at least one slice and an output of at least 1 x 1;
// otherwise mapping can still apply. Without an output the region comes from the focus screen, and
// without that screen it keeps its default.
StageFrame stageFrame(const OutputConfig* output, const ScreenLayout& layout, const std::optional<QUuid>& focusScreen,
                      QSizeF view) {
    StageFrame f;
    f.usePixelMap = output && output->pixelMap.enabled && !output->pixelMap.slices.empty() &&
                    output->pixelMap.outputWidth >= 1 && output->pixelMap.outputHeight >= 1;
    f.useMapping = output && output->mapping.enabled && !f.usePixelMap;
    if (f.usePixelMap)
        f.region = NormRect::full();
    else if (output)
        f.region = output->region;
    else if (auto s = layout.screen(focusScreen))
        f.region = s->frame;
    // The canvas is scaled so that the region exactly fills the view: a region at x 0.5, y 0, 0.5
    // wide and 1 high in a 1920 x 1080 view gives a 3840 x 1080 canvas with origin (1920, 0). The
    // floor of 0.01 avoids a division by zero and caps the canvas at 100 times the view.
    f.canvas = QSizeF(view.width() / std::max(f.region.width, 0.01), view.height() / std::max(f.region.height, 0.01));
    f.origin = QPointF(f.region.x * f.canvas.width(), (1 - f.region.y - f.region.height) * f.canvas.height());
    return f;
}

// A frame with usePixelMap set requires a non-null output, which stageFrame guarantees when given
// the same one.
std::vector<PieceSpec> buildPieces(const OutputConfig* output, const ScreenLayout& layout, const StageFrame& frame,
                                   QSizeF view) {
    std::vector<PieceSpec> specs;
    const OutputMapping mapping = output ? output->mapping : OutputMapping{};
    std::vector<WarpPiece> warp;
    if (frame.usePixelMap)
        warp = output->pixelMap.pieces(layout.canvasWidth, layout.canvasHeight);
    else if (frame.useMapping)
        warp = mapping.warp.pieces(mapping.corners);
    else
        warp = {WarpPiece{unitSquare(), unitSquare()}};

    for (size_t i = 0; i < warp.size(); ++i) {
        const auto src = stageToView(warp[i].source, view);
        const auto dst = stageToView(warp[i].target, view);
        Transform3D m;
        if (frame.usePixelMap || frame.useMapping)
            m = StageGeometry::transform(src, dst).value_or(hiddenPieceTransform());
        PieceSpec s;
        // Order matters: the shift first brings the region's corner to the view's (0, 0), then the
        // warp, which was solved in view coordinates, is applied.
        s.transform = Transform3D::translation(-frame.origin.x(), -frame.origin.y()).then(m);
        s.key = QStringLiteral("main/") + QString::number(i);
        s.group = Group::mainGroup();
        s.stage = frame.canvas;
        // Source points and limit are stored in canvas coordinates, hence the origin added back.
        for (const QPointF& p : src) s.source.push_back(p + frame.origin);
        s.limit = QRectF(frame.origin, view);
        s.isMain = true;
        s.z = StageZ::mainPiece;
        s.exact = frame.usePixelMap;
        specs.push_back(std::move(s));
    }
    if (!frame.useMapping) return specs;
    for (size_t k = 0; k < mapping.surfaces.size(); ++k) {
        const MappingSurface& surface = mapping.surfaces[k];
        const auto pieces = surface.warp.pieces(surface.corners);
        for (size_t j = 0; j < pieces.size(); ++j) {
            const auto src = stageToView(pieces[j].source, view);
            const auto dst = stageToView(pieces[j].target, view);
            PieceSpec s;
            // Surfaces use the view itself as their stage, so there is no origin to shift by.
            s.transform = StageGeometry::transform(src, dst).value_or(hiddenPieceTransform());
            s.key = surface.id.toString(QUuid::WithoutBraces) + QLatin1Char('/') + QString::number(j);
            s.group = Group::surface(surface.id);
            s.stage = view;
            s.source = src;
            s.limit = QRectF(QPointF(0, 0), view);
            s.isMain = false;
            // Pieces of one surface share a z; each later surface lies one step above the one
            // before.
            s.z = StageZ::surfacePiece + double(k);
            s.exact = false;
            specs.push_back(std::move(s));
        }
    }
    return specs;
}

// A clip whose surface belongs to another output is hidden on this one. A surface that this
// output's mapping lacks, or mapping being off, sends the clip to the main group instead.
Group clipGroup(const PlaybackClip& clip, const OutputConfig* output, const StageState& state, bool useMapping) {
    if (!output) return Group::mainGroup();
    const OutputConfig* owner = state.outputOwning(clip.cue.surfaceID);
    if (owner && owner->id != output->id) return Group::hiddenGroup();
    if (useMapping && clip.cue.surfaceID && output->mapping.surface(clip.cue.surfaceID))
        return Group::surface(*clip.cue.surfaceID);
    return Group::mainGroup();
}

}  // namespace zevor
