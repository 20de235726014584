#pragma once
// Spreads costly drawing over passes of the event loop: within one pass,
// drawing goes on while less than the budget has been spent since the pass's
// first draw; what is left waits for the next pass, so no pass holds the main
// thread for long however much arrives at once. A pass whose end was never
// told (drawing done outside the event loop, as a grab) ends by itself once it
// is much older than its budget.

#include <cstdint>
#include <functional>
#include <utility>

namespace zevor::media {

class PassBudget {
public:
    using Clock = std::function<std::int64_t()>;  // nanoseconds, monotonic

    PassBudget(std::int64_t budgetNs, Clock clock) : budget_(budgetNs), clock_(std::move(clock)) {}

    bool inPass() const { return inPass_; }
    // The first draw of a pass is always allowed, so every pass makes progress.
    bool mayDraw() {
        const std::int64_t now = clock_();
        if (!inPass_ || now - start_ > 25 * budget_) {
            inPass_ = true;
            start_ = now;
            return true;
        }
        return now - start_ < budget_;
    }
    void endPass() { inPass_ = false; }

private:
    std::int64_t budget_;
    Clock clock_;
    bool inPass_ = false;
    std::int64_t start_ = 0;
};

}  // namespace zevor::media
