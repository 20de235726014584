#pragma once
// Where a cue's sound goes and how loud it plays: pure functions the engine
// applies on every tick.

#include "model/Cue.h"

#include <QString>

#include <optional>
#include <set>

namespace zevor {

// The cue's device, else the show's; only when that device is present now.
// None means the system default output (a missing device never loses sound).
std::optional<QString> resolvedDeviceUID(const std::optional<QString>& cueDevice,
                                         const std::optional<QString>& showDevice,
                                         const std::set<QString>& available);
std::optional<QString> resolvedDeviceUID(const Cue& cue, const std::optional<QString>& showDevice,
                                         const std::set<QString>& available);

// The device of one element of a clip: the element cue's own, else the clip
// cue's (composition elements follow the composition), then resolved.
std::optional<QString> elementDeviceUID(const Cue& elementCue, const Cue& clipCue,
                                        const std::optional<QString>& showDevice,
                                        const std::set<QString>& available);

// 0 when muted, else the volume clamped to 0 … 1 (NaN gives 0).
double ownVolume(const Cue& cue);
// An element on air: own × group × master × opacity, where group is 1 for an
// ordinary clip and the composition's own volume for a composition clip
// (`clipCue` of kind composition); master and opacity clamped to 0 … 1.
double elementVolume(const Cue& elementCue, const Cue& clipCue, double masterVolume, double opacity);
// Always-on live audio: not faded with any clip.
double alwaysOnVolume(const Cue& cue, double masterVolume);
// Sound effects: the given level clamped × master clamped.
double effectVolume(double volume, double masterVolume);
// Player volumes are written only on a change above 0.0005 (the tick runs 60
// times a second for every clip).
bool volumeChanged(double current, double target);

// The sound-server side of a device id: mpv's "audio-device" value for a sink
// name ("pulse/<sink>"), "auto" for the default output.
QString mpvAudioDevice(const std::optional<QString>& sinkName);
// mpv's "volume" property is cubic (perceived loudness): gain g plays at
// volume 100 × ∛g, so that the linear gain the engine computes is what comes out.
double mpvVolumeForGain(double linear);
double gainForMpvVolume(double mpvVolume);

}  // namespace zevor
