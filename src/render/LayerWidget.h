#pragma once
// A widget that shows a layer tree (monitor panes, thumbnails, editors):
// the root fills the widget, in points with the origin at the bottom left.
// The frame clock repaints it in the frame after its tree changed, while an
// animation runs or when a picture it shows has a new frame; otherwise it
// draws nothing.

#include "render/FrameClock.h"
#include "render/Layer.h"

#include <QOpenGLWidget>

#include <functional>
#include <memory>

namespace zevor::render {

class GLRenderer;

class LayerWidget : public QOpenGLWidget, private FramePresenter {
    Q_OBJECT
public:
    // `clock` reads the media clock (seconds) that animations run on.
    explicit LayerWidget(std::function<double()> clock, QWidget* parent = nullptr);
    ~LayerWidget() override;

    void setRoot(LayerPtr root);
    const LayerPtr& root() const { return root_; }

    // Frames painted since the widget was made, and those drawn because the
    // picture changed.
    uint64_t framesPresented() const override { return presented_; }
    uint64_t framesChanged() const override { return changedFrames_; }
    QString presenterName() const override;

    // Told the widget's size in points and its pixels per point whenever
    // either changes (a stage view re-renders for them).
    std::function<void(QSizeF, double)> onGeometry;

protected:
    bool event(QEvent* e) override;
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;

private:
    bool presentFrame() override;
    bool wantsNextFrame() const override { return animating_; }

    std::function<double()> clock_;
    LayerPtr root_;
    std::unique_ptr<GLRenderer> renderer_;
    uint64_t drawnSerial_ = 0;
    uint64_t presented_ = 0;
    uint64_t changedFrames_ = 0;
    bool changedPending_ = false;
    bool animating_ = false;
    QSizeF lastSize_;
    double lastScale_ = 0;
};

}  // namespace zevor::render
