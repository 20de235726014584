#pragma once
// Where the output windows shown as ordinary windows are, for the
// identification cards that stand over them. Main thread only.

#include <QRect>
#include <QUuid>

#include <map>

namespace zevor {

class DisplayCoordinator;

// The frame, in screen points, of every output window of `coordinator` that
// is visible and not full screen; empty without a coordinator.
std::map<QUuid, QRect> windowedOutputFrames(const DisplayCoordinator* coordinator);

}  // namespace zevor
