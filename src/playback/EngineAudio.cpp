/*
 * Holds the show's device, the present devices and the master level, and turns them into a device
 * and a volume for each sound. The setters pass a change on only to the always-on live audio;
 * clips follow when the caller runs route() and applyVolumes() on them. Both skip an element that
 * has neither player nor live source, so openLiveSources() has to run before them for a clip's
 * live sound to get its device and level.
 */
#include "playback/EngineAudio.h"

#include "playback/AudioRouting.h"
#include "playback/MediaPlayer.h"
#include "playback/SoundEffects.h"

#include <cmath>

namespace zevor {

EngineAudio::EngineAudio(MediaBackend* media, LiveAudioFactory* live) : media_(media), live_(live) {}

EngineAudio::~EngineAudio() {
    for (auto& [id, entry] : alwaysOn_)
        if (entry.audio) entry.audio->stop();
}

// The comparison comes before the move, which leaves uid's text unspecified.
bool EngineAudio::setDeviceUID(std::optional<QString> uid) {
    const bool changed = uid != deviceUID_;
    deviceUID_ = std::move(uid);
    updateAlwaysOn();
    return changed;
}

void EngineAudio::setAvailableUIDs(std::set<QString> uids) {
    availableUIDs_ = std::move(uids);
    updateAlwaysOn();
}

bool EngineAudio::setMasterVolume(double v) {
    // NaN compares unequal to everything, so without this line it would be stored and reported as
    // a change. Finite values are not clamped here.
    if (!std::isfinite(v)) v = masterVolume_;
    const bool changed = v != masterVolume_;
    masterVolume_ = v;
    updateAlwaysOn();
    return changed;
}

std::optional<QString> EngineAudio::deviceFor(const Cue& cue) const {
    return resolvedDeviceUID(cue, deviceUID_, availableUIDs_);
}

void EngineAudio::route(PlaybackClip& clip) const {
    for (auto& e : clip.elements) {
        if (!e->player && !e->liveAudio) continue;
        const Cue* ec = clip.elementCue(*e);
        if (!ec) continue;
        // Takes the element's own cue as well as the clip's, since an element may belong to a
        // different cue than the one that was started.
        const std::optional<QString> uid = elementDeviceUID(*ec, clip.cue, deviceUID_, availableUIDs_);
        // An unchanged device is not set again (players may glitch on a switch).
        if (e->player && e->player->audioDevice() != uid) e->player->setAudioDevice(uid);
        if (e->liveAudio) e->liveAudio->setOutputDeviceUID(uid);
    }
}

void EngineAudio::applyVolumes(PlaybackClip& clip) const {
    for (auto& e : clip.elements) {
        if (!e->player && !e->liveAudio) continue;
        const Cue* ec = clip.elementCue(*e);
        if (!ec) continue;
        const double v = elementVolume(*ec, clip.cue, masterVolume_, clip.opacity);
        if (e->player && volumeChanged(e->player->volume(), v)) e->player->setVolume(v);
        if (e->liveAudio) e->liveAudio->setVolume(v);
    }
}

void EngineAudio::openLiveSources(PlaybackClip& clip) const {
    if (!live_) return;
    for (auto& e : clip.elements) {
        const Cue* ec = clip.elementCue(*e);
        // Always-on cues are left out because syncAlwaysOn() already plays their source; opening
        // it here too would sound it twice.
        if (!ec || ec->kind != CueKind::live || ec->audioAlwaysOn || !ec->liveAudioSourceID) continue;
        // An open source is kept, so a repeated call does not restart it.
        if (e->liveAudio) continue;
        e->liveAudio = openLiveAudio(*live_, *ec->liveAudioSourceID);
    }
}

void EngineAudio::syncAlwaysOn(const std::vector<Cue>& cues) {
    std::map<QUuid, Cue> wanted;
    // emplace() keeps the first cue when an id occurs twice.
    for (const auto& c : cues)
        if (c.kind == CueKind::live && c.audioAlwaysOn && c.liveAudioSourceID) wanted.emplace(c.id, c);
    for (auto it = alwaysOn_.begin(); it != alwaysOn_.end();) {
        auto w = wanted.find(it->first);
        // An entry survives only with the same id and the same source. A cue switched from source
        // "a" to "b" is stopped and erased here, then opened again with "b" below; a kept one
        // plays on without a gap.
        if (w != wanted.end() && w->second.liveAudioSourceID == it->second.source) {
            ++it;
            continue;
        }
        if (it->second.audio) it->second.audio->stop();
        it = alwaysOn_.erase(it);
    }
    if (live_) {
        // A source that fails to open gets no entry, so the next sync tries it again.
        for (const auto& [id, c] : wanted) {
            if (alwaysOn_.count(id)) continue;
            if (auto audio = openLiveAudio(*live_, *c.liveAudioSourceID))
                alwaysOn_.emplace(id, AlwaysOnEntry{*c.liveAudioSourceID, std::move(audio)});
        }
    }
    // Has to precede updateAlwaysOn(), which reads levels and devices from these cues; this is how
    // an edited cue reaches an entry that was kept.
    alwaysOnCues_ = std::move(wanted);
    updateAlwaysOn();
}

void EngineAudio::updateAlwaysOn() {
    for (auto& [id, entry] : alwaysOn_) {
        auto c = alwaysOnCues_.find(id);
        if (c == alwaysOnCues_.end() || !entry.audio) continue;
        entry.audio->setVolume(alwaysOnVolume(c->second, masterVolume_));
        entry.audio->setOutputDeviceUID(deviceFor(c->second));
    }
}

void EngineAudio::playEffect(const QString& path, double volume, const Cue& cue) {
    if (!media_) return;
    // Created at the first effect, so effectCount() is 0 until then. Level and device are worked
    // out once per effect; later setter calls do not reach it.
    if (!effects_) effects_ = std::make_unique<SoundEffectPlayer>(*media_);
    effects_->play(path, effectVolume(volume, masterVolume_), deviceFor(cue));
}

int EngineAudio::effectCount() const { return effects_ ? effects_->voiceCount() : 0; }

}  // namespace zevor
