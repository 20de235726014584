#pragma once
// The study's number fields: a field that shows and parses its value in the
// user's locale and commits on Return or when it loses the focus, and the
// labelled metre field built on it (label, field, "m", a stepper).

#include "study/StudyEditor.h"

#include <QLineEdit>
#include <QLocale>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zevor::study {

class NumberField : public QLineEdit {
    Q_OBJECT
public:
    NumberField(int maxDecimals, int width, QWidget* parent = nullptr);

    double value() const { return value_; }
    // Shows the value without announcing it (the field being edited keeps its text).
    void setValue(double v);
    void setLocale(const QLocale& locale);

signals:
    // A typed finite number; text that is not one puts the shown value back.
    void committed(double value);

private:
    void commit();
    QString shown() const;

    int maxDecimals_;
    double value_ = 0;
    QLocale locale_;
};

class MeterField : public QWidget {
    Q_OBJECT
public:
    MeterField(const QString& label, FieldRange range, QWidget* parent = nullptr);

    double value() const { return field_->value(); }
    void setValue(double metres) { field_->setValue(metres); }
    void setLocale(const QLocale& locale) { field_->setLocale(locale); }
    NumberField* field() const { return field_; }
    QToolButton* stepUp() const { return up_; }
    QToolButton* stepDown() const { return down_; }
    QString label() const;

signals:
    // Only when the value really changes; always inside the range.
    void edited(double metres);

private:
    void offer(double v);

    FieldRange range_;
    QLabel* label_;
    NumberField* field_;
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace zevor::study
