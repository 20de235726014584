#include "playback/PlaybackEngine.h"

#include "control/Diagnostics.h"
#include "playback/ClipEnds.h"
#include "playback/DocumentPages.h"
#include "playback/ImageSequencePlayer.h"
#include "playback/MediaPlayer.h"
#include "playback/Texts.h"
#include "render/FrameClock.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

const QString kErrorCategory = QStringLiteral("Errore");

bool contains(const std::vector<QUuid>& ids, const QUuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool isBoardOnTop(const Cue& c) { return c.kind == CueKind::board && c.layerOnTop; }

double transitionTime(const Cue& cue) {
    if (cue.transition == TransitionKind::cut) return 0;
    return sanitizedDuration(cue.transitionDuration);
}

// The element cues a clip of `cue` is made of.
std::vector<const Cue*> elementCuesOf(const Cue& cue) {
    std::vector<const Cue*> out;
    for (const Cue& e : cue.parts()) out.push_back(&e);
    return out;
}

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

PlaybackEngine::Services completed(PlaybackEngine::Services s) {
    if (!s.clock) s.clock = &systemMediaClock();
    if (!s.wall) s.wall = &systemWallClock();
    if (!s.scheduler) s.scheduler = &mainScheduler();
    if (!s.loader) s.loader = &threadPoolRunner();
    return s;
}

}  // namespace

PlaybackEngine::PlaybackEngine(Services services, QObject* parent)
    : QObject(parent),
      s_(completed(services)),
      loader_(*s_.scheduler, *s_.loader),
      audio_(s_.media, s_.liveAudio) {
    outputs_.push_back(OutputConfig(playbackTexts::firstOutput));
    tickClips_.reserve(64);
    tickRemove_.reserve(64);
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
    alive_.reset();
    s_.scheduler->cancel(tickTimer_);
    for (auto& p : pending_) s_.scheduler->cancel(p.task);
    for (auto& g : goQueue_)
        if (g.clip) release(*g.clip);
    for (auto& c : clips_) release(*c);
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
    if (text == lastError_) return;
    if (text && !text->isEmpty()) log(kErrorCategory, *text);
    lastError_ = std::move(text);
    emit lastErrorChanged();
}

void PlaybackEngine::setAudioDeviceUID(std::optional<QString> uid) {
    const bool changed = audio_.setDeviceUID(std::move(uid));
    if (changed) emit audioDeviceUIDChanged();
    for (auto& c : clips_) audio_.route(*c);
}

void PlaybackEngine::setOutputs(std::vector<OutputConfig> outputs) {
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
    targetScreens_ = std::move(ids);
    emit targetScreensChanged();
    renderAll();
}

void PlaybackEngine::setLayersStack(bool on) {
    if (on == layersStack_) return;
    layersStack_ = on;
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
    log(QStringLiteral("Test"), testSignal_ ? playbackTexts::testSignalOn(testSignalLabel(testSignal_->pattern))
                                            : playbackTexts::testSignalOff);
    renderAll();
}

void PlaybackEngine::setCalibrationPattern(std::optional<CalibrationPattern> pattern) {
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
    for (auto& c : clips_) audio_.route(*c);
}

void PlaybackEngine::setFrozen(bool on) {
    if (on == frozen_) return;
    frozen_ = on;
    emit frozenChanged();
    for (auto& clip : clips_) {
        for (auto& e : clip->elements) {
            if (e->player) {
                if (on) {
                    e->frozenRate = float(e->player->rate());
                    e->player->setRate(0);
                } else if (e->frozenRate) {
                    if (*e->frozenRate != 0) e->player->setRate(*e->frozenRate);
                    e->frozenRate.reset();
                }
            }
            if (e->sequence) e->sequence->setPaused(on);
        }
    }
}

void PlaybackEngine::setClips(std::vector<ClipPtr> clips) {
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
    const ClipPtr clip = manual_.incoming();
    const double position = manual_.position();
    step();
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
        if (c->screens.empty() || (screen && contains(c->screens, *screen))) out.push_back(c);
    }
    return out;
}

ClipPtr PlaybackEngine::newestClip() const {
    ClipPtr best;
    for (const auto& c : clips_) {
        if (c->removeWhenFadedOut) continue;
        // Strictly later only: of two clips started together the one drawn
        // first wins. The start sequence is monotonic, unlike the wall clock.
        if (!best || c->startSequence > best->startSequence) best = c;
    }
    return best;
}

std::set<QString> PlaybackEngine::liveSourcesOnAir() const {
    std::set<QString> out;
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
    for (auto& e : clip.elements) {
        if (e->sequence) {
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
    release(*keep);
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
        clip->fade = FadeRamp{clip->opacity, 0, s_.clock->now(), d};
        clip->removeWhenFadedOut = true;
        changed();
    } else {
        remove(clip);
    }
}

bool PlaybackEngine::onAir(const PlaybackClip* clip) const {
    for (const auto& c : clips_)
        if (c.get() == clip) return true;
    return false;
}

// ---- the tick ----------------------------------------------------------------------

void PlaybackEngine::tick() {
    if (clips_.empty()) return;
    const double now = s_.clock->now();
    tickClips_.assign(clips_.begin(), clips_.end());
    tickRemove_.clear();
    bool faded = false;
    for (const auto& clip : tickClips_) {
        if (clip->fade) {
            const FadeRamp r = *clip->fade;
            clip->opacity = r.valueAt(now);
            faded = true;
            if (r.endedAt(now)) {
                clip->fade.reset();
                if (clip->removeWhenFadedOut) tickRemove_.push_back(clip);
            }
        }
        audio_.applyVolumes(*clip);
    }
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
        tickRemove_.swap(doomed);
    }
    if (faded) renderAll();
}

// ---- GO ------------------------------------------------------------------------------

int PlaybackEngine::drawRank(const Cue& cue) {
    const int index = int(cue.layer) - 1;
    return 2 + 2 * index + (isBoardOnTop(cue) ? 1 : 0);
}

PlaybackEngine::Outgoing PlaybackEngine::outgoing(const std::vector<QUuid>& screens,
                                                  std::optional<CueLayer> layer) const {
    Outgoing out;
    for (const auto& c : clips_) {
        if (layer && c->cue.layer != *layer) continue;
        if (screens.empty()) {
            out.whole.push_back(c);
            continue;
        }
        if (c->screens.empty()) continue;
        size_t inside = 0;
        for (const auto& s : c->screens)
            if (contains(screens, s)) ++inside;
        if (inside == c->screens.size())
            out.whole.push_back(c);
        else if (inside > 0)
            out.partial.push_back(c);
    }
    return out;
}

PlaybackEngine::Outgoing PlaybackEngine::replaced(const Cue& cue, const std::vector<QUuid>& targets) const {
    if (cue.layerOnTop) return {};
    Outgoing out;
    if (layersStack_) {
        out = outgoing(targets, cue.layer);
    } else {
        out = outgoing(targets, std::nullopt);
        auto onTop = [](const ClipPtr& c) { return c->cue.layerOnTop; };
        std::erase_if(out.whole, onTop);
        std::erase_if(out.partial, onTop);
    }
    auto board = [](const ClipPtr& c) { return isBoardOnTop(c->cue); };
    std::erase_if(out.whole, board);
    std::erase_if(out.partial, board);
    return out;
}

// ---- GO in the order given --------------------------------------------------------
//
// Every GO joins a queue and takes effect when it and every GO before it are
// ready, so a GO whose media are still being read never lands after a later
// one: the end state is that of the GOs run one after the other.

void PlaybackEngine::go(const Cue& cue) {
    setLastError(std::nullopt);
    if (cue.kind == CueKind::timeline) return;
    QueuedGo g;
    g.id = ++nextGoId_;
    g.cue = cue;
    if (cue.kind == CueKind::blackout) {
        g.state = QueuedGo::State::ready;
    } else if (ClipPtr clip = takePreparedClip(cue)) {
        g.state = QueuedGo::State::ready;
        g.error = std::move(clip->heldError);
        clip->heldError.reset();
        g.clip = std::move(clip);
    } else if (previewLoading_ && previewLoading_->id == cue.id && previewLoading_->mediaKey() == cue.mediaKey() &&
               !waitingForPreview()) {
        // Its media are being read for the preview already: it is ready when they arrive.
        g.state = QueuedGo::State::waitingForPreview;
    } else if (!needsMediaLoad(cue)) {
        const ClipMedia none;
        MadeClip made = buildClip(cue, &none);
        g.state = QueuedGo::State::ready;
        g.clip = std::move(made.clip);
        g.error = std::move(made.error);
    } else {
        g.state = QueuedGo::State::reading;
    }
    const bool read = g.state == QueuedGo::State::reading;
    const uint64_t id = g.id;
    enqueue(std::move(g));
    // Queued first: a loader may finish at once (tests, probes).
    if (read) readForGo(id, cue);
    applyReadyGos();
}

PlaybackEngine::QueuedGo* PlaybackEngine::queuedGo(uint64_t id) {
    for (auto& g : goQueue_)
        if (g.id == id) return &g;
    return nullptr;
}

bool PlaybackEngine::waitingForPreview() const {
    for (const auto& g : goQueue_)
        if (g.state == QueuedGo::State::waitingForPreview) return true;
    return false;
}

void PlaybackEngine::readForGo(uint64_t id, const Cue& cue) {
    // Files are read on a worker; the GO is ready when they are there, unless
    // stop all (or another cancel) dropped it in between.
    loader_.read(cue, [this, id](const ClipMedia& media) {
        QueuedGo* g = queuedGo(id);
        if (!g) return;
        MadeClip made = buildClip(g->cue, &media);
        g->clip = std::move(made.clip);
        g->error = std::move(made.error);
        g->state = QueuedGo::State::ready;
        applyReadyGos();
    });
}

void PlaybackEngine::enqueue(QueuedGo g) {
    if (!applyingGos_) {
        goQueue_.push_back(std::move(g));
        return;
    }
    // Given while a GO takes effect (something it set off): next in line,
    // ahead of the GOs given after that one.
    const auto at = goQueue_.begin() + std::ptrdiff_t(std::min(nestedAt_, goQueue_.size()));
    goQueue_.insert(at, std::move(g));
    ++nestedAt_;
}

bool PlaybackEngine::deferBehindGos(std::function<void()> action) {
    if (goQueue_.empty() || applyingGos_) return false;
    QueuedGo g;
    g.id = ++nextGoId_;
    g.state = QueuedGo::State::ready;
    g.action = std::move(action);
    goQueue_.push_back(std::move(g));
    return true;
}

void PlaybackEngine::applyReadyGos() {
    // A GO taking effect may start another (auto-follow): it joins the queue
    // and this loop applies it in turn.
    if (applyingGos_) return;
    applyingGos_ = true;
    while (!goQueue_.empty() && goQueue_.front().state == QueuedGo::State::ready) {
        QueuedGo g = std::move(goQueue_.front());
        goQueue_.pop_front();
        nestedAt_ = 0;
        takeEffect(g);
    }
    applyingGos_ = false;
}

void PlaybackEngine::takeEffect(QueuedGo& g) {
    if (g.action) {
        g.action();
        return;
    }
    setLastError(std::nullopt);
    if (g.cue.kind == CueKind::blackout) {
        // A blackout is the fade-out of its destinations, in its place in the queue.
        fadeOutNow(destinations(&g.cue), transitionTime(g.cue));
        return;
    }
    if (g.error) setLastError(*g.error);
    if (g.clip) goWithClip(g.cue, std::move(g.clip));
}

void PlaybackEngine::dropQueuedGos() {
    std::deque<QueuedGo> dropped;
    dropped.swap(goQueue_);
    for (auto& g : dropped)
        if (g.clip) release(*g.clip);
}

void PlaybackEngine::goWithClip(const Cue& cue, ClipPtr clip) {
    // A movie that is known not to play changes nothing on air.
    if (const MediaPlayer* failed = failedPlayer(*clip)) {
        setLastError(playbackTexts::cueError(clip->cue.number, failed->errorText()));
        release(*clip);
        return;
    }
    const double d = transitionTime(cue);
    const std::vector<QUuid> targets = destinations(&cue);
    clip->screens = targets;
    Outgoing out = replaced(cue, targets);
    const bool watch = opensLater(*clip);
    if (watch) watchOpening(clip, out);
    const std::shared_ptr<const bool> skip = watch ? clip->openWatch->restored : nullptr;
    switch (cue.kind == CueKind::blackout ? TransitionKind::cut : cue.transition) {
    case TransitionKind::cut:
        for (const auto& c : out.whole) {
            if (watch && heldForRestore(c))
                retire(c);
            else
                remove(c);
        }
        leave(targets, std::move(out.partial), 0, skip);
        start(clip, 0);
        break;
    case TransitionKind::crossfade:
        for (const auto& c : out.whole) fadeOutClip(c, d);
        leave(targets, std::move(out.partial), d, skip);
        start(clip, d);
        break;
    case TransitionKind::fadeThroughBlack: {
        const double h = d * 0.5;
        for (const auto& c : out.whole) fadeOutClip(c, h);
        leave(targets, std::move(out.partial), h, skip);
        if (h > 0) {
            // Until this step runs the clip is held here only; a cancel
            // releases it (see cancelPending).
            schedule(
                h,
                [this, clip, h] {
                    if (failedPlayer(*clip)) {
                        // It failed before its turn came: it never takes the air.
                        release(*clip);
                        return;
                    }
                    start(clip, h);
                },
                [this, clip] { release(*clip); });
        } else {
            start(clip, 0);
        }
        break;
    }
    }
}

// ---- movies still opening --------------------------------------------------------------

bool PlaybackEngine::opensLater(const PlaybackClip& clip) {
    if (clip.cue.kind != CueKind::video) return false;
    for (const auto& e : clip.elements)
        if (e->player && (e->player->status() == MediaPlayer::Status::loading ||
                          e->player->status() == MediaPlayer::Status::empty))
            return true;
    return false;
}

const MediaPlayer* PlaybackEngine::failedPlayer(const PlaybackClip& clip) {
    if (clip.cue.kind != CueKind::video) return nullptr;
    for (const auto& e : clip.elements)
        if (e->player && e->player->status() == MediaPlayer::Status::failed) return e->player.get();
    return nullptr;
}

void PlaybackEngine::watchOpening(const ClipPtr& clip, const Outgoing& out) {
    auto w = std::make_shared<PlaybackClip::OpenWatch>();
    for (const auto& c : out.whole)
        if (!c->removeWhenFadedOut) w->replaced.push_back({c, c->opacity, c->screens});
    for (const auto& c : out.partial) w->replaced.push_back({c, c->opacity, c->screens});
    clip->openWatch = w;
    watching_.push_back(clip);
    installStatusHandler(clip);
    // A movie that neither opens nor fails for this long lets the old clips go.
    constexpr double kOpenWatchSeconds = 10;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<PlaybackClip> weakClip = clip;
    std::weak_ptr<PlaybackClip::OpenWatch> weakWatch = w;
    w->timeout = s_.scheduler->after(kOpenWatchSeconds, [this, alive, weakClip, weakWatch] {
        if (!alive.lock()) return;
        ClipPtr c = weakClip.lock();
        auto watch = weakWatch.lock();
        if (!c || !watch || c->openWatch != watch) return;
        watch->timeout.reset();
        endWatch(*c);
    });
}

void PlaybackEngine::installStatusHandler(const ClipPtr& clip) {
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<PlaybackClip> weakClip = clip;
    for (auto& e : clip->elements) {
        if (!e->player) continue;
        e->player->setOnStatus([this, alive, weakClip](MediaPlayer::Status st) {
            if (!alive.lock()) return;
            ClipPtr c = weakClip.lock();
            if (!c) return;
            if (c->openWatch) {
                if (st == MediaPlayer::Status::failed)
                    openingResolved(c, true);
                else if (st == MediaPlayer::Status::ready && !opensLater(*c))
                    openingResolved(c, false);
                return;
            }
            // A movie that cannot be opened must not sit on air unreported.
            if (st != MediaPlayer::Status::failed || !onAir(c.get())) return;
            for (const auto& el : c->elements)
                if (el->player && el->player->status() == MediaPlayer::Status::failed) {
                    setLastError(playbackTexts::cueError(c->cue.number, el->player->errorText()));
                    return;
                }
        });
    }
}

void PlaybackEngine::openingResolved(const ClipPtr& clip, bool failed) {
    // A movie that opened, or one already leaving the air (faded out, stopped):
    // what it replaced is not wanted back.
    if (!failed || clip->removeWhenFadedOut) {
        endWatch(*clip);
        if (failed) {
            if (const MediaPlayer* p = failedPlayer(*clip))
                setLastError(playbackTexts::cueError(clip->cue.number, p->errorText()));
        }
        return;
    }
    const std::shared_ptr<PlaybackClip::OpenWatch> w = clip->openWatch;
    clip->openWatch.reset();
    if (w) {
        *w->restored = true;  // its deferred screen steps do nothing now
        if (w->timeout) s_.scheduler->cancel(*w->timeout);
    }
    std::erase_if(watching_, [&](const std::weak_ptr<PlaybackClip>& x) {
        ClipPtr c = x.lock();
        return !c || c == clip;
    });
    if (const MediaPlayer* p = failedPlayer(*clip))
        setLastError(playbackTexts::cueError(clip->cue.number, p->errorText()));
    // What the movie replaced takes the air back as it stood.
    if (w) {
        for (const auto& r : w->replaced) {
            const auto at = std::find(retired_.begin(), retired_.end(), r.clip);
            const bool wasRetired = at != retired_.end();
            if (!wasRetired && !onAir(r.clip.get())) continue;  // gone meanwhile (stop all, another GO)
            r.clip->fade.reset();
            r.clip->removeWhenFadedOut = false;
            r.clip->opacity = r.opacity;
            r.clip->screens = r.screens;
            if (wasRetired) {
                retired_.erase(at);
                insertByRank(r.clip);
            }
            audio_.applyVolumes(*r.clip);
        }
    }
    if (onAir(clip.get())) remove(clip);
    changed();
    renderAll();
}

void PlaybackEngine::endWatch(PlaybackClip& clip) {
    const std::shared_ptr<PlaybackClip::OpenWatch> w = clip.openWatch;
    if (!w) return;
    clip.openWatch.reset();
    if (w->timeout) s_.scheduler->cancel(*w->timeout);
    std::erase_if(watching_, [&](const std::weak_ptr<PlaybackClip>& x) {
        ClipPtr c = x.lock();
        return !c || c.get() == &clip;
    });
    for (const auto& r : w->replaced) {
        auto at = std::find(retired_.begin(), retired_.end(), r.clip);
        if (at == retired_.end()) continue;
        const ClipPtr gone = *at;
        retired_.erase(at);
        release(*gone);
    }
}

bool PlaybackEngine::heldForRestore(const ClipPtr& clip) const {
    for (const auto& x : watching_) {
        ClipPtr c = x.lock();
        if (!c || !c->openWatch) continue;
        for (const auto& r : c->openWatch->replaced)
            if (r.clip == clip) return true;
    }
    return false;
}

void PlaybackEngine::retire(const ClipPtr& clip) {
    const ClipPtr keep = clip;
    std::vector<ClipPtr> rest;
    rest.reserve(clips_.size());
    for (const auto& c : clips_)
        if (c != keep) rest.push_back(c);
    setClips(std::move(rest));
    keep->fade.reset();
    // Off the air it keeps playing, silent, ready to come back.
    for (auto& e : keep->elements) {
        if (e->player) e->player->setVolume(0);
        if (e->liveAudio) e->liveAudio->setVolume(0);
    }
    retired_.push_back(keep);
    renderAll();
}

void PlaybackEngine::insertByRank(const ClipPtr& clip) {
    const int rank = drawRank(clip->cue);
    std::vector<ClipPtr> next = clips_;
    auto at = std::find_if(next.begin(), next.end(), [&](const ClipPtr& c) { return drawRank(c->cue) > rank; });
    next.insert(at, clip);
    setClips(std::move(next));
}

ClipPtr PlaybackEngine::takePreparedClip(const Cue& cue) {
    if (!previewClip_ || previewClip_->cue.id != cue.id || previewClip_->cue.mediaKey() != cue.mediaKey())
        return nullptr;
    ClipPtr clip = previewClip_;
    clip->cue = cue;
    setPreviewClip(nullptr);
    renderAll();
    return clip;
}

ClipPtr PlaybackEngine::makeClip(const Cue& cue, bool reportErrors, const ClipMedia* media) {
    MadeClip made = buildClip(cue, media);
    if (reportErrors) {
        if (made.error) setLastError(*made.error);
    } else if (made.clip) {
        // A prepared clip keeps its failure for the moment it goes on air.
        made.clip->heldError = std::move(made.error);
    }
    return made.clip;
}

PlaybackEngine::MadeClip PlaybackEngine::buildClip(const Cue& cue, const ClipMedia* media) {
    MadeClip out;
    if (cue.kind == CueKind::blackout || cue.kind == CueKind::timeline) return out;
    ClipMedia loaded;
    if (!media) {
        loaded = loadClipMedia(cue, *s_.scheduler, *s_.loader);
        media = &loaded;
    }
    const std::vector<const Cue*> elementCues = elementCuesOf(cue);
    if (cue.kind == CueKind::composition && elementCues.empty()) {
        out.error = playbackTexts::emptyComposition(cue.number);
        return out;
    }
    std::vector<PlaybackClip::ElementPtr> elements;
    std::vector<QString> errors;
    for (const Cue* ec : elementCues) {
        auto made = makeElement(*ec, media->find(ec->id));
        if (made.element)
            elements.push_back(std::move(made.element));
        else
            errors.push_back(made.error);
    }
    const bool composition = cue.kind == CueKind::composition;
    if (elements.empty() || (!composition && !errors.empty())) {
        out.error = playbackTexts::cueError(cue.number, errors.empty() ? playbackTexts::noMedia : errors.front());
        return out;
    }
    if (composition && !errors.empty())
        out.error = playbackTexts::compositionElementError(cue.number, errors.front());
    out.clip = std::make_shared<PlaybackClip>(cue, std::move(elements));
    if (out.clip->documentPath)
        if (const ElementMedia* m = media->find(cue.id); m && m->pageCount > 0)
            out.clip->shownPage = std::clamp(cue.page, 1, m->pageCount);
    return out;
}

std::optional<MediaTimeRange> loopRangeFor(const Cue& cue) {
    const double start = std::max(0.0, std::isfinite(cue.inPoint) ? cue.inPoint : 0.0);
    std::optional<double> end;
    if (cue.outPoint > 0)
        end = cue.outPoint;
    else
        end = cue.mediaDuration;
    if (!end || !std::isfinite(*end)) return std::nullopt;
    if (!((cue.outPoint > 0 || start > 0) && *end > start)) return std::nullopt;
    return MediaTimeRange{start, *end};
}

PlaybackEngine::ElementResult PlaybackEngine::makeElement(const Cue& c, const ElementMedia* media) {
    auto fail = [](QString text) { return ElementResult{nullptr, std::move(text)}; };
    auto element = std::make_shared<ClipElement>(c.id);
    switch (c.kind) {
    case CueKind::video:
    case CueKind::image: {
        if (!media) return fail(playbackTexts::missingFile(c.displayName()));
        if (media->error) return fail(*media->error);
        if (c.kind == CueKind::image) {
            element->image = media->image;
            element->sequence = media->sequence;
            return {element, {}};
        }
        if (s_.media) {
            std::shared_ptr<MediaPlayer> player = s_.media->createPlayer(true);
            player->setDefaultRate(clampedSpeed(c.speed));
            player->setVolume(0);
            if (c.endAction == EndAction::loop) {
                if (auto range = loopRangeFor(c))
                    player->setLoopRange(range);
                else
                    player->setLoopWhole(true);
                element->looping = true;
            } else {
                player->setHoldLastFrame(true);
                if (c.outPoint > 0) player->setEndTime(c.outPoint);
            }
            // A new picture redraws the windows that show this player, and only those.
            player->frameSource().setOnFrame([src = &player->frameSource()] {
                render::FrameClock::shared().frameArrived(src);
            });
            player->load(*c.filePath);
            // After load: loading puts the position back to the start.
            if (c.endAction != EndAction::loop && c.inPoint > 0) player->seek(c.inPoint);
            element->player = std::move(player);
            element->cachedTime = c.inPoint;
            std::weak_ptr<bool> alive = alive_;
            element->startObserving([this, alive] {
                if (alive.lock()) renderAll();
            });
        }
        return {element, {}};
    }
    case CueKind::live:
        if (!c.liveSourceID) return fail(playbackTexts::noLiveSource);
        return {element, {}};
    case CueKind::text:
    case CueKind::generator:
    case CueKind::board:
        return {element, {}};
    case CueKind::composition:
    case CueKind::blackout:
    case CueKind::timeline:
        return fail(playbackTexts::notInComposition);
    case CueKind::sequence:
        if (!media || media->error)
            return fail(media && media->error ? *media->error : playbackTexts::missingFolder(c.displayName()));
        if (media->sequence && !media->sequence->failure().isEmpty()) return fail(media->sequence->failure());
        element->sequence = media->sequence;
        return {element, {}};
    }
    return fail(playbackTexts::noMedia);
}

void PlaybackEngine::start(const ClipPtr& clip, double fadeIn) {
    if (frozen_) setFrozen(false);
    const double f = sanitizedDuration(fadeIn);
    clip->opacity = f > 0 ? 0 : 1;
    if (f > 0)
        clip->fade = FadeRamp{0, 1, s_.clock->now(), f};
    else
        clip->fade.reset();
    clip->startedAt = s_.wall->now();
    clip->startSequence = ++nextStartSequence_;
    insertByRank(clip);
    audio_.openLiveSources(*clip);
    attachEndHandling(clip);
    audio_.route(*clip);
    audio_.applyVolumes(*clip);
    for (auto& e : clip->elements)
        if (e->player) e->player->play();
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<PlaybackClip> weakClip = clip;
    for (auto& e : clip->elements) {
        if (!e->sequence) continue;
        std::weak_ptr<ClipElement> weakElement = e;
        e->sequence->setOnEnd([this, alive, weakClip, weakElement] {
            if (!alive.lock()) return;
            ClipPtr c = weakClip.lock();
            auto el = weakElement.lock();
            if (c && el) elementReachedEnd(c, el.get());
        });
        e->sequence->start();
    }
    renderAll();
}

void PlaybackEngine::leave(const std::vector<QUuid>& screens, std::vector<ClipPtr> clips, double after,
                           std::shared_ptr<const bool> skip) {
    if (clips.empty()) return;
    std::vector<std::weak_ptr<PlaybackClip>> weak(clips.begin(), clips.end());
    if (after > 0) {
        schedule(after, [this, screens, weak, skip] {
            if (!skip || !*skip) dropScreens(screens, weak);
        });
    } else {
        dropScreens(screens, weak);
    }
}

void PlaybackEngine::dropScreens(const std::vector<QUuid>& screens,
                                 const std::vector<std::weak_ptr<PlaybackClip>>& clips) {
    std::vector<ClipPtr> emptied;
    for (const auto& w : clips) {
        ClipPtr c = w.lock();
        if (!c || c->screens.empty()) continue;
        std::erase_if(c->screens, [&](const QUuid& id) { return contains(screens, id); });
        // A clip that lost its last screen leaves the air; an empty list would
        // otherwise put it on every screen.
        if (c->screens.empty() && onAir(c.get())) emptied.push_back(c);
    }
    for (const auto& c : emptied) remove(c);
    changed();
    renderAll();
}

void PlaybackEngine::schedule(double after, std::function<void()> action, std::function<void()> onCancel) {
    auto ran = std::make_shared<bool>(false);
    std::weak_ptr<bool> alive = alive_;
    const Scheduler::TaskId id = s_.scheduler->after(after, [alive, ran, action = std::move(action)] {
        if (!alive.lock()) return;
        *ran = true;
        action();
    });
    pending_.push_back(Pending{id, ran, std::move(onCancel)});
}

void PlaybackEngine::cancelPending() {
    pageReads_.supersede();
    std::vector<Pending> items;
    items.swap(pending_);
    for (auto& p : items) {
        s_.scheduler->cancel(p.task);
        if (!*p.ran && p.onCancel) p.onCancel();
    }
    // GOs still waiting for their media were given before this cancel.
    if (!applyingGos_) dropQueuedGos();
    if (manualLoading_) {
        manualLoading_ = false;
        changeManual([this] { manual_.hold(0); });
    }
}

void PlaybackEngine::fadeOut(const std::vector<QUuid>& screens, double seconds) {
    // Behind the GOs still reading: it fades what they put on air.
    if (!screens.empty() && deferBehindGos([this, screens, seconds] { fadeOut(screens, seconds); })) return;
    fadeOutNow(screens, sanitizedDuration(seconds));
}

void PlaybackEngine::fadeOutNow(const std::vector<QUuid>& screens, double d) {
    if (!screens.empty()) {
        Outgoing out = outgoing(screens, std::nullopt);
        for (const auto& c : out.whole) fadeOutClip(c, d);
        leave(screens, std::move(out.partial), d);
        return;
    }
    cancelPending();
    const std::vector<ClipPtr> all = clips_;
    for (const auto& c : all) fadeOutClip(c, d);
}

void PlaybackEngine::fadeOutTargets(double seconds) { fadeOut(validTargets(), seconds); }

void PlaybackEngine::stopAll() {
    cancelPending();
    // A panic ends a T-bar move too, so the next one can begin.
    changeManual([this] { manual_.clear(); });
    const std::vector<ClipPtr> all = clips_;
    for (const auto& c : all) remove(c);
    renderAll();
}

void PlaybackEngine::removeScreen(const QUuid& id) {
    std::vector<QUuid> targets = targetScreens_;
    std::erase(targets, id);
    setTargetScreens(std::move(targets));
    const std::vector<ClipPtr> all = clips_;
    for (const auto& c : all) {
        if (!contains(c->screens, id)) continue;
        std::erase(c->screens, id);
        if (c->screens.empty()) remove(c);
    }
    changed();
    renderAll();
}

// ---- preview and edits on air -----------------------------------------------------------

void PlaybackEngine::prepare(const std::optional<Cue>& cue) {
    if (!cue || cue->kind == CueKind::blackout || cue->kind == CueKind::timeline) {
        previewLoading_.reset();
        previewReads_.supersede();
        handOverWaitingGo();
        clearPreview();
        return;
    }
    if (previewClip_ && previewClip_->cue.id == cue->id && previewClip_->cue.mediaKey() == cue->mediaKey()) {
        if (previewClip_->cue == *cue) return;
        previewClip_->cue = *cue;
        changed();
        renderAll();
        return;
    }
    if (previewLoading_ && previewLoading_->id == cue->id && previewLoading_->mediaKey() == cue->mediaKey()) {
        previewLoading_ = *cue;  // the read in flight serves; take its latest values
        return;
    }
    clearPreview();
    previewReads_.supersede();
    previewLoading_.reset();
    handOverWaitingGo();
    if (nextClip_ && nextClip_->cue.id == cue->id && nextClip_->cue.mediaKey() == cue->mediaKey()) {
        // Opened while the standby was the cue before: no read, no opening.
        ClipPtr clip = std::exchange(nextClip_, nullptr);
        clip->cue = *cue;
        setPreviewClip(std::move(clip));
        renderAll();
        return;
    }
    if (!needsMediaLoad(*cue)) {
        const ClipMedia none;
        if (ClipPtr clip = makeClip(*cue, false, &none)) {
            clip->opacity = 1;
            setPreviewClip(std::move(clip));
        }
        renderAll();
        return;
    }
    previewLoading_ = *cue;
    loader_.read(
        *cue,
        [this](const ClipMedia& media) {
            if (!previewLoading_) return;
            const Cue latest = *previewLoading_;
            previewLoading_.reset();
            if (ClipPtr clip = makeClip(latest, false, &media)) {
                clip->opacity = 1;
                setPreviewClip(std::move(clip));
            }
            renderAll();
            previewArrivedForGo(media);
        },
        &previewReads_);
}

void PlaybackEngine::prepareNext(const std::optional<Cue>& cue) {
    // Only media that take a read and an opening gain by it; the preview
    // itself is never opened twice.
    const auto same = [&](const Cue& c) { return c.id == cue->id && c.mediaKey() == cue->mediaKey(); };
    if (!cue || cue->kind == CueKind::blackout || cue->kind == CueKind::timeline || !needsMediaLoad(*cue) ||
        (previewClip_ && same(previewClip_->cue)) || (previewLoading_ && same(*previewLoading_))) {
        clearNext();
        return;
    }
    if (nextClip_ && same(nextClip_->cue)) {
        nextClip_->cue = *cue;
        return;
    }
    if (nextLoading_ && same(*nextLoading_)) {
        nextLoading_ = *cue;
        return;
    }
    clearNext();
    nextLoading_ = *cue;
    loader_.read(
        *cue,
        [this](const ClipMedia& media) {
            if (!nextLoading_) return;
            const Cue latest = *nextLoading_;
            nextLoading_.reset();
            if (ClipPtr clip = makeClip(latest, false, &media)) {
                clip->opacity = 1;
                nextClip_ = std::move(clip);
            }
        },
        &nextReads_);
}

void PlaybackEngine::clearNext() {
    nextLoading_.reset();
    nextReads_.supersede();
    if (ClipPtr clip = std::exchange(nextClip_, nullptr)) release(*clip);
}

// The GO waiting for the preview read takes the prepared clip; when the
// preview could not be made it reports why, as a GO does.
void PlaybackEngine::previewArrivedForGo(const ClipMedia& media) {
    for (auto& g : goQueue_) {
        if (g.state != QueuedGo::State::waitingForPreview) continue;
        if (ClipPtr clip = takePreparedClip(g.cue)) {
            g.error = std::move(clip->heldError);
            clip->heldError.reset();
            g.clip = std::move(clip);
        } else {
            MadeClip made = buildClip(g.cue, &media);
            g.clip = std::move(made.clip);
            g.error = std::move(made.error);
        }
        g.state = QueuedGo::State::ready;
        break;
    }
    applyReadyGos();
}

// The preview read a GO was waiting for is dropped (the standby moved on):
// the GO reads its media itself rather than being lost.
void PlaybackEngine::handOverWaitingGo() {
    for (auto& g : goQueue_) {
        if (g.state != QueuedGo::State::waitingForPreview) continue;
        g.state = QueuedGo::State::reading;
        readForGo(g.id, g.cue);
    }
}

void PlaybackEngine::clearPreview() {
    if (!previewClip_) return;
    ClipPtr clip = previewClip_;
    release(*clip);
    setPreviewClip(nullptr);
    renderAll();
}

void PlaybackEngine::syncLive(const std::vector<Cue>& cues) {
    bool layerChanged = false;
    bool replacedAny = false;
    auto sync = [&](PlaybackClip& clip) {
        for (const auto& c : cues) {
            if (c.id != clip.cue.id) continue;
            if (!(c == clip.cue)) {
                if (c.layer != clip.cue.layer) layerChanged = true;
                clip.cue = c;
                audio_.route(clip);
                replacedAny = true;
            }
            return;
        }
    };
    if (previewClip_) sync(*previewClip_);
    if (nextClip_) sync(*nextClip_);
    for (const auto& c : clips_) sync(*c);
    if (layerChanged) resortByLayer();
    if (replacedAny) {
        changed();
        renderAll();
    }
}

void PlaybackEngine::setLayer(CueLayer layer, const QUuid& cueID) {
    bool moved = false;
    for (const auto& c : clips_) {
        if (c->cue.id == cueID && c->cue.layer != layer) {
            c->cue.layer = layer;
            moved = true;
        }
    }
    if (!moved) return;
    resortByLayer();
    changed();
    renderAll();
}

void PlaybackEngine::resortByLayer() {
    std::vector<ClipPtr> sorted = clips_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ClipPtr& a, const ClipPtr& b) { return drawRank(a->cue) < drawRank(b->cue); });
    setClips(std::move(sorted));
}

// ---- T-bar ----------------------------------------------------------------------------------

bool PlaybackEngine::beginManual(const Cue& cue) {
    if (manual_.active() || manualLoading_ || cue.kind == CueKind::blackout || cue.kind == CueKind::timeline) return false;
    ClipPtr clip = takePreparedClip(cue);
    if (!clip && !needsMediaLoad(cue)) {
        const ClipMedia none;
        clip = makeClip(cue, true, &none);
    }
    if (clip) {
        beginManualWith(clip);
        return true;
    }
    if (!needsMediaLoad(cue)) return false;
    // The standby cue is normally prepared; an unprepared one is read on the
    // worker as for GO, and the T-bar follows the moves made meanwhile.
    manualLoading_ = true;
    changeManual([this] { manual_.hold(0); });
    manualReads_.supersede();
    loader_.read(
        cue,
        [this, cue](const ClipMedia& media) {
            // Released or cancelled (stop all) meanwhile; begun again: superseded.
            if (!manualLoading_) return;
            manualLoading_ = false;
            ClipPtr made = makeClip(cue, true, &media);
            if (!made) {
                changeManual([this] { manual_.hold(0); });
                return;
            }
            const double position = manual_.position();
            beginManualWith(made);
            if (position > 0) moveManual(position);
        },
        &manualReads_);
    return manualLoading_ || manual_.active();
}

void PlaybackEngine::beginManualWith(const ClipPtr& clip) {
    cancelPending();
    if (clip->heldError) {
        setLastError(std::move(clip->heldError));
        clip->heldError.reset();
    }
    const Cue& cue = clip->cue;
    const std::vector<QUuid> targets = destinations(&cue);
    clip->screens = targets;
    Outgoing out = replaced(cue, targets);
    start(clip, 0);
    changeManual([&] { manual_.begin(clip, out.whole, std::move(out.partial), targets); });
    renderAll();
}

void PlaybackEngine::moveManual(double position) {
    if (!manualLoading_ && !manual_.active()) return;
    changeManual([&] {
        if (manualLoading_)
            manual_.hold(position);
        else
            manual_.move(position);
    });
    if (!manualLoading_) renderAll();
}

bool PlaybackEngine::endManual() {
    if (manualLoading_) {
        // Let go before the clip was read: nothing took the air.
        manualLoading_ = false;
        changeManual([this] { manual_.hold(0); });
        return false;
    }
    if (!manual_.active()) return false;
    ManualTransition::Settle settle;
    changeManual([&] { settle = manual_.settle(s_.clock->now()); });
    for (const auto& c : settle.leaving) {
        if (settle.seconds > 0)
            c->removeWhenFadedOut = true;
        else
            remove(c);
    }
    if (settle.taken && !settle.partial.empty()) leave(settle.targets, std::move(settle.partial), settle.seconds);
    changed();
    return settle.taken;
}

// ---- end of media and pages ---------------------------------------------------------------------

void PlaybackEngine::attachEndHandling(const ClipPtr& clip) {
    std::weak_ptr<PlaybackClip> weakClip = clip;
    std::weak_ptr<bool> alive = alive_;
    installStatusHandler(clip);
    for (auto& e : clip->elements) {
        std::weak_ptr<ClipElement> weakElement = e;
        if (e->player) {
            if (e->player->status() == MediaPlayer::Status::failed) {
                setLastError(playbackTexts::cueError(clip->cue.number, e->player->errorText()));
            }
        }
        if (e->looping || !e->player) continue;
        const Cue* ec = clip->elementCue(*e);
        if (!ec) continue;
        auto reached = [this, alive, weakClip, weakElement] {
            if (!alive.lock()) return;
            ClipPtr c = weakClip.lock();
            auto el = weakElement.lock();
            if (c && el) elementReachedEnd(c, el.get());
        };
        e->observers.push_back(e->player->addEndObserver(reached));
        if (ec->endAction == EndAction::pingPong) {
            const double speed = clampedSpeed(ec->speed);
            std::weak_ptr<ClipElement> we = e;
            e->startBoundaryToken = e->player->addBoundaryObserver(ec->inPoint + 0.05, [we, speed] {
                auto el = we.lock();
                if (el && el->player && el->player->rate() < 0) el->player->setRate(speed);
            });
        }
        // The out point is the player's end time, so its end observer covers it.
    }
    const Cue& c = clip->cue;
    if ((c.kind == CueKind::image || c.kind == CueKind::text || c.kind == CueKind::generator) && c.outPoint > 0 &&
        !repeats(c.endAction)) {
        if (clip->imageTimer) s_.scheduler->cancel(*clip->imageTimer);
        clip->imageTimer = s_.scheduler->after(c.outPoint, [this, alive, weakClip] {
            if (!alive.lock()) return;
            if (ClipPtr cl = weakClip.lock()) clipReachedEnd(cl);
        });
    }
}

void PlaybackEngine::elementReachedEnd(const ClipPtr& clip, ClipElement* element) {
    if (!onAir(clip.get()) || clip->removeWhenFadedOut || element->finished) return;
    const Cue* ec = clip->elementCue(*element);
    if (!ec) return;
    MediaPlayer* p = element->player.get();
    const ElementEnd step = elementEnd(ec->endAction, clip->cue.kind == CueKind::composition, p != nullptr,
                                       p && p->rate() < 0, p && p->canPlayReverse());
    switch (step) {
    case ElementEnd::ignore: return;
    case ElementEnd::playBackwards: p->setRate(-clampedSpeed(ec->speed)); return;
    case ElementEnd::replayFromIn:
        if (p) {
            p->seek(ec->inPoint);
            p->play();
        }
        return;
    case ElementEnd::hide:
    case ElementEnd::hold:
        if (p) p->pause();
        if (step == ElementEnd::hide) {
            element->hidden = true;
            renderAll();
        }
        element->finished = true;
        if (!clip->finished && finishedByElements(*clip)) {
            clip->finished = true;
            changed();
            if (onCueFinished) onCueFinished(Cue(clip->cue));
        }
        return;
    case ElementEnd::clipEnds:
        element->finished = true;
        clipReachedEnd(clip);
        return;
    }
}

void PlaybackEngine::clipReachedEnd(const ClipPtr& clip) {
    if (!onAir(clip.get()) || clip->removeWhenFadedOut || clip->finished) return;
    const ClipEnd end = clipEnd(clip->cue);
    if (end.kind == ClipEnd::Kind::goesOn) return;
    const Cue finishedCue = clip->cue;
    for (const auto& e : clip->elements)
        if (e->player) e->player->pause();
    clip->finished = true;
    if (end.kind == ClipEnd::Kind::clears) {
        if (end.seconds > 0) {
            clip->fade = FadeRamp{clip->opacity, 0, s_.clock->now(), end.seconds};
            clip->removeWhenFadedOut = true;
        } else {
            remove(clip);
        }
    }
    changed();
    if (onCueFinished) onCueFinished(finishedCue);
}

bool PlaybackEngine::turnPage(int step) {
    ClipPtr clip = newestClip();
    if (!clip || !clip->documentPath || clip->elements.empty()) return false;
    const QString path = *clip->documentPath;
    const int target = clip->page + step;
    // Page counts are cached after the first read, which the clip's making did;
    // the main thread never counts them itself.
    if (target < 1 || target > DocumentPages::knownPageCount(path).value_or(0)) return false;
    // A page that could not be drawn is not tried again: the turn fails, so a
    // GO goes on to the standby cue instead of being eaten by it.
    if (clip->unreadablePages.count(target)) return false;
    if (DocumentPages::isCached(path, target, kRasterPixels)) {
        QImage image = DocumentPages::image(path, target, kRasterPixels);
        if (image.isNull()) {
            pageUnreadable(*clip, target);
            return false;
        }
        clip->page = target;
        changed();
        showPage(*clip, target, step, std::move(image));
        return true;
    }
    // Not prefetched: rendered on the worker. The page counts as turned at
    // once, so that quick turns add up; the last one shows.
    clip->page = target;
    changed();
    auto image = std::make_shared<QImage>();
    const uint64_t generation = pageReads_.generation();
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<PlaybackClip> weakClip = clip;
    s_.loader->run([image, path, target] { *image = DocumentPages::image(path, target, kRasterPixels); },
                   [this, alive, weakClip, image, target, step, generation] {
                       if (!alive.lock()) return;
                       ClipPtr c = weakClip.lock();
                       if (!c || !onAir(c.get()) || c->page != target) return;
                       if (generation != pageReads_.generation()) {
                           // Cancelled: the page counted is the page shown.
                           c->page = c->shownPage;
                           changed();
                           return;
                       }
                       if (image->isNull()) {
                           c->page = c->shownPage;
                           changed();
                           pageUnreadable(*c, target);
                           return;
                       }
                       showPage(*c, target, step, std::move(*image));
                   });
    return true;
}

void PlaybackEngine::showPage(PlaybackClip& clip, int page, int step, QImage image) {
    clip.elements.front()->image = std::move(image);
    clip.shownPage = page;
    if (clip.documentPath) DocumentPages::prefetch(*clip.documentPath, step < 0 ? page - 1 : page + 1);
    ++pageTick_;
    emit pageTickChanged();
    renderAll();
}

void PlaybackEngine::pageUnreadable(PlaybackClip& clip, int page) {
    clip.unreadablePages.insert(page);
    setLastError(playbackTexts::unreadablePage(page, QFileInfo(clip.documentPath.value_or(QString())).fileName()));
}

std::optional<std::pair<int, int>> PlaybackEngine::onAirPage() const {
    ClipPtr clip = newestClip();
    if (!clip || !clip->documentPath) return std::nullopt;
    return std::make_pair(clip->page, DocumentPages::knownPageCount(*clip->documentPath).value_or(0));
}

// ---- the controller's view -------------------------------------------------------------------------

static ClipState stateOf(const PlaybackClip& c) {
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
    if (deferBehindGos([this, cueID, seconds] { fadeOutCue(cueID, seconds); })) return;
    const std::vector<ClipPtr> all = clips_;
    for (const auto& c : all)
        if (c->cue.id == cueID) fadeOutClip(c, seconds);
}

void PlaybackEngine::fadeOutLayer(CueLayer layer, double seconds) {
    if (deferBehindGos([this, layer, seconds] { fadeOutLayer(layer, seconds); })) return;
    const std::vector<ClipPtr> all = clips_;
    for (const auto& c : all)
        if (c->cue.layer == layer && !c->removeWhenFadedOut) fadeOutClip(c, seconds);
}

void PlaybackEngine::playEffect(const QString& path, double volume, const Cue& cue) {
    audio_.playEffect(path, volume, cue);
}

}  // namespace zevor
