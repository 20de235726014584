/*
 * Keeps a retained tree of layers and works out how and where each one appears at a given time. A
 * setter that really changes something goes through changed(), which raises a process-wide serial,
 * stamps the layer and marks the layers above it and those it masks, so that a later copy can tell
 * which subtrees moved. Reading goes the other way: the presentation methods lay running
 * animations over the model values, the mapping methods build transforms from the result, and
 * point tests climb the tree with those transforms. The serials are plain globals without a lock,
 * so originals belong to one thread; frozen copies leave them alone.
 */
#include "render/Layer.h"

#include <algorithm>

namespace zevor::render {

namespace {
uint64_t gCreated = 0;
uint64_t gSerial = 0;
uint64_t gIds = 0;
uint64_t gCopyMark = 0;  // changeSerial() when the last copy began
void (*gOnChange)() = nullptr;

// The serial goes up before the callback runs, so the callback reads the new value, but the layer
// that changed has not been stamped with it yet.
inline void bump() {
    ++gSerial;
    if (gOnChange) gOnChange();
}
}  // namespace

// Images compare by cache key, not by pixels: two separately built images with equal pixels count
// as different. Sources and layers compare by identity.
bool Contents::operator==(const Contents& o) const {
    return image.cacheKey() == o.image.cacheKey() && image.isNull() == o.image.isNull() &&
           source == o.source && layer == o.layer;
}

// The constructor is private, out of reach of std::make_shared, hence the plain new.
LayerPtr Layer::create(QString name) {
    return LayerPtr(new Layer(std::move(name)));
}

Layer::Layer(QString name) : name_(std::move(name)) {
    ++gCreated;
    id_ = ++gIds;
    // The serial must rise before it is stored: the new layer then lies above gCopyMark and counts
    // as already marked until the next copy begins.
    bump();
    version_ = gSerial;
    subtreeSerial_ = gSerial;
}

// Takes over plain values only. Mask, contents, sublayers and animations start out empty, and the
// placement is computed now because the copy has no superlayer to ask later. Neither the serial
// nor the created count moves.
Layer::Layer(const Layer& o, FrozenTag)
    : name_(o.name_),
      bounds_(o.bounds_),
      position_(o.position_),
      anchorPoint_(o.anchorPoint_),
      transform_(o.transform_),
      sublayerTransform_(o.sublayerTransform_),
      zPosition_(o.zPosition_),
      opacity_(o.opacity_),
      hidden_(o.hidden_),
      masksToBounds_(o.masksToBounds_),
      backgroundColor_(o.backgroundColor_),
      gravity_(o.gravity_),
      contentsRect_(o.contentsRect_),
      contentsScale_(o.contentsScale_),
      fillColor_(o.fillColor_),
      filters_(o.filters_),
      version_(o.version_),
      id_(o.id_),
      frozen_(true),
      frozenPlacement_(o.sublayerTransformAboutAnchor()) {
    // A path keeps computed bounds in its shared data: the copy's own, so a
    // drawing thread and the main thread never fill in the same one.
    if (o.path_) {
        // Plain assignment would share the path's data with the original. addPath() copies the
        // elements but not the fill rule, so that is set separately.
        QPainterPath own;
        own.setFillRule(o.path_->fillRule());
        own.addPath(*o.path_);
        path_ = std::move(own);
    }
}

// Everything that could draw stays at its default, and frozen_ keeps the destructor away from the
// shared counters.
Layer::Layer(const Layer& o, StandInTag) : name_(o.name_), id_(o.id_), frozen_(true), standIn_(true) {}

Layer::~Layer() {
    // A frozen copy may go on any thread and touches nothing shared.
    if (frozen_) return;
    // Sublayers may outlive this layer through other references, and their back pointers are raw.
    // referrers_ needs no such care: a layer listed there holds this one through its mask_, so the
    // list is empty by now.
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
    unrefer(mask_);
    bump();
}

uint64_t Layer::createdCount() { return gCreated; }
uint64_t Layer::changeSerial() { return gSerial; }

void Layer::setOnChange(void (*fn)()) { gOnChange = fn; }

// The order matters: version_ and touchSubtree() both store the serial that bump() has just
// raised.
void Layer::changed() {
    bump();
    version_ = gSerial;
    touchSubtree();
}

// Starts a new round of marking. With the serial at 40 the mark becomes 40; the next change stamps
// the layer and its ancestors 41, and a further change at 42 finds 41 > 40 and stops at once,
// leaving 41 in place.
void Layer::beginCopy() { gCopyMark = gSerial; }

// Everything already marked since the last copy has its ancestors and
// referrers marked too, so the walk stops there (and ends on cycles).
void Layer::touchSubtree() {
    for (Layer* l = this; l && l->subtreeSerial_ <= gCopyMark; l = l->superlayer_) {
        l->subtreeSerial_ = gSerial;
        // The stamp above is written before this recursion, so a chain of masks that leads back
        // here ends at the loop's test.
        for (Layer* r : l->referrers_) r->touchSubtree();
    }
}

// The back pointer is raw and owns nothing, so unrefer() has to remove it before mask_ lets go of
// the target.
void Layer::refer(const LayerPtr& target) {
    if (target) target->referrers_.push_back(this);
}

void Layer::unrefer(const LayerPtr& target) {
    if (!target) return;
    auto& v = target->referrers_;
    if (auto it = std::find(v.begin(), v.end(), this); it != v.end()) v.erase(it);
}

// The return leaves the whole setter, so storing an equal value raises no serial and wakes nobody.
// Qt compares points and rectangles approximately, so a minute difference in those may count as
// equal.
#define ZEVOR_SET(field, value) \
    do {                        \
        if (field == (value)) return; \
        field = (value);        \
        changed();              \
    } while (0)

void Layer::setBounds(const QRectF& r) { ZEVOR_SET(bounds_, r); }
void Layer::setPosition(QPointF p) { ZEVOR_SET(position_, p); }
void Layer::setAnchorPoint(QPointF p) { ZEVOR_SET(anchorPoint_, p); }
void Layer::setTransform(const Transform3D& t) { ZEVOR_SET(transform_, t); }
void Layer::setSublayerTransform(const Transform3D& t) { ZEVOR_SET(sublayerTransform_, t); }
void Layer::setZPosition(double z) { ZEVOR_SET(zPosition_, z); }
void Layer::setOpacity(double o) { ZEVOR_SET(opacity_, o); }
void Layer::setHidden(bool h) { ZEVOR_SET(hidden_, h); }
void Layer::setMasksToBounds(bool m) { ZEVOR_SET(masksToBounds_, m); }
void Layer::setBackgroundColor(const QColor& c) { ZEVOR_SET(backgroundColor_, c); }
// A mask gets no superlayer_, so its referrers_ entry is the way a change inside it reaches this
// layer. The old mask is unreferred before it is overwritten, and the new one is referred through
// mask_ because `m` is empty after the move.
void Layer::setMask(LayerPtr m) {
    if (mask_ == m) return;
    unrefer(mask_);
    mask_ = std::move(m);
    refer(mask_);
    changed();
}
void Layer::setContentsGravity(ContentsGravity g) { ZEVOR_SET(gravity_, g); }
void Layer::setContentsRect(const QRectF& r) { ZEVOR_SET(contentsRect_, r); }
void Layer::setContentsScale(double s) { ZEVOR_SET(contentsScale_, s); }
void Layer::setFillColor(const QColor& c) { ZEVOR_SET(fillColor_, c); }
void Layer::setFilters(std::vector<Filter> f) { ZEVOR_SET(filters_, f); }

void Layer::setPath(std::optional<QPainterPath> p) {
    // The first test makes both dereferences valid: past it, either both paths exist or neither
    // does.
    if (path_.has_value() == p.has_value() && (!p || *path_ == *p)) return;
    path_ = std::move(p);
    changed();
}

#undef ZEVOR_SET

QRectF Layer::frame() const {
    const QSizeF s = bounds_.size();
    return QRectF(position_.x() - anchorPoint_.x() * s.width(), position_.y() - anchorPoint_.y() * s.height(),
                  s.width(), s.height());
}

// The inverse of frame(). With the anchor at (0.5, 0.5), a frame of (10, 20, 100, 40) gives bounds
// (0, 0, 100, 40) and position (60, 40). Any earlier bounds origin is lost, and the serial may
// rise twice.
void Layer::setFrame(const QRectF& r) {
    setBounds(QRectF(QPointF(0, 0), r.size()));
    setPosition(QPointF(r.x() + anchorPoint_.x() * r.width(), r.y() + anchorPoint_.y() * r.height()));
}

// Starts from an empty Contents, so a source or layer shown before is dropped: the setters keep at
// most one kind at a time.
void Layer::setContents(const QImage& image) {
    Contents c;
    c.image = image;
    if (contents_ == c) return;
    contents_ = std::move(c);
    changed();
}

void Layer::setContents(std::shared_ptr<TextureSource> source) {
    Contents c;
    c.source = std::move(source);
    if (contents_ == c) return;
    contents_ = std::move(c);
    changed();
}

void Layer::setContentsLayer(LayerPtr layer) {
    Contents c;
    c.layer = std::move(layer);
    if (contents_ == c) return;
    contents_ = std::move(c);
    changed();
}

void Layer::clearContents() {
    if (contents_.isNull()) return;
    contents_ = Contents{};
    changed();
}

// ---- tree --------------------------------------------------------------------

void Layer::addSublayer(const LayerPtr& child) {
    if (!child || child.get() == this) return;
    // `child` may refer to the very element of the old superlayer's list that the next line
    // erases, so a reference of our own is needed. Adding a layer that is already here moves it to
    // the end.
    LayerPtr keep = child;
    keep->removeFromSuperlayer();
    keep->superlayer_ = this;
    sublayers_.push_back(std::move(keep));
    changed();
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    LayerPtr self = shared_from_this();  // the superlayer may hold the last reference
    auto& v = parent->sublayers_;
    v.erase(std::remove(v.begin(), v.end(), self), v.end());
    // Cleared before changed(), so that walk stays in the detached layer. The old superlayer is
    // marked afterwards, with the serial changed() has raised; its own version_ stays as it was.
    superlayer_ = nullptr;
    changed();
    parent->touchSubtree();
}

void Layer::removeAllSublayers() {
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
    // Tested before clear(), so a layer without sublayers raises no serial.
    if (!sublayers_.empty()) changed();
    sublayers_.clear();
}

// Sorts only when a z value drops below the one before it: 0, 1, 1 is returned as it stands, while
// 0, 2, 1 gets sorted. Hidden sublayers are included, and the raw pointers last only as long as
// the sublayers do.
std::vector<Layer*> Layer::sublayersInDrawingOrder() const {
    std::vector<Layer*> v;
    v.reserve(sublayers_.size());
    bool sorted = true;
    for (const auto& s : sublayers_) {
        if (!v.empty() && s->zPosition_ < v.back()->zPosition_) sorted = false;
        v.push_back(s.get());
    }
    if (!sorted)
        std::stable_sort(v.begin(), v.end(), [](Layer* a, Layer* b) { return a->zPosition_ < b->zPosition_; });
    return v;
}

// ---- animations ----------------------------------------------------------------

void Layer::addAnimation(const QString& key, Animation a) {
    // The fade starts from the contents held at this moment, so the new picture has to be set
    // after this call. The stored Contents keeps the old source or layer alive.
    Running r{std::move(a), {}};
    for (const auto& t : r.animation.tracks)
        if (t.property == AnimatedProperty::contents) r.fadeFrom = contents_;
    animations_[key] = std::move(r);
    changed();
}

void Layer::removeAnimation(const QString& key) {
    if (animations_.erase(key)) changed();
}

void Layer::removeAllAnimations() {
    if (animations_.empty()) return;
    animations_.clear();
    changed();
}

const Animation* Layer::animation(const QString& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : &it->second.animation;
}

// Frozen copies must not change, so they return at once. Each dropped animation raises the serial
// by itself.
void Layer::pruneAnimations(double now) {
    if (frozen_) return;
    for (auto it = animations_.begin(); it != animations_.end();) {
        if (it->second.animation.finished(now)) {
            it = animations_.erase(it);
            changed();
        } else {
            ++it;
        }
    }
    for (auto& s : sublayers_) s->pruneAnimations(now);
    if (mask_) mask_->pruneAnimations(now);
}

bool Layer::animatesAt(double now) const {
    for (const auto& [k, r] : animations_)
        if (!r.animation.finished(now)) return true;
    for (const auto& s : sublayers_)
        if (s->animatesAt(now)) return true;
    if (mask_ && mask_->animatesAt(now)) return true;
    // An animation inside a shown layer changes this layer's picture too, so it counts as well.
    if (contents_.layer && contents_.layer->animatesAt(now)) return true;
    return false;
}

// Animations are visited in key order and each one that applies overwrites the last, so of two
// opacity tracks under "a" and "b" the one under "b" wins. Tracks whose ends are not both doubles
// are skipped, since std::get would throw. The result is not clamped here.
double Layer::presentationOpacity(double now) const {
    double v = opacity_;
    for (const auto& [k, r] : animations_) {
        auto p = r.animation.progress(now);
        if (!p) continue;
        for (const auto& t : r.animation.tracks)
            if (t.property == AnimatedProperty::opacity)
                if (auto* d = std::get_if<double>(&t.from); d && std::holds_alternative<double>(t.to))
                    v = std::get<double>(interpolate(t.from, t.to, *p));
    }
    return v;
}

QPointF Layer::presentationPosition(double now) const {
    QPointF v = position_;
    for (const auto& [k, r] : animations_) {
        auto p = r.animation.progress(now);
        if (!p) continue;
        for (const auto& t : r.animation.tracks)
            if (t.property == AnimatedProperty::position && std::holds_alternative<QPointF>(t.from) &&
                std::holds_alternative<QPointF>(t.to))
                v = std::get<QPointF>(interpolate(t.from, t.to, *p));
    }
    return v;
}

Transform3D Layer::presentationTransform(double now) const {
    Transform3D v = transform_;
    for (const auto& [k, r] : animations_) {
        auto p = r.animation.progress(now);
        if (!p) continue;
        for (const auto& t : r.animation.tracks)
            if (t.property == AnimatedProperty::transform && std::holds_alternative<Transform3D>(t.from) &&
                std::holds_alternative<Transform3D>(t.to))
                v = std::get<Transform3D>(interpolate(t.from, t.to, *p));
    }
    return v;
}

// Here the first contents track in key order wins, unlike the numeric values. At progress 0.25 the
// weight is 0.75, which leaves 0.25 for the current contents. The pointer leads into animations_
// and dies with its entry.
const Contents* Layer::fadingContents(double now, double* weight) const {
    for (const auto& [k, r] : animations_) {
        auto p = r.animation.progress(now);
        if (!p) continue;
        for (const auto& t : r.animation.tracks) {
            if (t.property == AnimatedProperty::contents) {
                if (weight) *weight = 1.0 - *p;
                return &r.fadeFrom;
            }
        }
    }
    if (weight) *weight = 0;
    return nullptr;
}

// ---- mapping -------------------------------------------------------------------

Transform3D Layer::toSuperlayer(double now) const {
    const QPointF a(bounds_.x() + anchorPoint_.x() * bounds_.width(),
                    bounds_.y() + anchorPoint_.y() * bounds_.height());
    const QPointF pos = presentationPosition(now);
    return Transform3D::translation(-a.x(), -a.y())
        .then(presentationTransform(now).flattened())
        .then(Transform3D::translation(pos.x(), pos.y()));
}

const LayerPtr& Layer::resolveShown(const LayerPtr& shown) const {
    if (!shown || !shown->standIn_) return shown;
    static const LayerPtr none;
    auto it = std::lower_bound(shownCopies_.begin(), shownCopies_.end(), shown.get(),
                               [](const auto& e, const Layer* key) { return e.first < key; });
    return it != shownCopies_.end() && it->first == shown.get() ? it->second : none;
}

Transform3D Layer::sublayerTransformAboutAnchor() const {
    if (frozen_) return frozenPlacement_;
    const Layer* s = superlayer_;
    // Without a superlayer or a transform to apply, the identity is returned.
    if (!s || s->sublayerTransform_.isIdentity()) return {};
    const QRectF b = s->bounds_;
    const QPointF a(b.x() + s->anchorPoint_.x() * b.width(), b.y() + s->anchorPoint_.y() * b.height());
    return Transform3D::translation(-a.x(), -a.y())
        .then(s->sublayerTransform_.flattened())
        .then(Transform3D::translation(a.x(), a.y()));
}

// Composes from the inside outwards. An `ancestor` that is not above this layer is never met, so
// the result is the same as for nullptr; passing this layer itself gives the identity.
Transform3D Layer::toAncestor(const Layer* ancestor, double now) const {
    Transform3D m;
    for (const Layer* l = this; l && l != ancestor; l = l->superlayer_)
        m = m.then(l->toSuperlayer(now)).then(l->sublayerTransformAboutAnchor());
    return m;
}

bool Layer::passesOwnClip(QPointF p, double now) const {
    if (masksToBounds_ && !bounds_.contains(p)) return false;
    if (mask_) {
        // The point goes into the mask's own space. A mask squashed flat has no inverse and lets
        // nothing through; one with a path is tested against that path, not its bounds.
        auto inv = mask_->toSuperlayer(now).inverted();
        if (!inv) return false;
        auto q = inv->map(p);
        if (!q) return false;
        if (mask_->path_) return mask_->path_->contains(*q);
        const bool paints = mask_->backgroundColor_.alpha() > 0 || !mask_->contents_.isNull();
        return paints && mask_->bounds_.contains(*q);
    }
    return true;
}

bool Layer::isPointVisible(QPointF local, double now) const {
    QPointF p = local;
    for (const Layer* l = this; l; l = l->superlayer_) {
        if (l->hidden_ || l->presentationOpacity(now) <= 0) return false;
        // The clip is tested in this layer's own space, so it has to come before the point is
        // mapped up.
        if (!l->passesOwnClip(p, now)) return false;
        auto up = l->toSuperlayer(now).then(l->sublayerTransformAboutAnchor()).map(p);
        if (!up) return false;
        p = *up;
    }
    return true;
}

std::optional<ContentsPlacement> placeContents(const QRectF& bounds, QSizeF pixelSize,
                                               ContentsGravity gravity, const QRectF& contentsRect,
                                               double contentsScale) {
    // Rules out empty sizes, so the divisions below never meet a zero.
    if (bounds.isEmpty() || pixelSize.isEmpty() || contentsRect.isEmpty()) return std::nullopt;
    const double wpx = pixelSize.width() * contentsRect.width();
    const double hpx = pixelSize.height() * contentsRect.height();
    QSizeF size;
    switch (gravity) {
    case ContentsGravity::resize: return ContentsPlacement{bounds, contentsRect};
    // A 200×100 picture with contentsRect (0, 0, 0.5, 1) shows 100×100 pixels. In bounds of 200×50
    // the scale is min(2, 0.5) = 0.5, giving 50×50 placed at (75, 0).
    case ContentsGravity::resizeAspect: {
        const double s = std::min(bounds.width() / wpx, bounds.height() / hpx);
        size = QSizeF(wpx * s, hpx * s);
        break;
    }
    // The same numbers take max(2, 0.5) = 2 here, giving 200×200 at (0, -75), past the bounds
    // above and below.
    case ContentsGravity::resizeAspectFill: {
        const double s = std::max(bounds.width() / wpx, bounds.height() / hpx);
        size = QSizeF(wpx * s, hpx * s);
        break;
    }
    case ContentsGravity::center: {
        // A scale of zero or less counts as 1, which keeps the division valid.
        const double s = contentsScale > 0 ? contentsScale : 1.0;
        size = QSizeF(wpx / s, hpx / s);
        break;
    }
    }
    const QPointF c = bounds.center();
    return ContentsPlacement{QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()),
                             contentsRect};
}

}  // namespace zevor::render
