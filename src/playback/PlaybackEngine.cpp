/*
 * Keeps the engine's observable state, takes clips off the air and advances their fades. Most
 * setters compare, store, signal and then mark the stage views dirty, so listeners already see the
 * new value. Fading out only sets a ramp on the clip; the tick moves its opacity and, once the
 * ramp has ended, removes the clip or retires it. Releasing stops a clip's players, observers and
 * timers without touching the list of clips, which is a separate step in removal. Controller and
 * views get snapshots built from this state.
 */
#include "playback/PlaybackEngineInternals.h"

#include "control/Diagnostics.h"
#include "playback/ImageSequencePlayer.h"
#include "playback/MediaPlayer.h"
#include "playback/Texts.h"

#include <cmath>

namespace zevor {

using engineParts::contains;

namespace {

const QString kErrorCategory = QStringLiteral("Errore");

}  // namespace

PlaybackEngine::Services PlaybackEngine::systemServices() {
    Services s;
    s.clock = &systemMediaClock();
    s.wall = &systemWallClock();
    s.scheduler = &mainScheduler();
    s.loader = &threadPoolRunner();
    return s;
}

namespace {

// Fills in just the services the engine dereferences without a check. Media, live audio and
// diagnostics stay null when not given, since null has a meaning of its own there.
PlaybackEngine::Services completed(PlaybackEngine::Services s) {
    if (!s.clock) s.clock = &systemMediaClock();
    if (!s.wall) s.wall = &systemWallClock();
    if (!s.scheduler) s.scheduler = &mainScheduler();
    if (!s.loader) s.loader = &threadPoolRunner();
    return s;
}

}  // namespace

// The loader and the audio are built from `s_`, so it must stay declared before them and be
// completed first.
PlaybackEngine::PlaybackEngine(Services services, QObject* parent)
    : QObject(parent),
      s_(completed(services)),
      loader_(*s_.scheduler, *s_.loader),
      audio_(s_.media, s_.liveAudio) {
    outputs_.push_back(OutputConfig(playbackTexts::firstOutput));
    // Room for 64 clips before the tick's lists have to grow.
    tickClips_.reserve(64);
    tickRemove_.reserve(64);
    // These signals also wake the plain change listeners. Test pattern, test signal, calibration,
    // reference outputs and layer opacity are left out, so they reach only those connected to
    // their own signals.
    for (auto signal : {&PlaybackEngine::clipsChanged, &PlaybackEngine::previewClipChanged,
                        &PlaybackEngine::lastErrorChanged, &PlaybackEngine::outputsChanged,
                        &PlaybackEngine::layoutChanged, &PlaybackEngine::targetScreensChanged,
                        &PlaybackEngine::layersStackChanged, &PlaybackEngine::masterVolumeChanged,
                        &PlaybackEngine::masterVideoChanged, &PlaybackEngine::frozenChanged,
                        &PlaybackEngine::manualClipChanged, &PlaybackEngine::manualPositionChanged,
                        &PlaybackEngine::pageTickChanged, &PlaybackEngine::audioDeviceUIDChanged})
        connect(this, signal, this, &PlaybackEngine::changed);
    // The tick holds the engine through the alive flag: once the engine is
    // gone the task does nothing (and the destructor cancels it anyway).
    std::weak_ptr<bool> alive = alive_;
    tickTimer_ = s_.scheduler->every(1.0 / 60.0, [this, alive] {
        if (alive.lock()) tick();
    });
}

PlaybackEngine::~PlaybackEngine() {
    *alive_ = false;
    // Dropped before anything else is torn down, so a callback that checks the flag during the
    // releases below finds the engine gone.
    alive_.reset();
    s_.scheduler->cancel(tickTimer_);
    // Deferred steps are cancelled without running their `onCancel`.
    for (auto& p : pending_) s_.scheduler->cancel(p.task);
    for (auto& g : goQueue_)
        if (g.clip) release(*g.clip);
    // Clips are shared and may outlive the engine, so each is stopped explicitly instead of
    // relying on its destruction.
    for (auto& c : clips_) release(*c);
    // A copy, because releasing a clip ends its watch, and the loop must stay valid if that
    // changes `retired_`.
    const std::vector<ClipPtr> retired = retired_;
    for (auto& c : retired) release(*c);
    if (previewClip_) release(*previewClip_);
    if (nextClip_) release(*nextClip_);
}

void PlaybackEngine::log(const QString& category, const QString& text) {
    if (s_.diagnostics)
        s_.diagnostics->log(category, text);
    else
        Diagnostics::shared().log(category, text);
}

// ---- observed members --------------------------------------------------------

void PlaybackEngine::setLastError(std::optional<QString> text) {
    // The same error set twice in a row is logged and signalled once; clearing it in between lets
    // it be reported again.
    if (text == lastError_) return;
    if (text && !text->isEmpty()) log(kErrorCategory, *text);
    lastError_ = std::move(text);
    emit lastErrorChanged();
}

void PlaybackEngine::setAudioDeviceUID(std::optional<QString> uid) {
    const bool changed = audio_.setDeviceUID(std::move(uid));
    if (changed) emit audioDeviceUIDChanged();
    // Runs for an unchanged device as well, so setting it again routes the clips on air anew.
    for (auto& c : clips_) audio_.route(*c);
}

void PlaybackEngine::setOutputs(std::vector<OutputConfig> outputs) {
    // Keeps the rule that there is at least one output, also set up by the constructor.
    if (outputs.empty()) outputs.push_back(OutputConfig(playbackTexts::firstOutput));
    if (outputs == outputs_) return;
    outputs_ = std::move(outputs);
    emit outputsChanged();
    renderAll();
}

void PlaybackEngine::setLayout(ScreenLayout layout) {
    if (layout == layout_) return;
    layout_ = std::move(layout);
    emit layoutChanged();
    renderAll();
}

void PlaybackEngine::setTargetScreens(std::vector<QUuid> ids) {
    if (ids == targetScreens_) return;
    // Ids are stored unchecked; `validTargets()` filters them against the layout at each use, so a
    // target may be set before its screen exists.
    targetScreens_ = std::move(ids);
    emit targetScreensChanged();
    renderAll();
}

void PlaybackEngine::setLayersStack(bool on) {
    if (on == layersStack_) return;
    layersStack_ = on;
    // No render is asked for: `stageState()` does not carry this flag.
    emit layersStackChanged();
}

void PlaybackEngine::setShowTestPattern(bool on) {
    if (on == showTestPattern_) return;
    showTestPattern_ = on;
    emit showTestPatternChanged();
    renderAll();
}

void PlaybackEngine::setTestSignal(std::optional<TestSignal> signal) {
    if (signal == testSignal_) return;
    testSignal_ = std::move(signal);
    emit testSignalChanged();
    // Logged after the change, so the text describes the signal now showing, or that it went off.
    log(QStringLiteral("Test"), testSignal_ ? playbackTexts::testSignalOn(testSignalLabel(testSignal_->pattern))
                                            : playbackTexts::testSignalOff);
    renderAll();
}

void PlaybackEngine::setCalibrationPattern(std::optional<CalibrationPattern> pattern) {
    // Compared before the move below. The views are marked dirty even when the pattern is the
    // same.
    const bool changed = pattern != calibrationPattern_;
    calibrationPattern_ = std::move(pattern);
    if (changed) emit calibrationPatternChanged();
    renderAll();
}

void PlaybackEngine::setReferenceOnOutputs(std::set<QUuid> ids) {
    if (ids == referenceOnOutputs_) return;
    referenceOnOutputs_ = std::move(ids);
    emit referenceOnOutputsChanged();
    renderAll();
}

void PlaybackEngine::setMasterVolume(double v) {
    if (audio_.setMasterVolume(v)) emit masterVolumeChanged();
}

void PlaybackEngine::setMasterVideo(double v) {
    // NaN differs even from itself, so the equality test alone would let it through on every call.
    if (!std::isfinite(v) || v == masterVideo_) return;
    masterVideo_ = v;
    emit masterVideoChanged();
    renderAll();
}

void PlaybackEngine::setLayerOpacity(std::map<CueLayer, double> opacities) {
    if (opacities == layerOpacity_) return;
    layerOpacity_ = std::move(opacities);
    emit layerOpacityChanged();
    renderAll();
}

void PlaybackEngine::setAvailableAudioUIDs(std::set<QString> uids) {
    audio_.setAvailableUIDs(std::move(uids));
    // A device that appeared or vanished can change where a clip should play.
    for (auto& c : clips_) audio_.route(*c);
}

void PlaybackEngine::setFrozen(bool on) {
    // Freezing twice must stop here: a second pass would save the rate 0 over the real one, and
    // thawing would leave the movies still.
    if (on == frozen_) return;
    frozen_ = on;
    emit frozenChanged();
    for (auto& clip : clips_) {
        for (auto& e : clip->elements) {
            if (e->player) {
                if (on) {
                    // A movie running at 1.0 saves 1.0 and gets 0; thawing sets 1.0 again. One
                    // that was paused saved 0 and is left alone.
                    e->frozenRate = float(e->player->rate());
                    e->player->setRate(0);
                } else if (e->frozenRate) {
                    // An element that joined during the freeze has no saved rate and is not
                    // touched here.
                    if (*e->frozenRate != 0) e->player->setRate(*e->frozenRate);
                    e->frozenRate.reset();
                }
            }
            if (e->sequence) e->sequence->setPaused(on);
        }
    }
}

void PlaybackEngine::setClips(std::vector<ClipPtr> clips) {
    // Compares the clips by identity and order, so a mere reordering counts as a change while an
    // edit inside a clip does not.
    if (clips == clips_) return;
    clips_ = std::move(clips);
    emit clipsChanged();
}

void PlaybackEngine::setPreviewClip(ClipPtr clip) {
    if (clip == previewClip_) return;
    previewClip_ = std::move(clip);
    emit previewClipChanged();
}

void PlaybackEngine::changeManual(const std::function<void()>& step) {
    // Holding the old clip keeps it alive through the step, so a new clip cannot take its address
    // and pass for the same one.
    const ClipPtr clip = manual_.incoming();
    const double position = manual_.position();
    step();
    // Both signals wait until the step is complete, so listeners never see a half-made change.
    if (manual_.incoming() != clip) emit manualClipChanged();
    if (manual_.position() != position) emit manualPositionChanged();
}

// ---- views ---------------------------------------------------------------------

void PlaybackEngine::applyModulations(double now) {
    if (!frozen_) views_.applyModulations(now);
}

// ---- look-ups --------------------------------------------------------------------

StageState PlaybackEngine::stageState() const {
    StageState st;
    // The pointers lead into the engine's own members, not to copies: read them at once on the
    // main thread and do not keep them past a later change.
    st.program = &clips_;
    st.preview = previewClip_;
    st.outputs = &outputs_;
    st.layout = &layout_;
    st.masterVideo = masterVideo_;
    st.showTestPattern = showTestPattern_;
    st.testSignal = testSignal_;
    st.calibration = calibrationPattern_;
    st.referenceOnOutputs = &referenceOnOutputs_;
    st.layerOpacity = &layerOpacity_;
    if (previewClip_) st.previewScreens = destinations(&previewClip_->cue);
    return st;
}

const OutputConfig* PlaybackEngine::output(const std::optional<QUuid>& id) const { return findOutput(outputs_, id); }

const OutputConfig* PlaybackEngine::outputOwning(const std::optional<QUuid>& surfaceID) const {
    return outputOwningSurface(outputs_, surfaceID);
}

std::vector<ClipPtr> PlaybackEngine::clipsOn(const std::optional<QUuid>& screen) const {
    std::vector<ClipPtr> out;
    for (const auto& c : clips_) {
        // A clip without screens plays on every screen. Asked for no screen, the function returns
        // just those clips.
        if (c->screens.empty() || (screen && contains(c->screens, *screen))) out.push_back(c);
    }
    return out;
}

ClipPtr PlaybackEngine::newestClip() const {
    ClipPtr best;
    for (const auto& c : clips_) {
        // A clip fading out to be removed no longer counts: with start sequences 3 and 5, and 5 on
        // its way out, 3 is the newest. The result is null when all are leaving.
        if (c->removeWhenFadedOut) continue;
        // Strictly later only: of two clips started together the one drawn
        // first wins. The start sequence is monotonic, unlike the wall clock.
        if (!best || c->startSequence > best->startSequence) best = c;
    }
    return best;
}

std::set<QString> PlaybackEngine::liveSourcesOnAir() const {
    std::set<QString> out;
    // Clips fading out are included, as their source is still in use; a source shown twice appears
    // once.
    for (const auto& c : clips_)
        for (const auto& e : c->elements)
            if (const Cue* ec = c->elementCue(*e); ec && ec->kind == CueKind::live && ec->liveSourceID)
                out.insert(*ec->liveSourceID);
    return out;
}

std::vector<QUuid> PlaybackEngine::validTargets() const {
    std::vector<QUuid> out;
    for (const auto& id : targetScreens_)
        if (layout_.screen(id)) out.push_back(id);
    return out;
}

std::vector<QUuid> PlaybackEngine::destinations(const Cue* cue) const {
    // The cue's own screens win if at least one exists in the layout. A cue listing A and B with
    // only B present goes to B; with neither present it falls back to the GO targets, as a null
    // cue does.
    if (cue) {
        std::vector<QUuid> own;
        for (const auto& id : cue->screenIDs)
            if (layout_.screen(id)) own.push_back(id);
        if (!own.empty()) return own;
    }
    return validTargets();
}

// ---- removal ---------------------------------------------------------------------

void PlaybackEngine::release(PlaybackClip& clip) {
    // A movie leaving before it opened lets what it replaced go for good.
    endWatch(clip);
    // Callbacks and observers come off here so that a player, which may be shared or slow to stop,
    // cannot report back to a clip that has left.
    for (auto& e : clip.elements) {
        if (e->sequence) {
            // Cleared before the stop, so stopping cannot be taken for the natural end of the
            // sequence.
            e->sequence->setOnEnd({});
            e->sequence->stop();
        }
        if (e->player) {
            if (e->looping) {
                e->player->setLoopRange(std::nullopt);
                e->player->setLoopWhole(false);
            }
            e->player->pause();
            for (auto id : e->observers) e->player->removeObserver(id);
            if (e->boundaryToken) e->player->removeObserver(e->boundaryToken);
            if (e->startBoundaryToken) e->player->removeObserver(e->startBoundaryToken);
            e->player->setOnStatus({});
        }
        // Tokens are forgotten once removed, so releasing the same clip again does not remove them
        // twice.
        e->observers.clear();
        e->boundaryToken = 0;
        e->startBoundaryToken = 0;
        e->stopObserving();
        if (e->liveAudio) {
            e->liveAudio->stop();
            e->liveAudio.reset();
        }
    }
    if (clip.imageTimer) {
        s_.scheduler->cancel(*clip.imageTimer);
        clip.imageTimer.reset();
    }
}

void PlaybackEngine::remove(const ClipPtr& clip) {
    if (!clip) return;
    const ClipPtr keep = clip;  // the caller's reference may live in clips_
    // The clip is stopped before the list changes, so whoever hears `clipsChanged` finds it
    // already silent.
    release(*keep);
    // A new list is built instead of erasing in place, because `setClips()` detects the change by
    // comparing with the old one.
    std::vector<ClipPtr> rest;
    rest.reserve(clips_.size());
    for (const auto& c : clips_)
        if (c != keep) rest.push_back(c);
    setClips(std::move(rest));
    renderAll();
}

void PlaybackEngine::fadeOutClip(const ClipPtr& clip, double seconds) {
    const double d = sanitizedDuration(seconds);
    if (d > 0) {
        // Starts at the present opacity, replacing any ramp under way: a clip caught fading in at
        // 0.4 goes from 0.4 to 0 over the full time, without a jump.
        clip->fade = FadeRamp{clip->opacity, 0, s_.clock->now(), d};
        clip->removeWhenFadedOut = true;
        // The list of clips stays the same, so no signal fires; listeners are told directly that
        // the clip is now fading out.
        changed();
    } else {
        remove(clip);
    }
}

bool PlaybackEngine::onAir(const PlaybackClip* clip) const {
    // Compares addresses and never reads through `clip`, so a null or outdated pointer is allowed.
    for (const auto& c : clips_)
        if (c.get() == clip) return true;
    return false;
}

// ---- the tick ----------------------------------------------------------------------

void PlaybackEngine::tick() {
    if (clips_.empty()) return;
    const double now = s_.clock->now();
    // The copy holds a reference to each clip, so the loop survives a change of `clips_`;
    // assigning reuses the storage reserved earlier.
    tickClips_.assign(clips_.begin(), clips_.end());
    tickRemove_.clear();
    bool faded = false;
    for (const auto& clip : tickClips_) {
        if (clip->fade) {
            // Copied, since resetting the clip's fade below destroys the original.
            const FadeRamp r = *clip->fade;
            clip->opacity = r.valueAt(now);
            faded = true;
            // Checked after the opacity is written, so the clip keeps the ramp's final value. With
            // the ramp gone, the next tick leaves that opacity alone.
            if (r.endedAt(now)) {
                clip->fade.reset();
                if (clip->removeWhenFadedOut) tickRemove_.push_back(clip);
            }
        }
        // After the opacity step, so it sees this tick's value, and for each clip, fading or not.
        audio_.applyVolumes(*clip);
    }
    // Lets go of the clips but keeps the capacity.
    tickClips_.clear();
    if (!tickRemove_.empty()) {
        // remove() may run callbacks; work on a copy of the list.
        std::vector<ClipPtr> doomed;
        doomed.swap(tickRemove_);
        for (const auto& c : doomed) {
            // Faded out under a movie still opening: kept until it plays.
            if (heldForRestore(c))
                retire(c);
            else
                remove(c);
        }
        doomed.clear();
        // Gives the emptied list its storage back, so the next removal need not allocate.
        tickRemove_.swap(doomed);
    }
    // One request covers all the fades of this tick.
    if (faded) renderAll();
}

// ---- the controller's view -------------------------------------------------------------------------

static ClipState stateOf(const PlaybackClip& c) {
    // Copies what the controller needs, so the state stays as it was when the clip changes or
    // leaves.
    ClipState st;
    st.clipID = c.id;
    st.cue = c.cue;
    if (c.documentPath) st.cue.page = c.page;  // the page on air, not the stored one
    st.opacity = c.opacity;
    st.fadingOut = c.removeWhenFadedOut;
    st.screens = c.screens;
    st.finished = c.finished;
    return st;
}

std::vector<ClipState> PlaybackEngine::clipStates() const {
    std::vector<ClipState> out;
    out.reserve(clips_.size());
    for (const auto& c : clips_) out.push_back(stateOf(*c));
    return out;
}

std::optional<ClipState> PlaybackEngine::newestClipState() const {
    if (ClipPtr c = newestClip()) return stateOf(*c);
    return std::nullopt;
}

void PlaybackEngine::fadeOutCue(const QUuid& cueID, double seconds) {
    // With GOs still waiting, the same call is queued behind them and later acts on the clips on
    // air by then, including one such a GO has just started.
    if (deferBehindGos([this, cueID, seconds] { fadeOutCue(cueID, seconds); })) return;
    // A fade of 0 seconds removes at once and replaces `clips_`, so the loop walks a copy.
    const std::vector<ClipPtr> all = clips_;
    for (const auto& c : all)
        if (c->cue.id == cueID) fadeOutClip(c, seconds);
}

void PlaybackEngine::fadeOutLayer(CueLayer layer, double seconds) {
    if (deferBehindGos([this, layer, seconds] { fadeOutLayer(layer, seconds); })) return;
    const std::vector<ClipPtr> all = clips_;
    // A clip already leaving keeps its ramp; a new one would start over from its present opacity
    // and delay the end.
    for (const auto& c : all)
        if (c->cue.layer == layer && !c->removeWhenFadedOut) fadeOutClip(c, seconds);
}

void PlaybackEngine::playEffect(const QString& path, double volume, const Cue& cue) {
    // Effects do not become clips, so the fades and the clip states here do not cover them.
    audio_.playEffect(path, volume, cue);
}

}  // namespace zevor
