#pragma once
// A window that shows a layer tree, redrawn at the display's refresh when the
// tree changed or an animation runs. The tree's root fills the window; its
// space is the window in points, origin at the bottom left.

#include "render/Layer.h"

#include <QWindow>

#include <functional>
#include <memory>

namespace zevor::render {

class GLRenderer;

class LayerWindow : public QWindow {
    Q_OBJECT
public:
    // `clock` reads the media clock (seconds) that animations run on.
    explicit LayerWindow(std::function<double()> clock, QWindow* parent = nullptr);
    ~LayerWindow() override;

    void setRoot(LayerPtr root);
    const LayerPtr& root() const { return root_; }
    // Draws on the next refresh even when nothing changed.
    void scheduleRedraw();

signals:
    // After every frame presented.
    void framePresented();

protected:
    bool event(QEvent* e) override;
    void exposeEvent(QExposeEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void renderNow();

    std::function<double()> clock_;
    LayerPtr root_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<GLRenderer> renderer_;
    uint64_t drawnSerial_ = 0;
    bool force_ = true;
    bool pending_ = false;
};

}  // namespace zevor::render
