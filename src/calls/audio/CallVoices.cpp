/*
 * Connects call audio to its users: captured input goes out through the hub, and a slot's media
 * gets a player.
 */
#include "calls/audio/CallVoices.h"

#include "calls/CallSystem.h"
#include "calls/audio/CallAudioPlayer.h"
#include "calls/audio/ReturnAudioCapture.h"

namespace zevor::calls {

CallServer::ReturnAudioFactory returnAudioFactory(CallHub& hub) {
    // The factory and its captures keep a reference to the hub, which must outlive them.
    return [&hub](const QString& uid) -> std::shared_ptr<void> {
        auto capture = std::make_shared<ReturnAudioCapture>(
            uid, [&hub](const QByteArray& message) { hub.broadcast(message, false); });
        if (!capture->running()) return nullptr;
        return capture;
    };
}

std::unique_ptr<LiveAudio> openCallVoice(CallSystem& calls, int slot) {
    if (slot < 1 || slot > kSlotCount) return nullptr;
    return std::make_unique<CallAudioPlayer>(calls.media(slot));
}

}  // namespace zevor::calls
