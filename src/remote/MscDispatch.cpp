/*
 * Maps a parsed Show Control command onto calls of the show controller once its device number has
 * been accepted.
 */
#include "remote/MscDispatch.h"

#include "control/ShowController.h"

namespace zevor {

bool dispatchMSC(const MSCCommand& c, uint8_t ownDeviceID, ShowController& show) {
    if (!c.addresses(ownDeviceID)) return false;
    switch (c.command) {
    case MSCCommand::go:
        // With a cue the show's own answer is passed on; without one the command counts as
        // handled.
        if (c.cue) return show.goCue(*c.cue);
        show.go();
        return true;
    case MSCCommand::stop:
        if (c.cue) return show.stopCue(*c.cue);
        show.stopAll();
        return true;
    case MSCCommand::allOff:
        show.stopAll();
        return true;
    case MSCCommand::reset:
        show.stopAll();
        show.moveStandbyToFirst(true);
        return true;
    default: return false;
    }
}

}  // namespace zevor
