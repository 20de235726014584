#pragma once
// The picture of one source of a playback engine (one cue, the program or
// the preview) as a layer tree: per output with its region, warp or LED
// pixel map, mapping surfaces, masks, edge blend, overlays and mirroring, or
// the plain canvas (or one screen of it) for monitoring. render() rebuilds
// the tree from the engine's StageState: the pieces come from the piece
// builder (StagePieces), then the clips of each group's canvas, then the
// output's own overlays; every layer is reused under a stable key.
// Main thread only.

#include "model/Output.h"
#include "playback/EngineOverlays.h"
#include "playback/StageViewSink.h"
#include "stage/StageGeometry.h"
#include "stage/StagePieces.h"
#include "platform/WorkRunner.h"
#include "render/Layer.h"

#include <QPointer>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace zevor {

class ElementNode;
class LiveLayerHub;
class MediaClock;
class ModulationService;
using ModulationSource = ModulationService;
class PlaybackClip;
class PlaybackEngine;

// One group's picture (the main canvas or one mapping surface), drawn once per
// frame and shown by every piece of the group.
struct StageCanvas {
    StageCanvas();
    render::LayerPtr layer;     // anchor 0, 0; bounds = the part of the stage shown
    render::LayerPtr clips;     // holds the clip slots, below the overlays
    render::LayerPtr blackout;
    render::LayerPtr pattern;
    render::LayerPtr blend;
    std::map<QString, render::LayerPtr> clipLayers;
    std::map<QString, std::shared_ptr<ElementNode>> nodes;
};

class StageView final : public StageViewSink {
public:
    struct Services {
        const MediaClock* clock = nullptr;            // board animations; required
        LiveLayerHub* live = nullptr;                 // none: live nodes show nothing
        const ModulationSource* modulations = nullptr;  // none: modulations are not applied
        // The output test signal picture (size in points, scale, title); none
        // or a null image leaves the test layer hidden.
        std::function<QImage(const TestSignal&, QSizeF, double, const QString&)> testSignalImage;
        // Decodes reference photos (none: the files pool); the view draws
        // one once it is decoded, never decoding on the main thread.
        WorkRunner* photos = nullptr;
    };

    StageView(PlaybackEngine& engine, StageSource source, Services services);
    ~StageView() override;

    const StageSource source;
    // The backing layer: add it to a window or render it offscreen.
    const render::LayerPtr& rootLayer() const { flush(); return root_; }

    // The view's size in points; a change re-renders (the layout pass).
    QSizeF viewSize() const { return size_; }
    void setViewSize(QSizeF size);
    // The backing scale factor of the view's window; 2.0 without one. A change
    // re-renders.
    double displayScale() const { return scale_.value_or(2.0); }
    void setDisplayScale(std::optional<double> scale);

    const std::optional<QUuid>& outputID() const { return outputID_; }
    void setOutputID(const std::optional<QUuid>& id);
    const std::optional<QUuid>& focusScreenID() const { return focusScreenID_; }
    void setFocusScreenID(const std::optional<QUuid>& id);
    bool isProjector = false;  // feeds a real output: reference photo, calibration, test signal
    bool hidesCursor = false;

    // Rebuilds the tree now.
    void render() override;
    // Rebuilds in the next frame of the frame clock (once however often it is
    // marked), or when the tree is read below before that.
    void markDirty() override;
    bool isDirty() const { return dirty_; }
    // Rebuilds now when marked.
    void flush() const;
    void applyModulations(double now) override;

    // For inspection (each brings the tree up to date first).
    const std::map<QString, std::unique_ptr<RenderPiece>>& pieces() const { flush(); return pieces_; }
    const std::map<QString, std::unique_ptr<StageCanvas>>& canvases() const { flush(); return canvases_; }
    const render::LayerPtr& maskLayer() const { flush(); return maskLayer_; }
    const render::LayerPtr& referenceLayer() const { flush(); return referenceLayer_; }
    const render::LayerPtr& calibrationLayer() const { flush(); return calibrationLayer_; }
    const render::LayerPtr& testLayer() const { flush(); return testLayer_; }
    uint64_t renderCount() const { flush(); return renderCount_; }

    // Collapses a piece whose warp cannot be computed.
    static const render::Transform3D& hiddenTransform() { return hiddenPieceTransform(); }

private:
    struct ClipSlot {
        QString key;
        std::shared_ptr<PlaybackClip> clip;
        QRectF frame;
        bool clips = true;
        std::optional<QPainterPath> shape;
        int order = 0;
    };

    std::vector<ClipSlot> clipSlots(const std::vector<std::shared_ptr<PlaybackClip>>& clips, QSizeF stage,
                                    bool onScreens, const StageState& state) const;
    void renderClips(const std::vector<ClipSlot>& slots, StageCanvas& canvas, double scale, const StageState& state);
    // The output's own layers over every piece: masks, reference photo,
    // calibration picture, test signal, and the mirroring of the whole view.
    void renderOverlays(const StageState& state, const OutputConfig* output, const OutputMapping& mapping,
                        bool useMapping, QSizeF view, double scale);
    void teardown(StageCanvas& canvas);
    void teardownNode(const std::shared_ptr<ElementNode>& node);
    QImage patternImage(QSizeF canvas, double scale);
    QImage blendOverlay(const EdgeBlend& blend);

    // What the pieces depend on (nothing else of the output: masks, blend or
    // mirroring leave them alone). While it stays equal, the pieces of the
    // last render are kept as they are; while only its points move (same
    // warp kinds, mesh sizes and surfaces) they are placed again in place.
    struct GeometryInputs {
        bool output = false;
        NormRect outputRegion;
        PixelMap pixelMap;
        bool mappingEnabled = false;
        std::vector<NormPoint> corners;
        Warp warp;
        std::vector<MappingSurface> surfaces;
        QSizeF view;
        NormRect region;
        double canvasWidth = 0;
        double canvasHeight = 0;
        bool operator==(const GeometryInputs&) const = default;
        // The same without the points that only move the pieces.
        GeometryInputs shape() const;
    };
    // The pieces built again from `specs`: stale ones go, new ones are added.
    void rebuildPieces();
    // Each piece whose warp piece moved placed again (none added or removed).
    void movePieces(std::vector<WarpPieces> warp, const StageFrame& frame, QSizeF view);

    QPointer<PlaybackEngine> engine_;
    std::optional<GeometryInputs> geometry_;
    std::vector<WarpPieces> warp_;  // what specs_ were placed from
    std::vector<PieceSpec> specs_;
    // For each entry of specs_: its piece and the index of its group in groups_.
    std::vector<RenderPiece*> placed_;
    std::vector<size_t> specGroup_;
    struct GroupEntry {
        QString key;
        size_t firstSpec = 0;
    };
    std::vector<GroupEntry> groups_;
    Services services_;
    render::LayerPtr root_;
    render::LayerPtr maskLayer_;
    render::LayerPtr referenceLayer_;
    render::LayerPtr calibrationLayer_;
    render::LayerPtr testLayer_;
    std::map<QString, std::unique_ptr<RenderPiece>> pieces_;
    std::map<QString, std::unique_ptr<StageCanvas>> canvases_;
    std::optional<std::pair<QSizeF, QImage>> canvasPattern_;
    std::optional<std::pair<EdgeBlend, QImage>> blendImage_;
    std::optional<QUuid> outputID_;
    std::optional<QUuid> focusScreenID_;
    QSizeF size_{0, 0};
    std::optional<double> scale_;
    uint64_t renderCount_ = 0;
    uint64_t frameHook_ = 0;
    bool dirty_ = false;
    // Asks for a reference photo (one decode per path in the process), and
    // whether render() is running.
    void loadReference(const QString& path);
    bool rendering_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace zevor
