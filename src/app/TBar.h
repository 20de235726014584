#pragma once
// The on-screen T-bar. A drag runs one manual transition: press begins it
// (refused: nothing moves), moving reports the position 0…1 measured from the
// rest end, release ends it. After a completed transition (released at half
// travel or more) the rest end is the other end, like a video mixer's bar.

#include <QWidget>

#include <functional>

namespace zevor {

class TBar : public QWidget {
    Q_OBJECT
public:
    explicit TBar(QWidget* parent = nullptr);

    void setHandlers(std::function<bool()> begin, std::function<void(double)> move,
                     std::function<void()> end);

    bool restAtTop() const { return restAtTop_; }
    bool isDragging() const { return dragging_; }
    double position() const { return position_; }
    // Pixels of travel between the two ends.
    double travel() const;

    QSize sizeHint() const override { return {48, 120}; }
    QSize minimumSizeHint() const override { return {30, 60}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    static constexpr int kHandle = 16;

    std::function<bool()> begin_;
    std::function<void(double)> move_;
    std::function<void()> end_;
    bool restAtTop_ = true;
    bool dragging_ = false;
    double pressY_ = 0;
    double position_ = 0;
};

}  // namespace zevor
