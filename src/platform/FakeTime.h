#pragma once
// Virtual time for tests and for zevor-probe scripts: nothing moves until
// advance() is called, and due tasks run in time order (ties in the order they
// were scheduled).

#include "platform/Time.h"

#include <map>
#include <utility>

namespace zevor {

class VirtualTime final : public MediaClock, public Scheduler {
public:
    explicit VirtualTime(double start = 1000.0,
                         QDateTime wallStart = QDateTime(QDate(2026, 1, 5), QTime(10, 0)));

    // MediaClock
    double now() const override { return now_; }
    // Wall-clock view that moves with the media clock.
    WallClock& wall() { return wall_; }
    QDateTime wallNow() const { return wallStart_.addMSecs(qint64((now_ - start_) * 1000.0)); }
    // Sets the wall clock alone; from here on it moves with the media clock.
    void setWallNow(const QDateTime& t) { wallStart_ = t.addMSecs(-qint64((now_ - start_) * 1000.0)); }

    // Scheduler
    TaskId after(double seconds, std::function<void()> fn) override;
    TaskId every(double seconds, std::function<void()> fn) override;
    void cancel(TaskId id) override;

    // Moves time forward by `seconds`, running every task that falls due on the way
    // (the clock reads each task's due time while it runs).
    void advance(double seconds);
    // Runs the tasks due now (those posted for the next turn).
    void runPending() { advance(0); }
    size_t pendingCount() const { return tasks_.size(); }

private:
    struct Task {
        std::function<void()> fn;
        double interval;  // 0 for one-shot
    };
    class Wall final : public WallClock {
    public:
        explicit Wall(const VirtualTime& t) : t_(t) {}
        QDateTime now() const override { return t_.wallNow(); }

    private:
        const VirtualTime& t_;
    };

    TaskId schedule(double due, Task task);

    double now_;
    double start_;
    QDateTime wallStart_;
    Wall wall_{*this};
    TaskId next_ = 0;
    std::map<std::pair<double, TaskId>, Task> tasks_;  // (due, id) keeps ties in order
    std::map<TaskId, double> dueOf_;
};

}  // namespace zevor
