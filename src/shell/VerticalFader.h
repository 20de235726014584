#pragma once
// A vertical fader over a value 0…1: a press or drag anywhere sets the value
// from the pointer height (no minimum distance), a double click sets 1.

#include <QColor>
#include <QWidget>

namespace zevor {

class VerticalFader : public QWidget {
    Q_OBJECT
public:
    explicit VerticalFader(const QColor& tint, QWidget* parent = nullptr);

    double value() const { return value_; }
    // Shows a value from outside (no valueEdited).
    void setValue(double v);
    void setTint(const QColor& c);

    // The value for a pointer `y` pixels from the top of a fader `height` high.
    static double valueAt(double y, double height);

    QSize sizeHint() const override { return {26, 160}; }
    QSize minimumSizeHint() const override { return {26, 40}; }

signals:
    // The operator moved the fader.
    void valueEdited(double value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void edit(double v);

    double value_ = 0;
    QColor tint_;
};

}  // namespace zevor
