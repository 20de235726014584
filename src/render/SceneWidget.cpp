/*
 * Keeps the scene state and draws it only on demand. The setters store a value, set dirty_ and ask
 * the shared clock for a frame; presentFrame() answers with update(), after which Qt calls
 * paintGL(), which clears the flag and passes the stored state to the renderer. That renderer
 * exists only once initializeGL() has run.
 */
#include "render/SceneWidget.h"

#include "render/DrawingTurns.h"
#include "render/RenderContext.h"
#include "render/SceneRenderer.h"

namespace zevor::render {

SceneWidget::SceneWidget(QWidget* parent) : QOpenGLWidget(parent) {
    QSurfaceFormat format = surfaceFormat();
    format.setSamples(4);
    setFormat(format);
    FrameClock::shared().addPresenter(this);
    composeWidgetWindowsInTurns();
}

SceneWidget::~SceneWidget() {
    // Leave the clock first, so it holds no pointer to a dying widget. The renderer's destructor
    // then needs this context current.
    FrameClock::shared().removePresenter(this);
    const DrawingTurn turn;
    makeCurrent();
    renderer_.reset();
    doneCurrent();
}

QString SceneWidget::presenterName() const {
    return objectName().isEmpty() ? QStringLiteral("SceneWidget") : objectName();
}

void SceneWidget::changed() {
    dirty_ = true;
    FrameClock::shared().requestFrame();
}

void SceneWidget::setScene(std::vector<SceneNode> nodes, uint64_t serial) {
    nodes_ = std::move(nodes);
    serial_ = serial;
    changed();
}

void SceneWidget::setCamera(const SceneCamera& camera) {
    if (camera == camera_) return;
    camera_ = camera;
    changed();
}

void SceneWidget::setLights(const SceneLights& lights) {
    if (lights == lights_) return;
    lights_ = lights;
    changed();
}

void SceneWidget::textureChanged() { changed(); }

bool SceneWidget::event(QEvent* e) {
    const DrawingTurn turn;
    return QOpenGLWidget::event(e);
}

void SceneWidget::initializeGL() {
    if (QOpenGLContext* c = context()) learnRasteriser(*c);
    renderer_ = std::make_unique<SceneRenderer>();
    error_ = renderer_->errorText();
}

void SceneWidget::paintGL() {
    ++presented_;
    dirty_ = false;
    if (!renderer_) return;
    const double scale = devicePixelRatioF();
    // width() counts logical pixels: 400 at a ratio of 1.5 gives 600 device pixels.
    renderer_->render(nodes_, serial_, camera_, lights_, QSize(int(width() * scale), int(height() * scale)));
}

bool SceneWidget::presentFrame() {
    moving_ = false;
    if (cameraMove) {
        SceneCamera c = camera_;
        moving_ = cameraMove(c);
        // A move that leaves the camera unchanged causes no repaint, though moving_ still asks for
        // the next frame.
        if (!(c == camera_)) {
            camera_ = c;
            dirty_ = true;
        }
    }
    // While hidden, dirty_ stays set, so the change is kept until the widget shows.
    if (!isVisible() || !dirty_) return false;
    update();
    return true;
}

}  // namespace zevor::render
