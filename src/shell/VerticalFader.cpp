/*
 * Maps the pointer height to a value from 0 to 1 and draws the knob at the matching height. A
 * press or drag goes through valueAt and then edit, which stores the value and signals it;
 * setValue alone stores and repaints.
 */
#include "shell/VerticalFader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zevor {

VerticalFader::VerticalFader(const QColor& tint, QWidget* parent) : QWidget(parent), tint_(tint) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setMinimumWidth(26);
}

double VerticalFader::valueAt(double y, double height) {
    // The knob is 14 high, so its centre travels from 7 to height - 7. At height 160, y = 80 gives
    // 1 - 73 / 146 = 0.5. The divisor stays at least 1 on a very short fader.
    double v = 1.0 - (y - 7.0) / std::max(1.0, height - 14.0);
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, 0.0, 1.0);
}

void VerticalFader::setValue(double v) {
    if (!std::isfinite(v)) return;
    v = std::clamp(v, 0.0, 1.0);
    if (v == value_) return;
    value_ = v;
    update();
}

void VerticalFader::setTint(const QColor& c) {
    tint_ = c;
    update();
}

void VerticalFader::edit(double v) {
    setValue(v);
    // Sends the clamped value, even when setValue found no change.
    emit valueEdited(value_);
}

void VerticalFader::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    edit(valueAt(e->position().y(), height()));
}

void VerticalFader::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    edit(valueAt(e->position().y(), height()));
}

void VerticalFader::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    edit(1.0);
}

void VerticalFader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    const double cx = width() / 2.0;
    QRectF track(cx - 3, 0, 6, h);
    p.fillRect(track, Qt::black);
    // The inverse of valueAt: at height 160, value 0.25 puts the centre at 7 + 0.75 * 146 = 116.5.
    const double knobY = 7 + (1 - value_) * std::max(1.0, h - 14);  // knob centre
    QColor fill = tint_;
    fill.setAlphaF(0.8f);
    p.fillRect(QRectF(cx - 3, knobY, 6, h - knobY), fill);
    QRectF knob(cx - 13, knobY - 7, 26, 14);
    QPainterPath path;
    path.addRoundedRect(knob, 3, 3);
    p.fillPath(path, QColor(220, 220, 220));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(knob.left() + 4, knobY), QPointF(knob.right() - 4, knobY));
}

}  // namespace zevor
