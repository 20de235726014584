#include "render/DrawingTurns.h"

#include "render/RenderContext.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSurface>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace zevor::render {

namespace {

std::atomic<int> softwareRasteriser{-1};  // not known yet, no, yes

class Turns {
public:
    // `expected`: a drawing thread handed a frame (expect()) arriving for it.
    void take(bool mainThread, int order, bool expected = false) {
        std::unique_lock lock(mutex_);
        if (mainThread) {
            ++mainWaiting_;
            served_.wait(lock, [&] { return !busy_ && (drawing_.empty() || !lastWasMain_); });
            --mainWaiting_;
            lastWasMain_ = true;
        } else {
            if (expected) --expected_[std::clamp(order, kFirstOrder, kLastOrder) - kFirstOrder];
            const uint64_t mine = next_++;
            const auto since = std::chrono::steady_clock::now();
            drawing_.push_back(Waiter{order, mine, 0});
            // A thread handed a frame before this one's may still be waking:
            // it is waited for, a bounded time.
            const auto free = [&] {
                return !busy_ && next() == mine && (mainWaiting_ == 0 || lastWasMain_) &&
                       (!expectedBefore(order) || std::chrono::steady_clock::now() - since >= expectedHold);
            };
            while (!free()) {
                if (expectedBefore(order)) served_.wait_until(lock, since + expectedHold);
                else served_.wait(lock);
            }
            for (auto it = drawing_.begin(); it != drawing_.end();) {
                if (it->ticket == mine) {
                    it = drawing_.erase(it);
                } else {
                    ++it->passed;
                    ++it;
                }
            }
            lastWasMain_ = false;
        }
        busy_ = true;
    }
    // A drawing thread of `order` was handed work (+1) that it will take the
    // turn for, or the work was dropped unstarted (-1).
    void expect(int order, int delta) {
        {
            std::lock_guard lock(mutex_);
            expected_[std::clamp(order, kFirstOrder, kLastOrder) - kFirstOrder] += delta;
        }
        if (delta < 0) served_.notify_all();
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return mainWaiting_ + int(drawing_.size());
    }
    void give() {
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        served_.notify_all();
    }
    // How long a later order waits for announced work whose thread has not asked yet.
    std::chrono::milliseconds expectedHold{20};

private:
    struct Waiter {
        int order;
        uint64_t ticket;
        int passed;  // turns given to others while it waited
    };
    // The drawing thread served next: the lowest order, in the order they
    // asked, unless one was passed over twice already: then the first such.
    uint64_t next() const {
        const Waiter* best = nullptr;
        for (const Waiter& w : drawing_)
            if (w.passed >= kMaxPassed) return w.ticket;
            else if (!best || w.order < best->order) best = &w;
        return best ? best->ticket : 0;
    }
    static constexpr int kMaxPassed = 2;
    bool expectedBefore(int order) const {
        for (int o = kFirstOrder; o < std::clamp(order, kFirstOrder, kLastOrder); ++o)
            if (expected_[o - kFirstOrder] > 0) return true;
        return false;
    }
    static constexpr int kFirstOrder = -4;
    static constexpr int kLastOrder = 4;
    int expected_[kLastOrder - kFirstOrder + 1] = {};  // work announced per order, not taken up yet

    std::mutex mutex_;
    std::condition_variable served_;
    bool busy_ = false;
    bool lastWasMain_ = false;
    int mainWaiting_ = 0;
    std::vector<Waiter> drawing_;  // in the order they asked
    uint64_t next_ = 0;
};

Turns& turns() {
    static Turns t;
    return t;
}

thread_local int held = 0;  // nesting depth of this thread's turn
thread_local int turnOrder = 0;

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void enter() {
    if (held++ == 0) turns().take(onMainThread(), turnOrder);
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

void setDrawingTurnOrder(int order) { turnOrder = order; }

bool expectDrawingTurn(int order) {
    if (!drawsInTurns()) return false;
    turns().expect(order, 1);
    return true;
}

void dropExpectedTurn(int order) { turns().expect(order, -1); }

ExpectedTurn::ExpectedTurn(int order) : taken_(drawsInTurns()) {
    // Within a turn already, or announced before a GPU was known: only the announcement goes.
    if (taken_ && held++ == 0) turns().take(onMainThread(), order, true);
    else turns().expect(order, -1);
}

ExpectedTurn::~ExpectedTurn() {
    if (taken_) leave();
}

int threadsWaitingForTheTurn() { return turns().waiting(); }

bool holdsDrawingTurn() { return held > 0; }

bool drawsInTurns() { return softwareRasteriser.load(std::memory_order_relaxed) != 0; }

void setExpectedTurnHoldForTesting(int ms) { turns().expectedHold = std::chrono::milliseconds(ms < 0 ? 20 : ms); }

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
        turns().take(onMainThread(), turnOrder);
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
