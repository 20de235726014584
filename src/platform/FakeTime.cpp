/*
 * Runs scheduled tasks on a clock that moves only in advance(). tasks_ is ordered by due time and
 * then id, and dueOf_ leads from an id back to its due time so that cancel() can rebuild the key;
 * both maps must change together. A running task may schedule or cancel others, because advance()
 * takes the first entry afresh each round.
 */
#include "platform/FakeTime.h"

#include <cmath>

namespace zevor {

VirtualTime::VirtualTime(double start, QDateTime wallStart)
    : now_(start), start_(start), wallStart_(std::move(wallStart)) {}

Scheduler::TaskId VirtualTime::schedule(double due, Task task) {
    const TaskId id = ++next_;
    tasks_.emplace(std::make_pair(due, id), std::move(task));
    dueOf_[id] = due;
    return id;
}

Scheduler::TaskId VirtualTime::after(double seconds, std::function<void()> fn) {
    // A negative, infinite or NaN delay becomes 0, so the task runs at the next advance(), even
    // advance(0).
    const double d = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    return schedule(now_ + d, {std::move(fn), 0});
}

Scheduler::TaskId VirtualTime::every(double seconds, std::function<void()> fn) {
    // A repeating task needs a positive period, or advance() would never end.
    const double d = std::isfinite(seconds) && seconds > 1e-6 ? seconds : 1e-6;
    return schedule(now_ + d, {std::move(fn), d});
}

void VirtualTime::cancel(TaskId id) {
    auto it = dueOf_.find(id);
    if (it == dueOf_.end()) return;
    tasks_.erase({it->second, id});
    dueOf_.erase(it);
}

void VirtualTime::advance(double seconds) {
    const double end = now_ + (std::isfinite(seconds) && seconds > 0 ? seconds : 0);
    // The small margin lets a task run when rounding put its due time just past the end.
    while (!tasks_.empty() && tasks_.begin()->first.first <= end + 1e-12) {
        auto node = tasks_.extract(tasks_.begin());
        const TaskId id = node.key().second;
        now_ = std::max(now_, node.key().first);
        Task task = std::move(node.mapped());
        dueOf_.erase(id);
        if (task.interval > 0) {
            // Re-arm under the same id before running, so the task may cancel itself.
            tasks_.emplace(std::make_pair(now_ + task.interval, id), Task{task.fn, task.interval});
            // With a period of 2, advance(5) from 1000 runs the task at 1002 and 1004 and leaves
            // it due at 1006.
            dueOf_[id] = now_ + task.interval;
        }
        task.fn();
    }
    now_ = end;
}

}  // namespace zevor
