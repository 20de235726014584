/*
 * Fits the picture of an output into the space on offer and keeps a stack of layers aligned over
 * it. A change of the editor state enters through followState, which points the live monitor at
 * the right output, recomputes the geometry in relayout and settles visibility and stacking in
 * placeLayers. A resize or a new offered size goes to relayout alone. The layers share two
 * measures: stack_ has whole-point geometry, while rect_ keeps the exact fractional size that
 * drawing must use.
 */
#include "mapping/views/MappingCanvas.h"

#include "shell/Theme.h"
#include "mapping/WarpOverlay.h"
#include "mapping/views/WarpOverlayView.h"
#include "playback/PlaybackEngine.h"
#include "stage/StageMonitor.h"
#include "platform/Time.h"
#include "render/LayerWidget.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace zevor {

namespace {

// The 1-point border on the stack's edge, over every layer.
class StackFrame final : public PictureLayer {
public:
    explicit StackFrame(QWidget* parent) : PictureLayer(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(Theme::border, 1));
        const QSizeF size = pictureSize();
        // The half-point inset centres the 1-point pen inside the picture. At a width of 640 the
        // vertical lines are centred on 0.5 and 639.5, so they cover 0 to 1 and 639 to 640 and
        // nothing is cut off.
        p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    }
};

// The stage view is laid out at the picture's exact size, not the widget's.
class LivePicture final : public render::LayerWidget {
public:
    LivePicture(StageMonitor& monitor, const MediaClock* clock, QWidget* parent)
        : render::LayerWidget([clock] { return clock ? clock->now() : 0.0; }, parent), monitor_(monitor) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setRoot(monitor.view().rootLayer());
        // Once setPictureSize has been called its size wins over the widget's, which may be up to
        // a point larger through rounding.
        onGeometry = [this](QSizeF size, double scale) {
            monitor_.view().setDisplayScale(scale);
            monitor_.view().setViewSize(picture_ ? *picture_ : size);
        };
    }
    void setPictureSize(QSizeF size) {
        // An unset picture_ equals no size, so the first call goes through even with an empty
        // size.
        if (picture_ == size) return;
        picture_ = size;
        monitor_.view().setViewSize(size);
    }

private:
    StageMonitor& monitor_;
    std::optional<QSizeF> picture_;
};

}  // namespace

MappingCanvas::MappingCanvas(MappingEditorState& state, PlaybackEngine* engine, StageView::Services stage,
                             bool livePicture, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("mappingCanvas"));
    setMinimumSize(200, 120);
    stack_ = new QWidget(this);
    stack_->setObjectName(QStringLiteral("mappingStack"));
    if (engine && livePicture && stage.clock) {
        // Taken out before stage is moved into the monitor, because LivePicture needs the clock
        // afterwards.
        const MediaClock* clock = stage.clock;
        monitor_ = std::make_unique<StageMonitor>(*engine, StageSource::program(), pictureOutput(), std::nullopt,
                                                  std::move(stage));
        picture_ = new LivePicture(*monitor_, clock, stack_);
    } else {
        picture_ = new QWidget(stack_);
        picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    picture_->setObjectName(QStringLiteral("mappingPicture"));
    frame_ = new StackFrame(stack_);

    // Setting an overlay runs placeLayers, which uses picture_ and frame_ without a null check, so
    // both are created first.
    setModeOverlay(MappingMode::projector, new RegionOverlay(state_));
    setModeOverlay(MappingMode::corners,
                   new WarpOverlayView(state_, [] { return std::optional<WarpTarget>(WarpTarget::main()); },
                                       Theme::preview));
    connect(&state_, &MappingEditorState::changed, this, &MappingCanvas::followState);
    followState();
}

// Members are destroyed before QWidget deletes its children. Left to the parent, the stack would
// outlive monitor_, to which LivePicture holds a reference.
MappingCanvas::~MappingCanvas() {
    // The picture widget goes before the stage view it draws.
    delete stack_;
    stack_ = nullptr;
}

// The canvas takes ownership by making the overlay a child of stack_, and null just removes the
// layer. The widget in place is deleted first, so the argument must be a different one. The
// QPointer reads null if the overlay is destroyed elsewhere.
void MappingCanvas::setReferenceOverlay(QWidget* overlay) {
    if (reference_) delete reference_.data();
    reference_ = overlay;
    if (overlay) overlay->setParent(stack_);
    placeLayers();
}

void MappingCanvas::setModeOverlay(MappingMode mode, QWidget* overlay) {
    auto& slot = overlays_[mode];
    if (slot) delete slot.data();
    slot = overlay;
    if (overlay) overlay->setParent(stack_);
    placeLayers();
}

QWidget* MappingCanvas::modeOverlay(MappingMode mode) const {
    auto it = overlays_.find(mode);
    return it == overlays_.end() ? nullptr : it->second.data();
}

QRectF MappingCanvas::pictureRect() const { return rect_; }

void MappingCanvas::setOfferedSize(std::optional<QSizeF> size) {
    offered_ = size;
    relayout();
}

StageView* MappingCanvas::stageView() const { return monitor_ ? &monitor_->view() : nullptr; }

std::optional<QUuid> MappingCanvas::pictureOutput() const {
    if (state_.showingSource()) return std::nullopt;
    return state_.currentID();
}

void MappingCanvas::resizeEvent(QResizeEvent*) { relayout(); }

void MappingCanvas::followState() {
    if (monitor_) monitor_->update(pictureOutput(), std::nullopt);
    relayout();
    // relayout returns early when the geometry is unchanged, yet a new mode still has to swap the
    // visible overlay, so the layers are placed here as well.
    placeLayers();
}

void MappingCanvas::relayout() {
    const QSizeF offered = offered_ ? *offered_ : QSizeF(size());
    const QSizeF fit = fitPicture(offered, state_.outputSize());
    // Widgets sit on whole points: the stack's origin is rounded and its size
    // covers the picture; the layers measure the exact size from that origin.
    const QPoint origin(int(std::lround((offered.width() - fit.width()) / 2)),
                        int(std::lround((offered.height() - fit.height()) / 2)));
    // The small subtraction keeps floating-point noise from adding a point: 640.0000001 gives 640,
    // not 641. As an example, a fit of 800 by 449.5 in 800 by 600 gets its origin at y 75 (75.25
    // rounded) and a stack 450 high, while rect_ keeps 449.5.
    const QSize covered(int(std::ceil(fit.width() - 1e-6)), int(std::ceil(fit.height() - 1e-6)));
    const QRectF rect(QPointF(origin), fit);
    // With nothing moved there is no signal and no new placement, so the many state changes that
    // leave the size alone stay cheap.
    if (rect == rect_ && stack_->geometry() == QRect(origin, covered)) return;
    rect_ = rect;
    stack_->setGeometry(QRect(origin, covered));
    stack_->setVisible(!rect.isEmpty());
    // placeLayers reads both rect_ and the stack's size, so it follows their update. The signal
    // comes last, when listeners find the layers already in place.
    placeLayers();
    emit pictureGeometryChanged(rect_);
}

// Gives the layers their geometry, shows the overlay of the current mode and hides the others,
// then checks the stacking. Layers that are not a PictureLayer receive the whole-point geometry
// and no exact size.
void MappingCanvas::placeLayers() {
    if (!stack_) return;
    const QRect all(QPoint(0, 0), stack_->size());
    const QSizeF exact = rect_.size();
    const auto place = [&](QWidget* layer) {
        layer->setGeometry(all);
        if (auto* measured = dynamic_cast<PictureLayer*>(layer)) measured->setPictureSize(exact);
    };
    place(picture_);
    // LivePicture is not a PictureLayer, so the cast inside place misses it and the exact size is
    // passed here.
    if (auto* live = dynamic_cast<LivePicture*>(picture_)) live->setPictureSize(exact);
    picture_->lower();
    // Bottom to top above the picture.
    std::vector<QWidget*> order;
    if (reference_) {
        place(reference_);
        reference_->show();
        order.push_back(reference_);
    }
    for (auto& [mode, overlay] : overlays_) {
        if (!overlay) continue;
        place(overlay);
        const bool on = mode == state_.mode();
        overlay->setVisible(on);
        if (on) order.push_back(overlay);
    }
    place(frame_);
    order.push_back(frame_);
    // Raising a layer repaints all of it: only when the order is wrong, so a
    // drag step repaints no more than what the overlay marks itself.
    const QObjectList& kids = stack_->children();
    bool inOrder = kids.size() >= qsizetype(order.size());
    // A widget's children are listed from bottom to top, so the end of kids must equal order. With
    // picture, reference, hidden overlay, shown overlay and frame, order has three entries and the
    // comparison starts at kids[2], the hidden overlay, where the reference is expected. That
    // mismatch raises all three in turn, which leaves the frame on top.
    for (size_t i = 0; inOrder && i < order.size(); ++i)
        inOrder = kids[kids.size() - qsizetype(order.size()) + qsizetype(i)] == order[i];
    if (!inOrder)
        for (QWidget* w : order) w->raise();
}

RegionOverlay::RegionOverlay(MappingEditorState& state, QWidget* parent) : PictureLayer(parent), state_(state) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&state_, &MappingEditorState::changed, this, qOverload<>(&QWidget::update));
}

void RegionOverlay::paintEvent(QPaintEvent*) {
    const auto text = regionText(state_.current().region);
    if (!text) return;
    QPainter p(this);
    QFont f = font();
    // One point smaller than the widget's font but at least 8. A font set in pixels reports a
    // point size of -1 and also ends up at 8.
    f.setPointSizeF(std::max(8.0, f.pointSizeF() - 1));
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QSizeF textSize(fm.horizontalAdvance(*text), fm.height());
    // Leaves 4 points of padding around the text and 6 to the picture's left and bottom edges. For
    // a picture 450 high and text 14 high, the box starts at 422, is 22 high and ends at 444.
    const QRectF box(6, pictureSize().height() - 6 - textSize.height() - 8, textSize.width() + 8,
                     textSize.height() + 8);
    p.fillRect(box, QColor(0, 0, 0, 178));
    p.setPen(QColor(235, 235, 235));
    p.drawText(box.adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignVCenter, *text);
}

}  // namespace zevor
