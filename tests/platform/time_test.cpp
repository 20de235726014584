#include "platform/FakeTime.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zevor;

TEST(VirtualTime, RunsDueTasksInOrderWithTheClockAtTheirDueTime) {
    VirtualTime t(100);
    std::vector<std::pair<int, double>> ran;
    t.after(2, [&] { ran.push_back({2, t.now()}); });
    t.after(1, [&] { ran.push_back({1, t.now()}); });
    t.post([&] { ran.push_back({0, t.now()}); });
    auto cancelled = t.after(1.5, [&] { ran.push_back({9, t.now()}); });
    t.cancel(cancelled);
    t.advance(1.9);
    EXPECT_EQ(ran, (std::vector<std::pair<int, double>>{{0, 100}, {1, 101}}));
    EXPECT_DOUBLE_EQ(t.now(), 101.9);
    t.advance(0.1);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[2].first, 2);
}

TEST(VirtualTime, RepeatingTaskRunsEachPeriodUntilItCancelsItself) {
    VirtualTime t(0);
    int count = 0;
    Scheduler::TaskId id = 0;
    id = t.every(0.5, [&] {
        if (++count == 3) t.cancel(id);
    });
    t.advance(10);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(t.pendingCount(), 0u);
}

TEST(VirtualTime, WallClockMovesWithMediaClock) {
    VirtualTime t(0, QDateTime(QDate(2026, 3, 29), QTime(1, 0)));
    t.advance(90);
    EXPECT_EQ(t.wall().now(), QDateTime(QDate(2026, 3, 29), QTime(1, 1, 30)));
}
