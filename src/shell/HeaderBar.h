#pragma once
// A 22-pt coloured title strip: bold title at the left, trailing controls at
// the right, 6 pt apart and 8 pt from the edges.

#include <QColor>
#include <QWidget>

class QLabel;
class QHBoxLayout;

namespace zevor {

class HeaderBar : public QWidget {
    Q_OBJECT
public:
    HeaderBar(const QString& title, const QColor& color, const QColor& textColor,
              QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setColor(const QColor& c);
    QColor color() const { return color_; }
    // Takes ownership; the widget is drawn in the text colour.
    void addTrailing(QWidget* w);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    QColor textColor_;
    QLabel* title_;
    QHBoxLayout* layout_;
};

}  // namespace zevor
