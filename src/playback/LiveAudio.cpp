/*
 * Routes a live source id to the factory: callSlot() parses the call form, and openLiveAudio()
 * treats every id it rejects, such as "call:" or "call:x", as a capture device.
 */
#include "playback/LiveAudio.h"

namespace zevor {

std::optional<int> callSlot(const QString& sourceID) {
    static const QString prefix = QStringLiteral("call:");
    if (!sourceID.startsWith(prefix)) return std::nullopt;
    const QStringView rest = QStringView(sourceID).mid(prefix.size());
    if (rest.isEmpty()) return std::nullopt;
    // Checked by hand because toInt() would also accept a sign, as in "call:-1".
    for (QChar c : rest)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const int slot = rest.toInt(&ok);
    if (!ok) return std::nullopt;  // too many digits for a slot
    return slot;
}

std::unique_ptr<LiveAudio> openLiveAudio(LiveAudioFactory& factory, const QString& sourceID) {
    if (auto slot = callSlot(sourceID)) return factory.openCall(*slot);
    return factory.openCapture(sourceID);
}

}  // namespace zevor
