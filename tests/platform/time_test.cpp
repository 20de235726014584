#include "platform/FakeTime.h"
#include "platform/Time.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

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

// The QTimer scheduler of the application, on real time: a cancelled task
// never runs again, whoever cancels it and however the event loop is nested
// (a nested loop is what a modal dialog or a wait for a worker gives).
TEST(MainScheduler, ACancelledTaskNeverRunsAgain) {
    Scheduler& s = mainScheduler();
    // Runs the event loop until the sentinel ran `turns` times: the cancelled
    // task, had it stayed alive, would have been due many times by then.
    auto spin = [&](int turns) {
        int seen = 0;
        QEventLoop loop;
        const Scheduler::TaskId sentinel = s.every(0.005, [&] {
            if (++seen == turns) loop.quit();
        });
        loop.exec();
        s.cancel(sentinel);
    };
    enum class Who { outside, itself, anotherTask, taskThenModalWait };
    for (Who who : {Who::outside, Who::itself, Who::anotherTask, Who::taskThenModalWait}) {
        SCOPED_TRACE(int(who));
        int runs = 0, runsAtCancel = -1;
        Scheduler::TaskId id = 0;
        QEventLoop firstRuns;
        id = s.every(0.005, [&] {
            ++runs;
            if (who == Who::itself && runs == 3) {
                s.cancel(id);
                runsAtCancel = runs;
            }
            if (runs == 3) firstRuns.quit();
        });
        Scheduler::TaskId other = 0;
        if (who == Who::anotherTask)
            other = s.every(0.001, [&] {
                if (runs >= 3 && runsAtCancel < 0) {
                    s.cancel(id);
                    runsAtCancel = runs;
                }
            });
        int runsInWait = -1;
        if (who == Who::taskThenModalWait)
            other = s.every(0.001, [&] {
                if (runs < 3 || runsAtCancel >= 0) return;
                s.cancel(id);
                runsAtCancel = runs;
                spin(30);  // a wait inside a task: no deferred work runs at this depth
                runsInWait = runs;
            });
        firstRuns.exec();
        if (who == Who::taskThenModalWait) {
            spin(1);
            EXPECT_EQ(runsInWait, runsAtCancel);
        }
        if (who == Who::outside) {
            s.cancel(id);
            runsAtCancel = runs;
        }
        spin(1);
        ASSERT_GE(runsAtCancel, 3);
        spin(30);
        EXPECT_EQ(runs, runsAtCancel);
        s.cancel(other);
    }
    // A one-shot cancelled before its time never runs either.
    bool ran = false;
    s.cancel(s.after(0, [&] { ran = true; }));
    spin(5);
    EXPECT_FALSE(ran);
}

// A task still pending when the application ends goes with it: its timer is
// owned by the application, not left behind at exit.
TEST(MainScheduler, PendingTasksBelongToTheApplication) {
    Scheduler& s = mainScheduler();
    auto* app = QCoreApplication::instance();
    ASSERT_NE(app, nullptr);
    const auto before = app->findChildren<QTimer*>().size();
    const Scheduler::TaskId once = s.after(3600, [] {});
    const Scheduler::TaskId repeating = s.every(3600, [] {});
    EXPECT_EQ(app->findChildren<QTimer*>().size(), before + 2);
    s.cancel(once);
    s.cancel(repeating);
}
