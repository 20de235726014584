/*
 * Paints the warp of the current target and turns pointer steps into edits of it. The overlay is
 * rebuilt from the state for each paint and press, so no geometry is kept between events. press()
 * stores the edited warp and the handle index, move() works only while they are set, and release()
 * drops them.
 */
#include "mapping/views/WarpOverlayView.h"

#include "control/ShowController.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zevor {

void paintHandle(QPainter& p, QPointF centre, const Handle& h, const QColor& color, double size, double rim,
                 bool labelled) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is drawn half inside and half outside its path, so the ellipse shrinks by half
    // the rim: size 16 with rim 2 draws a path 14 wide whose outer edge is 16.
    const QRectF disc(centre.x() - size / 2, centre.y() - size / 2, size, size);
    p.setBrush(h.selected ? color : QColor(0, 0, 0, 153));
    p.setPen(QPen(color, rim));
    p.drawEllipse(disc.adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2));
    if (labelled && !h.label.isEmpty()) {
        QFont f = p.font();
        f.setPointSizeF(Handle::kLabelPoints);
        f.setBold(true);
        p.setFont(f);
        p.setPen(h.selected ? Qt::black : Qt::white);
        p.drawText(disc, Qt::AlignCenter, h.label);
    }
    p.restore();
}

WarpOverlayView::WarpOverlayView(MappingEditorState& state, std::function<std::optional<WarpTarget>()> target,
                                 QColor color, QWidget* parent)
    : PictureLayer(parent), state_(state), target_(std::move(target)), color_(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // update() has several overloads; qOverload<>() picks the one without arguments.
    connect(&state_, &MappingEditorState::changed, this, qOverload<>(&QWidget::update));
}

std::optional<WarpOverlay> WarpOverlayView::overlay() const {
    const auto target = target_ ? target_() : std::nullopt;
    if (!target) return std::nullopt;
    const OutputConfig out = state_.current();
    return WarpOverlay(WarpEditing(state_.show(), out.id, *target), pictureSize(), state_.editSource(), out.region);
}

void WarpOverlayView::paintEvent(QPaintEvent*) {
    const auto o = overlay();
    if (!o) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto& line : o->lines()) {
        // A single point makes no line, and the check also keeps front() off an empty list.
        if (line.points.size() < 2) continue;
        QPen pen(color_, WarpOverlay::kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // Qt counts dashes in pen widths, so lengths in points are divided by the width: 6 points
        // on a 2 point line is 3.
        if (line.dashed) pen.setDashPattern({WarpOverlay::kDashOn / WarpOverlay::kLineWidth,
                                             WarpOverlay::kDashOff / WarpOverlay::kLineWidth});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath path(line.points.front());
        for (size_t i = 1; i < line.points.size(); ++i) path.lineTo(line.points[i]);
        if (line.closed) path.closeSubpath();
        p.drawPath(path);
    }
    for (const auto& h : o->handles(state_.selectedCorner()))
        paintHandle(p, h.centre, Handle{h.selected, h.label.value_or(QString())}, color_, h.size, h.rim,
                    h.label.has_value());
}

bool WarpOverlayView::press(QPointF q) {
    const auto o = overlay();
    if (!o) return false;
    const auto index = o->hit(q);
    if (!index) return false;
    // The first step is taken at once, so a press without any movement already goes through
    // dragStep() and sets the selection.
    drag_ = Drag{o->editing(), *index};
    move(q);
    return true;
}

void WarpOverlayView::move(QPointF q) {
    if (!drag_) return;
    const OutputConfig out = state_.current();
    // The region of the output the drag started on; a vanished one takes no write anyway.
    NormRect region = out.region;
    // The canvas may have switched to another output during the drag, so the region is looked up
    // by the id the drag started with.
    for (const OutputConfig& o : state_.show().engine().outputs())
        if (o.id == drag_->editing.outputID()) region = o.region;
    const int selected = WarpOverlay::dragStep(drag_->editing, pictureSize(), state_.editSource(), region,
                                               drag_->index, q);
    // The index belongs to the dragged output; after a switch it would select a corner of a
    // different one.
    if (drag_->editing.outputID() == out.id) state_.setSelectedCorner(selected);
    update();
}

void WarpOverlayView::release() { drag_.reset(); }

void WarpOverlayView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !press(e->position())) {
        // Ignoring a press that hits no handle lets Qt offer it to the parent widget.
        e->ignore();
        return;
    }
    e->accept();
}

void WarpOverlayView::mouseMoveEvent(QMouseEvent* e) {
    if (!drag_) {
        e->ignore();
        return;
    }
    move(e->position());
}

void WarpOverlayView::mouseReleaseEvent(QMouseEvent* e) {
    if (!drag_) {
        e->ignore();
        return;
    }
    release();
}

}  // namespace zevor
