#include "render/LayerWindow.h"

#include "render/DrawThread.h"
#include "render/GLRenderer.h"
#include "render/RenderContext.h"
#include "render/TextureSource.h"

#include <QEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPlatformSurfaceEvent>

#include <atomic>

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

// The window's drawing thread: it draws the newest frame handed over and
// swaps. Made and ended on the main thread.
class LayerWindow::Drawer {
public:
    struct Frame {
        LayerPtr root;  // frozen
        QSize pixels;
        double scale = 1;
        double now = 0;
        double arrival = -1;  // FrameClock::now() of the first new picture in it (one dropped is never shown)
        bool changed = false;
    };

    // Null when no context can be made for `window`.
    static std::unique_ptr<Drawer> start(LayerWindow* window) {
        auto thread = DrawThread::start(window->requestedFormat(), QStringLiteral("vostrane.draw"));
        if (!thread) return nullptr;
        return std::unique_ptr<Drawer>(new Drawer(window, std::move(thread)));
    }

    // Replaces a frame not drawn yet: only the newest picture is worth drawing.
    void post(Frame f) {
        // A frame replaced before it was drawn passes its change on.
        if (f.changed) changed_ = true;
        thread_->post(0, 0, [this, f = std::move(f)](DrawThread& t) { draw(t, f); });
    }

    void setTurnOrder(int order) { thread_->setTurnOrder(order); }

    // Waits for the frame being drawn, if any; the renderer's objects are
    // deleted in `cleanup`'s context (none: left to the share group).
    void stop(QSurface* cleanup) { thread_->stop(cleanup); }

private:
    Drawer(LayerWindow* window, std::unique_ptr<DrawThread> thread) : window_(window), thread_(std::move(thread)) {}

    void draw(DrawThread& t, const Frame& f) {
        const bool changed = changed_.exchange(false) || f.changed;
        QOpenGLContext& context = t.context();
        if (!context.makeCurrent(window_)) return;
        GLRenderer* renderer = f.root ? t.renderer() : nullptr;
        if (renderer) {
            renderer->setReleaseDeferred(true);
            renderer->render(*f.root, f.pixels, f.scale, f.now);
        } else {
            QOpenGLFunctions* gl = context.functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
        context.swapBuffers(window_);
        const double swapped = FrameClock::now();
        // What this frame left unused is freed once every window had its
        // turn, not before the next window's frame.
        if (renderer && !releasePosted_.exchange(true))
            thread_->post(kReleaseKey, 0, [this](DrawThread& t) { release(t); }, kReleaseOrder);
        // Counted on the main thread; dropped with the window if it goes first.
        QMetaObject::invokeMethod(
            window_, [w = window_, changed, arrival = f.arrival, swapped] { w->presented(changed, arrival, swapped); },
            Qt::QueuedConnection);
    }

    void release(DrawThread& t) {
        releasePosted_ = false;
        if (!t.context().makeCurrent(window_)) return;
        if (GLRenderer* renderer = t.renderer()) renderer->releaseUnused();
    }

    static constexpr uint64_t kReleaseKey = 1;
    static constexpr int kReleaseOrder = 4;  // after every window's frame
    LayerWindow* window_;
    std::atomic<bool> changed_ = false;
    std::atomic<bool> releasePosted_ = false;
    std::unique_ptr<DrawThread> thread_;
};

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
    // The native window may be gone already (its top level went first): the
    // renderer's objects go in a surface of their own, never another window's
    // context, whose vertex arrays carry the same names.
    if (drawer_) {
        QOffscreenSurface surface;
        surface.setFormat(requestedFormat());
        surface.create();
        stopDrawing(surface.isValid() ? &surface : nullptr);
    }
}

void LayerWindow::stopDrawing(QSurface* cleanup) {
    if (!drawer_) return;
    drawer_->stop(cleanup);
    drawer_.reset();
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

void LayerWindow::setDrawOrder(int order) {
    drawOrder_ = order;
    if (drawer_) drawer_->setTurnOrder(order);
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
    // The thread draws into the native window: it ends before the window does.
    if (e->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        stopDrawing(this);
    return QWindow::event(e);
}

void LayerWindow::exposeEvent(QExposeEvent*) {
    // Shown or uncovered: its contents are undefined until drawn, so draw now.
    if (isExposed()) {
        force_ = true;
        draw(false, false);
    }
}

void LayerWindow::resizeEvent(QResizeEvent*) { scheduleRedraw(); }

bool LayerWindow::presentFrame() {
    if (!isExposed()) return false;
    const double now = clock_ ? clock_() : 0.0;
    const bool animating = root_ && root_->animatesAt(now);
    const bool moving = animating || (root_ && showsArrivedFrame(*root_, FrameClock::shared()));
    const bool changed = Layer::changeSerial() != drawnSerial_ || moving;
    if (!force_ && !changed) {
        animating_ = false;
        return false;
    }
    // A change anywhere moves the serial: only a new copy of this tree is drawn.
    return draw(changed, !force_ && !moving);
}

bool LayerWindow::draw(bool changed, bool onlyANewCopy) {
    if (!isExposed()) return false;
    if (!drawer_) {
        drawer_ = Drawer::start(this);
        if (!drawer_) return false;
        // It draws in the order its frames are handed over.
        drawer_->setTurnOrder(drawOrder_);
    }
    Drawer::Frame frame;
    frame.now = clock_ ? clock_() : 0.0;
    frame.scale = devicePixelRatio();
    frame.pixels = size() * frame.scale;
    frame.changed = changed;
    frame.arrival = FrameClock::shared().firstArrivalThisFrame();
    force_ = false;
    if (root_) {
        if (root_->bounds().size() != QSizeF(size())) {
            root_->setAnchorPoint(QPointF(0, 0));
            root_->setPosition(QPointF(0, 0));
            root_->setBounds(QRectF(QPointF(0, 0), QSizeF(size())));
        }
        root_->pruneAnimations(frame.now);
        frame.root = snapshot_.take(root_);
        animating_ = root_->animatesAt(frame.now);
    } else {
        animating_ = false;
    }
    drawnSerial_ = Layer::changeSerial();
    if (onlyANewCopy && frame.root == lastPosted_) return false;
    lastPosted_ = frame.root;
    drawer_->post(std::move(frame));
    return true;
}

void LayerWindow::presented(bool changed, double arrival, double swapped) {
    lastSwap_ = swapped;
    lastArrival_ = arrival;
    ++presented_;
    if (changed) ++changedFrames_;
    emit framePresented();
}

}  // namespace zevor::render
