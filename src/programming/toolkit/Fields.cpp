/*
 * Implements editing widgets that keep a value beside what they show. Text typed in the seconds
 * field goes through parse and comes back through textFor, the slider maps its range onto 1000
 * integer steps, and the well passes its colour to the chooser and stores the answer as hex. The
 * setters refresh the display without emitting the widgets' own change signals, so a panel can
 * load values without hearing them back as edits.
 */
#include "programming/toolkit/Fields.h"

#include "shell/Theme.h"
#include "model/Color.h"

#include <QColorDialog>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zevor {

std::optional<QColor> QtColorChooser::choose(const QColor& initial, const QString& title) {
    const QColor c = QColorDialog::getColor(initial, nullptr, title);
    if (!c.isValid()) return std::nullopt;
    // Rebuilt from the three colour channels, which makes it opaque.
    return QColor(c.red(), c.green(), c.blue());
}

// ---- seconds ----

SecondsField::SecondsField(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(textFor(0));
    connect(this, &QLineEdit::editingFinished, this, &SecondsField::commit);
}

// Writes two decimals, then drops trailing zeros and a bare decimal mark: 2.50 becomes 2.5 and
// 3.00 becomes 3.
QString SecondsField::textFor(double seconds) const {
    QString t = locale().toString(seconds, 'f', 2);
    const QChar dot = locale().decimalPoint().front();
    if (t.contains(dot)) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        if (t.endsWith(dot)) t.chop(1);
    }
    return t;
}

std::optional<double> SecondsField::parse(const QString& text) const {
    bool ok = false;
    const QString t = text.trimmed();
    double v = locale().toDouble(t, &ok);
    // With a comma locale, 1.5 typed with a dot fails the first reading and is taken by this one.
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    // A negative time is refused rather than read as 0: the old value stays.
    if (!ok || !std::isfinite(v) || v < 0) return std::nullopt;
    return std::clamp(std::round(v * 100) / 100, 0.0, kMax);
}

void SecondsField::setValue(double seconds) {
    value_ = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kMax) : 0.0;
    setText(textFor(value_));
}

void SecondsField::commit() {
    const auto v = parse(text());
    if (!v) {
        setText(textFor(value_));
        return;
    }
    // Compared before setValue overwrites value_. Leaving the field also ends an edit, and an
    // equal value is not announced.
    const bool changed = *v != value_;
    setValue(*v);
    if (changed) emit committed(value_);
}

// ---- slider ----

DoubleSlider::DoubleSlider(double min, double max, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), min_(min), max_(max > min ? max : min + 1) {
    setRange(0, 1000);
    // setDoubleValue blocks the signal: every other change is the operator's.
    connect(this, &QSlider::valueChanged, this, [this](int) { emit doubleValueMoved(doubleValue()); });
}

// With a range of 0 to 2, position 250 is 0.5. The constructor widens an empty or reversed range
// by 1 above min, which gives setDoubleValue a range to divide by.
double DoubleSlider::doubleValue() const { return min_ + (max_ - min_) * value() / 1000.0; }

void DoubleSlider::setDoubleValue(double v) {
    if (!std::isfinite(v)) v = min_;
    const QSignalBlocker quiet(this);
    setValue(int(std::lround((std::clamp(v, min_, max_) - min_) / (max_ - min_) * 1000)));
}

// ---- colour well ----

ColorWell::ColorWell(ColorChooser* chooser, QWidget* parent) : QWidget(parent), chooser_(chooser) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// hex_ keeps an unreadable text as it is; only the shown colour falls back.
QColor ColorWell::color() const { return colorFromHex(hex_).value_or(QColor(Qt::white)); }

void ColorWell::setHex(const QString& hex) {
    hex_ = hex;
    update();
}

void ColorWell::choose() {
    if (!chooser_) return;
    const auto c = chooser_->choose(color(), QString());
    if (!c) return;
    const QString h = hexString(*c);
    if (h == hex_) return;
    hex_ = h;
    update();
    emit hexChanged(hex_);
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(Theme::border, 1));
    p.setBrush(color());
    p.drawRoundedRect(r, 4, 4);
}

void ColorWell::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing outside the swatch cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) choose();
}

}  // namespace zevor
