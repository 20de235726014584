/*
 * Repaints a mesh scene on the frame clock's demand. Changes set `dirty_` and ask for a frame;
 * presentFrame() turns the flag into update(), and paintGL() clears it and draws. paintGL() sets
 * it again while geometry waits for its upload, so the following frames carry on.
 */
#include "render/MeshSceneWidget.h"

#include "render/DrawingTurns.h"
#include "render/MeshSceneRenderer.h"
#include "render/RenderContext.h"

namespace zevor::render {

MeshSceneWidget::MeshSceneWidget(QWidget* parent) : QOpenGLWidget(parent) {
    QSurfaceFormat format = surfaceFormat();
    format.setSamples(4);
    format.setDepthBufferSize(24);
    setFormat(format);
    FrameClock::shared().addPresenter(this);
    composeWidgetWindowsInTurns();
}

MeshSceneWidget::~MeshSceneWidget() {
    FrameClock::shared().removePresenter(this);
    // The renderer's destructor deletes GL names only with a context current, so it goes between
    // makeCurrent() and doneCurrent().
    const DrawingTurn turn;
    makeCurrent();
    renderer_.reset();
    doneCurrent();
}

QString MeshSceneWidget::presenterName() const {
    return objectName().isEmpty() ? QStringLiteral("MeshSceneWidget") : objectName();
}

void MeshSceneWidget::sceneChanged() {
    dirty_ = true;
    FrameClock::shared().requestFrame();
}

void MeshSceneWidget::setCamera(const SceneCamera& camera) {
    if (camera == camera_) return;
    camera_ = camera;
    sceneChanged();
}

void MeshSceneWidget::setLights(const SceneLights& lights) {
    if (lights == lights_) return;
    lights_ = lights;
    sceneChanged();
}

bool MeshSceneWidget::event(QEvent* e) {
    // Qt's paint and resize handling passes through here, so the turn also covers initializeGL()
    // and paintGL().
    const DrawingTurn turn;
    return QOpenGLWidget::event(e);
}

void MeshSceneWidget::initializeGL() {
    if (QOpenGLContext* c = context()) learnRasteriser(*c);
    renderer_ = std::make_unique<MeshSceneRenderer>();
    error_ = renderer_->errorText();
}

void MeshSceneWidget::paintGL() {
    ++presented_;
    dirty_ = false;
    if (!renderer_) return;
    // The widget's size is in logical units: 400 by 300 at a ratio of 2 draws 800 by 600 pixels.
    const double scale = devicePixelRatioF();
    renderer_->render(scene_, camera_, lights_, QSize(int(width() * scale), int(height() * scale)));
    lastUploads_ = renderer_->lastStats().uploads;
    waiting_ = renderer_->lastStats().waiting;
    // What waits goes in the next frames.
    if (waiting_ > 0) dirty_ = true;
}

// The move works on a copy of the camera, and only a real difference causes a repaint. Its last
// step is still drawn when it returns false, since `dirty_` is set apart from `moving_`.
bool MeshSceneWidget::presentFrame() {
    moving_ = false;
    if (cameraMove) {
        SceneCamera c = camera_;
        moving_ = cameraMove(c);
        if (!(c == camera_)) {
            camera_ = c;
            dirty_ = true;
        }
    }
    if (!isVisible() || !dirty_) return false;
    update();
    return true;
}

}  // namespace zevor::render
