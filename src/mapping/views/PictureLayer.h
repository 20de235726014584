#pragma once
// A layer of the mapping canvas's stack. Widgets sit on whole points while
// the fitted picture seldom does (1000 × 562.5): every layer measures the
// picture's exact size from the stack's top-left corner, which the canvas
// hands it, so a point drawn, hit or dragged lands exactly under the pointer.

#include <QSizeF>
#include <QWidget>

#include <optional>

namespace zevor {

class PictureLayer : public QWidget {
public:
    using QWidget::QWidget;

    // None: the widget's own size (a layer shown outside a canvas).
    void setPictureSize(std::optional<QSizeF> size) {
        if (size == size_) return;
        size_ = size;
        pictureSizeChanged();
        update();
    }
    QSizeF pictureSize() const { return size_ ? *size_ : QSizeF(size()); }

protected:
    virtual void pictureSizeChanged() {}

private:
    std::optional<QSizeF> size_;
};

}  // namespace zevor
