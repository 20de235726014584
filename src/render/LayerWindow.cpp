#include "render/LayerWindow.h"

#include "render/GLRenderer.h"
#include "render/RenderContext.h"
#include "render/TextureSource.h"

#include <QEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace zevor::render {

namespace {

bool shows(const Layer& l, const FrameClock& clock, int depth) {
    if (depth > 64 || l.isHidden()) return false;
    const Contents& c = l.contents();
    if (c.source && clock.arrivedThisFrame(c.source->origin())) return true;
    if (c.layer && shows(*c.layer, clock, depth + 1)) return true;
    for (const auto& s : l.sublayers())
        if (shows(*s, clock, depth + 1)) return true;
    return false;
}

}  // namespace

bool showsArrivedFrame(const Layer& root, const FrameClock& clock) {
    return clock.anyArrivedThisFrame() && shows(root, clock, 0);
}

LayerWindow::LayerWindow(std::function<double()> clock, QWindow* parent)
    : QWindow(parent), clock_(std::move(clock)) {
    setSurfaceType(QSurface::OpenGLSurface);
    // One window waits for the vertical blank; the others never block on theirs.
    paces_ = FrameClock::shared().claimPacing(this);
    QSurfaceFormat f = surfaceFormat();
    f.setSwapInterval(paces_ ? 1 : 0);
    setFormat(f);
    FrameClock::shared().addPresenter(this);
}

LayerWindow::~LayerWindow() {
    FrameClock::shared().removePresenter(this);
    FrameClock::shared().releasePacing(this);
    releaseGL();
}

void LayerWindow::releaseGL() {
    if (!renderer_) return;
    // The renderer deletes its objects in whatever context is current. The
    // native window may be gone already (its top level was hidden first):
    // never let that be another window's context, whose vertex arrays carry
    // the same names (the main window went black for good that way).
    bool current = false;
    QOffscreenSurface surface;
    if (context_) {
        surface.setFormat(context_->format());
        surface.create();
        current = context_->makeCurrent(&surface);
    }
    if (!current)
        if (QOpenGLContext* other = QOpenGLContext::currentContext()) other->doneCurrent();
    renderer_.reset();
    if (current) context_->doneCurrent();
}

QString LayerWindow::presenterName() const {
    for (const QWindow* w = this; w; w = w->parent())
        if (!w->title().isEmpty()) return w->title();
    return objectName();
}

void LayerWindow::setRoot(LayerPtr root) {
    root_ = std::move(root);
    scheduleRedraw();
}

void LayerWindow::scheduleRedraw() {
    force_ = true;
    FrameClock::shared().requestFrame();
}

bool LayerWindow::event(QEvent* e) {
    if (e->type() == QEvent::UpdateRequest) {
        scheduleRedraw();
        return true;
    }
    return QWindow::event(e);
}

void LayerWindow::exposeEvent(QExposeEvent*) {
    // Shown or uncovered: its contents are undefined until drawn, so draw now.
    if (isExposed()) {
        force_ = true;
        draw(false);
    }
}

void LayerWindow::resizeEvent(QResizeEvent*) { scheduleRedraw(); }

bool LayerWindow::presentFrame() {
    if (!isExposed()) return false;
    const double now = clock_ ? clock_() : 0.0;
    const bool animating = root_ && root_->animatesAt(now);
    const bool changed = Layer::changeSerial() != drawnSerial_ || animating ||
                         (root_ && showsArrivedFrame(*root_, FrameClock::shared()));
    if (!force_ && !changed) {
        animating_ = false;
        return false;
    }
    return draw(changed);
}

bool LayerWindow::draw(bool changed) {
    if (!isExposed()) return false;
    if (!context_) {
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(requestedFormat());
        context_->setShareContext(shareContext());
        if (!context_->create()) {
            context_.reset();
            return false;
        }
    }
    if (!context_->makeCurrent(this)) return false;
    if (!renderer_) renderer_ = std::make_unique<GLRenderer>();
    const double now = clock_ ? clock_() : 0.0;
    const double scale = devicePixelRatio();
    const QSize px = size() * scale;
    force_ = false;
    if (root_) {
        if (root_->bounds().size() != QSizeF(size())) {
            root_->setAnchorPoint(QPointF(0, 0));
            root_->setPosition(QPointF(0, 0));
            root_->setBounds(QRectF(QPointF(0, 0), QSizeF(size())));
        }
        renderer_->render(*root_, px, scale, now);
        drawnSerial_ = Layer::changeSerial();
        animating_ = root_->animatesAt(now);
    } else {
        drawnSerial_ = Layer::changeSerial();
        animating_ = false;
    }
    context_->swapBuffers(this);
    ++presented_;
    if (changed) ++changedFrames_;
    emit framePresented();
    return true;
}

}  // namespace zevor::render
