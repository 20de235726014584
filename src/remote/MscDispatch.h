#pragma once
// What a MIDI Show Control command does to the show.

#include "remote/MidiParser.h"

namespace zevor {

class ShowController;

// GO fires the cue it names (or the standby cue), STOP stops the cue it names
// (or everything), ALL_OFF stops everything, RESET stops everything and puts
// the first cue in standby. False for another device, an unknown command or
// a cue number that names no cue.
bool dispatchMSC(const MSCCommand& command, uint8_t ownDeviceID, ShowController& show);

}  // namespace zevor
