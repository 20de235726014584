// The double-click safety on virtual time.
#include "board/ConsoleArm.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::board;

TEST(ConsoleArm, AFirstClickArmsASecondWithinThreeSecondsPresses) {
    VirtualTime time;
    ConsoleArm arm(time);
    int changes = 0;
    arm.onChanged = [&] { ++changes; };
    EXPECT_FALSE(arm.tap(5, true, std::nullopt, true));
    EXPECT_EQ(arm.armed(), 5);
    time.advance(2.9);
    EXPECT_TRUE(arm.tap(5, true, std::nullopt, true));
    EXPECT_EQ(arm.armed(), std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(time.pendingCount(), 0u);
}

TEST(ConsoleArm, TheArmLapsesAfterThreeSecondsAndTheNextClickArmsAgain) {
    VirtualTime time;
    ConsoleArm arm(time);
    EXPECT_FALSE(arm.tap(5, true, std::nullopt, true));
    time.advance(3.0);
    EXPECT_EQ(arm.armed(), std::nullopt);
    time.advance(1.0);
    EXPECT_FALSE(arm.tap(5, true, std::nullopt, true));
    EXPECT_EQ(arm.armed(), 5);
}

TEST(ConsoleArm, AnotherItemMovesTheArmAndRestartsItsThreeSeconds) {
    VirtualTime time;
    ConsoleArm arm(time);
    EXPECT_FALSE(arm.tap(5, true, std::nullopt, true));
    time.advance(2.0);
    EXPECT_FALSE(arm.tap(7, true, std::nullopt, true));
    EXPECT_EQ(arm.armed(), 7);
    // The lapse of 5's arm was cancelled: it does not clear 7's.
    time.advance(1.5);
    EXPECT_EQ(arm.armed(), 7);
    time.advance(1.4);
    EXPECT_EQ(arm.armed(), 7);
    time.advance(0.1);
    EXPECT_EQ(arm.armed(), std::nullopt);
    EXPECT_EQ(time.pendingCount(), 0u);
}

TEST(ConsoleArm, TheOpenBoxAndASafetyOffFireAtOnce) {
    VirtualTime time;
    ConsoleArm arm(time);
    EXPECT_TRUE(arm.tap(5, true, 5, true));  // the open box confirms on one click
    EXPECT_EQ(arm.armed(), std::nullopt);
    EXPECT_TRUE(arm.tap(3, false, std::nullopt, false));
    // Without boxes a "revealing" box number means nothing: the safety still holds.
    EXPECT_FALSE(arm.tap(3, false, 3, true));
    EXPECT_EQ(arm.armed(), 3);
    // Switching the safety off leaves the arm until the next click, which fires and disarms.
    EXPECT_TRUE(arm.tap(4, false, std::nullopt, false));
    EXPECT_EQ(arm.armed(), std::nullopt);
    EXPECT_EQ(time.pendingCount(), 0u);
}

TEST(ConsoleArm, AConsoleClosedWhileArmedLeavesNoTaskBehind) {
    VirtualTime time;
    {
        ConsoleArm arm(time);
        arm.tap(2, true, std::nullopt, true);
        EXPECT_EQ(time.pendingCount(), 1u);
    }
    EXPECT_EQ(time.pendingCount(), 0u);
    time.advance(5);
}
