// The turns OpenGL work takes on a software rasteriser: the main thread goes
// next but never twice running while a drawing thread waits, drawing threads
// go by their order (an output before the panes, even one still waking up),
// none passed over more than twice, and a thread holding the turn can wait
// for another that needs it.
#include "render/DrawingTurns.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace zevor::render;

namespace {

class DrawingTurns : public ::testing::Test {
protected:
    void SetUp() override { setDrawsInTurnsForTesting(1); }
    void TearDown() override {
        setDrawsInTurnsForTesting(-1);
        setExpectedTurnHoldForTesting(-1);
    }

    void record(const char* who) {
        std::lock_guard lock(mutex_);
        order_.push_back(who);
    }
    std::vector<std::string> order() {
        std::lock_guard lock(mutex_);
        return order_;
    }

    std::mutex mutex_;
    std::vector<std::string> order_;
};

bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000) return false;
        QThread::msleep(1);
    }
    return true;
}

TEST_F(DrawingTurns, TheMainThreadGoesBeforeWaitingDrawingThreadsButNotTwiceRunning) {
    std::atomic<bool> holding{false}, release{false};
    std::thread first([&] {
        const DrawingTurn turn;
        holding = true;
        record("first");
        while (!release) QThread::msleep(1);
    });
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
    std::thread second([&] {
        const DrawingTurn turn;
        record("second");
    });
    ASSERT_TRUE(waitUntil([] { return threadsWaitingForTheTurn() == 1; }));
    // The first lets go once the main thread waits behind the second.
    std::thread releaser([&] {
        waitUntil([] { return threadsWaitingForTheTurn() == 2; });
        release = true;
    });
    {
        const DrawingTurn turn;
        record("main");
    }
    {
        // Straight again: the drawing thread waiting goes first.
        const DrawingTurn turn;
        record("main again");
    }
    first.join();
    second.join();
    releaser.join();
    const std::vector<std::string> want{"first", "main", "second", "main again"};
    EXPECT_EQ(order(), want);
}

// Drawing threads of `orders` ask in that order while `hold` keeps the turn;
// returns who drew in what order once it let go.
std::vector<int> servedInOrder(const std::vector<int>& orders, std::mutex& m) {
    std::atomic<bool> holding{false}, release{false};
    std::vector<int> served;
    std::thread hold([&] {
        const DrawingTurn turn;
        holding = true;
        while (!release) QThread::msleep(1);
    });
    waitUntil([&] { return holding.load(); });
    std::vector<std::thread> threads;
    for (size_t i = 0; i < orders.size(); ++i) {
        threads.emplace_back([&, i] {
            setDrawingTurnOrder(orders[i]);
            const DrawingTurn turn;
            std::lock_guard lock(m);
            served.push_back(int(i));
        });
        waitUntil([&] { return threadsWaitingForTheTurn() == int(i) + 1; });
    }
    release = true;
    hold.join();
    for (auto& t : threads) t.join();
    return served;
}

TEST_F(DrawingTurns, DrawingThreadsGoByTheirOrderButNoneIsPassedOverMoreThanTwice) {
    // Threads 0 and 1 are panes (0), 2 PROGRAM (-3), 3 an output (-2).
    EXPECT_EQ(servedInOrder({0, 0, -3, -2}, mutex_), (std::vector<int>{2, 3, 0, 1}));
    // Four outputs waiting: the pane that asked first goes after two of them.
    EXPECT_EQ(servedInOrder({0, -2, -2, -2, -2}, mutex_), (std::vector<int>{1, 2, 0, 3, 4}));
}

TEST_F(DrawingTurns, WorkHandedToAnOutputHoldsLaterOrdersUntilItsThreadArrives) {
    std::atomic<bool> holding{false}, release{false};
    std::thread hold([&] {
        const DrawingTurn turn;
        holding = true;
        while (!release) QThread::msleep(1);
    });
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
    // The output's frame is handed over first; its thread wakes after a pane's.
    setExpectedTurnHoldForTesting(20000);
    ASSERT_TRUE(expectDrawingTurn(-2));
    std::thread pane([&] {
        setDrawingTurnOrder(0);
        const DrawingTurn turn;
        record("pane");
    });
    ASSERT_TRUE(waitUntil([] { return threadsWaitingForTheTurn() == 1; }));
    release = true;
    hold.join();
    // The pane waits for the output (a bounded time: 20 s here).
    std::thread output([&] {
        const ExpectedTurn turn(-2);
        record("output");
    });
    output.join();
    pane.join();
    EXPECT_EQ(order(), (std::vector<std::string>{"output", "pane"}));

    // Work dropped before its thread took it holds nobody.
    order_.clear();
    ASSERT_TRUE(expectDrawingTurn(-2));
    dropExpectedTurn(-2);
    std::thread alone([&] {
        setDrawingTurnOrder(0);
        const DrawingTurn turn;
        record("pane");
    });
    alone.join();
    EXPECT_EQ(order(), std::vector<std::string>{"pane"});
}

TEST_F(DrawingTurns, NestedTurnsAreOneAndALentTurnLetsAnotherThreadDraw) {
    std::atomic<int> value{0}, seen{-1};
    std::thread later;
    {
        const DrawingTurn outer;
        {
            const DrawingTurn inner;  // no wait on itself
            EXPECT_TRUE(holdsDrawingTurn());
        }
        EXPECT_TRUE(holdsDrawingTurn()) << "the inner turn gave up the outer one";
        std::atomic<bool> drew{false};
        std::thread helper([&] {
            const DrawingTurn turn;
            drew = true;
        });
        {
            const TurnLent lent;
            EXPECT_FALSE(holdsDrawingTurn());
            helper.join();  // a thread that needs the turn
        }
        EXPECT_TRUE(drew);
        EXPECT_TRUE(holdsDrawingTurn());
        later = std::thread([&] {
            const DrawingTurn turn;
            seen = value.load();
        });
        ASSERT_TRUE(waitUntil([] { return threadsWaitingForTheTurn() == 1; }));
        value = 1;  // inside the turn taken back: the other thread sees it
    }
    later.join();
    EXPECT_EQ(seen, 1) << "another thread drew while the turn was taken back";
}

TEST_F(DrawingTurns, OnAGpuNothingWaits) {
    setDrawsInTurnsForTesting(0);
    std::atomic<bool> holding{false}, release{false};
    std::thread other([&] {
        const DrawingTurn turn;
        holding = true;
        while (!release) QThread::msleep(1);
    });
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
    {
        const DrawingTurn turn;  // would wait for `other` on a software rasteriser
        EXPECT_FALSE(holdsDrawingTurn());
    }
    release = true;
    other.join();
}

}  // namespace
