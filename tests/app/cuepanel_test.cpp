// The share of the height between the CUE area and the panel under it.
#include "app/CuePanelLayout.h"

#include <gtest/gtest.h>

using namespace zevor::cuePanel;

namespace {
const Heights docked{24, 216, 360};
const Heights detached{24, 130, 130};
}  // namespace

TEST(CuePanelLayout, UntouchedTheCueAreaKeepsItsRowsAndAShortPanelFolds) {
    const int needs = 28 + twoTileRows;
    struct Case {
        int total;
        Heights h;
        int panel;
    } cases[] = {
        {440, docked, 24},                     // the default window: no room, folded
        {needs + 215, docked, 24},             // one point short of usable
        {needs + 216, docked, 216},            // just usable
        {needs + 300, docked, 300},            // all the room there is
        {needs + 900, docked, 360},            // never more than its full height
        {440, detached, 24},                   // the master alone does not fit either
        {needs + 130, detached, 130},
        {needs + 500, detached, 130},
        {10, docked, 24},                      // smaller than the header: the header
    };
    for (const auto& c : cases)
        EXPECT_EQ(panelHeight(c.total, needs, c.h, -1), c.panel) << c.total << " " << c.h.wanted;
}

TEST(CuePanelLayout, TheOperatorsChoiceIsKeptWithinWhatFits) {
    const int needs = 28 + twoTileRows;
    EXPECT_EQ(panelHeight(440, needs, docked, 300, true), 300);  // chosen over the rows
    EXPECT_EQ(panelHeight(440, needs, docked, 24, true), 24);
    EXPECT_EQ(panelHeight(1000, needs, docked, 24, true), 24);   // folded stays folded in a big window
    EXPECT_EQ(panelHeight(1000, needs, docked, 900, true), 360);
    EXPECT_EQ(panelHeight(300, needs, docked, 360, true), 276);  // the header-high CUE area at least
    EXPECT_EQ(panelHeight(1000, needs, docked, 0, true), 24);
    EXPECT_EQ(panelHeight(1000, needs, detached, 360, true), 130);  // stored docked, now detached
}

// Relaunched with a height from last time: the CUE area's two rows come first.
TEST(CuePanelLayout, AHeightFromTheLastLaunchGivesWayToTheCueRows) {
    const int needs = 28 + twoTileRows;
    struct Case {
        int total;
        Heights h;
        int stored;
        int panel;
    } cases[] = {
        {needs + 900, docked, 300, 300},  // room enough: as it was
        {needs + 900, docked, 900, 360},  // never more than its full height
        {needs + 250, docked, 300, 250},  // a smaller window: what the rows leave
        {needs + 216, docked, 300, 216},  // down to what is usable
        {needs + 215, docked, 300, 24},   // below that: folded
        {440, docked, 360, 24},           // no room beside the rows
        {440, docked, 24, 24},            // folded stays folded
        {needs + 900, docked, 24, 24},
        {needs + 900, detached, 360, 130},
        {needs + 100, detached, 130, 24},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panelHeight(c.total, needs, c.h, c.stored), c.panel) << c.total << " " << c.stored;
}

TEST(CuePanelLayout, AnExplicitRequestLeavesTheCueAreaOneRow) {
    const int least = 28 + tileRow + 16;
    EXPECT_EQ(requestedHeight(440, least, docked, 360), 440 - least);
    EXPECT_EQ(requestedHeight(1000, least, docked, 360), 360);
    EXPECT_EQ(requestedHeight(1000, least, docked, 9999), 360);
    EXPECT_EQ(requestedHeight(1000, least, docked, 0), 24);
    EXPECT_EQ(requestedHeight(100, least, docked, 360), 24);  // no room at all: the header
    EXPECT_EQ(requestedHeight(440, least, detached, 130), 130);
}
