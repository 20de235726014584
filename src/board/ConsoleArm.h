#pragma once
// The console's double-click safety: a first click arms a box or prize, a second click on it
// within three seconds presses it, and the arm lapses after three seconds on the scheduler.

#include "platform/Time.h"

#include <functional>
#include <optional>

namespace zevor::board {

class ConsoleArm {
public:
    static constexpr double kDisarmSeconds = 3.0;

    explicit ConsoleArm(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~ConsoleArm() { cancelDisarm(); }
    ConsoleArm(const ConsoleArm&) = delete;
    ConsoleArm& operator=(const ConsoleArm&) = delete;

    const std::optional<int>& armed() const { return armed_; }
    // Called whenever `armed` changes, also when the arm lapses.
    std::function<void()> onChanged;

    // A click on box or prize `number`. True when the press is to be sent now: the open box
    // always fires; with the safety on, the first click only arms.
    bool tap(int number, bool withBoxes, const std::optional<int>& revealing, bool safetyOn);

private:
    void set(std::optional<int> value);
    void cancelDisarm();

    Scheduler& scheduler_;
    std::optional<int> armed_;
    std::optional<Scheduler::TaskId> disarm_;
};

}  // namespace zevor::board
