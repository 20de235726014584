#pragma once
// A widget that shows a scene of SceneNodes (the projection study's room),
// with four-times multisampling. The frame clock repaints it only when its
// scene, its camera or a texture it shows changed, or while its camera moves;
// otherwise it draws nothing. Needs Qt OpenGL Widgets (see LayerWidget.h).

#include "render/FrameClock.h"
#include "render/SceneNode.h"

#include <QOpenGLWidget>

#include <functional>
#include <memory>
#include <vector>

namespace zevor::render {

class SceneRenderer;

class SceneWidget : public QOpenGLWidget, private FramePresenter {
    Q_OBJECT
public:
    explicit SceneWidget(QWidget* parent = nullptr);
    ~SceneWidget() override;

    // A new list of nodes (`serial` moves when their geometry did).
    void setScene(std::vector<SceneNode> nodes, uint64_t serial);
    const std::vector<SceneNode>& nodes() const { return nodes_; }
    void setCamera(const SceneCamera& camera);
    const SceneCamera& camera() const { return camera_; }
    void setLights(const SceneLights& lights);
    // A texture shown by the scene has a new picture.
    void textureChanged();
    // Asked in each frame for the camera now; true while a move runs (the
    // widget keeps drawing until it ends).
    std::function<bool(SceneCamera&)> cameraMove;

    uint64_t framesPresented() const override { return presented_; }
    QString presenterName() const override;
    // Why nothing can be drawn (Italian), empty while it can.
    QString errorText() const { return error_; }

protected:
    bool event(QEvent* e) override;
    void initializeGL() override;
    void paintGL() override;

private:
    bool presentFrame() override;
    bool wantsNextFrame() const override { return moving_; }
    void changed();

    std::unique_ptr<SceneRenderer> renderer_;
    std::vector<SceneNode> nodes_;
    uint64_t serial_ = 0;
    SceneCamera camera_;
    SceneLights lights_;
    bool dirty_ = true;
    bool moving_ = false;
    uint64_t presented_ = 0;
    QString error_;
};

}  // namespace zevor::render
