/*
 * Starts each effect on a player of its own and keeps it alive in voices_ until it ends, fails, is
 * pushed out by newer ones or is stopped. Callbacks identify their player by address.
 */
#include "playback/SoundEffects.h"

#include <algorithm>

namespace zevor {

void SoundEffectPlayer::play(const QString& file, double volume, const std::optional<QString>& deviceId) {
    std::shared_ptr<MediaPlayer> p = backend_.createPlayer(false);
    p->setAudioDevice(deviceId);
    p->setVolume(std::clamp(volume, 0.0, 1.0));
    // A raw pointer, since a shared_ptr held by the player's own callbacks would keep it alive for
    // good.
    const MediaPlayer* raw = p.get();
    // A finished or unplayable effect frees its voice (later, never inside
    // the player's own callback stack).
    p->addEndObserver([this, raw] { drop(raw); });
    p->setOnStatus([this, raw](MediaPlayer::Status s) {
        if (s == MediaPlayer::Status::failed) drop(raw);
    });
    p->load(file);
    p->play();
    voices_.push_back(std::move(p));
    while (int(voices_.size()) > kMaxVoices) voices_.pop_front();  // the oldest ends
    if (onChange_) onChange_();
}

void SoundEffectPlayer::stopAll() {
    if (voices_.empty()) return;
    voices_.clear();
    if (onChange_) onChange_();
}

void SoundEffectPlayer::drop(const MediaPlayer* p) {
    auto it = std::find_if(voices_.begin(), voices_.end(), [&](const auto& v) { return v.get() == p; });
    // Already gone, for example after stopAll(): nothing changed, so no notice.
    if (it == voices_.end()) return;
    voices_.erase(it);
    if (onChange_) onChange_();
}

}  // namespace zevor
