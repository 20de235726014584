#pragma once
// Our retained layer tree. Coordinates inside the tree are points with the
// origin at the bottom left and y upwards; only the window and image
// boundaries turn them into pixels with y down.
//
// A layer's own space is its bounds (origin and size). It sits in its
// superlayer's space so that its anchor point (a fraction of the bounds)
// lands at `position`, with `transform` applied about the anchor point; the
// superlayer's `sublayerTransform` (about its own anchor point) then applies
// to all its sublayers together. Siblings draw in zPosition order (ties in
// the order they were added). Everything is main-thread only, except frozen
// copies (LayerSnapshot.h): those never change and may be read on any thread.

#include "render/Animation.h"
#include "render/TextureSource.h"
#include "render/Transform3D.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zevor::render {

class Layer;
using LayerPtr = std::shared_ptr<Layer>;

enum class ContentsGravity {
    resize,            // stretched to the bounds
    resizeAspect,      // fitted inside, centred
    resizeAspectFill,  // filling the bounds, centred, cut
    center,            // natural size (pixels / contentsScale), centred
};

// One step of a layer's filter chain: `kind` names a fragment shader of the
// FilterRegistry; `uniforms` are set by name (double, int, bool, QPointF,
// QSizeF, QColor or a QVariantList of 2–4 numbers).
struct Filter {
    QString kind;
    QVariantMap uniforms;
    bool operator==(const Filter&) const = default;
};

// What a layer shows inside its bounds.
struct Contents {
    QImage image;                            // a still picture
    std::shared_ptr<TextureSource> source;   // or a changing picture
    LayerPtr layer;                          // or another layer's subtree, drawn once per frame

    bool isNull() const { return image.isNull() && !source && !layer; }
    bool operator==(const Contents& o) const;
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    static LayerPtr create(QString name = {});
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Every layer made in this process so far: a steady picture must not move it.
    static uint64_t createdCount();
    // Raised by every change of any layer (geometry, contents, tree, animations);
    // a window redraws only when it moved or animations run.
    static uint64_t changeSerial();
    // Called after every move of changeSerial() (the frame clock wakes on it).
    static void setOnChange(void (*fn)());

    const QString& name() const { return name_; }
    void setName(const QString& n) { name_ = n; }

    // ---- geometry ------------------------------------------------------------
    QRectF bounds() const { return bounds_; }
    void setBounds(const QRectF& r);
    QPointF position() const { return position_; }
    void setPosition(QPointF p);
    QPointF anchorPoint() const { return anchorPoint_; }  // default (0.5, 0.5)
    void setAnchorPoint(QPointF p);
    const Transform3D& transform() const { return transform_; }
    void setTransform(const Transform3D& t);
    const Transform3D& sublayerTransform() const { return sublayerTransform_; }
    void setSublayerTransform(const Transform3D& t);
    double zPosition() const { return zPosition_; }
    void setZPosition(double z);
    // The bounds in the superlayer's space, ignoring the transform. Setting it
    // sets the bounds size (origin 0, 0) and the position through the anchor point.
    QRectF frame() const;
    void setFrame(const QRectF& r);

    // ---- appearance ----------------------------------------------------------
    double opacity() const { return opacity_; }
    void setOpacity(double o);
    bool isHidden() const { return hidden_; }
    void setHidden(bool h);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m);
    QColor backgroundColor() const { return backgroundColor_; }  // default transparent
    void setBackgroundColor(const QColor& c);

    // The mask: a layer whose filled path (in its own space, placed like a
    // sublayer of this layer) limits what this layer and its sublayers show.
    const LayerPtr& mask() const { return mask_; }
    void setMask(LayerPtr m);

    // ---- contents ------------------------------------------------------------
    const Contents& contents() const { return contents_; }
    void setContents(const QImage& image);
    void setContents(std::shared_ptr<TextureSource> source);
    void setContentsLayer(LayerPtr layer);
    void clearContents();
    ContentsGravity contentsGravity() const { return gravity_; }
    void setContentsGravity(ContentsGravity g);
    // Part of the picture shown, in unit coordinates with y upwards (0, 0 is the
    // bottom left of the picture); default (0, 0, 1, 1).
    QRectF contentsRect() const { return contentsRect_; }
    void setContentsRect(const QRectF& r);
    double contentsScale() const { return contentsScale_; }  // pixels per point, for `center`
    void setContentsScale(double s);

    // ---- shape ---------------------------------------------------------------
    // A filled path in the layer's own space (its fill rule counts); none for a
    // plain layer. The fill colour defaults to opaque black.
    const std::optional<QPainterPath>& path() const { return path_; }
    void setPath(std::optional<QPainterPath> p);
    QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor& c);

    // ---- filters -------------------------------------------------------------
    // Applied in order to the layer's picture (its contents and sublayers drawn
    // into its bounds) before it is composited.
    const std::vector<Filter>& filters() const { return filters_; }
    void setFilters(std::vector<Filter> f);

    // ---- tree ----------------------------------------------------------------
    Layer* superlayer() const { return superlayer_; }
    const std::vector<LayerPtr>& sublayers() const { return sublayers_; }
    // Moves `child` here (out of any other superlayer), on top of its z ties.
    void addSublayer(const LayerPtr& child);
    void removeFromSuperlayer();
    void removeAllSublayers();
    // Sublayers in drawing order: zPosition ascending, ties in insertion order.
    std::vector<Layer*> sublayersInDrawingOrder() const;

    // ---- animations ----------------------------------------------------------
    // Replaces any animation under the same key. A contents track captures the
    // current contents as the picture it fades from.
    void addAnimation(const QString& key, Animation a);
    void removeAnimation(const QString& key);
    void removeAllAnimations();
    const Animation* animation(const QString& key) const;
    bool hasAnimations() const { return !animations_.empty(); }
    // Drops the animations that are over (here and below).
    void pruneAnimations(double now);
    // True while any animation here or below is running or waiting to begin.
    bool animatesAt(double now) const;

    // Values as drawn at `now` (the model values unless an animation applies).
    double presentationOpacity(double now) const;
    QPointF presentationPosition(double now) const;
    Transform3D presentationTransform(double now) const;
    // The picture a contents track fades from and its weight (0 when none runs).
    const Contents* fadingContents(double now, double* weight) const;

    // ---- mapping -------------------------------------------------------------
    // Own space → superlayer space, without the superlayer's sublayerTransform.
    Transform3D toSuperlayer(double now) const;
    // The superlayer's sublayerTransform as it applies to this layer's placement.
    Transform3D sublayerTransformAboutAnchor() const;
    // Own space → the space of `ancestor` (nullptr: the root's superlayer space).
    Transform3D toAncestor(const Layer* ancestor, double now) const;
    // Whether a point of this layer's own space survives every mask and
    // masksToBounds of this layer and its ancestors, and no layer on the way is
    // hidden or fully transparent.
    bool isPointVisible(QPointF local, double now) const;

    // A copy made by a LayerSnapshot: it never changes after it is made, has no
    // superlayer and keeps the placement its original had under its superlayer.
    bool isFrozen() const { return frozen_; }

    // A frozen copy shows another layer's subtree (contents, or a fade from
    // one) through a stand-in, which the frozen root it was taken under turns
    // into that frame's copy of the shown layer: so a copy showing a layer
    // that changes every frame (the pieces of a warp mesh showing their
    // canvas) is shared from frame to frame, while each frame's root holds
    // the canvas as it was then. Called on the root being drawn: the frame's
    // copy for a stand-in, null for a stand-in the frame did not copy (the
    // copy shows nothing there), `shown` itself for any other layer.
    const LayerPtr& resolveShown(const LayerPtr& shown) const;

private:
    friend class LayerSnapshot;
    struct FrozenTag {};
    struct StandInTag {};
    explicit Layer(QString name);
    Layer(const Layer& original, FrozenTag);
    // A frozen layer that draws nothing and stands for `original` wherever a
    // copy shows it.
    Layer(const Layer& original, StandInTag);
    void changed();
    // Marks this layer's subtree as changed, and every layer above it or
    // masked by it, up to those already marked since the last copy was taken.
    // The layers showing it as contents are left alone: their copies show it
    // through a stand-in that each copy resolves anew.
    void touchSubtree();
    void refer(const LayerPtr& target);
    void unrefer(const LayerPtr& target);
    // Raises the mark below which touchSubtree() walks on (a copy begins).
    static void beginCopy();
    // Point (own space) inside this layer's own mask and bounds clip.
    bool passesOwnClip(QPointF local, double now) const;

    QString name_;
    QRectF bounds_;
    QPointF position_;
    QPointF anchorPoint_{0.5, 0.5};
    Transform3D transform_;
    Transform3D sublayerTransform_;
    double zPosition_ = 0;
    double opacity_ = 1;
    bool hidden_ = false;
    bool masksToBounds_ = false;
    QColor backgroundColor_ = Qt::transparent;
    LayerPtr mask_;
    Contents contents_;
    ContentsGravity gravity_ = ContentsGravity::resize;
    QRectF contentsRect_{0, 0, 1, 1};
    double contentsScale_ = 1;
    std::optional<QPainterPath> path_;
    QColor fillColor_ = Qt::black;
    std::vector<Filter> filters_;
    Layer* superlayer_ = nullptr;
    std::vector<LayerPtr> sublayers_;
    struct Running {
        Animation animation;
        Contents fadeFrom;
    };
    std::map<QString, Running> animations_;
    uint64_t version_ = 0;  // changeSerial() at this layer's own last change
    uint64_t id_ = 0;       // unique per original; a copy holds its original's
    // changeSerial() at the last change here, below, or in a layer that masks
    // this one or one below (originals only).
    uint64_t subtreeSerial_ = 0;
    // The layers this one masks (one entry per use).
    std::vector<Layer*> referrers_;
    bool frozen_ = false;
    Transform3D frozenPlacement_;  // sublayerTransformAboutAnchor() of the original
    // Copies only: whether the copy holds a changing picture or a fade from a
    // layer anywhere inside (then it is walked every time), and the original's
    // subtreeSerial_ it was last found equal to (read and written by the
    // snapshot on the main thread only; drawing threads never look at it).
    bool live_ = false;
    mutable uint64_t seenSubtree_ = 0;
    bool standIn_ = false;
    // Copies: the stand-ins shown anywhere inside (sublayers and masks
    // included), each once: a copy taken over whole has them copied anew.
    std::vector<const Layer*> shows_;
    // Frozen roots: the frame's copy of each stand-in shown inside, by stand-in.
    std::vector<std::pair<const Layer*, LayerPtr>> shownCopies_;
};

// Where the shown part of a picture of `pixelSize` lands for `bounds` under
// `gravity` (it may reach past the bounds: only masksToBounds cuts it), and
// which part of the picture that is (unit, y up).
struct ContentsPlacement {
    QRectF rect;     // in the layer's own space
    QRectF unitRect; // part of the picture, y up
};
std::optional<ContentsPlacement> placeContents(const QRectF& bounds, QSizeF pixelSize,
                                               ContentsGravity gravity, const QRectF& contentsRect,
                                               double contentsScale);

}  // namespace zevor::render
