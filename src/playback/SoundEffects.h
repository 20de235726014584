#pragma once
// Short sounds played on top of the show (the prize-board sounds): at most
// eight at once; a ninth ends the oldest. Effects keep the device and level
// they started with: they are never routed again nor faded.

#include "playback/MediaPlayer.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace zevor {

class SoundEffectPlayer {
public:
    static constexpr int kMaxVoices = 8;

    explicit SoundEffectPlayer(MediaBackend& backend) : backend_(backend) {}

    // Plays `file` on `deviceId` (none: the default output) at the linear gain
    // `volume` (already multiplied by the master level; clamped to 0 … 1).
    // A file that cannot be played plays nothing and reports nothing.
    void play(const QString& file, double volume, const std::optional<QString>& deviceId);
    // Ends every effect.
    void stopAll();
    // Effects still sounding, oldest first.
    int voiceCount() const { return int(voices_.size()); }
    const MediaPlayer* voice(int i) const { return voices_.at(size_t(i)).get(); }
    // Called after every change of the list (the engine's observed member).
    void setOnChange(std::function<void()> fn) { onChange_ = std::move(fn); }

private:
    void drop(const MediaPlayer* p);

    MediaBackend& backend_;
    std::deque<std::shared_ptr<MediaPlayer>> voices_;
    std::function<void()> onChange_;
};

}  // namespace zevor
