#include "render/LayerWindow.h"

#include "render/GLRenderer.h"
#include "render/RenderContext.h"

#include <QEvent>
#include <QOpenGLContext>

namespace zevor::render {

LayerWindow::LayerWindow(std::function<double()> clock, QWindow* parent)
    : QWindow(parent), clock_(std::move(clock)) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(surfaceFormat());
}

LayerWindow::~LayerWindow() {
    if (context_ && renderer_ && context_->makeCurrent(this)) {
        renderer_.reset();
        context_->doneCurrent();
    }
}

void LayerWindow::setRoot(LayerPtr root) {
    root_ = std::move(root);
    scheduleRedraw();
}

void LayerWindow::scheduleRedraw() {
    force_ = true;
    if (!pending_ && isExposed()) {
        pending_ = true;
        requestUpdate();
    }
}

bool LayerWindow::event(QEvent* e) {
    if (e->type() == QEvent::UpdateRequest) {
        pending_ = false;
        renderNow();
        return true;
    }
    return QWindow::event(e);
}

void LayerWindow::exposeEvent(QExposeEvent*) {
    if (isExposed()) {
        force_ = true;
        renderNow();
    }
}

void LayerWindow::resizeEvent(QResizeEvent*) { scheduleRedraw(); }

void LayerWindow::renderNow() {
    if (!isExposed()) return;
    const double now = clock_ ? clock_() : 0.0;
    const bool animating = root_ && root_->animatesAt(now);
    const bool changed = Layer::changeSerial() != drawnSerial_;
    if (force_ || changed || animating) {
        if (!context_) {
            context_ = std::make_unique<QOpenGLContext>();
            context_->setFormat(surfaceFormat());
            context_->setShareContext(shareContext());
            if (!context_->create()) {
                context_.reset();
                return;
            }
        }
        if (!context_->makeCurrent(this)) return;
        if (!renderer_) renderer_ = std::make_unique<GLRenderer>();
        const double scale = devicePixelRatio();
        const QSize px = size() * scale;
        drawnSerial_ = Layer::changeSerial();
        force_ = false;
        if (root_) {
            if (root_->bounds().size() != QSizeF(size())) {
                root_->setAnchorPoint(QPointF(0, 0));
                root_->setPosition(QPointF(0, 0));
                root_->setBounds(QRectF(QPointF(0, 0), QSizeF(size())));
                drawnSerial_ = Layer::changeSerial();
            }
            renderer_->render(*root_, px, scale, now);
        }
        context_->swapBuffers(this);
        emit framePresented();
    }
    // Keep watching the tree at the refresh rate: the swap above waits for the
    // vertical blank, and an idle window only compares two counters per frame.
    pending_ = true;
    requestUpdate();
}

}  // namespace zevor::render
