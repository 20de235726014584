#pragma once
// What a stage view draws, worked out from a StageState alone (no layers, no
// engine): the clips of its source, the part of the canvas the view shows,
// the pieces (the main canvas, each mapping surface, each LED-wall slice) and
// the group each clip is drawn in. StageView turns the result into layers.

#include "model/NormGeometry.h"
#include "model/Output.h"
#include "model/ScreenLayout.h"
#include "playback/StageState.h"
#include "stage/StageGeometry.h"
#include "render/Layer.h"

#include <QPointF>
#include <QSizeF>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace zevor {

struct StageSource {
    enum class Kind { cue, program, preview };
    Kind kind = Kind::program;
    QUuid cueID;

    static StageSource cue(const QUuid& id) { return {Kind::cue, id}; }
    static StageSource program() { return {Kind::program, {}}; }
    static StageSource preview() { return {Kind::preview, {}}; }
    bool operator==(const StageSource& o) const {
        return kind == o.kind && (kind != Kind::cue || cueID == o.cueID);
    }
};

// Stacking of a stage view. In a canvas every clip slot lives in one
// container below the overlays, so no number of screens or slots lifts a clip
// over the blackout, the test pattern or the edge blend; inside it slots stack
// by screen order, then by their place in the list.
namespace StageZ {
constexpr double clips = 0;      // the container of every clip slot of a canvas
constexpr double blackout = 1;   // what the layout hides
constexpr double pattern = 2;    // canvas test pattern
constexpr double blend = 3;      // edge blend of the output
// A slot of screen order `order` (0: no screen, then 1, 2, … as the layout
// lists them) at `index` of `count` slots: lexicographic for any count.
constexpr double slot(int order, size_t index, size_t count) {
    return double(order) * double(count) + double(index);
}
// The elements of a clip in its slot, in element order.
constexpr double element(size_t index) { return double(index); }
// Pieces and the output's own layers in the view's root.
constexpr double mainPiece = 0;
constexpr double surfacePiece = 1000;  // + the surface's index
constexpr double masks = 20000;
constexpr double reference = 21000;
constexpr double calibration = 30000;
constexpr double testSignal = 35000;
}  // namespace StageZ

// A normalised point (origin bottom left) in view points (origin top left).
QPointF stageToView(const NormPoint& p, QSizeF size);
std::vector<QPointF> stageToView(const std::vector<NormPoint>& points, QSizeF size);

// Collapses a piece whose warp cannot be computed.
const render::Transform3D& hiddenPieceTransform();

// The clips `source` draws, in drawing order.
std::vector<ClipPtr> sourceClips(const StageState& state, const StageSource& source);

// The part of the canvas a view of `viewSize` shows: an output's region (the
// whole canvas for an LED pixel map), else the focused screen's frame, else
// everything; `canvas` is the whole canvas scaled so that part fills the view.
struct StageFrame {
    bool usePixelMap = false;
    bool useMapping = false;
    NormRect region = NormRect::full();
    QSizeF canvas;
    QPointF origin;  // the region's top left in the canvas
};
StageFrame stageFrame(const OutputConfig* output, const ScreenLayout& layout, const std::optional<QUuid>& focusScreen,
                      QSizeF viewSize);

// The warp pieces of a view, one list per group: the main canvas's (one per
// warp or pixel-map piece) first, then each mapping surface's while the
// mapping is in force. The pieces of a warp are worked out once for every
// view that shows it (a few warps are kept, main thread only): the same
// warp gives the same list.
using WarpPieces = std::shared_ptr<const std::vector<WarpPiece>>;
std::vector<WarpPieces> warpPieces(const OutputConfig* output, const ScreenLayout& layout, const StageFrame& frame);

// The pieces of a view: the main canvas, then each mapping surface's pieces
// above it. The second form takes the warp pieces warpPieces() gave.
std::vector<PieceSpec> buildPieces(const OutputConfig* output, const ScreenLayout& layout, const StageFrame& frame,
                                   QSizeF viewSize);
std::vector<PieceSpec> buildPieces(const OutputConfig* output, const StageFrame& frame, QSizeF viewSize,
                                   const std::vector<WarpPieces>& warp);

// The geometry of one piece from its warp piece: its source polygon and its
// warp (the rest of the spec stays). What buildPieces does for each piece, so
// a piece placed again equals one built afresh.
void placePiece(PieceSpec& spec, const WarpPiece& warp, const StageFrame& frame, QSizeF viewSize);

// Where `clip` is drawn on `output` (none: the plain canvas): hidden when its
// surface belongs to another output, on its surface when this output maps it,
// else on the main canvas.
Group clipGroup(const PlaybackClip& clip, const OutputConfig* output, const StageState& state, bool useMapping);

}  // namespace zevor
