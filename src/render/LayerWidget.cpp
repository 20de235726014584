#include "render/LayerWidget.h"

#include "render/GLRenderer.h"
#include "render/RenderContext.h"

namespace zevor::render {

LayerWidget::LayerWidget(std::function<double()> clock, QWidget* parent)
    : QOpenGLWidget(parent), clock_(std::move(clock)) {
    setFormat(surfaceFormat());
    poll_.setTimerType(Qt::PreciseTimer);
    poll_.setInterval(16);
    connect(&poll_, &QTimer::timeout, this, &LayerWidget::poll);
    poll_.start();
}

LayerWidget::~LayerWidget() {
    makeCurrent();
    renderer_.reset();
    doneCurrent();
}

void LayerWidget::setRoot(LayerPtr root) {
    root_ = std::move(root);
    update();
}

void LayerWidget::initializeGL() { renderer_ = std::make_unique<GLRenderer>(); }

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
    drawnSerial_ = Layer::changeSerial();
    if (!renderer_ || !root_) return;
    const double scale = devicePixelRatioF();
    renderer_->render(*root_, QSize(int(width() * scale), int(height() * scale)), scale,
                      clock_ ? clock_() : 0.0);
}

void LayerWidget::poll() {
    if (!isVisible() || !root_) return;
    const double now = clock_ ? clock_() : 0.0;
    if (Layer::changeSerial() != drawnSerial_ || root_->animatesAt(now)) update();
}

}  // namespace zevor::render
