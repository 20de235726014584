/*
 * Draws a still picture of a cue by keeping one ElementNode per element under a clipped root
 * layer. updateSketch() gathers thumbnails, hands them over with the cue and calls refresh(),
 * which reconciles the nodes with the elements. Nodes exist only while the view has a backing
 * scale, that is, between the widget's show and hide events. CueSketch turns widget events and
 * thumbnail changes into these calls.
 */
#include "outputs/sketch/CueSketch.h"

#include "stage/elements/ElementNode.h"
#include "outputs/StageSurface.h"
#include "render/LayerWindow.h"

#include <QPalette>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zevor {

namespace {

// Time stands at 0, so whatever is timed by this clock does not advance.
class StillClock final : public MediaClock {
public:
    double now() const override { return 0; }
};

bool hasThumbnail(CueKind k) { return k == CueKind::video || k == CueKind::image || k == CueKind::sequence; }

ElementContent contentFor(const Cue& e, const std::map<QUuid, QImage>& thumbnails) {
    switch (e.kind) {
    case CueKind::live: return e.liveSourceID ? ElementContent::makeLive(*e.liveSourceID) : ElementContent::empty();
    case CueKind::text: return ElementContent::text();
    case CueKind::generator: return ElementContent::generator();
    case CueKind::board: return ElementContent::board();
    case CueKind::video:
    case CueKind::image:
    case CueKind::sequence: {
        const auto t = thumbnails.find(e.id);
        // A missing thumbnail still gives image content, only without a picture, so the kind stays
        // the same and refresh() can fill the existing node later.
        return ElementContent::makeImage(t == thumbnails.end() ? std::nullopt : std::optional<QImage>(t->second));
    }
    case CueKind::composition:
    case CueKind::blackout:
    case CueKind::timeline: break;
    }
    return ElementContent::empty();
}

}  // namespace

std::vector<Cue> sketchElements(const Cue& cue) {
    const auto parts = cue.parts();
    return {parts.begin(), parts.end()};
}

CueSketchView::CueSketchView(const MediaClock* clock, LiveLayerHub* live)
    : clock_(clock), live_(live), root_(render::Layer::create(QStringLiteral("sketch"))) {
    if (!clock_) {
        // Shared by the views made without a clock; being static, it outlives the pointer each of
        // them keeps.
        static StillClock still;
        clock_ = &still;
    }
    root_->setAnchorPoint({0, 0});
    root_->setBackgroundColor(Qt::black);
    root_->setMasksToBounds(true);
}

CueSketchView::~CueSketchView() {
    for (auto& [id, node] : nodes_) teardown(*node);
}

void CueSketchView::teardown(ElementNode& node) {
    node.detach();
    node.container()->removeFromSuperlayer();
}

void CueSketchView::setViewSize(QSizeF size) {
    if (size == size_) return;
    size_ = size;
    root_->setBounds(QRectF(QPointF(0, 0), size));
    refresh();
}

void CueSketchView::windowChanged(std::optional<double> backingScale) {
    // The scale doubles as the "in a window" flag. Cue, thumbnails and size survive its loss, so
    // the nodes can be rebuilt on return.
    scale_ = backingScale;
    if (scale_) {
        refresh();
        return;
    }
    for (auto& [id, node] : nodes_) teardown(*node);
    nodes_.clear();
}

// First drops nodes whose element has gone, then replaces those whose kind of content changed, and
// finally updates each element's node. Elements sharing an id would share one node.
void CueSketchView::refresh() {
    if (!cue_ || !scale_) return;
    const std::vector<Cue> elements = sketchElements(*cue_);
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        const bool kept = std::any_of(elements.begin(), elements.end(), [&](const Cue& e) { return e.id == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        teardown(*it->second);
        it = nodes_.erase(it);
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        const Cue& e = elements[i];
        ElementContent content = contentFor(e, thumbnails_);
        auto found = nodes_.find(e.id);
        // A node is built for one kind of content, so a cue that turns from text to video under
        // the same id needs a new one.
        if (found != nodes_.end() && found->second->content().kindTag() != content.kindTag()) {
            teardown(*found->second);
            nodes_.erase(found);
            found = nodes_.end();
        }
        if (found == nodes_.end()) {
            auto node = std::make_unique<ElementNode>(content, *clock_, live_);
            root_->addSublayer(node->container());
            found = nodes_.emplace(e.id, std::move(node)).first;
        }
        ElementNode& node = *found->second;
        // A thumbnail that arrives later replaces the empty picture in place.
        if (content.kind == ElementContent::Kind::image) node.setImage(content.image);
        // New containers are appended to the root whatever their place in the cue, so the list
        // index carries the order: the third element gets 2.
        node.container()->setZPosition(double(i));
        node.update(e, size_, *scale_, false, QSizeF(0, 0));
    }
}

// Without a provider the view's earlier thumbnails are replaced by an empty map. Both setters only
// store; the single refresh() at the end applies them together.
void updateSketch(CueSketchView& view, const Cue& cue, ThumbnailProvider* thumbnails) {
    std::map<QUuid, QImage> collected;
    if (thumbnails)
        for (const Cue& e : sketchElements(cue))
            if (hasThumbnail(e.kind))
                if (auto image = thumbnails->image(e); image && !image->isNull()) collected[e.id] = *image;
    view.setCue(cue);
    view.setThumbnails(std::move(collected));
    view.refresh();
}

// ---- the widget ------------------------------------------------------------------------------

CueSketch::CueSketch(ThumbnailProvider* thumbnails, const MediaClock* clock, LiveLayerHub* live, QWidget* parent)
    : QWidget(parent), thumbnails_(thumbnails), view_(clock, live) {
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    if (StageSurface::openGLAvailable()) {
        const MediaClock* c = clock;
        // Without a clock the window's time is 0, matching the view's still clock. A given clock
        // is held by bare pointer and must outlive the widget.
        auto* window = new render::LayerWindow([c] { return c ? c->now() : 0.0; });
        window->setRoot(view_.rootLayer());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(QWidget::createWindowContainer(window, this));
    }
    // Passing `this` as context ends the connection with the widget.
    if (thumbnails_) connect(thumbnails_, &ThumbnailProvider::thumbnailsChanged, this, [this] { update(); });
}

CueSketch::~CueSketch() = default;

void CueSketch::setCue(const Cue& cue) {
    cue_ = cue;
    update();
}

// Hides QWidget::update(): this one collects thumbnails and refreshes the nodes rather than
// scheduling a repaint. While the sketch is hidden the cue is stored but no nodes are made.
void CueSketch::update() {
    if (cue_) updateSketch(view_, *cue_, thumbnails_);
}

void CueSketch::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The scale has to be set first, because refresh() does nothing without it; update() then
    // fetches thumbnails anew.
    view_.windowChanged(devicePixelRatioF());
    update();
}

void CueSketch::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    view_.windowChanged(std::nullopt);
}

void CueSketch::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Before the first show this only records the size, which the refresh on showing then uses.
    view_.setViewSize(QSizeF(e->size()));
}

}  // namespace zevor
