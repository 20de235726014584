#pragma once
// The one controller of the running show: the cue list and the standby cue,
// the work mode, the show's identity, the panel flags, and every operator
// command. Each command method builds a ShowCommand and runs it through one
// mirrored path: at the outermost level the command is offered first to
// `interceptCommand` (true ends it there) and then to `onCommand`; its
// implementation then runs with the mirror depth raised, so that commands it
// calls in turn are not offered again.
//
// Observed members notify (the `…Changed` signals) only when a setter stores
// a different value; a member's own effect (writing a setting, marking the
// show as edited, preparing the preview) runs on every assignment and decides
// for itself whether anything changed.
//
// Main thread only.

#include "control/Diagnostics.h"
#include "control/PlaybackApi.h"
#include "control/Services.h"
#include "control/ShowCommand.h"
#include "control/WorkMode.h"
#include "model/Cue.h"
#include "model/MidiTrigger.h"
#include "model/Output.h"
#include "model/ProjectionStudy.h"
#include "model/Schedule.h"
#include "platform/Alerts.h"
#include "platform/AppPaths.h"
#include "platform/AudioDevices.h"
#include "platform/DisplayAwake.h"
#include "platform/Displays.h"
#include "platform/Settings.h"
#include "platform/SystemBeep.h"
#include "platform/Time.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zevor {

// What the controller is built with. Every pointer may be null: the
// controller then uses a stand-in that does nothing (or, for the engine, one
// made by `makeEngine`, which the controller owns). Services are not owned.
struct ControllerServices {
    PlaybackApi* engine = nullptr;
    std::function<std::unique_ptr<PlaybackApi>()> makeEngine;
    SettingsStore* settings = nullptr;
    Diagnostics* log = nullptr;
    MediaClock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    DisplayList* displays = nullptr;
    AudioDeviceList* audio = nullptr;
    SystemBeep* beep = nullptr;
    DisplayAwake* displayAwake = nullptr;
    AlertService* alerts = nullptr;
    FilePanels* filePanels = nullptr;
    AppPaths* paths = nullptr;
    RemoteControlService* remote = nullptr;
    AutomationService* automation = nullptr;
    OutputWindowsService* windows = nullptr;
    BoardGameService* board = nullptr;
    ShowCheckService* showCheck = nullptr;
    ScreenIdentifierService* identifier = nullptr;
    LiveInputsService* liveInputs = nullptr;
    ModulationService* modulation = nullptr;
};

// A two-way link to one cue for the cue editors. Reading gives the current
// cue with that id (or the copy taken when the binding was made, once the cue
// or the controller is gone); writing replaces that cue in the list unless the
// controller or the cue is gone or the value is equal.
class CueBinding {
public:
    Cue get() const;
    void set(const Cue& cue) const;
    const QUuid& id() const { return id_; }

private:
    friend class ShowController;
    CueBinding(ShowController* c, Cue initial);
    QPointer<ShowController> controller_;
    QUuid id_;
    Cue initial_;
};

class ShowController : public QObject {
    Q_OBJECT
public:
    explicit ShowController(ControllerServices services, QObject* parent = nullptr);
    ~ShowController() override;

    // The one application controller, made on first use with the system's
    // services and the engine of `setSharedEngineFactory` (call it before).
    static ShowController& shared();
    static void setSharedEngineFactory(std::function<std::unique_ptr<PlaybackApi>()> factory);

    PlaybackApi& engine() const { return *engine_; }
    Diagnostics& log() const { return *log_; }
    const ControllerServices& services() const { return services_; }

    // ---- the mirrored command path ---------------------------------------------
    std::function<void(const ShowCommand&)> onCommand;
    std::function<bool(const ShowCommand&)> interceptCommand;
    int mirrorDepth() const { return mirrorDepth_; }
    // Raises the mirror depth for its lifetime (a command received from
    // another machine, a timeline event): nothing inside is offered to the hooks.
    class MirrorScope {
    public:
        explicit MirrorScope(ShowController& c) : depth_(c.mirrorDepth_) { ++depth_; }
        ~MirrorScope() { --depth_; }
        MirrorScope(const MirrorScope&) = delete;
        MirrorScope& operator=(const MirrorScope&) = delete;

    private:
        int& depth_;
    };

    // Runs a received command through the matching command method. A command
    // missing a required field, or carrying a value that is not finite, is dropped.
    void perform(const ShowCommand& command);

    // ---- command methods --------------------------------------------------------
    void go();
    void take(TransitionKind transition);
    void play(const QUuid& cueID, TransitionKind transition);
    void trigger(const QUuid& cueID, std::optional<TransitionKind> transition);
    void stopCue(const QUuid& cueID, double fade);
    void stopAll();
    void fadeOutAll();
    void setFrozen(bool on);
    bool goCue(const QString& number);
    bool startCue(const QString& number);
    bool setStandby(const QString& number);
    bool stopCue(const QString& number);
    void moveStandby(int by);
    void moveStandbyToFirst(bool toFirst);
    bool beginTBar();
    void setTBar(double position);
    void endTBar();
    void playColumn(int column);
    void stopLayer(CueLayer layer);
    void selectTarget(const std::optional<QUuid>& screenID, bool adding);
    void fadeOutScreen(const QUuid& screenID);
    double masterVolume() const { return engine_->masterVolume(); }
    void setMasterVolume(double level);
    double masterVideo() const { return engine_->masterVideo(); }
    void setMasterVideo(double level);
    void setOutputVisible(bool on);
    void nextPage();
    void previousPage();
    void boardEliminate(const QUuid& prizeID, const std::optional<QUuid>& cueID = std::nullopt);
    void boardOpenBox(int box, const std::optional<QUuid>& cueID = std::nullopt);
    void boardConfirmReveal(const std::optional<QUuid>& cueID = std::nullopt);
    void boardPress(int number, const std::optional<QUuid>& cueID = std::nullopt);
    void boardHighlight(const std::optional<QUuid>& prizeID, const std::optional<QUuid>& cueID = std::nullopt);
    void boardUndo(const std::optional<QUuid>& cueID = std::nullopt);
    void boardOfferText(const QString& text, const std::optional<QUuid>& cueID = std::nullopt);
    void boardOfferShow(const std::optional<QUuid>& cueID = std::nullopt);
    void boardOfferAccept(const std::optional<QUuid>& cueID = std::nullopt);
    void boardOfferRefuse(const std::optional<QUuid>& cueID = std::nullopt);
    void boardOfferHide(const std::optional<QUuid>& cueID = std::nullopt);
    void boardResetGame(const std::optional<QUuid>& cueID = std::nullopt);

    // ---- state with effects ------------------------------------------------------
    const std::vector<Cue>& cues() const { return cues_; }
    // The change rule: a different list marks the show as edited, gives
    // columns in grid play, prepares the standby again and reaches the engine.
    void setCues(std::vector<Cue> cues);
    const std::optional<QUuid>& selection() const { return selection_; }
    // Prepares the standby on every assignment; a change at depth 0 is
    // mirrored as a "standby" command after the fact.
    void setSelection(const std::optional<QUuid>& id);
    WorkMode workMode() const { return workMode_; }
    void setWorkMode(WorkMode mode);
    bool advanceInSeries() const { return advanceInSeries_; }
    void setAdvanceInSeries(bool on);
    const std::optional<QString>& message() const { return message_; }
    void setMessage(const std::optional<QString>& text);
    bool gridPlay() const { return gridPlay_; }
    void setGridPlay(bool on);
    bool gridEmptyStops() const { return gridEmptyStops_; }
    void setGridEmptyStops(bool on);
    const ProjectionStudy& projection() const { return projection_; }
    void setProjection(const ProjectionStudy& study);
    const ShowSchedule& schedule() const { return schedule_; }
    void setSchedule(const ShowSchedule& schedule);
    const std::map<QString, MIDITrigger>& cueMappings() const { return cueMappings_; }
    void setCueMappings(const std::map<QString, MIDITrigger>& mappings);
    const std::vector<ControlMonitor>& monitors() const { return monitors_; }
    void setMonitors(const std::vector<ControlMonitor>& monitors);
    bool outputVisible() const { return outputVisible_; }
    // Stores the switch without the command (what the output windows report).
    void storeOutputVisible(bool on);
    // The main window, handed over by the shell (weak). A pending show file is
    // opened on the next turn of the main loop once it is there.
    QObject* mainWindow() const { return mainWindow_; }
    void setMainWindow(QObject* window);

    // ---- observed members that only store their value ----------------------------
    bool syncVisible() const { return syncVisible_; }
    bool layoutEditorVisible() const { return layoutEditorVisible_; }
    bool mappingEditorVisible() const { return mappingEditorVisible_; }
    bool scheduleVisible() const { return scheduleVisible_; }
    bool callsVisible() const { return callsVisible_; }
    bool scanVisible() const { return scanVisible_; }
    bool zidedVisible() const { return zidedVisible_; }
    bool testsVisible() const { return testsVisible_; }
    bool libraryVisible() const { return libraryVisible_; }
    bool legalVisible() const { return legalVisible_; }
    bool calibrationVisible() const { return calibrationVisible_; }
    bool projectionVisible() const { return projectionVisible_; }
    bool boardVisible() const { return boardVisible_; }
    bool audioTempoVisible() const { return audioTempoVisible_; }
    bool guideVisible() const { return guideVisible_; }
    bool tutorialVisible() const { return tutorialVisible_; }
    bool monitorsSheetVisible() const { return monitorsSheetVisible_; }
    bool sidebarVisible() const { return sidebarVisible_; }
    bool addScreenRequested() const { return addScreenRequested_; }
    const std::set<QUuid>& remoteOutputIDs() const { return remoteOutputIDs_; }
    const QString& showName() const { return showName_; }
    const std::optional<QString>& fileURL() const { return fileURL_; }
    bool isDirty() const { return isDirty_; }
    GuideTopic guideTopic() const { return guideTopic_; }
    const std::optional<QString>& pendingLayoutImport() const { return pendingLayoutImport_; }
    const std::optional<QString>& pendingModelImport() const { return pendingModelImport_; }
    const std::optional<QUuid>& layerEditorCueID() const { return layerEditorCueID_; }
    const std::optional<QUuid>& timelineEditorCueID() const { return timelineEditorCueID_; }
    const std::optional<QUuid>& boardConsoleCueID() const { return boardConsoleCueID_; }
    double quickDuration() const { return quickDuration_; }
    const std::vector<ScreenInfo>& screens() const { return screens_; }
    const std::vector<AudioOutputDevice>& audioDevices() const { return audioDevices_; }
    const std::optional<QString>& systemOutputName() const { return systemOutputName_; }
    void setSyncVisible(bool value);
    void setLayoutEditorVisible(bool value);
    void setMappingEditorVisible(bool value);
    void setScheduleVisible(bool value);
    void setCallsVisible(bool value);
    void setScanVisible(bool value);
    void setZidedVisible(bool value);
    void setTestsVisible(bool value);
    void setLibraryVisible(bool value);
    void setLegalVisible(bool value);
    void setCalibrationVisible(bool value);
    void setProjectionVisible(bool value);
    void setBoardVisible(bool value);
    void setAudioTempoVisible(bool value);
    void setGuideVisible(bool value);
    void setTutorialVisible(bool value);
    void setMonitorsSheetVisible(bool value);
    void setSidebarVisible(bool value);
    void setAddScreenRequested(bool value);
    void setRemoteOutputIDs(const std::set<QUuid>& value);
    void setShowName(const QString& value);
    void setFileURL(const std::optional<QString>& value);
    void setIsDirty(bool value);
    void setGuideTopic(GuideTopic value);
    void setPendingLayoutImport(const std::optional<QString>& value);
    void setPendingModelImport(const std::optional<QString>& value);
    void setLayerEditorCueID(const std::optional<QUuid>& value);
    void setTimelineEditorCueID(const std::optional<QUuid>& value);
    void setBoardConsoleCueID(const std::optional<QUuid>& value);
    void setQuickDuration(double value);
    void setScreens(const std::vector<ScreenInfo>& value);
    void setAudioDevices(const std::vector<AudioOutputDevice>& value);
    void setSystemOutputName(const std::optional<QString>& value);

    // ---- plain state ---------------------------------------------------------------
    bool followsPrincipal = false;
    std::optional<CueLayer> insertLayer;
    std::optional<int> insertColumn;
    std::optional<QString> pendingOpenURL;
    std::optional<QUuid> tbarOutgoingID;
    // Opens a show file; installed by the show-file code (the main-window
    // hand-over and the probe call it).
    std::function<void(const QString& path)> openShowFile;

    // ---- look-ups and helpers ------------------------------------------------------
    std::optional<CueBinding> binding(const QUuid& cueID);
    // Top-level cues in order and, right after each, its elements.
    std::optional<Cue> findCue(const QUuid& id) const;
    std::optional<size_t> indexOfCue(const QUuid& id) const;
    std::optional<Cue> cue(CueLayer layer, int column) const;
    // Blanks trimmed; an exact match first, then the first number of equal value.
    std::optional<size_t> index(const QString& cueNumber) const;
    QString nextCueNumber() const;
    std::optional<QUuid> standbyAfterTake(size_t index) const;
    std::optional<size_t> followIndex(const Cue& cue, size_t index) const;
    bool isAudioDeviceAvailable(const QString& uid) const;
    std::optional<QString> missingAudioWarning() const;
    void refreshScreens();
    void refreshAudioDevices();
    // Displays changed: re-reads them and tells the output windows.
    void displaysChanged();
    // The number of pre-waits scheduled and not yet cancelled by a stop.
    size_t pendingPreWaits() const { return preWaits_.size(); }

signals:
    void cuesChanged();
    void selectionChanged();
    void workModeChanged();
    void advanceInSeriesChanged();
    void messageChanged();
    void gridPlayChanged();
    void gridEmptyStopsChanged();
    void projectionChanged();
    void scheduleChanged();
    void cueMappingsChanged();
    void monitorsChanged();
    void outputVisibleChanged();
    void syncVisibleChanged();
    void layoutEditorVisibleChanged();
    void mappingEditorVisibleChanged();
    void scheduleVisibleChanged();
    void callsVisibleChanged();
    void scanVisibleChanged();
    void zidedVisibleChanged();
    void testsVisibleChanged();
    void libraryVisibleChanged();
    void legalVisibleChanged();
    void calibrationVisibleChanged();
    void projectionVisibleChanged();
    void boardVisibleChanged();
    void audioTempoVisibleChanged();
    void guideVisibleChanged();
    void tutorialVisibleChanged();
    void monitorsSheetVisibleChanged();
    void sidebarVisibleChanged();
    void addScreenRequestedChanged();
    void remoteOutputIDsChanged();
    void showNameChanged();
    void fileURLChanged();
    void isDirtyChanged();
    void guideTopicChanged();
    void pendingLayoutImportChanged();
    void pendingModelImportChanged();
    void layerEditorCueIDChanged();
    void timelineEditorCueIDChanged();
    void boardConsoleCueIDChanged();
    void quickDurationChanged();
    void screensChanged();
    void audioDevicesChanged();
    void systemOutputNameChanged();

private:
    friend class CueBinding;
    bool runCommand(const ShowCommand& command, const std::function<void()>& implementation);
    void markDirty() { setIsDirty(true); }
    std::optional<Cue> standbyCue() const;
    void prepareStandby();
    void assignGridColumns();

    // implementations, run inside the command path
    void goNow();
    void fire(size_t index, bool advance, std::optional<std::pair<TransitionKind, double>> override,
              std::set<QUuid>* chain = nullptr);
    void cueFinished(const Cue& cue);
    void playNow(const QUuid& id, TransitionKind transition);
    void triggerNow(const QUuid& id, std::optional<TransitionKind> transition);
    void stopCueNow(const QUuid& id, double fade);
    void stopAllNow();
    void fadeOutAllNow();
    bool startCueNow(const QString& number);
    void moveStandbyNow(int by);
    void moveStandbyNow(bool toFirst);
    bool beginTBarNow();
    void endTBarNow();
    void playColumnNow(int column);
    void selectTargetNow(const std::optional<QUuid>& screenID, bool adding);
    void setOutputVisibleNow(bool on);
    void cancelPreWaits();

    ControllerServices services_;
    std::unique_ptr<PlaybackApi> ownedEngine_;
    struct Standins;
    std::unique_ptr<Standins> standins_;
    PlaybackApi* engine_ = nullptr;
    Diagnostics* log_ = nullptr;

    int mirrorDepth_ = 0;
    std::vector<Cue> cues_;
    std::optional<QUuid> selection_;
    WorkMode workMode_ = WorkMode::program;
    bool advanceInSeries_ = false;
    std::optional<QString> message_;
    bool gridPlay_ = false;
    bool gridEmptyStops_ = true;
    ProjectionStudy projection_;
    ShowSchedule schedule_;
    std::map<QString, MIDITrigger> cueMappings_;
    std::vector<ControlMonitor> monitors_;
    bool outputVisible_ = false;
    QPointer<QObject> mainWindow_;
    std::vector<Scheduler::TaskId> preWaits_;
    bool syncVisible_ = false;
    bool layoutEditorVisible_ = false;
    bool mappingEditorVisible_ = false;
    bool scheduleVisible_ = false;
    bool callsVisible_ = false;
    bool scanVisible_ = false;
    bool zidedVisible_ = false;
    bool testsVisible_ = false;
    bool libraryVisible_ = false;
    bool legalVisible_ = false;
    bool calibrationVisible_ = false;
    bool projectionVisible_ = false;
    bool boardVisible_ = false;
    bool audioTempoVisible_ = false;
    bool guideVisible_ = false;
    bool tutorialVisible_ = false;
    bool monitorsSheetVisible_ = false;
    bool sidebarVisible_ = true;
    bool addScreenRequested_ = false;
    std::set<QUuid> remoteOutputIDs_ = {};
    QString showName_ = QStringLiteral("Senza titolo");
    std::optional<QString> fileURL_ = {};
    bool isDirty_ = false;
    GuideTopic guideTopic_ = GuideTopic::start;
    std::optional<QString> pendingLayoutImport_ = {};
    std::optional<QString> pendingModelImport_ = {};
    std::optional<QUuid> layerEditorCueID_ = {};
    std::optional<QUuid> timelineEditorCueID_ = {};
    std::optional<QUuid> boardConsoleCueID_ = {};
    double quickDuration_ = 1.0;
    std::vector<ScreenInfo> screens_ = {};
    std::vector<AudioOutputDevice> audioDevices_ = {};
    std::optional<QString> systemOutputName_ = {};
};

}  // namespace zevor
