/*
 * Turns a vertical mouse drag into begin, move and end callbacks, and draws the handle from the
 * same state. A press that begin_ refuses leaves dragging_ false, so later moves and the release
 * do nothing. position_ runs from the current rest end, and restAtTop_ tells both the drag and the
 * painting which end that is.
 */
#include "app/TBar.h"

#include "shell/Texts.h"
#include "shell/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zevor {

TBar::TBar(QWidget* parent) : QWidget(parent) {
    setToolTip(texts::tbarTip);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

void TBar::setHandlers(std::function<bool()> begin, std::function<void(double)> move,
                       std::function<void()> end) {
    begin_ = std::move(begin);
    move_ = std::move(move);
    end_ = std::move(end);
}

// The floor of 1 keeps the division in mouseMoveEvent valid when the widget is no taller than the
// handle.
double TBar::travel() const { return std::max(1, height() - kHandle); }

void TBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || dragging_) return;
    if (begin_ && !begin_()) return;  // refused: the reason is in the bottom bar
    dragging_ = true;
    pressY_ = e->position().y();
    position_ = 0;
    update();
}

void TBar::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    double dy = e->position().y() - pressY_;
    // Resting at the bottom, upward motion counts as progress: with 100 px of travel, 50 px up
    // gives 0.5.
    if (!restAtTop_) dy = -dy;
    double p = std::clamp(dy / travel(), 0.0, 1.0);
    if (p == position_) return;
    position_ = p;
    if (move_) move_(p);
    update();
}

void TBar::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_ || e->button() != Qt::LeftButton) return;
    dragging_ = false;
    const bool completed = position_ >= 0.5;
    // Runs with dragging_ already false, but position_ and restAtTop_ still describe the finished
    // drag.
    if (end_) end_();
    if (completed) {
        restAtTop_ = !restAtTop_;
        setToolTip(restAtTop_ ? texts::tbarTip : texts::tbarTipUp);
    }
    // Below half, restAtTop_ is unchanged, so zero returns the handle to its starting end.
    position_ = 0;
    update();
}

void TBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Theme::panelRaised);
    const double cx = width() / 2.0;
    p.fillRect(QRectF(cx - 3, kHandle / 2.0, 6, height() - kHandle), Qt::black);
    // Handle: distance from the top.
    double fromTop = restAtTop_ ? position_ : 1.0 - position_;
    double y = fromTop * travel();
    const double w = std::min(width() - 8.0, 52.0);  // a grip, not a slab, on a wide bar
    QRectF handle(cx - w / 2, y, w, kHandle);
    QPainterPath path;
    path.addRoundedRect(handle, 3, 3);
    p.fillPath(path, dragging_ ? Theme::preview : QColor(210, 210, 210));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(handle.left() + 3, handle.center().y()), QPointF(handle.right() - 3, handle.center().y()));
}

}  // namespace zevor
