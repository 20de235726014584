#pragma once
// The engine's sound: the show's device and master level, where each element
// of a clip plays and how loud, the live sources of clips, the always-on live
// audio of the show and its sound effects.

#include "model/Cue.h"
#include "playback/LiveAudio.h"
#include "playback/PlaybackClip.h"

#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zevor {

class MediaBackend;
class SoundEffectPlayer;

class EngineAudio {
public:
    // Either may be null: no effects, or live sources stay silent.
    EngineAudio(MediaBackend* media, LiveAudioFactory* live);
    EngineAudio(const EngineAudio&) = delete;
    EngineAudio& operator=(const EngineAudio&) = delete;
    ~EngineAudio();

    // Setters return whether the value changed.
    const std::optional<QString>& deviceUID() const { return deviceUID_; }
    bool setDeviceUID(std::optional<QString> uid);
    const std::set<QString>& availableUIDs() const { return availableUIDs_; }
    void setAvailableUIDs(std::set<QString> uids);
    double masterVolume() const { return masterVolume_; }
    // A NaN or infinity keeps the level (it must never reach a player or the show file).
    bool setMasterVolume(double v);

    // The device `cue` plays on now (none: the system default).
    std::optional<QString> deviceFor(const Cue& cue) const;
    // Each element's player and live source on its device; unchanged devices are not set again.
    void route(PlaybackClip& clip) const;
    // Each element at its cue's level × the master × the clip's opacity.
    void applyVolumes(PlaybackClip& clip) const;
    // Opens the live sources of a clip going on air (not the always-on ones).
    void openLiveSources(PlaybackClip& clip) const;

    // The always-on live cues of the show: new ones open, gone ones stop; they
    // follow the master level and the show's device.
    void syncAlwaysOn(const std::vector<Cue>& cues);
    size_t alwaysOnCount() const { return alwaysOn_.size(); }

    void playEffect(const QString& path, double volume, const Cue& cue);
    int effectCount() const;

private:
    void updateAlwaysOn();

    MediaBackend* media_;
    LiveAudioFactory* live_;
    std::optional<QString> deviceUID_;
    std::set<QString> availableUIDs_;
    double masterVolume_ = 1;
    struct AlwaysOnEntry {
        QString source;
        std::unique_ptr<LiveAudio> audio;
    };
    std::map<QUuid, AlwaysOnEntry> alwaysOn_;
    std::map<QUuid, Cue> alwaysOnCues_;
    std::unique_ptr<SoundEffectPlayer> effects_;
};

}  // namespace zevor
