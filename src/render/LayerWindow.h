#pragma once
// A window that shows a layer tree, drawn by the frame clock in the frame
// after its tree changed, while an animation runs, or when a picture it shows
// (a video, a live feed) has a new frame. The tree's root fills the window;
// its space is the window in points, origin at the bottom left.

#include "render/FrameClock.h"
#include "render/Layer.h"

#include <QWindow>

#include <functional>
#include <memory>

namespace zevor::render {

class GLRenderer;

// True when `root`'s tree shows a changing picture whose origin got a new
// frame in the current frame of the clock.
bool showsArrivedFrame(const Layer& root, const FrameClock& clock);

class LayerWindow : public QWindow, private FramePresenter {
    Q_OBJECT
public:
    // `clock` reads the media clock (seconds) that animations run on.
    explicit LayerWindow(std::function<double()> clock, QWindow* parent = nullptr);
    ~LayerWindow() override;

    void setRoot(LayerPtr root);
    const LayerPtr& root() const { return root_; }
    // Draws in the next frame even when nothing changed.
    void scheduleRedraw();

    // Frames swapped since the window was made, and those among them drawn
    // because the picture changed (the rest were asked for: expose, resize).
    uint64_t framesPresented() const override { return presented_; }
    uint64_t framesChanged() const override { return changedFrames_; }
    QString presenterName() const override;
    // Whether this window's swap waits for the vertical blank.
    bool paces() const { return paces_; }

signals:
    // After every frame presented.
    void framePresented();

protected:
    bool event(QEvent* e) override;
    void exposeEvent(QExposeEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool presentFrame() override;
    bool wantsNextFrame() const override { return animating_ && isExposed(); }
    bool pacesFrames() const override { return paces_; }
    bool draw(bool changed);
    void releaseGL();

    std::function<double()> clock_;
    LayerPtr root_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<GLRenderer> renderer_;
    uint64_t drawnSerial_ = 0;
    uint64_t presented_ = 0;
    uint64_t changedFrames_ = 0;
    bool force_ = true;
    bool animating_ = false;
    bool paces_ = false;
};

}  // namespace zevor::render
