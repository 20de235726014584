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

#include "control/CueList.h"
#include "control/Diagnostics.h"
#include "control/PlaybackApi.h"
#include "control/Services.h"
#include "control/ShowCommand.h"
#include "control/WorkMode.h"
#include "control/WindowHost.h"
#include "model/Cue.h"
#include "model/MidiTrigger.h"
#include "model/Output.h"
#include "model/ProjectionStudy.h"
#include "model/Schedule.h"
#include "model/StageSetupPlan.h"
#include "model/ShowFile.h"
#include "platform/Alerts.h"
#include "platform/AppPaths.h"
#include "platform/AudioDevices.h"
#include "platform/DisplayAwake.h"
#include "platform/Displays.h"
#include "platform/Settings.h"
#include "platform/SystemBeep.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"

#include <QKeyEvent>
#include <QObject>
#include <QStringList>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace zevor {

// What the controller is built with; services are not owned. The start-up
// builds them explicitly: a required service that is missing is a wiring
// fault, and the controller refuses to be built (MissingServices) instead of
// running a show that plays nowhere.
struct ControllerServices {
    // ---- required ----
    // The engine, or a factory for one the controller owns.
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
    // The output and monitor windows: this service, or else the controller
    // keeps the windows on the displays itself through `windowHost` (not
    // owned) or one made by `makeWindowHost` for its engine (owned).
    OutputWindowsService* windows = nullptr;
    WindowHost* windowHost = nullptr;
    std::function<std::unique_ptr<WindowHost>(PlaybackApi&)> makeWindowHost;
    // Reading and writing show files, one at a time in order.
    WorkRunner* showFiles = nullptr;
    // Looking at media files (whether a cue's media are there).
    WorkRunner* files = nullptr;

    // ---- optional: each a feature of its own, off when absent ----
    RemoteControlService* remote = nullptr;          // none: the learn mode is this controller's own flag
    AutomationService* automation = nullptr;         // none: timelines do not run
    BoardGameService* board = nullptr;               // none: the controller's own board game
    ShowCheckService* showCheck = nullptr;
    ScreenIdentifierService* identifier = nullptr;
    LiveInputsService* liveInputs = nullptr;
    ModulationService* modulation = nullptr;
    MediaToolsService* media = nullptr;              // none: folders listed by name, no durations, no library
    PresentationService* presentations = nullptr;    // none: presentations are refused with a message

    // The names of the required services that are missing (empty: complete).
    QStringList missing() const;
};

// A controller asked for without its required services.
class MissingServices : public std::runtime_error {
public:
    explicit MissingServices(const QStringList& names);
    // "Avvio non possibile: mancano i servizi …" for the log and the terminal.
    const QString& text() const { return text_; }
    const QStringList& names() const { return names_; }

private:
    QStringList names_;
    QString text_;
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

// ---- show keys ----
// One key press as the show keys see it; the shell's key router builds it,
// filling in what only the widgets know (whether a text is being edited, the
// window's id, whether that window counts as the main window).
struct ShowKeyPress {
    int key = 0;  // Qt::Key
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat = false;
    bool textEditing = false;  // the focus widget edits text
    QString windowId;          // the event window's id ("" when unknown)
    bool inMainWindow = true;  // no main window known yet, the event's window is it or an output or monitor window
    static ShowKeyPress from(const QKeyEvent& event, bool textEditing, const QString& windowId, bool inMainWindow);
};
enum class ShowKeyAction { none, go, stopAll, previousPage, nextPage };
// A media file to add from the library.
struct LibraryPick {
    QString path;
    bool hasAlpha = false;
};

class BoardGame;
class ShowFiles;
class StageEditing;
class Transport;
class DisplayCoordinator;

class ShowController : public QObject {
    Q_OBJECT
public:
    explicit ShowController(ControllerServices services, QObject* parent = nullptr);
    ~ShowController() override;

    // The outputs' and monitors' windows when the controller keeps them
    // itself (a window host was given); none otherwise.
    DisplayCoordinator* displayCoordinator() const { return coordinator_.get(); }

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

    // The automation's report that a timeline cue played to its end: its
    // follow-on cue fires as after any cue that finishes.
    void timelineFinished(const Cue& cue);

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

    // ---- window requests -----------------------------------------------------------
    // A request asks the shell to open the window with that id; it stays on
    // until the shell, having opened the window, sets it back. A request that
    // turns on is announced by windowRequested(id). The panel flags below
    // (syncVisible … tutorialVisible) are views of their windows' requests,
    // each with its own change signal.
    void requestWindow(const QString& id) { setWindowRequest(id, true); }
    bool isWindowRequested(const QString& id) const { return requestedWindows_.count(id) > 0; }
    void setWindowRequest(const QString& id, bool on);

    // ---- observed members that only store their value ----------------------------
    bool syncVisible() const { return isWindowRequested(QStringLiteral("sync")); }
    bool layoutEditorVisible() const { return isWindowRequested(QStringLiteral("layout")); }
    bool mappingEditorVisible() const { return isWindowRequested(QStringLiteral("mapping")); }
    bool scheduleVisible() const { return isWindowRequested(QStringLiteral("schedule")); }
    bool callsVisible() const { return isWindowRequested(QStringLiteral("calls")); }
    bool scanVisible() const { return isWindowRequested(QStringLiteral("scan")); }
    bool zidedVisible() const { return isWindowRequested(QStringLiteral("zided")); }
    bool testsVisible() const { return isWindowRequested(QStringLiteral("tests")); }
    bool libraryVisible() const { return isWindowRequested(QStringLiteral("library")); }
    bool legalVisible() const { return isWindowRequested(QStringLiteral("legal")); }
    bool calibrationVisible() const { return isWindowRequested(QStringLiteral("calibration")); }
    bool projectionVisible() const { return isWindowRequested(QStringLiteral("projection")); }
    bool boardVisible() const { return isWindowRequested(QStringLiteral("board")); }
    bool audioTempoVisible() const { return isWindowRequested(QStringLiteral("audioTempo")); }
    bool guideVisible() const { return isWindowRequested(QStringLiteral("guide")); }
    bool tutorialVisible() const { return isWindowRequested(QStringLiteral("tutorial")); }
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
    void setSyncVisible(bool value) { setWindowRequest(QStringLiteral("sync"), value); }
    void setLayoutEditorVisible(bool value) { setWindowRequest(QStringLiteral("layout"), value); }
    void setMappingEditorVisible(bool value) { setWindowRequest(QStringLiteral("mapping"), value); }
    void setScheduleVisible(bool value) { setWindowRequest(QStringLiteral("schedule"), value); }
    void setCallsVisible(bool value) { setWindowRequest(QStringLiteral("calls"), value); }
    void setScanVisible(bool value) { setWindowRequest(QStringLiteral("scan"), value); }
    void setZidedVisible(bool value) { setWindowRequest(QStringLiteral("zided"), value); }
    void setTestsVisible(bool value) { setWindowRequest(QStringLiteral("tests"), value); }
    void setLibraryVisible(bool value) { setWindowRequest(QStringLiteral("library"), value); }
    void setLegalVisible(bool value) { setWindowRequest(QStringLiteral("legal"), value); }
    void setCalibrationVisible(bool value) { setWindowRequest(QStringLiteral("calibration"), value); }
    void setProjectionVisible(bool value) { setWindowRequest(QStringLiteral("projection"), value); }
    void setBoardVisible(bool value) { setWindowRequest(QStringLiteral("board"), value); }
    void setAudioTempoVisible(bool value) { setWindowRequest(QStringLiteral("audioTempo"), value); }
    void setGuideVisible(bool value) { setWindowRequest(QStringLiteral("guide"), value); }
    void setTutorialVisible(bool value) { setWindowRequest(QStringLiteral("tutorial"), value); }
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
    size_t pendingPreWaits() const;

    // ---- running the show and editing it -----------------------------
    // Show keys: Space GO, Esc stop all, Page Up / Down and Left / Right pages.
    // The pure decision, then the key used (true) or passed on.
    static ShowKeyAction keyAction(const ShowKeyPress& key, bool documentOnAir);
    bool handleKey(const ShowKeyPress& key);
    // Window ids whose own Escape is left to them.
    static bool escapeBelongsToWindow(const QString& windowId);

    // Cue list editing; none of these is a mirrored command.
    void addMedia(const QStringList& paths);
    void addMediaWithPanel();
    void addText();
    void addBlackout();
    void addEmptySlot();
    void addFromLibrary(const std::vector<LibraryPick>& items, std::optional<CueLayer> layer);
    void duplicateSelected();
    void deleteSelected();
    void moveCues(const std::set<size_t>& fromOffsets, size_t toOffset);
    void moveSelected(int by);
    QString windowTitle() const;

    // Input grid placement.
    int gridColumnCount() const;
    std::vector<Cue> cues(CueLayer layer) const;
    void move(QUuid cueID, CueLayer layer, std::optional<QUuid> before);
    void place(QUuid cueID, CueLayer layer, int column);
    bool fill(QUuid cueID, const QStringList& paths);
    void fillWithPanel(QUuid cueID);

    // Cue updates. `update` finds top-level cues only, `updateAnywhere` also
    // the direct elements of compositions.
    void update(QUuid cueID, const std::function<void(Cue&)>& change);
    void updateAnywhere(QUuid cueID, const std::function<void(Cue&)>& change);
    void chooseFile(QUuid cueID);
    void addShot(QUuid fromID);
    void loadDuration(QUuid cueID, QString path);

    // Cue creation.
    void addTimeline();
    void addLive(const QString& sourceID);
    void addBoard();
    void addGenerator(GeneratorStyle style);
    void addComposition();
    void addSequenceWithPanel();
    std::optional<CueKind> kind(const QString& path) const;
    // Name filters for open panels: movies, audio, images, PDF, presentations.
    static QStringList mediaTypes();
    std::optional<double> sequenceDuration(const QString& folder, double fps) const;
    void renumberCues();
    void openGuide(GuideTopic topic);
    // Makes what pointed at `from` (follow-ons, timeline events, the schedule,
    // MIDI mappings) point at `to`; for operations that replace a cue by copies.
    void redirectReferences(QUuid from, QUuid to);
    // Longest pre-wait a GO waits and longest measured media duration (24 h).
    // Stored values are kept as they are; a pre-wait of a year is held to this
    // where it is used, so it cannot hold the show for good.
    static constexpr double kLongestTime = 24 * 3600;
    // A replaced list this long is freed off the main thread.
    static constexpr size_t kFreeOffThread = 1000;

    // ---- show files, stage and outputs editing, monitors, board game ----
    // The show as one document; `name` overrides the file's or the show's name.
    ShowFile currentShowFile(const std::optional<QString>& name = std::nullopt) const;
    // For a missing file's name, a path to use instead (none: stays missing).
    using Relink = std::function<std::optional<QString>(const QString& fileName)>;
    // Display id, display name and windowed flag for the output at a position.
    using DisplayChoice = std::function<std::optional<std::tuple<std::optional<uint32_t>, std::optional<QString>, bool>>(
        size_t index, const OutputConfig& output)>;
    // Reads and decodes a show file (regular files only) on the show-file
    // runner, then applies it on the main thread; failures go to `message`
    // and leave the running show as it was. A later open supersedes one still
    // being read. `done` runs on the main thread once it is applied or failed.
    void open(const QString& path, std::function<void(bool opened)> done = {});
    void openShow();
    void newShow();
    // Loads a show received from a principal machine, keeping this machine's
    // displays, audio device and control monitors; the show stays clean.
    // Media paths that are not regular files count as missing. Relinking
    // (`relink` included) runs on the show-file runner; the show is applied
    // afterwards on the main thread, unless a later open or received show
    // took over meanwhile. `done` runs on the main thread: true once applied,
    // false when superseded.
    void applyFromPrincipal(const ShowFile& file, const std::optional<QUuid>& standby, const Relink& relink,
                            bool first, const std::set<QUuid>& remote, const DisplayChoice& display,
                            std::function<void(bool applied)> done = {});
    // Asks for a file, then writes as `write` does; false when the operator
    // cancelled or the write failed at once.
    bool saveAs(std::function<void(bool saved)> done = {});
    // "Salva": writes the show's own file, or asks for one when it has none.
    // While a show is being opened it waits for it, and then writes the opened
    // file (asking only when the open failed and the show still has no file).
    bool save(std::function<void(bool saved)> done = {});
    // Takes the show as it stands, encodes and writes it on the show-file
    // runner. Atomic: a failed write leaves the old file and the edited flag
    // as they were; edits made while it is written keep the show edited.
    // Returns false when it already failed, true when it succeeded or is
    // under way; `done` gets the outcome on the main thread.
    bool write(const QString& path, std::function<void(bool saved)> done = {});
    // Before dropping the show: true when the caller may go on now. After
    // "Salva", while the file is still being written, false: `proceed` then
    // runs once it is saved.
    bool confirmDiscard(std::function<void()> proceed = {});
    bool confirmQuitWhileLive();

    // Outputs, mapping and stage layout.
    void updateOutput(const QUuid& id, const std::function<void(OutputConfig&)>& change);
    void updateMapping(const std::optional<QUuid>& output, const std::function<void(OutputMapping&)>& change);
    void updateLayout(const std::function<void(ScreenLayout&)>& change);
    void updateScreen(const QUuid& screenID, const std::function<void(StageScreen&)>& change);
    // The output shows exactly that screen: its region becomes the screen's
    // frame. Unknown screen or output ids change nothing.
    void showScreen(const QUuid& screenID, const QUuid& outputID);
    QUuid addOutput();
    void removeOutput(const QUuid& id);
    void setDisplay(const std::optional<uint32_t>& displayID, const QUuid& output);
    // Adds a screen covered by `projectors` projectors side by side (or one
    // above the other, or stacked) to the right of the stage, in windowed
    // outputs named and blended as the stage setup plan builds them. A stage
    // that would pass the canvas side limit is refused with a message.
    using Combine = StageSetupPlan::Combine;
    void addStageScreen(const QString& name, int projectors, Combine combine, double overlap);
    // Replaces the whole stage with a built stage-setup plan: its canvas,
    // screens and outputs (display names from the connected displays); the
    // reference picture stays, targets and the cues' screens and surfaces clear.
    void applyStageSetup(const ScreenLayout& built, std::vector<OutputConfig> outputs);

    // Control monitors and captions.
    QUuid addMonitor();
    void updateMonitor(const QUuid& id, const std::function<void(ControlMonitor&)>& change);
    void removeMonitor(const QUuid& id);
    std::optional<QUuid> monitorFocus() const;
    QString destinationText() const;
    QString previewTitle() const;
    QString programTitle(const std::optional<QUuid>& focus) const;
    // The display an output is on: by id, else by name.
    std::optional<ScreenInfo> screen(const OutputConfig& output) const;
    // Identification cards for every display and every open output window;
    // `windowFrames` gives the frame of each output shown in an ordinary window.
    std::vector<IdentificationCard> identificationCards(const std::map<QUuid, QRect>& windowFrames = {}) const;
    void identifyScreens(const std::map<QUuid, QRect>& windowFrames = {});

    // Document cue in standby → one cue per page (`pageCount` reads the PDF).
    void splitDocumentPages(const std::function<int(const QString& path)>& pageCount);

    // Show audio device.
    std::optional<QString> showAudioDeviceUID() const { return engine_->audioDeviceUID(); }
    void setShowAudioDeviceUID(const std::optional<QString>& uid);
    QString audioDeviceName(const std::optional<QString>& uid) const;

    // Prize board.
    std::vector<Cue> boardCues() const;
    std::optional<QUuid> activeBoardID() const;
    // A new deal of the boxes; not a command: linked machines get the boxes
    // with the show state.
    void boardShuffle(const std::optional<QUuid>& cueID = std::nullopt);
    // Plays a prize's sound (or the whoosh) at the board's volume.
    void boardPreviewSound(const std::optional<QUuid>& prizeID, const QUuid& cueID);
    // The whoosh sound file, when there is one.
    static std::optional<QString> whooshPath();
    // Changes the board of a top-level cue (the default board when it has none).
    void updateBoard(const QUuid& cueID, const std::function<void(BoardSpec&)>& change);
    void playBoardExitSound(const std::optional<QUuid>& cueID, const QUuid& prizeID);

private:
    // The show-files part reads, writes and applies the show.
    friend class ShowFiles;
    std::unique_ptr<ShowFiles> showFiles_;
    // The stage-editing part: outputs, mapping, layout, monitors, captions.
    friend class StageEditing;
    std::unique_ptr<StageEditing> stage_;
    // Counts edits, so that a save finishing later knows whether the show was
    // edited while it was written.
    uint64_t edits_ = 0;
    // The board game, the controller's own part; it sees the show through
    // the link only.
    class BoardLink;
    std::unique_ptr<BoardLink> boardLink_;
    std::unique_ptr<BoardGame> boardGame_;

public:

signals:
    void cuesChanged();
    void selectionChanged();
    // Stop all or fade out all ran, whoever asked it.
    void everythingStopped();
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
    void windowRequested(const QString& id);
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

    // The transport part runs the firing commands.
    friend class Transport;
    std::unique_ptr<Transport> transport_;
    // ---- editing helpers ----
    Cue newCue(CueKind kind) const;
    size_t insertionPoint() const;
    void insertCue(Cue cue, bool makeStandby);
    void convertPresentations(const QStringList& presentations, std::function<void(QStringList)> done);
    MediaToolsService& media() const;
    PresentationService& presentations() const;

    ControllerServices services_;
    std::unique_ptr<PlaybackApi> ownedEngine_;
    struct Standins;
    std::unique_ptr<Standins> standins_;
    PlaybackApi* engine_ = nullptr;
    Diagnostics* log_ = nullptr;

    int mirrorDepth_ = 0;
    // The list changes through setCues only; the rest of the controller reads it.
    CueList list_;
    const std::vector<Cue>& cues_ = list_.cues();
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
    std::set<QString> requestedWindows_;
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
    // ---- output and monitor windows (DisplayCoordinator) ----
    // Declared last: the windows close before anything else goes.
    std::unique_ptr<WindowHost> ownedWindowHost_;
    std::unique_ptr<DisplayCoordinator> coordinator_;
};

}  // namespace zevor
