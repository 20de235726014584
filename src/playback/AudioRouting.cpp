/*
 * Chooses the output device for a cue and multiplies its volume factors into one linear gain, then
 * translates both into mpv's terms. Each factor passes through the same clamp first, so a product
 * stays within 0 … 1.
 */
#include "playback/AudioRouting.h"

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {
// The finite test comes first because clamp would let NaN through; infinity also gives 0.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
}  // namespace

std::optional<QString> resolvedDeviceUID(const std::optional<QString>& cueDevice,
                                         const std::optional<QString>& showDevice,
                                         const std::set<QString>& available) {
    // The choice is made before presence is checked: a cue whose own device is missing goes to the
    // system default, not to the show's device.
    const std::optional<QString>& wanted = cueDevice ? cueDevice : showDevice;
    if (!wanted || !available.contains(*wanted)) return std::nullopt;
    return wanted;
}

std::optional<QString> resolvedDeviceUID(const Cue& cue, const std::optional<QString>& showDevice,
                                         const std::set<QString>& available) {
    return resolvedDeviceUID(cue.audioDeviceUID, showDevice, available);
}

std::optional<QString> elementDeviceUID(const Cue& elementCue, const Cue& clipCue,
                                        const std::optional<QString>& showDevice,
                                        const std::set<QString>& available) {
    const auto& own = elementCue.audioDeviceUID ? elementCue.audioDeviceUID : clipCue.audioDeviceUID;
    return resolvedDeviceUID(own, showDevice, available);
}

double ownVolume(const Cue& cue) { return cue.muted ? 0.0 : unit(cue.volume); }

double elementVolume(const Cue& elementCue, const Cue& clipCue, double masterVolume, double opacity) {
    // For an ordinary clip the clip cue's volume is left out. With element 0.5, composition 0.5,
    // master 0.8 and opacity 1 the result is 0.2.
    const double group = clipCue.kind == CueKind::composition ? ownVolume(clipCue) : 1.0;
    return ownVolume(elementCue) * group * unit(masterVolume) * unit(opacity);
}

double alwaysOnVolume(const Cue& cue, double masterVolume) { return ownVolume(cue) * unit(masterVolume); }

double effectVolume(double volume, double masterVolume) { return unit(volume) * unit(masterVolume); }

bool volumeChanged(double current, double target) { return std::abs(current - target) > 0.0005; }

QString mpvAudioDevice(const std::optional<QString>& sinkName) {
    if (!sinkName || sinkName->isEmpty()) return QStringLiteral("auto");
    return QStringLiteral("pulse/") + *sinkName;
}

// A gain of 0.125 has the cube root 0.5, so it plays at volume 50.
double mpvVolumeForGain(double linear) { return 100.0 * std::cbrt(unit(linear)); }

double gainForMpvVolume(double mpvVolume) {
    // There is no upper limit here: volume 200 gives gain 8, which mpvVolumeForGain would clamp
    // back to 100.
    const double v = std::isfinite(mpvVolume) ? std::max(0.0, mpvVolume) / 100.0 : 0.0;
    return v * v * v;
}

}  // namespace zevor
