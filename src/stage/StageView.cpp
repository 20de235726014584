/*
 * Keeps a tree of layers in step with the playback engine's state. Changes to the view mark it
 * dirty, and the frame clock's preparation hook then renders it before a frame. A render takes one
 * state snapshot, rebuilds or moves the warped pieces if their geometry changed, fills one canvas
 * per group with clips and overlays, and points the pieces at those canvases. Layers and element
 * nodes are kept in maps by key, so what is still wanted survives from render to render and the
 * rest is torn down. Modulations run on the existing nodes between renders.
 */
#include "stage/StageView.h"

#include "model/ReferenceImageCache.h"
#include "playback/PlaybackClip.h"
#include "playback/PlaybackEngine.h"
#include "stage/elements/ElementContent.h"
#include "stage/elements/ElementNode.h"
#include "render/FrameClock.h"


#include <algorithm>
#include <cmath>
#include <set>

namespace zevor {

using render::Layer;
using render::LayerPtr;
using render::Transform3D;

namespace {

// Stands in when the services bring no clock, so the code can use the clock pointer without a null
// test. Time stays at zero.
class StillClock final : public MediaClock {
public:
    double now() const override { return 0; }
};

// Main and hidden groups share one key. That causes no clash here because buildPieces makes pieces
// for main and surface groups only.
QString groupKey(const Group& g) {
    return g.kind == Group::Kind::surface ? g.id.toString(QUuid::WithoutBraces) : QStringLiteral("main");
}

}  // namespace

// The canvas is not placed in the view's root: pieces show it as their contents layer, which lets
// several warps share one picture. The stacking puts the test pattern above the blackout, so it is
// visible where the layout hides clips.
StageCanvas::StageCanvas()
    : layer(Layer::create(QStringLiteral("canvas"))),
      clips(Layer::create(QStringLiteral("clips"))),
      blackout(Layer::create(QStringLiteral("blackout"))),
      pattern(Layer::create(QStringLiteral("pattern"))),
      blend(Layer::create(QStringLiteral("blend"))) {
    layer->setAnchorPoint({0, 0});
    layer->setMasksToBounds(true);
    clips->setAnchorPoint({0, 0});
    clips->setZPosition(StageZ::clips);
    blackout->setAnchorPoint({0, 0});
    blackout->setZPosition(StageZ::blackout);
    blackout->setFillColor(Qt::black);
    pattern->setAnchorPoint({0, 0});
    pattern->setZPosition(StageZ::pattern);
    blend->setAnchorPoint({0, 0});
    blend->setZPosition(StageZ::blend);
    layer->addSublayer(clips);
    layer->addSublayer(blackout);
    layer->addSublayer(pattern);
    layer->addSublayer(blend);
}

StageView::StageView(PlaybackEngine& engine, StageSource source, Services services)
    : source(source),
      engine_(&engine),
      services_(std::move(services)),
      root_(Layer::create(QStringLiteral("stage"))),
      maskLayer_(Layer::create(QStringLiteral("masks"))),
      referenceLayer_(Layer::create(QStringLiteral("reference"))),
      calibrationLayer_(Layer::create(QStringLiteral("calibration"))),
      testLayer_(Layer::create(QStringLiteral("test signal"))) {
    // The static clock outlives the views that point at it, and one serves them all.
    if (!services_.clock) {
        static StillClock still;
        services_.clock = &still;
    }
    root_->setAnchorPoint({0, 0});
    root_->setBackgroundColor(Qt::black);
    root_->setMasksToBounds(true);
    maskLayer_->setAnchorPoint({0, 0});
    maskLayer_->setZPosition(StageZ::masks);
    maskLayer_->setFillColor(Qt::black);
    referenceLayer_->setAnchorPoint({0, 0});
    referenceLayer_->setZPosition(StageZ::reference);
    referenceLayer_->setHidden(true);
    calibrationLayer_->setAnchorPoint({0, 0});
    calibrationLayer_->setZPosition(StageZ::calibration);
    calibrationLayer_->setBackgroundColor(Qt::black);
    calibrationLayer_->setHidden(true);
    testLayer_->setAnchorPoint({0, 0});
    testLayer_->setZPosition(StageZ::testSignal);
    testLayer_->setHidden(true);
    // These four layers stay in the tree for the view's lifetime and are shown, hidden or emptied
    // by renderOverlays. Their z positions keep them above the pieces, whichever is added first.
    for (auto& l : {maskLayer_, referenceLayer_, calibrationLayer_, testLayer_}) root_->addSublayer(l);
    engine.registerView(this);
    render();
    // The hook captures this, so the destructor has to remove it before anything it uses goes
    // away.
    frameHook_ = render::FrameClock::shared().addPreparation([this] { flush(); });
}

StageView::~StageView() {
    render::FrameClock::shared().removePreparation(frameHook_);
    for (auto& [k, c] : canvases_) teardown(*c);
}

// As in the setters below, an equal value returns early and costs no frame. A real change is only
// recorded, so several changes before the next frame share one render.
void StageView::setViewSize(QSizeF size) {
    if (size == size_) return;
    size_ = size;
    markDirty();
}

void StageView::setDisplayScale(std::optional<double> scale) {
    if (scale == scale_) return;
    scale_ = scale;
    markDirty();
}

void StageView::setOutputID(const std::optional<QUuid>& id) {
    if (id == outputID_) return;
    outputID_ = id;
    markDirty();
}

void StageView::setFocusScreenID(const std::optional<QUuid>& id) {
    if (id == focusScreenID_) return;
    focusScreenID_ = id;
    markDirty();
}

// The node's entry in the canvas map is left alone; the caller erases it or clears the map.
void StageView::teardownNode(const std::shared_ptr<ElementNode>& node) {
    node->detach();
    node->container()->removeFromSuperlayer();
}

// Slot layers are not removed one by one, because both callers drop the whole canvas straight
// afterwards.
void StageView::teardown(StageCanvas& canvas) {
    for (auto& [k, n] : canvas.nodes) teardownNode(n);
    canvas.nodes.clear();
    canvas.layer->removeFromSuperlayer();
}

QImage StageView::patternImage(QSizeF canvas, double scale) {
    // Written as a negated comparison so that a width that is not a number is refused too.
    if (!(canvas.width() > 1)) return {};
    if (canvasPattern_ && canvasPattern_->first == canvas) return canvasPattern_->second;
    // The longer side is held to 8192 pixels: a canvas 7680 wide at scale 2 is drawn at about
    // 1.067 instead.
    const double s = std::min(8192.0 / std::max(canvas.width(), canvas.height()), scale);
    QImage img = TestPattern::image(canvas, s);
    // A failed picture is not stored, so the next render tries again.
    if (img.isNull()) return {};
    canvasPattern_ = std::make_pair(canvas, img);
    return img;
}

// The picture has a fixed pixel size and is keyed by the blend settings alone, so resizing the
// view reuses it. Failure returns a null image, which render takes as no blend, and is not
// remembered.
QImage StageView::blendOverlay(const EdgeBlend& blend) {
    if (blendImage_ && blendImage_->first == blend) return blendImage_->second;
    auto img = blend.overlayImage(2048, 1152);
    if (!img || img->isNull()) return {};
    blendImage_ = std::make_pair(blend, *img);
    return *img;
}

void StageView::markDirty() {
    // A frame has already been asked for when the flag is set; render clears it.
    if (dirty_) return;
    dirty_ = true;
    render::FrameClock::shared().requestFrame();
}

// Const so that code holding a const view can bring it up to date; the cast relies on the view
// object itself not being declared const.
void StageView::flush() const {
    if (dirty_) const_cast<StageView*>(this)->render();
}

void StageView::loadReference(const QString& path) {
    if (path.isEmpty()) return;
    WorkRunner& runner = services_.photos ? *services_.photos : workPools::files();
    const qint64 nowMs = qint64(services_.clock->now() * 1000);
    // The runner is captured by reference and must outlive the request.
    ReferenceImageCache::request(
        path, nowMs, [&runner](std::function<void()> work, std::function<void()> done) { runner.run(std::move(work), std::move(done)); },
        [this, alive = std::weak_ptr<int>(life_), path] {
            // The work may finish after the view has been destroyed. The weak pointer to life_
            // tells, and this is not touched unless the lock succeeds.
            if (!alive.lock()) return;
            // A runner that works at once gets here inside render, which reads the cache again
            // itself, so marking dirty would only cost a second render.
            if (ReferenceImageCache::cached(path) && !rendering_) markDirty();
        });
}

void StageView::render() {
    // Cleared at the start, so a change that marks the view dirty during the render still leads to
    // another one.
    dirty_ = false;
    PlaybackEngine* engine = engine_.data();
    // With the engine gone the layers keep what they last showed.
    if (!engine) return;
    ++renderCount_;
    rendering_ = true;
    // Resets the flag on every way out of the function, exceptions included. A flag left set would
    // stop loaded reference photos from causing a redraw.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{rendering_};

    const StageState state = engine->stageState();
    const std::vector<ClipPtr> clips = sourceClips(state, source);
    const double scale = displayScale();
    const QSizeF view = size_;
    const OutputConfig* output = state.output(outputID_);
    const OutputMapping mapping = output ? output->mapping : OutputMapping{};
    const ScreenLayout& layout = state.stageLayout();
    root_->setBounds(QRectF(QPointF(0, 0), view));

    // The pieces, built again only when what they depend on changed, and
    // placed again in place when only its points moved.
    const StageFrame frame = stageFrame(output, layout, focusScreenID_, view);
    // This gathers what the piece specs are computed from. A focused screen enters through the
    // frame's region, so moving that screen rebuilds the pieces while a change of clips or test
    // pattern does not.
    GeometryInputs inputs;
    if (output) {
        inputs.output = true;
        inputs.outputRegion = output->region;
        inputs.pixelMap = output->pixelMap;
        inputs.mappingEnabled = output->mapping.enabled;
        inputs.corners = output->mapping.corners;
        inputs.warp = output->mapping.warp;
        inputs.surfaces = output->mapping.surfaces;
    }
    inputs.view = view;
    inputs.region = frame.region;
    inputs.canvasWidth = layout.canvasWidth;
    inputs.canvasHeight = layout.canvasHeight;
    const bool sameGeometry = geometry_ && *geometry_ == inputs;
    if (!sameGeometry) {
        // Has to be worked out before the inputs are moved into geometry_ on the next statement,
        // which would leave nothing to compare. On the first render there is no stored geometry,
        // so everything is built.
        const bool sameShape = geometry_ && geometry_->shape() == inputs.shape();
        geometry_ = std::move(inputs);
        auto warp = warpPieces(output, layout, frame);
        // movePieces pairs old and new pieces by index, so it may run only when the number of
        // lists and the length of each are unchanged.
        bool fits = sameShape && warp.size() == warp_.size() && placed_.size() == specs_.size();
        for (size_t g = 0; fits && g < warp.size(); ++g) fits = warp[g]->size() == warp_[g]->size();
        if (fits) {
            movePieces(std::move(warp), frame, view);
        } else {
            // The specs are built before the warp lists are moved away, and rebuildPieces reads
            // the finished specs_.
            specs_ = buildPieces(output, frame, view, warp);
            warp_ = std::move(warp);
            rebuildPieces();
        }
    }

    std::vector<Group> clipGroups;
    clipGroups.reserve(clips.size());
    for (const auto& c : clips) clipGroups.push_back(clipGroup(*c, output, state, frame.useMapping));

    // Pictures shared by the pieces.
    const QImage canvasPattern = output && state.showTestPattern ? patternImage(frame.canvas, scale) : QImage();
    // Surface canvases are as large as the view, whereas the main pattern covers the whole canvas,
    // so they need a picture of their own.
    const QImage surfacePattern = TestPattern::cached(
        view, scale, output && state.showTestPattern && frame.useMapping && !mapping.surfaces.empty());
    QImage blendImage;
    // An enabled blend with all four edges at zero is treated as none, which saves drawing an
    // overlay.
    if (output && output->blend.enabled &&
        (output->blend.left > 0 || output->blend.right > 0 || output->blend.top > 0 || output->blend.bottom > 0))
        blendImage = blendOverlay(output->blend);

    // Each group's canvas once, then every piece.
    std::vector<StageCanvas*> groupCanvases;
    groupCanvases.reserve(groups_.size());
    for (const GroupEntry& group : groups_) {
        // Any piece of the group would do: buildPieces gives them the same stage, limit and
        // isMain.
        const PieceSpec& spec = specs_[group.firstSpec];
        auto& canvasPtr = canvases_[group.key];
        if (!canvasPtr) canvasPtr = std::make_unique<StageCanvas>();
        StageCanvas& cv = *canvasPtr;
        groupCanvases.push_back(&cv);
        // The bounds start at the region's origin, not at zero, so sublayers keep whole-canvas
        // coordinates and the layer cuts out the visible part. With a limit at 480, 270, that
        // canvas point appears in the top left corner.
        cv.layer->setBounds(spec.limit);
        cv.pattern->setFrame(QRectF(QPointF(0, 0), spec.stage));
        const QImage& pat = spec.isMain ? canvasPattern : surfacePattern;
        cv.pattern->setHidden(pat.isNull());
        if (pat.isNull()) cv.pattern->clearContents();
        else cv.pattern->setContents(pat);
        // On surfaces the pattern lets a little of the clips beneath show through.
        cv.pattern->setOpacity(spec.isMain ? 1.0 : 0.85);
        const bool showBlend = spec.isMain && !blendImage.isNull();
        cv.blend->setHidden(!showBlend);
        cv.blend->setFrame(spec.limit);
        if (showBlend) cv.blend->setContents(blendImage);
        else cv.blend->clearContents();

        // Clips keep their drawing order within the group, which becomes the index used for
        // stacking slots.
        std::vector<ClipPtr> mine;
        for (size_t i = 0; i < clips.size(); ++i)
            if (clipGroups[i].kind != Group::Kind::hidden && clipGroups[i] == spec.group) mine.push_back(clips[i]);
        renderClips(clipSlots(mine, spec.stage, spec.isMain, state), cv, scale, state);

        cv.blackout->setFrame(QRectF(QPointF(0, 0), spec.stage));
        // The blackout is drawn either as an image or as a path. Each branch clears the other
        // form, or a layout that switches between them would show both. Opacity and feathering
        // need the image because a filled path has hard edges; surface canvases get neither.
        if (spec.isMain && StageGeometry::needsSoftOverlay(layout)) {
            cv.blackout->setPath(std::nullopt);
            const QImage overlay = StageGeometry::visibilityOverlay(layout, spec.stage);
            if (overlay.isNull()) cv.blackout->clearContents();
            else cv.blackout->setContents(overlay);
        } else if (spec.isMain) {
            cv.blackout->clearContents();
            QPainterPath p = StageGeometry::blackoutPath(layout, spec.stage);
            if (p.isEmpty()) cv.blackout->setPath(std::nullopt);
            else cv.blackout->setPath(p);
        } else {
            cv.blackout->setPath(std::nullopt);
            cv.blackout->clearContents();
        }
    }

    // The master level dims the program view alone, and acts on the pieces so that masks,
    // reference, calibration and test signal keep full strength. A level of 1.4 counts as 1.
    const double pieceOpacity =
        source.kind == StageSource::Kind::program ? std::clamp(state.masterVideo, 0.0, 1.0) : 1.0;
    for (size_t i = 0; i < placed_.size(); ++i) {
        RenderPiece& piece = *placed_[i];
        // Set on every render because a group's canvas may have just been created. specGroup_
        // indexes groups_, and groupCanvases was filled in that same order.
        piece.view->setContentsLayer(groupCanvases[specGroup_[i]]->layer);
        piece.layer->setOpacity(pieceOpacity);
    }

    renderOverlays(state, output, mapping, frame.useMapping, view, scale);
}

// Gives a copy with the movable points blanked, so two inputs compare equal when nothing but
// points moved. Surface ids, the enabled flag and the view size still count.
StageView::GeometryInputs StageView::GeometryInputs::shape() const {
    GeometryInputs s = *this;
    const auto clearWarp = [](Warp& w) {
        if (w.mesh) w.mesh->points.clear();
        // Polygon points are reset rather than removed, so their count still matters: a polygon
        // going from five points to six is a new shape and forces a rebuild.
        if (w.polygon)
            for (WarpPoint& p : w.polygon->points) p = WarpPoint{};
    };
    s.corners.clear();
    clearWarp(s.warp);
    for (MappingSurface& surface : s.surfaces) {
        surface.corners.clear();
        clearWarp(surface.warp);
    }
    return s;
}

// Leaves three lists in parallel, where index i names the same piece in specs_, placed_ and
// specGroup_. Render and movePieces depend on that. Pieces whose key survives keep their layers
// and are just laid out again.
void StageView::rebuildPieces() {
    std::set<QString> pieceKeys;
    for (const auto& s : specs_) pieceKeys.insert(s.key);
    for (auto it = pieces_.begin(); it != pieces_.end();) {
        if (!pieceKeys.count(it->first)) {
            it->second->layer->removeFromSuperlayer();
            it = pieces_.erase(it);
        } else {
            ++it;
        }
    }
    groups_.clear();
    specGroup_.clear();
    placed_.clear();
    specGroup_.reserve(specs_.size());
    placed_.reserve(specs_.size());
    for (size_t i = 0; i < specs_.size(); ++i) {
        const PieceSpec& spec = specs_[i];
        const QString ck = groupKey(spec.group);
        // The first piece of a new group records its own index, which render later uses as the
        // sample for the whole group.
        auto g = std::find_if(groups_.begin(), groups_.end(), [&](const GroupEntry& e) { return e.key == ck; });
        if (g == groups_.end()) g = groups_.insert(groups_.end(), GroupEntry{ck, i});
        specGroup_.push_back(size_t(g - groups_.begin()));

        auto& piecePtr = pieces_[spec.key];
        if (!piecePtr) {
            piecePtr = std::make_unique<RenderPiece>();
            root_->addSublayer(piecePtr->layer);
        }
        StageGeometry::layoutPiece(*piecePtr, spec);
        // The view layer lies exactly over the limit in the container's coordinates, so the canvas
        // picture lines up with the piece's source polygon.
        piecePtr->view->setFrame(spec.limit);
        // A plain pointer is enough because the map owns the piece on the heap; stale pieces were
        // erased above, before this list was refilled.
        placed_.push_back(piecePtr.get());
    }
    for (auto it = canvases_.begin(); it != canvases_.end();) {
        // A removed surface loses its canvas here, with its element nodes. Canvases for new groups
        // are made by render when it reaches them.
        const bool used = std::any_of(groups_.begin(), groups_.end(), [&](const GroupEntry& e) { return e.key == it->first; });
        if (!used) {
            teardown(*it->second);
            it = canvases_.erase(it);
        } else {
            ++it;
        }
    }
}

// The view size and region are unchanged when this runs, since shape() compares them, so a piece's
// limit, key and z stay valid and the frame of its view layer needs no update.
void StageView::movePieces(std::vector<WarpPieces> warp, const StageFrame& frame, QSizeF view) {
    size_t i = 0;
    for (size_t g = 0; g < warp.size(); ++g) {
        const std::vector<WarpPiece>& now = *warp[g];
        const std::vector<WarpPiece>& before = *warp_[g];
        if (&now == &before) {
            // The running index must pass over skipped lists too: after four untouched main
            // pieces, the second piece of the first surface is index 5.
            i += now.size();
            continue;
        }
        for (size_t j = 0; j < now.size(); ++j, ++i) {
            if (now[j] == before[j]) continue;
            PieceSpec& spec = specs_[i];
            placePiece(spec, now[j], frame, view);
            StageGeometry::layoutPiece(*placed_[i], spec);
        }
    }
    // Done last, because the references to the old pieces point into warp_.
    warp_ = std::move(warp);
}

void StageView::renderOverlays(const StageState& state, const OutputConfig* output, const OutputMapping& mapping,
                               bool useMapping, QSizeF view, double scale) {
    QPainterPath masks;
    if (useMapping) {
        for (const MappingMask& m : mapping.masks) {
            // Fewer than three points enclose no area. Masks are laid out in view points and not
            // warped with the pieces.
            if (!m.enabled || m.points.size() < 3) continue;
            QPolygonF poly;
            for (const auto& p : m.points) poly << stageToView(p, view);
            masks.addPolygon(poly);
            masks.closeSubpath();
        }
    }
    maskLayer_->setFrame(QRectF(QPointF(0, 0), view));
    if (masks.isEmpty()) maskLayer_->setPath(std::nullopt);
    else maskLayer_->setPath(masks);

    bool showReference = false;
    if (isProjector && output && state.showsReference(output->id) && output->reference &&
        view.height() > 0) {
        const QString& path = output->reference->path;
        auto img = ReferenceImageCache::cached(path);
        // A missing entry starts a load, whereas a null image already in the cache is not
        // requested again and simply shows nothing.
        if (!img) {
            loadReference(path);
            img = ReferenceImageCache::cached(path);  // a runner that works at once
        }
        if (img && !img->isNull()) {
            const ReferencePhoto& ref = *output->reference;
            const double a = img->width() / std::max(double(img->height()), 1.0);
            const double v = view.width() / view.height();
            // Fits the whole photo inside the view as fractions of it: 1600 by 1200 in a 1920 by
            // 1080 view gives 0.75 by 1, a picture 1440 wide and 1080 high.
            QSizeF fitted = a > v ? QSizeF(1, v / a) : QSizeF(a / v, 1);
            const double w = fitted.width() * ref.scale, h = fitted.height() * ref.scale;
            // Offsets are fractions of the view with y pointing up, so the top edge is flipped: at
            // full height an offsetY of 0.1 puts the top at -108 in a 1080 high view.
            referenceLayer_->setFrame(QRectF(view.width() * (0.5 - w / 2 + ref.offsetX),
                                             view.height() * (1 - (0.5 - h / 2 + ref.offsetY) - h),
                                             view.width() * w, view.height() * h));
            referenceLayer_->setContents(*img);
            referenceLayer_->setOpacity(1);
            showReference = true;
        }
    }
    referenceLayer_->setHidden(!showReference);
    if (!showReference) referenceLayer_->clearContents();

    const auto& cal = state.calibration;
    // Other outputs and views that are not projectors ignore the calibration. When shown, its
    // black background covers everything beneath, even where the image is transparent.
    const bool showCalibration = isProjector && output && cal && cal->outputID == output->id;
    calibrationLayer_->setHidden(!showCalibration);
    if (showCalibration) {
        calibrationLayer_->setFrame(QRectF(QPointF(0, 0), view));
        calibrationLayer_->setContents(cal->image);
    } else {
        calibrationLayer_->clearContents();
    }

    bool showTest = false;
    const auto& signal = state.testSignal;
    // The picture comes from a service that may be absent, and a null result hides the layer
    // instead of leaving an old signal up.
    if (isProjector && output && signal && signal->applies(output->id) && view.width() > 1 &&
        services_.testSignalImage) {
        const QImage img = services_.testSignalImage(*signal, view, scale, output->name);
        if (!img.isNull()) {
            testLayer_->setFrame(QRectF(QPointF(0, 0), view));
            testLayer_->setContents(img);
            showTest = true;
        }
    }
    testLayer_->setHidden(!showTest);
    if (!showTest) testLayer_->clearContents();

    Transform3D mirror;
    // The scale mirrors about x = 0 and the shift brings the result back into view: at width 1920,
    // x = 100 goes to -100 and then 1820. As a sublayer transform on the root it turns pieces,
    // masks and overlays together, and stays at its default when neither flip is set.
    if (output && output->flipH) mirror = mirror.then(Transform3D::scale(-1, 1, 1)).then(Transform3D::translation(view.width(), 0));
    if (output && output->flipV) mirror = mirror.then(Transform3D::scale(1, -1, 1)).then(Transform3D::translation(0, view.height()));
    root_->setSublayerTransform(mirror);
}

// On a surface a clip gets one slot filling the stage. On the main canvas it gets one per listed
// screen that the layout has, or a full-stage slot when it lists none. A clip whose listed screens
// are all absent gets no slot and is not drawn.
std::vector<StageView::ClipSlot> StageView::clipSlots(const std::vector<ClipPtr>& clips, QSizeF stage, bool onScreens,
                                                  const StageState& state) const {
    std::vector<ClipSlot> out;
    const auto& screens = state.stageLayout().screens;
    for (const ClipPtr& clip : clips) {
        const QString clipKey = clip->id.toString(QUuid::WithoutBraces);
        const std::vector<QUuid> ids =
            source.kind == StageSource::Kind::preview ? state.previewScreens : clip->screens;
        if (!onScreens) {
            out.push_back({clipKey, clip, QRectF(QPointF(0, 0), stage), true, std::nullopt, 0});
            continue;
        }
        bool any = false;
        for (const QUuid& id : ids) {
            auto it = std::find_if(screens.begin(), screens.end(), [&](const StageScreen& s) { return s.id == id; });
            if (it == screens.end()) continue;
            any = true;
            const NormRect& f = it->frame;
            // The screen's y is its bottom edge, so the top is 1 - y - height: y 0.25 and height
            // 0.5 on a stage 1000 high put the top at 250.
            const QRectF frame(f.x * stage.width(), (1 - f.y - f.height) * stage.height(), f.width * stage.width(),
                               f.height * stage.height());
            std::optional<QPainterPath> shape;
            // The outline comes in stage coordinates and is shifted to the slot's own corner,
            // where the mask lives.
            if (it->shape && it->shape->size() >= 3)
                shape = StageGeometry::layerPath(*it, stage).translated(-frame.x(), -frame.y());
            // The key joins clip and screen, so one clip on two screens has two independent
            // layers. Order starts at 1 because 0 is kept for slots without a screen.
            out.push_back({clipKey + QLatin1Char('/') + id.toString(QUuid::WithoutBraces), clip, frame, true, shape,
                           1 + int(it - screens.begin())});
        }
        if (!any && ids.empty())
            out.push_back({clipKey, clip, QRectF(QPointF(0, 0), stage), false, std::nullopt, 0});
    }
    return out;
}

// Matches the canvas to the slot list by key in three passes: drop slots no longer listed, create
// or update the rest with their elements, then tear down nodes nobody claimed. Nodes of a dropped
// slot are caught by the last pass.
void StageView::renderClips(const std::vector<ClipSlot>& slotList, StageCanvas& canvas, double scale,
                            const StageState& state) {
    std::set<QString> slotKeys;
    for (const auto& s : slotList) slotKeys.insert(s.key);
    for (auto it = canvas.clipLayers.begin(); it != canvas.clipLayers.end();) {
        if (!slotKeys.count(it->first)) {
            it->second->removeFromSuperlayer();
            it = canvas.clipLayers.erase(it);
        } else {
            ++it;
        }
    }
    std::set<QString> kept;
    for (size_t index = 0; index < slotList.size(); ++index) {
        const ClipSlot& slot = slotList[index];
        auto& slotLayer = canvas.clipLayers[slot.key];
        if (!slotLayer) {
            slotLayer = Layer::create(QStringLiteral("slot"));
            slotLayer->setAnchorPoint({0, 0});
            canvas.clips->addSublayer(slotLayer);
        }
        slotLayer->setBounds(QRectF(QPointF(0, 0), slot.frame.size()));
        slotLayer->setPosition(slot.frame.topLeft());
        slotLayer->setMasksToBounds(slot.clips);
        if (slot.shape) {
            LayerPtr mask = slotLayer->mask();
            // An existing mask is reused when it already carries a path; otherwise a new one is
            // made.
            if (!mask || !mask->path()) {
                mask = Layer::create(QStringLiteral("slot mask"));
                mask->setAnchorPoint({0, 0});
            }
            mask->setFrame(slotLayer->bounds());
            mask->setPath(*slot.shape);
            slotLayer->setMask(mask);
        } else {
            slotLayer->setMask(nullptr);
        }
        // Screen order outweighs list position: with three slots, order 1 at index 2 gives 5, and
        // order 2 at index 1 gives 7.
        slotLayer->setZPosition(StageZ::slot(slot.order, index, slotList.size()));
        double opacity = 1;
        // Fades and layer levels belong to the program; preview and cue views show their clips at
        // full strength.
        if (source.kind == StageSource::Kind::program)
            opacity = slot.clip->opacity * state.layerLevel(slot.clip->cue.layer);
        slotLayer->setOpacity(opacity);

        const Cue& clipCue = slot.clip->cue;
        std::vector<const Cue*> elements;
        // Addresses are kept because a later test compares them with the clip's own cue.
        for (const Cue& e : clipCue.parts()) elements.push_back(&e);

        for (size_t e = 0; e < elements.size(); ++e) {
            const Cue& cue = *elements[e];
            const QString key = slot.key + QLatin1Char('/') + cue.id.toString(QUuid::WithoutBraces);
            ClipElement* playing = slot.clip->element(cue.id);
            std::optional<ElementContent> content;
            // Loaded media on the playing element wins over the cue's kind, in the order sequence,
            // player, image. The kinds below can be drawn without any loaded media.
            if (playing && playing->sequence) content = ElementContent::makeSequence(playing->sequence);
            else if (playing && playing->player) content = ElementContent::makePlayer(playing->player);
            else if (playing && !playing->image.isNull()) content = ElementContent::makeImage(playing->image);
            else if (cue.kind == CueKind::live && cue.liveSourceID) content = ElementContent::makeLive(*cue.liveSourceID);
            else if (cue.kind == CueKind::text) content = ElementContent::text();
            else if (cue.kind == CueKind::generator) content = ElementContent::generator();
            else if (cue.kind == CueKind::board) content = ElementContent::board();
            // Nothing to show yet, or no longer. The key is not marked as kept, so a node left
            // from an earlier render is torn down at the end.
            if (!content) continue;

            auto found = canvas.nodes.find(key);
            // A node is made for one kind of content, so a different kind tag means replacing it
            // rather than updating it.
            if (found != canvas.nodes.end() && found->second->content().kindTag() != content->kindTag()) {
                teardownNode(found->second);
                canvas.nodes.erase(found);
                found = canvas.nodes.end();
            }
            std::shared_ptr<ElementNode> node;
            if (found == canvas.nodes.end()) {
                node = std::make_shared<ElementNode>(*content, *services_.clock, services_.live);
                slotLayer->addSublayer(node->container());
                canvas.nodes[key] = node;
            } else {
                node = found->second;
                // A reused node still holds the picture it was created with, so the current one is
                // handed over.
                if (content->kind == ElementContent::Kind::image) node->setImage(content->image);
            }
            kept.insert(key);
            node->container()->setZPosition(StageZ::element(e));
            // A clip that is its own element must not get its modulations and effects twice. For a
            // separate element the clip's come first: clip a with element b and c gives a, b, c.
            if (&cue == &clipCue) {
                node->modulations = cue.modulations;
                node->effects = cue.effects;
            } else {
                node->modulations = clipCue.modulations;
                node->modulations.insert(node->modulations.end(), cue.modulations.begin(), cue.modulations.end());
                node->effects = clipCue.effects;
                node->effects.insert(node->effects.end(), cue.effects.begin(), cue.effects.end());
            }
            // A zero size tells the node that no element is playing and so no media size is known.
            const QSizeF videoSize = playing ? QSizeF(playing->cachedSize) : QSizeF(0, 0);
            node->update(cue, slot.frame.size(), scale, playing ? playing->hidden : false, videoSize);
        }
    }
    for (auto it = canvas.nodes.begin(); it != canvas.nodes.end();) {
        if (!kept.count(it->first)) {
            teardownNode(it->second);
            it = canvas.nodes.erase(it);
        } else {
            ++it;
        }
    }
}

// Acts on the lists renderClips stored in the nodes and does not render, so a pending change shows
// up after the next flush. Without a modulation service nothing happens.
void StageView::applyModulations(double now) {
    if (!services_.modulations) return;
    for (auto& [k, c] : canvases_)
        for (auto& [nk, n] : c->nodes) n->applyModulations(now, *services_.modulations);
}

}  // namespace zevor
