#pragma once
// A widget that shows a layer tree (monitor panes, thumbnails, editors):
// the root fills the widget, in points with the origin at the bottom left.
// It repaints only when the tree changed or an animation runs, checking at
// the display's refresh rate.

#include "render/Layer.h"

#include <QOpenGLWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace zevor::render {

class GLRenderer;

class LayerWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    // `clock` reads the media clock (seconds) that animations run on.
    explicit LayerWidget(std::function<double()> clock, QWidget* parent = nullptr);
    ~LayerWidget() override;

    void setRoot(LayerPtr root);
    const LayerPtr& root() const { return root_; }

    // Told the widget's size in points and its pixels per point whenever
    // either changes (a stage view re-renders for them).
    std::function<void(QSizeF, double)> onGeometry;

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;

private:
    void poll();

    std::function<double()> clock_;
    LayerPtr root_;
    std::unique_ptr<GLRenderer> renderer_;
    QTimer poll_;
    uint64_t drawnSerial_ = 0;
    QSizeF lastSize_;
    double lastScale_ = 0;
};

}  // namespace zevor::render
