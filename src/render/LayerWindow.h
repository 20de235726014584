#pragma once
// A window that shows a layer tree, drawn by the frame clock in the frame
// after its tree changed, while an animation runs, or when a picture it shows
// (a video, a live feed) has a new frame. The tree's root fills the window;
// its space is the window in points, origin at the bottom left.
//
// The main thread only takes a frozen copy of the tree (LayerSnapshot) and
// hands it to the window's own drawing thread, which draws and swaps; a newer
// copy replaces one not drawn yet, so the main thread never waits for the
// drawing or the swap.

#include "render/FrameClock.h"
#include "render/Layer.h"
#include "render/LayerSnapshot.h"

#include <QWindow>

#include <functional>
#include <memory>

namespace zevor::render {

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
    // Where it hands its frames over among the clock's presenters (drawOrder::).
    void setDrawOrder(int order);

    // Frames swapped since the window was made, and those among them drawn
    // because the picture changed (the rest were asked for: expose, resize);
    // counted on the main thread once the window's thread has swapped.
    uint64_t framesPresented() const override { return presented_; }
    uint64_t framesChanged() const override { return changedFrames_; }
    QString presenterName() const override;
    // Whether this window's swap waits for the vertical blank.
    bool paces() const { return paces_; }
    // Of the frame presented last: when (FrameClock::now()) its thread swapped
    // it, and when the first new picture it showed arrived (-1: none).
    double lastSwapTime() const { return lastSwap_; }
    double lastArrivalShown() const { return lastArrival_; }

signals:
    // After every frame presented (on the main thread, after the swap).
    void framePresented();

protected:
    bool event(QEvent* e) override;
    void exposeEvent(QExposeEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    class Drawer;
    bool presentFrame() override;
    bool wantsNextFrame() const override { return animating_ && isExposed(); }
    bool pacesFrames() const override { return paces_; }
    int drawOrder() const override { return drawOrder_; }
    // `onlyANewCopy`: nothing is handed over when the frozen copy is the last one.
    bool draw(bool changed, bool onlyANewCopy);
    void presented(bool changed, double arrival, double swapped);
    // Ends the drawing thread; its objects go in `cleanup`'s context.
    void stopDrawing(QSurface* cleanup);

    std::function<double()> clock_;
    LayerPtr root_;
    LayerSnapshot snapshot_;
    LayerPtr lastPosted_;  // the frozen copy handed over last
    std::unique_ptr<Drawer> drawer_;
    uint64_t drawnSerial_ = 0;
    uint64_t presented_ = 0;
    uint64_t changedFrames_ = 0;
    double lastSwap_ = -1;
    double lastArrival_ = -1;
    bool force_ = true;
    bool animating_ = false;
    bool paces_ = false;
    int drawOrder_ = 0;
};

}  // namespace zevor::render
