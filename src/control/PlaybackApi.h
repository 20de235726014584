#pragma once
// What the show controller needs of the playback engine. The engine lives in
// a layer above the controller, so the controller talks to it only through
// this interface; PlaybackEngine implements it and the application hands the
// engine to the controller at start-up (tests hand it a recording fake).
//
// Accessor signatures follow the engine's own, so that it implements them
// directly. Everything runs on the main thread.

#include "model/Cue.h"
#include "model/CueVocabulary.h"
#include "model/Output.h"
#include "model/ScreenLayout.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zevor {

// A clip on air as the controller sees it.
struct ClipState {
    QUuid clipID;
    Cue cue;                    // the clip's copy of its cue
    double opacity = 0;         // 0…1
    bool fadingOut = false;     // fading to 0 to be removed (no longer "on air" for the commands)
    std::vector<QUuid> screens; // empty = the whole canvas
    bool finished = false;
};

class PlaybackApi {
public:
    virtual ~PlaybackApi() = default;

    // ---- state ------------------------------------------------------------------
    // The show's outputs in order; storing an empty list leaves one "Uscita 1".
    virtual const std::vector<OutputConfig>& outputs() const = 0;
    virtual void setOutputs(std::vector<OutputConfig> outputs) = 0;
    virtual const ScreenLayout& layout() const = 0;
    virtual void setLayout(ScreenLayout layout) = 0;
    // The show's audio output device (none: the system default).
    virtual const std::optional<QString>& audioDeviceUID() const = 0;
    virtual void setAudioDeviceUID(std::optional<QString> uid) = 0;
    // The device uids present now (audio routing falls back when absent).
    virtual void setAvailableAudioUIDs(std::set<QString> uids) = 0;
    // Not clamped here; the engine clamps where it uses it.
    virtual double masterVolume() const = 0;
    virtual void setMasterVolume(double v) = 0;
    // The controller stores it already clamped to 0…1.
    virtual double masterVideo() const = 0;
    virtual void setMasterVideo(double v) = 0;
    // The last playback error for the operator (also logged under "Errore").
    virtual const std::optional<QString>& lastError() const = 0;
    virtual void setLastError(std::optional<QString> text) = 0;
    // Grid play: a fired cue replaces only the clips of its own layer.
    virtual bool layersStack() const = 0;
    virtual void setLayersStack(bool on) = 0;
    // Stage screens chosen for the next cue.
    virtual const std::vector<QUuid>& targetScreens() const = 0;
    virtual void setTargetScreens(std::vector<QUuid> ids) = 0;
    virtual bool frozen() const = 0;
    virtual void setFrozen(bool on) = 0;

    // The clips on air, in drawing order (clips fading out to removal included,
    // marked `fadingOut`).
    virtual std::vector<ClipState> clipStates() const = 0;
    // The most recently started clip that is not fading out.
    virtual std::optional<ClipState> newestClipState() const = 0;
    // A T-bar transition is running (the engine has a manual clip).
    virtual bool hasManualTransition() const = 0;
    // The page on air of the newest document clip and the document's page
    // count (0 while not counted); none when no document is on air.
    virtual std::optional<std::pair<int, int>> onAirPage() const = 0;

    // ---- change notification -----------------------------------------------------
    // `listener` runs on the main thread, synchronously, after a change of what
    // the views read here: the clips on air (their screens, end, leaving), the
    // preview, the error, outputs, layout, targets, masters, freeze, the page on
    // air, the T-bar. Opacity ramps do not notify. Returns the id to remove it.
    virtual int addChangeListener(std::function<void()> listener) = 0;
    virtual void removeChangeListener(int id) = 0;

    // ---- operations -------------------------------------------------------------
    // Puts a cue on air; `cue` is the copy to fire, any transition override
    // already applied.
    virtual void go(const Cue& cue) = 0;
    // Keeps the standby cue ready as the preview clip; none clears it.
    virtual void prepare(const std::optional<Cue>& cue) = 0;
    // Keeps the cue a GO moves the standby onto ready too, unseen, so that
    // its prepare() finds it opened; none lets it go.
    virtual void prepareNext(const std::optional<Cue>& cue) { (void)cue; }
    // Edited cues reach the clips on air and the preview.
    virtual void syncLive(const std::vector<Cue>& cues) = 0;
    virtual void syncAlwaysOnAudio(const std::vector<Cue>& cues) = 0;
    virtual void setLayer(CueLayer layer, const QUuid& cueID) = 0;
    // A stage screen was deleted.
    virtual void removeScreen(const QUuid& id) = 0;
    // Everything off air at once.
    virtual void stopAll() = 0;
    // Every clip of that cue fades from its opacity to 0 over `seconds` and
    // leaves (clips already fading get the new ramp); 0 or less: at once.
    virtual void fadeOutCue(const QUuid& cueID, double seconds) = 0;
    // Every clip of that layer not already fading out to removal fades out the
    // same way (grid rows, empty cells of a fired column).
    virtual void fadeOutLayer(CueLayer layer, double seconds) = 0;
    virtual void fadeOut(const std::vector<QUuid>& screens, double seconds) = 0;
    // What plays on the valid target screens, or everything without targets.
    virtual void fadeOutTargets(double seconds) = 0;
    // T-bar. beginManual refuses (false) when one is running, for blackout and
    // timeline cues and when no clip can be made.
    virtual bool beginManual(const Cue& cue) = 0;
    // `position` already clamped to 0…1: stores it, sets the incoming clip to
    // it and each outgoing clip to its start opacity × (1 − position), renders.
    virtual void moveManual(double position) = 0;
    // True when the incoming cue took the air.
    virtual bool endManual() = 0;
    // Turns the page of the document on air; whether a page turned.
    virtual bool turnPage(int step) = 0;
    // The stage screens `cue` would play on (nullptr: no cue).
    virtual std::vector<QUuid> destinations(const Cue* cue) const = 0;
    // Plays a sound file once on the cue's audio device.
    virtual void playEffect(const QString& path, double volume, const Cue& cue) = 0;
    // Called on the main thread with the cue of a clip that reached its end.
    virtual void setOnCueFinished(std::function<void(const Cue&)> callback) = 0;
    // Every layer back at its default opacity (a new show).
    virtual void resetLayerOpacities() {}
    // Every registered stage view draws again.
    virtual void renderAll() = 0;
};

}  // namespace zevor
