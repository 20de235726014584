/*
 * Paints a level bar and asks for a repaint only when a new value changes the filled width in
 * whole pixels, which matters since levels can change 60 times a second.
 */
#include "audio/views/MeterBar.h"

#include "audio/AudioTexts.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zevor {

MeterBar::MeterBar(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MeterBar::setValue(double v) {
    // NaN differs from itself, so it needs its own test to count as unchanged.
    if (v == value_ || (std::isnan(v) && std::isnan(value_))) return;
    const int before = fillWidth();
    value_ = v;
    // On a bar 120 pixels wide, 0.500 and 0.502 both fill 60, so nothing is repainted.
    if (fillWidth() != before) update();
}

int MeterBar::fillWidth() const { return int(std::lround(width() * audioTexts::meterFill(value_))); }

void MeterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal r = height() / 2.0;
    p.setBrush(QColor(128, 128, 128, 70));  // a grey that shows on light and dark panels
    p.drawRoundedRect(rect(), r, r);
    const int w = fillWidth();
    if (w <= 0) return;
    p.setBrush(color_);
    p.drawRoundedRect(QRect(0, 0, w, height()), r, r);
}

}  // namespace zevor
