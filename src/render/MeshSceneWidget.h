#pragma once
// A widget that shows a MeshScene with a depth buffer and four-times multisampling. The frame
// clock repaints it only when its scene or camera changed, while its camera moves, or while
// geometry still waits for its upload; otherwise it draws nothing. Needs Qt OpenGL Widgets (see
// LayerWidget.h).

#include "render/FrameClock.h"
#include "render/MeshScene.h"
#include "render/SceneNode.h"

#include <QOpenGLWidget>

#include <functional>
#include <memory>

namespace zevor::render {

class MeshSceneRenderer;

class MeshSceneWidget : public QOpenGLWidget, private FramePresenter {
    Q_OBJECT
public:
    explicit MeshSceneWidget(QWidget* parent = nullptr);
    ~MeshSceneWidget() override;

    // The scene; call sceneChanged() after changing it.
    MeshScene& scene() { return scene_; }
    const MeshScene& scene() const { return scene_; }
    void sceneChanged();
    void setCamera(const SceneCamera& camera);
    const SceneCamera& camera() const { return camera_; }
    void setLights(const SceneLights& lights);
    // Asked in each frame for the camera now; true while a move runs (the widget keeps drawing
    // until it ends).
    std::function<bool(SceneCamera&)> cameraMove;
    // One more frame of what is there.
    void redraw() { sceneChanged(); }

    uint64_t framesPresented() const override { return presented_; }
    QString presenterName() const override;
    // Why nothing can be drawn (Italian), empty while it can.
    QString errorText() const { return error_; }
    // Geometries uploaded in the last frame, and nodes still waiting for theirs.
    int lastUploads() const { return lastUploads_; }
    int waiting() const { return waiting_; }

protected:
    bool event(QEvent* e) override;
    void initializeGL() override;
    void paintGL() override;

private:
    bool presentFrame() override;
    bool wantsNextFrame() const override { return moving_ || waiting_ > 0; }

    std::unique_ptr<MeshSceneRenderer> renderer_;
    MeshScene scene_;
    SceneCamera camera_;
    SceneLights lights_;
    bool dirty_ = true;
    bool moving_ = false;
    uint64_t presented_ = 0;
    int lastUploads_ = 0;
    int waiting_ = 0;
    QString error_;
};

}  // namespace zevor::render
