#pragma once
// What the sound stack adds to the call server: the return-audio capture it
// starts while a guest is connected, and the guests' voices as live audio.

#include "calls/CallServer.h"
#include "playback/LiveAudio.h"

#include <memory>

namespace zevor::calls {

class CallSystem;

// Captures the chosen input and broadcasts it through `hub`; none when the input cannot be opened.
CallServer::ReturnAudioFactory returnAudioFactory(CallHub& hub);
// The voice of one slot, played by the engine's cues that take it.
std::unique_ptr<LiveAudio> openCallVoice(CallSystem& calls, int slot);

}  // namespace zevor::calls
