#include "board/ConsoleArm.h"

namespace zevor::board {

bool ConsoleArm::tap(int number, bool withBoxes, const std::optional<int>& revealing, bool safetyOn) {
    cancelDisarm();
    if (withBoxes && revealing == number) {
        set(std::nullopt);
        return true;
    }
    if (safetyOn && armed_ != number) {
        set(number);
        // The task forgets itself before clearing, so a lapsed arm never clears a newer one:
        // every new arm cancels the task of the one before.
        disarm_ = scheduler_.after(kDisarmSeconds, [this] {
            disarm_.reset();
            set(std::nullopt);
        });
        return false;
    }
    set(std::nullopt);
    return true;
}

void ConsoleArm::set(std::optional<int> value) {
    if (armed_ == value) return;
    armed_ = value;
    if (onChanged) onChanged();
}

void ConsoleArm::cancelDisarm() {
    if (disarm_) scheduler_.cancel(*disarm_);
    disarm_.reset();
}

}  // namespace zevor::board
