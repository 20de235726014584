#include "render/DrawingTurns.h"

#include "render/RenderContext.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSurface>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zevor::render {

namespace {

std::atomic<int> softwareRasteriser{-1};  // not known yet, no, yes

class Turns {
public:
    void take(bool mainThread) {
        std::unique_lock lock(mutex_);
        if (mainThread) {
            ++mainWaiting_;
            served_.wait(lock, [&] { return !busy_ && (drawingWaiting_ == 0 || !lastWasMain_); });
            --mainWaiting_;
            lastWasMain_ = true;
        } else {
            const uint64_t mine = next_++;
            ++drawingWaiting_;
            served_.wait(lock, [&] { return !busy_ && serving_ == mine && (mainWaiting_ == 0 || lastWasMain_); });
            --drawingWaiting_;
            ++serving_;
            lastWasMain_ = false;
        }
        busy_ = true;
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return mainWaiting_ + drawingWaiting_;
    }
    void give() {
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        served_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable served_;
    bool busy_ = false;
    bool lastWasMain_ = false;
    int mainWaiting_ = 0;
    int drawingWaiting_ = 0;
    uint64_t next_ = 0;
    uint64_t serving_ = 0;
};

Turns& turns() {
    static Turns t;
    return t;
}

thread_local int held = 0;  // nesting depth of this thread's turn

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void enter() {
    if (held++ == 0) turns().take(onMainThread());
}

void leave() {
    if (--held == 0) turns().give();
}

// Delivers the events in which Qt composes a widget window with OpenGL (an
// update or an exposure flushes it; a resize or a surface's end changes its
// swap chain) inside a turn: the event is sent again from within the turn,
// which this filter then lets through.
class CompositionTurns final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (held > 0 || !watched->isWindowType()) return false;
        switch (event->type()) {
        case QEvent::UpdateRequest:
        case QEvent::Expose:
        case QEvent::Resize:
        case QEvent::PlatformSurface:
            break;
        default:
            return false;
        }
        if (!drawsInTurns() || !watched->inherits("QWidgetWindow") ||
            static_cast<QWindow*>(watched)->surfaceType() == QSurface::RasterSurface)
            return false;
        const DrawingTurn turn;
        QCoreApplication::sendEvent(watched, event);
        return true;
    }
};

}  // namespace

void learnRasteriser(QOpenGLContext& current) {
    if (softwareRasteriser.load(std::memory_order_relaxed) >= 0) return;
    int expected = -1;
    softwareRasteriser.compare_exchange_strong(expected, isSoftwareRasteriser(current) ? 1 : 0);
}

int threadsWaitingForTheTurn() { return turns().waiting(); }

bool holdsDrawingTurn() { return held > 0; }

bool drawsInTurns() { return softwareRasteriser.load(std::memory_order_relaxed) != 0; }

void setDrawsInTurnsForTesting(int state) { softwareRasteriser = state < 0 ? -1 : (state ? 1 : 0); }

DrawingTurn::DrawingTurn(bool needed) : taken_(needed && drawsInTurns()) {
    if (taken_) enter();
}

DrawingTurn::~DrawingTurn() {
    if (taken_) leave();
}

TurnLent::TurnLent() : depth_(held) {
    if (depth_ > 0) {
        held = 0;
        turns().give();
    }
}

TurnLent::~TurnLent() {
    if (depth_ > 0) {
        turns().take(onMainThread());
        held = depth_;
    }
}

void composeWidgetWindowsInTurns() {
    static QPointer<CompositionTurns> filter;
    QCoreApplication* app = QCoreApplication::instance();
    if (filter || !app) return;
    filter = new CompositionTurns(app);
    app->installEventFilter(filter);
}

}  // namespace zevor::render
