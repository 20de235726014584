// The turns OpenGL work takes on a software rasteriser: the main thread goes
// next but never twice running while a drawing thread waits, and a thread
// holding the turn can wait for another that needs it.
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
    void TearDown() override { setDrawsInTurnsForTesting(-1); }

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
