#pragma once
// Time is injected: production code reads a MediaClock and schedules through a
// Scheduler; tests use VirtualTime (FakeTime.h) and advance it by hand.

#include <QDateTime>

#include <cstdint>
#include <functional>

namespace zevor {

// Monotonic seconds (the clock every fade ramp is timed on).
class MediaClock {
public:
    virtual ~MediaClock() = default;
    virtual double now() const = 0;
};

// Wall-clock time for the log, the schedule and file names.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual QDateTime now() const = 0;
};

// Work on the main thread, later. Ids are never reused; cancelling an id that
// already ran or was cancelled does nothing.
class Scheduler {
public:
    using TaskId = uint64_t;
    virtual ~Scheduler() = default;
    // Runs `fn` once after `seconds` (0 or less: on the next main-loop turn).
    virtual TaskId after(double seconds, std::function<void()> fn) = 0;
    // Runs `fn` every `seconds` until cancelled.
    virtual TaskId every(double seconds, std::function<void()> fn) = 0;
    virtual void cancel(TaskId id) = 0;
    TaskId post(std::function<void()> fn) { return after(0, std::move(fn)); }
};

// Production implementations.
MediaClock& systemMediaClock();
WallClock& systemWallClock();
// QTimer-based (precise timers); must be used from the main thread.
Scheduler& mainScheduler();

}  // namespace zevor
