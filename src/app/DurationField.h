#pragma once
// The seconds field of the live surface (duration of Mix, Via nero and FTB):
// takes a comma or a point as the decimal separator whatever the system's
// locale ("3,0" is never thirty seconds), and Return hands the keyboard back
// to the live surface so that the next Space is a GO again.

#include <QDoubleSpinBox>

#include <functional>
#include <optional>

namespace zevor {

// "3,0", "3.0", " 3 s" → 3.0; none for anything else (group separators,
// signs, letters). `decimals` digits at most after the separator.
std::optional<double> parseSeconds(const QString& text, int decimals);

class DurationField final : public QDoubleSpinBox {
public:
    explicit DurationField(QWidget* parent = nullptr);

    // After Return committed the value.
    std::function<void()> committed;

    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace zevor
