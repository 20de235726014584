#include "render/LayerWidget.h"

#include "render/DrawingTurns.h"
#include "render/GLRenderer.h"
#include "render/LayerWindow.h"
#include "render/RenderContext.h"

namespace zevor::render {

LayerWidget::LayerWidget(std::function<double()> clock, QWidget* parent)
    : QOpenGLWidget(parent), clock_(std::move(clock)) {
    setFormat(surfaceFormat());
    FrameClock::shared().addPresenter(this);
    composeWidgetWindowsInTurns();
}

LayerWidget::~LayerWidget() {
    FrameClock::shared().removePresenter(this);
    const DrawingTurn turn;
    makeCurrent();
    renderer_.reset();
    doneCurrent();
}

QString LayerWidget::presenterName() const {
    return objectName().isEmpty() ? window()->windowTitle() : objectName();
}

void LayerWidget::setRoot(LayerPtr root) {
    root_ = std::move(root);
    update();
}

// Any of the widget's events may draw, make its frame buffer or its context.
bool LayerWidget::event(QEvent* e) {
    const DrawingTurn turn;
    return QOpenGLWidget::event(e);
}

void LayerWidget::initializeGL() {
    if (QOpenGLContext* c = context()) learnRasteriser(*c);
    renderer_ = std::make_unique<GLRenderer>();
    // Pictures another context let go are freed only once this one draws
    // again, which a widget with nothing new to show would not do: it draws
    // once more (a pixel cleared in its picture would show at the next composition).
    renderer_->setFlushRequest(queuedFlushRequest(*this, [this] { update(); }));
}

void LayerWidget::resizeGL(int, int) {
    const QSizeF size(width(), height());
    const double scale = devicePixelRatioF();
    if (size != lastSize_ || scale != lastScale_) {
        lastSize_ = size;
        lastScale_ = scale;
        if (onGeometry) onGeometry(size, scale);
    }
}

void LayerWidget::paintGL() {
    ++presented_;
    if (changedPending_) ++changedFrames_;
    changedPending_ = false;
    if (!renderer_ || !root_) {
        drawnSerial_ = Layer::changeSerial();
        return;
    }
    const double scale = devicePixelRatioF();
    const double now = clock_ ? clock_() : 0.0;
    renderer_->render(*root_, QSize(int(width() * scale), int(height() * scale)), scale, now);
    drawnSerial_ = Layer::changeSerial();
    animating_ = root_->animatesAt(now);
}

bool LayerWidget::presentFrame() {
    if (!isVisible() || !root_) {
        animating_ = false;
        return false;
    }
    const double now = clock_ ? clock_() : 0.0;
    if (Layer::changeSerial() == drawnSerial_ && !root_->animatesAt(now) &&
        !showsArrivedFrame(*root_, FrameClock::shared())) {
        animating_ = false;
        return false;
    }
    changedPending_ = true;
    update();
    return true;
}

}  // namespace zevor::render
