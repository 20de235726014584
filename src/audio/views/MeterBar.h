#pragma once
// A level bar: a grey capsule track with a capsule of one colour over it,
// as wide as the value (held to 0…1) says. No colour thresholds.

#include <QColor>
#include <QWidget>

namespace zevor {

class MeterBar final : public QWidget {
    Q_OBJECT
public:
    explicit MeterBar(QColor color, QWidget* parent = nullptr);
    void setValue(double v);
    double value() const { return value_; }
    // The filled width in pixels at the current size.
    int fillWidth() const;
    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    double value_ = 0;
};

}  // namespace zevor
