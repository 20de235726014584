/*
 * Lets a number be typed or stepped and reports it once the edit ends. NumberField keeps its value
 * apart from the text on show, parses the text on commit and then writes the kept value back.
 * MeterField passes typed and stepped numbers through one function that limits them to the range
 * and signals real changes.
 */
#include "study/views/MeterField.h"

#include "study/Texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zevor::study {

NumberField::NumberField(int maxDecimals, int width, QWidget* parent)
    : QLineEdit(parent), maxDecimals_(maxDecimals) {
    setFixedWidth(width);
    setAlignment(Qt::AlignRight);
    setText(shown());
    // Return and leaving the field both end an edit.
    connect(this, &QLineEdit::editingFinished, this, &NumberField::commit);
}

QString NumberField::shown() const { return numberFieldText(value_, maxDecimals_, locale_); }

void NumberField::setValue(double v) {
    value_ = v;
    // Leaves half-typed text alone while the field has focus; the new value is kept all the same.
    if (!hasFocus() || !isModified()) setText(shown());
}

void NumberField::setLocale(const QLocale& locale) {
    locale_ = locale;
    setText(shown());
}

void NumberField::commit() {
    const auto v = parseNumber(text(), locale_);
    // Cleared before the signal, so that a setValue made in answer to it can renew the text
    // although the field still has focus.
    setModified(false);
    if (!v) {
        setText(shown());
        return;
    }
    emit committed(*v);
    setText(shown());
}

MeterField::MeterField(const QString& label, FieldRange range, QWidget* parent) : QWidget(parent), range_(range) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    label_ = new QLabel(label, this);
    row->addWidget(label_);
    row->addSpacing(4);
    row->addStretch(1);
    field_ = new NumberField(2, 56, this);
    row->addWidget(field_);
    auto* unit = new QLabel(texts::kMetre, this);
    unit->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(unit);
    auto* stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRaise(true);
        b->setFixedSize(16, 11);
        // Clicking an arrow leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        stepper->addWidget(b);
    }
    row->addLayout(stepper);

    connect(field_, &NumberField::committed, this, [this](double v) { offer(v); });
    connect(up_, &QToolButton::clicked, this, [this] { offer(value() + range_.step); });
    connect(down_, &QToolButton::clicked, this, [this] { offer(value() - range_.step); });
}

QString MeterField::label() const { return label_->text(); }

void MeterField::offer(double v) {
    const double clamped = std::clamp(v, range_.lower, range_.upper);
    // No signal without a change: at an upper limit of 30, typing 45 puts 30 back and emits
    // nothing.
    if (clamped == value()) {
        field_->setValue(clamped);
        return;
    }
    // Set before the signal, so listeners find the new value in the field.
    field_->setValue(clamped);
    emit edited(clamped);
}

}  // namespace zevor::study
