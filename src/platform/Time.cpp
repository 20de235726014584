#include "platform/Time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <unordered_map>

namespace zevor {

namespace {

class SteadyClock final : public MediaClock {
public:
    SteadyClock() { timer_.start(); }
    double now() const override { return double(timer_.nsecsElapsed()) * 1e-9; }

private:
    QElapsedTimer timer_;
};

class SystemWallClock final : public WallClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class QtScheduler final : public Scheduler {
public:
    TaskId after(double seconds, std::function<void()> fn) override { return start(seconds, std::move(fn), true); }
    TaskId every(double seconds, std::function<void()> fn) override { return start(seconds, std::move(fn), false); }
    void cancel(TaskId id) override {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        // Stopped now: deleteLater() alone leaves a due repeating timer firing
        // until the event loop gets back to this depth.
        if (QTimer* t = it->second) {
            t->stop();
            t->disconnect();
            t->deleteLater();
        }
        timers_.erase(it);
    }

private:
    TaskId start(double seconds, std::function<void()> fn, bool once) {
        const TaskId id = ++next_;
        auto* t = new QTimer(owner());
        t->setTimerType(Qt::PreciseTimer);
        t->setSingleShot(once);
        t->setInterval(seconds > 0 ? int(seconds * 1000.0 + 0.5) : 0);
        timers_[id] = t;
        QObject::connect(t, &QTimer::timeout, t, [this, id, once, fn = std::move(fn)]() {
            if (!timers_.contains(id)) return;
            if (once) {
                // Keeps the function alive while it runs: cancel() drops the connection.
                auto run = fn;
                cancel(id);
                run();
                return;
            }
            fn();
        });
        t->start();
        return id;
    }

    // The timers belong to the application, so that tasks still pending when
    // it ends (and timers whose deleteLater() never ran) go with it.
    QObject* owner() {
        if (!owner_ && QCoreApplication::instance()) owner_ = new QObject(QCoreApplication::instance());
        return owner_;
    }

    TaskId next_ = 0;
    std::unordered_map<TaskId, QPointer<QTimer>> timers_;
    QPointer<QObject> owner_;
};

}  // namespace

MediaClock& systemMediaClock() {
    static SteadyClock c;
    return c;
}

WallClock& systemWallClock() {
    static SystemWallClock c;
    return c;
}

Scheduler& mainScheduler() {
    static QtScheduler s;
    return s;
}

}  // namespace zevor
