#pragma once
// The compact panel button and the big transport button, both painted by hand
// so that "as wide as offered, at least this high" holds in every layout.

#include <QAbstractButton>
#include <QColor>

namespace zevor {

class PanelButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PanelButton(const QString& text, QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return active_; }
    void setActiveColor(const QColor& c);
    QColor activeColor() const { return activeColor_; }
    void setMinimumButtonHeight(int h);
    void setPadding(int p);
    // A narrow button: the label one word a line, in 10 points.
    void setCompactLabel(bool compact);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool active_ = false;
    QColor activeColor_;
    int height_ = 22;
    int padding_ = 8;
    bool compact_ = false;
};

// Large rounded button with a bold 16-pt label, filled with its colour (GO,
// STOP and the transition buttons of the live surface).
class BigButton : public QAbstractButton {
    Q_OBJECT
public:
    BigButton(const QString& text, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& c);
    QColor color() const { return color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

}  // namespace zevor
