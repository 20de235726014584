#pragma once
// The observable state of playback for the running show, on the main thread:
// the clips on air and the prepared preview, outputs and stage layout, GO
// targets, master levels, overlays and the T-bar. Fades advance on a 60 Hz
// tick that reads the injected media clock once per tick, so every ramp
// follows the measured time and timer jitter never bends a fade.
//
// Observed members notify through their xxxChanged signal only when the new
// value differs; a member's own effect runs on every set.
//
// GOs take effect in the order given, also when some read their media on a
// worker first; a movie still opening when it takes the air keeps what it
// replaced (silent, off the air) until it opens, and gives the air back to it
// when it cannot play.

#include "control/ChangeListeners.h"
#include "control/PlaybackApi.h"
#include "playback/ClipLoader.h"
#include "playback/EngineAudio.h"
#include "model/Cue.h"
#include "model/Output.h"
#include "model/ScreenLayout.h"
#include "playback/EngineOverlays.h"
#include "playback/LiveAudio.h"
#include "playback/ManualTransition.h"
#include "playback/MediaLoading.h"
#include "playback/PlaybackClip.h"
#include "playback/StageState.h"
#include "playback/StageViewSink.h"
#include "playback/ViewRegistry.h"
#include "platform/Time.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zevor {

class Diagnostics;
class MediaBackend;
class MediaPlayer;
class SoundEffectPlayer;

class PlaybackEngine : public QObject, public PlaybackApi {
    Q_OBJECT
public:
    struct Services {
        MediaClock* clock = nullptr;
        WallClock* wall = nullptr;
        Scheduler* scheduler = nullptr;
        MediaBackend* media = nullptr;        // players; none: video elements get no player
        LiveAudioFactory* liveAudio = nullptr;  // none: live elements stay silent
        WorkRunner* loader = nullptr;         // none: the thread pool
        // Where errors go under "Errore" (and the test signal under "Test");
        // none: the shared application log.
        Diagnostics* diagnostics = nullptr;
    };
    // Production services: system clocks, the main scheduler, the thread pool
    // and the shared log. The application adds its player backend (libmpv);
    // there are no live audio sources yet.
    static Services systemServices();

    explicit PlaybackEngine(Services services, QObject* parent = nullptr);
    ~PlaybackEngine() override;

    // ---- observed state ------------------------------------------------------
    const std::vector<ClipPtr>& clips() const { return clips_; }
    const ClipPtr& previewClip() const { return previewClip_; }

    const std::optional<QString>& lastError() const override { return lastError_; }
    void setLastError(std::optional<QString> text) override;

    const std::optional<QString>& audioDeviceUID() const override { return audio_.deviceUID(); }
    void setAudioDeviceUID(std::optional<QString> uid) override;

    const std::vector<OutputConfig>& outputs() const override { return outputs_; }
    void setOutputs(std::vector<OutputConfig> outputs) override;

    const ScreenLayout& layout() const override { return layout_; }
    void setLayout(ScreenLayout layout) override;

    const std::vector<QUuid>& targetScreens() const override { return targetScreens_; }
    void setTargetScreens(std::vector<QUuid> ids) override;

    bool layersStack() const override { return layersStack_; }
    void setLayersStack(bool on) override;

    bool showTestPattern() const { return showTestPattern_; }
    void setShowTestPattern(bool on);

    const std::optional<TestSignal>& testSignal() const { return testSignal_; }
    void setTestSignal(std::optional<TestSignal> signal);

    const std::optional<CalibrationPattern>& calibrationPattern() const { return calibrationPattern_; }
    void setCalibrationPattern(std::optional<CalibrationPattern> pattern);

    const std::set<QUuid>& referenceOnOutputs() const { return referenceOnOutputs_; }
    void setReferenceOnOutputs(std::set<QUuid> ids);

    double masterVolume() const override { return audio_.masterVolume(); }
    void setMasterVolume(double v) override;

    double masterVideo() const override { return masterVideo_; }
    void setMasterVideo(double v) override;

    bool frozen() const override { return frozen_; }
    void setFrozen(bool on) override;

    const std::map<CueLayer, double>& layerOpacity() const { return layerOpacity_; }
    void setLayerOpacity(std::map<CueLayer, double> opacities);

    const std::set<QString>& availableAudioUIDs() const { return audio_.availableUIDs(); }
    void setAvailableAudioUIDs(std::set<QString> uids) override;

    int pageTick() const { return pageTick_; }

    std::function<void(const Cue&)> onCueFinished;

    // T-bar state
    const ClipPtr& manualClip() const { return manual_.incoming(); }
    double manualPosition() const { return manual_.position(); }
    const ManualTransition::Outgoing& manualOutgoing() const { return manual_.outgoing(); }
    const std::vector<ClipPtr>& manualPartial() const { return manual_.partial(); }
    const std::vector<QUuid>& manualTargets() const { return manual_.targets(); }
    // The T-bar's clip is being read; moves are kept and applied when it arrives.
    bool manualLoading() const { return manualLoading_; }

    // ---- stage views -----------------------------------------------------------
    void registerView(StageViewSink* view) { views_.add(view); }
    void unregisterView(StageViewSink* view) { views_.remove(view); }
    size_t viewCount() const { return views_.size(); }
    // Every render pass of the registry (one per trigger), for tests and probes.
    uint64_t renderCount() const { return views_.passes(); }
    // Marks every registered view dirty: each rebuilds once in the next frame.
    void renderAll() override { views_.markAllDirty(); }
    void resetLayerOpacities() override { setLayerOpacity({}); }
    void applyModulations(double now);

    // ---- the controller's view (PlaybackApi) ------------------------------------
    std::vector<ClipState> clipStates() const override;
    std::optional<ClipState> newestClipState() const override;
    // Also while the T-bar's clip is being read (an unprepared standby cue).
    bool hasManualTransition() const override { return manual_.active() || manualLoading_; }
    void fadeOutCue(const QUuid& cueID, double seconds) override;
    void fadeOutLayer(CueLayer layer, double seconds) override;
    void playEffect(const QString& path, double volume, const Cue& cue) override;
    void setOnCueFinished(std::function<void(const Cue&)> callback) override { onCueFinished = std::move(callback); }
    int effectCount() const { return audio_.effectCount(); }

    // What the stage views draw, read in one call.
    StageState stageState() const;

    // ---- look-ups --------------------------------------------------------------
    const OutputConfig* output(const std::optional<QUuid>& id) const;
    const OutputConfig* outputOwning(const std::optional<QUuid>& surfaceID) const;
    std::vector<ClipPtr> clipsOn(const std::optional<QUuid>& screen) const;
    ClipPtr newestClip() const;
    std::set<QString> liveSourcesOnAir() const;
    std::vector<QUuid> destinations(const Cue* cue) const override;

    // ---- GO and the operations around it -----------------------------------------
    void go(const Cue& cue) override;
    void fadeOut(const std::vector<QUuid>& screens, double seconds) override;
    void fadeOutTargets(double seconds) override;
    void stopAll() override;
    void removeScreen(const QUuid& id) override;

    size_t pendingCount() const { return pending_.size(); }
    // Media reads still to come back (GOs, the preview, the T-bar).
    size_t loadingCount() const { return loader_.inFlight(); }
    // GOs given that have not taken effect yet (waiting for their own media or
    // for an earlier GO's).
    size_t queuedGoCount() const { return goQueue_.size(); }

    // ---- preview and edits on air ------------------------------------------------
    void prepare(const std::optional<Cue>& cue) override;
    void prepareNext(const std::optional<Cue>& cue) override;
    // The clip kept ready for the cue after the standby (none while reading or without one).
    const ClipPtr& nextClip() const { return nextClip_; }
    void syncLive(const std::vector<Cue>& cues) override;
    void setLayer(CueLayer layer, const QUuid& cueID) override;

    // ---- T-bar ---------------------------------------------------------------------
    bool beginManual(const Cue& cue) override;
    // The T-bar moved: position clamped to 0 … 1, opacities follow, views render.
    void moveManual(double position) override;
    bool endManual() override;

    // ---- end of media and pages ------------------------------------------------------
    bool turnPage(int step) override;
    std::optional<std::pair<int, int>> onAirPage() const override;

    // ---- change notification ---------------------------------------------------------
    int addChangeListener(std::function<void()> listener) override { return listeners_.add(std::move(listener)); }
    void removeChangeListener(int id) override { listeners_.remove(id); }

    // ---- audio ---------------------------------------------------------------------
    std::optional<QString> resolvedDeviceUID(const Cue& cue) const { return audio_.deviceFor(cue); }
    void syncAlwaysOnAudio(const std::vector<Cue>& cues) override { audio_.syncAlwaysOn(cues); }
    size_t alwaysOnCount() const { return audio_.alwaysOnCount(); }

    // One tick of the 60 Hz timer (public so benchmarks can drive it).
    void tick();

signals:
    void clipsChanged();
    void previewClipChanged();
    void lastErrorChanged();
    void audioDeviceUIDChanged();
    void outputsChanged();
    void layoutChanged();
    void targetScreensChanged();
    void layersStackChanged();
    void showTestPatternChanged();
    void testSignalChanged();
    void calibrationPatternChanged();
    void referenceOnOutputsChanged();
    void masterVolumeChanged();
    void masterVideoChanged();
    void frozenChanged();
    void layerOpacityChanged();
    void manualClipChanged();
    void manualPositionChanged();
    void pageTickChanged();

private:
    std::vector<QUuid> validTargets() const;

    // ---- taking clips off the air ----------------------------------------------
    void remove(const ClipPtr& clip);
    void release(PlaybackClip& clip);
    // The fade-out rule: a ramp to 0 and removal at its end, or at once for d ≤ 0.
    void fadeOutClip(const ClipPtr& clip, double seconds);

    // ---- GO ------------------------------------------------------------------------
    ClipPtr takePreparedClip(const Cue& cue);
    // Builds a clip from media already read; reads them now when `media` is none.
    ClipPtr makeClip(const Cue& cue, bool reportErrors, const ClipMedia* media = nullptr);
    void start(const ClipPtr& clip, double fadeIn);
    static int drawRank(const Cue& cue);
    struct Outgoing {
        std::vector<ClipPtr> whole;
        std::vector<ClipPtr> partial;
    };
    Outgoing outgoing(const std::vector<QUuid>& screens, std::optional<CueLayer> layer) const;
    // What a GO of `cue` on `targets` replaces, by the replacement rule.
    Outgoing replaced(const Cue& cue, const std::vector<QUuid>& targets) const;
    // `skip` set by the time the step runs: it does nothing.
    void leave(const std::vector<QUuid>& screens, std::vector<ClipPtr> clips, double after,
               std::shared_ptr<const bool> skip = {});
    // A deferred step, kept in `pending` until cancelPending(); `onCancel`
    // runs when it is cancelled before it ran.
    void schedule(double after, std::function<void()> action, std::function<void()> onCancel = {});
    void cancelPending();
    void clearPreview();
    void clearNext();

    struct ElementResult {
        std::shared_ptr<ClipElement> element;
        QString error;
    };
    ElementResult makeElement(const Cue& cue, const ElementMedia* media);
    struct Pending {
        Scheduler::TaskId task;
        std::shared_ptr<bool> ran;
        std::function<void()> onCancel;
    };
    void setClips(std::vector<ClipPtr> clips);
    void setPreviewClip(ClipPtr clip);
    // Runs `step` on the T-bar's state, then signals what it changed.
    void changeManual(const std::function<void()>& step);
    void resortByLayer();
    void goWithClip(const Cue& cue, ClipPtr clip);
    void beginManualWith(const ClipPtr& clip);
    // A GO in the queue: ready once its clip is made (or failed).
    struct QueuedGo {
        enum class State { reading, waitingForPreview, ready };
        uint64_t id = 0;
        Cue cue;
        State state = State::ready;
        ClipPtr clip;                  // none when ready: nothing goes on air
        std::optional<QString> error;  // reported when it takes effect
        std::function<void()> action;  // set: a fade given after the GOs before it
    };
    struct MadeClip {
        ClipPtr clip;
        std::optional<QString> error;
    };
    MadeClip buildClip(const Cue& cue, const ClipMedia* media);
    QueuedGo* queuedGo(uint64_t id);
    bool waitingForPreview() const;
    void readForGo(uint64_t id, const Cue& cue);
    void enqueue(QueuedGo g);
    // Queues `action` behind the GOs still waiting; false (nothing queued)
    // when there are none.
    bool deferBehindGos(std::function<void()> action);
    void applyReadyGos();
    void takeEffect(QueuedGo& g);
    void dropQueuedGos();
    void previewArrivedForGo(const ClipMedia& media);
    void handOverWaitingGo();
    // Fades what plays on `screens` (everything, cancelling what is pending,
    // when empty) over `d` seconds, already sanitized.
    void fadeOutNow(const std::vector<QUuid>& screens, double d);
    void attachEndHandling(const ClipPtr& clip);
    // Movies still opening when they go on air (see PlaybackClip::OpenWatch).
    static bool opensLater(const PlaybackClip& clip);
    static const MediaPlayer* failedPlayer(const PlaybackClip& clip);
    void watchOpening(const ClipPtr& clip, const Outgoing& out);
    void installStatusHandler(const ClipPtr& clip);
    void openingResolved(const ClipPtr& clip, bool failed);
    void endWatch(PlaybackClip& clip);
    bool heldForRestore(const ClipPtr& clip) const;
    void retire(const ClipPtr& clip);
    void insertByRank(const ClipPtr& clip);
    void showPage(PlaybackClip& clip, int page, int step, QImage image);
    void pageUnreadable(PlaybackClip& clip, int page);
    void elementReachedEnd(const ClipPtr& clip, ClipElement* element);
    void clipReachedEnd(const ClipPtr& clip);
    void log(const QString& category, const QString& text);
    void changed() { listeners_.notify(); }
    bool onAir(const PlaybackClip* clip) const;
    void dropScreens(const std::vector<QUuid>& screens, const std::vector<std::weak_ptr<PlaybackClip>>& clips);

    Services s_;
    ClipLoader loader_;
    EngineAudio audio_;
    std::vector<ClipPtr> clips_;
    ClipPtr previewClip_;
    std::optional<QString> lastError_;
    std::vector<OutputConfig> outputs_;
    ScreenLayout layout_;
    std::vector<QUuid> targetScreens_;
    bool layersStack_ = false;
    bool showTestPattern_ = false;
    std::optional<TestSignal> testSignal_;
    std::optional<CalibrationPattern> calibrationPattern_;
    std::set<QUuid> referenceOnOutputs_;
    bool frozen_ = false;
    double masterVideo_ = 1;
    std::map<CueLayer, double> layerOpacity_;
    int pageTick_ = 0;

    ManualTransition manual_;
    bool manualLoading_ = false;
    ReadChannel manualReads_;  // superseded by every T-bar load

    ViewRegistry views_;

    std::vector<Pending> pending_;
    // Clips a still-opening movie took off the air, kept (silent) until it opens.
    std::vector<ClipPtr> retired_;
    std::vector<std::weak_ptr<PlaybackClip>> watching_;  // clips with an open watch
    std::optional<Cue> previewLoading_;  // the cue whose preview media are being read
    std::deque<QueuedGo> goQueue_;
    uint64_t nextGoId_ = 0;
    bool applyingGos_ = false;
    size_t nestedAt_ = 0;  // where a GO given while one takes effect joins the queue
    ReadChannel pageReads_;     // superseded by cancelPending: older page reads show nothing
    ReadChannel previewReads_;  // superseded by every prepare
    ClipPtr nextClip_;                // opened ahead for the cue after the standby, shown nowhere
    std::optional<Cue> nextLoading_;  // the cue whose media are being read for it
    ReadChannel nextReads_;           // superseded by every other next cue
    uint64_t nextStartSequence_ = 0;
    Scheduler::TaskId tickTimer_ = 0;

    // Reused by the tick so that a steady tick allocates nothing.
    std::vector<ClipPtr> tickClips_;
    std::vector<ClipPtr> tickRemove_;

    ChangeListeners listeners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zevor
