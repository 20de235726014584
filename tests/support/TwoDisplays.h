#pragma once
// Runs the current test again in a child process whose Qt offscreen platform
// has two displays: "DP-1" (main, 1920 × 1080) and "HDMI-1" at its right.

#include <QSize>

namespace zevor::test {

// True in a one-screen process: the current test then ran in the child, and
// its result is taken (the caller returns). False in the child itself.
bool ranWithTwoDisplays(QSize second = QSize(1280, 800));

}  // namespace zevor::test
