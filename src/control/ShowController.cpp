/*
 * Holds the state of the show and carries out the operator's commands. A command method packs its
 * arguments into a ShowCommand and hands it with a lambda to runCommand(), which refuses values
 * that are not finite, offers the command to the hooks and then runs the lambda on Transport, the
 * engine or the board service; perform() goes the other way, from a command to a method.
 * mirrorDepth_ is what keeps a command issued inside another from being offered as well. Setters
 * compare, store and emit, then bring along what depends on the value: the edit mark, the prepared
 * cues, the windows. The constructor builds the helpers and connects the services in a fixed
 * order, and the destructor disconnects them.
 */
#include "control/ShowController.h"
#include "control/ShowFiles.h"
#include "control/StageEditing.h"
#include "control/Texts.h"
#include "control/Transport.h"

#include "control/BoardGame.h"
#include "control/CommandTable.h"

#include "control/DisplayCoordinator.h"

#include <QPointer>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace zevor {

namespace {
// Observers hear of a member only when its value really changes.
template <class T, class V> bool storeChanged(T& field, const V& value) {
    // The result tells the caller whether to emit. The field already holds the new value by then,
    // so a slot that reads the getter sees the new state.
    if (field == value) return false;
    field = value;
    return true;
}
}  // namespace

using Action = ShowCommand::Action;

// ---- optional services nobody provided ---------------------------------------------------

namespace {

// Without a remote control the learn mode is a flag of this controller.
class LocalLearn final : public RemoteControlService {
public:
    bool learnMode() const override { return on_; }
    void setLearnMode(bool on) override { on_ = on; }

private:
    // Starts off and lives in Standins as long as the controller does; it is not written to the
    // settings.
    bool on_ = false;
};

// Timeline calls do nothing and no timeline reports itself running or starting, so the controller
// can use services_.automation without a null check.
class NoAutomation final : public AutomationService {
public:
    void startTimeline(const Cue&) override {}
    void stopTimeline(const QUuid&) override {}
    void stopAllTimelines() override {}
    bool isTimelineRunning(const QUuid&) const override { return false; }
    bool isTimelineStarting(const QUuid&) const override { return false; }
    void showOpened() override {}
};

}  // namespace

// The board game's way back into the controller. Moves the game makes itself go through the public
// command methods, not straight to the board service, so they are checked like the operator's and
// offered to the hooks when no other command is under way.
class ShowController::BoardLink final : public BoardHost {
public:
    explicit BoardLink(ShowController& c) : c_(c) {}
    const std::vector<Cue>& cues() const override { return c_.cues_; }
    // By way of setCues(), so a changed board emits cuesChanged, marks the show edited and reaches
    // the clips on air.
    void changeCues(std::vector<Cue> cues) override { c_.setCues(std::move(cues)); }
    std::optional<QUuid> consoleCueID() const override { return c_.boardConsoleCueID_; }
    std::vector<ClipState> clipStates() const override { return c_.engine_->clipStates(); }
    void playEffect(const QString& path, double volume, const Cue& cue) override {
        c_.engine_->playEffect(path, volume, cue);
    }
    void eliminateMove(const QUuid& prizeID, const std::optional<QUuid>& cueID) override {
        c_.boardEliminate(prizeID, cueID);
    }
    void openBoxMove(int box, const std::optional<QUuid>& cueID) override { c_.boardOpenBox(box, cueID); }
    void confirmRevealMove(const std::optional<QUuid>& cueID) override { c_.boardConfirmReveal(cueID); }

private:
    // The controller owns this link, so the reference holds for as long as the link exists.
    ShowController& c_;
};

// services_ points at these two without owning them, so they have to be kept for the controller's
// whole life.
struct ShowController::Standins {
    LocalLearn remote;
    NoAutomation automation;
};

// ---- construction ---------------------------------------------------------------------------

QStringList ControllerServices::missing() const {
    // Collects all the absent names instead of stopping at the first, so one error lists
    // everything to provide. remote, automation and board are not asked for, because the
    // constructor fills them in itself.
    QStringList out;
    auto need = [&out](bool present, const char* name) {
        if (!present) out << QLatin1String(name);
    };
    // A ready engine or a factory for one is enough. Only the factory's presence is seen here; the
    // constructor checks what it returns.
    need(engine || makeEngine, "engine");
    need(settings, "settings");
    need(log, "log");
    need(clock, "clock");
    need(scheduler, "scheduler");
    need(displays, "displays");
    need(audio, "audio");
    need(beep, "beep");
    need(displayAwake, "displayAwake");
    need(alerts, "alerts");
    need(filePanels, "filePanels");
    need(paths, "paths");
    // Three ways to get windows: the service itself, a host around which the constructor builds a
    // DisplayCoordinator, or a factory for such a host.
    need(windows || windowHost || makeWindowHost, "windows");
    need(showFiles, "showFiles");
    need(files, "files");
    return out;
}

// Builds two texts from the same names: what() carries the fixed English line, text_ the wording
// from controlTexts.
MissingServices::MissingServices(const QStringList& names)
    : std::runtime_error("missing controller services: " + names.join(QStringLiteral(", ")).toStdString()),
      names_(names),
      text_(controlTexts::missingServices(names)) {}

namespace {
// Called from the initializer list, so an incomplete set throws before the constructor's body uses
// any service. A constructor that throws never leads to the destructor, which can therefore count
// on engine_ and transport_ being set.
ControllerServices checked(ControllerServices s) {
    if (const QStringList missing = s.missing(); !missing.isEmpty()) throw MissingServices(missing);
    return s;
}
}  // namespace

ShowController::ShowController(ControllerServices services, QObject* parent)
    : QObject(parent), services_(checked(std::move(services))), standins_(std::make_unique<Standins>()) {
    auto& s = services_;
    if (!s.engine) {
        ownedEngine_ = s.makeEngine();
        s.engine = ownedEngine_.get();
        // A factory that yields nothing is reported in the same way as an engine that was never
        // given.
        if (!s.engine) throw MissingServices({QStringLiteral("engine")});
    }
    if (!s.remote) s.remote = &standins_->remote;
    if (!s.automation) s.automation = &standins_->automation;
    if (!s.windows && !s.windowHost) {
        // Needs the engine, which is set by now whether it was handed in or made above.
        ownedWindowHost_ = s.makeWindowHost(*s.engine);
        s.windowHost = ownedWindowHost_.get();
        if (!s.windowHost) throw MissingServices({QStringLiteral("windows")});
    }
    if (!s.windows) {
        // The coordinator and the helpers below receive a controller still under construction:
        // engine_ and log_ are assigned only after them, so their constructors may keep the
        // reference but must not call methods that use those two.
        coordinator_ = std::make_unique<DisplayCoordinator>(*this, *s.windowHost);
        s.windows = coordinator_.get();
    }
    transport_ = std::make_unique<Transport>(*this);
    showFiles_ = std::make_unique<ShowFiles>(*this);
    stage_ = std::make_unique<StageEditing>(*this);
    boardLink_ = std::make_unique<BoardLink>(*this);
    // The game reaches the controller only through boardLink_, which therefore has to exist first.
    // It is built even when another board service was given, because boardCues(), updateBoard(),
    // boardShuffle() and the sounds go to boardGame_ directly, while the mirrored moves go to
    // services_.board.
    boardGame_ = std::make_unique<BoardGame>(*boardLink_);
    if (!s.board) s.board = boardGame_.get();
    engine_ = s.engine;
    log_ = s.log;

    // 1. Settings: only the exact raw values count; anything else is program.
    const auto storedMode = s.settings->text(QLatin1String(settingKeys::workMode));
    // No stored text and a text that matches no mode both end as an empty optional, so one
    // value_or() covers the two. The member is written directly: starting up emits no signal and
    // stores nothing back.
    workMode_ = (storedMode ? workModeFromRaw(*storedMode) : std::nullopt).value_or(WorkMode::program);
    advanceInSeries_ = s.settings->boolean(QLatin1String(settingKeys::advanceInSeries), false);

    // The callbacks below are held by services that may live longer than the controller. The
    // guarded pointer becomes null when the QObject is destroyed, and a late call then does
    // nothing.
    QPointer<ShowController> self(this);
    // 2. The end of a clip drives auto-follow.
    engine_->setOnCueFinished([self](const Cue& cue) {
        if (self) self->transport_->cueFinished(cue);
    });
    // 3.–5. Displays.
    refreshScreens();
    // Follows refreshScreens(), so the controller's screen list is filled before the first output
    // is given its display.
    s.windows->applyDefaultDisplay();
    s.displays->observeChanges([self] {
        if (self) self->displaysChanged();
    });
    // 6.–7. Audio devices.
    refreshAudioDevices();
    s.audio->observeChanges([self] {
        if (self) self->refreshAudioDevices();
    });
    // 8. Keep the displays awake for the whole run.
    s.displayAwake->hold(controlTexts::keepDisplaysAwake, [self](const QString& why) {
        if (self) self->log_->log(controlTexts::logStart, why);
    });
    // A plain `this` will do, since the function is a member and goes away with the controller.
    // setMainWindow() calls it through the member, so replacing the function also redirects a file
    // waiting for the window.
    openShowFile = [this](const QString& path) { open(path); };
    // 9. Nothing done while starting counts as an edit.
    setIsDirty(false);
}

// An engine made by the constructor can still be called here, because members are destroyed only
// after this body has ended.
ShowController::~ShowController() {
    // The services may outlive the controller: nothing of theirs calls back
    // into a controller that is being taken apart.
    engine_->setOnCueFinished(nullptr);
    services_.displays->observeChanges(nullptr);
    services_.audio->observeChanges(nullptr);
    transport_->cancelPreWaits();
}

size_t ShowController::pendingPreWaits() const { return transport_->pendingPreWaits(); }
// A timeline that ran out takes the same path as a clip that reached its end, so auto-follow works
// alike for both.
void ShowController::timelineFinished(const Cue& cue) { transport_->cueFinished(cue); }

// ---- show files ------------------------------------------------------------------------------

ShowFile ShowController::currentShowFile(const std::optional<QString>& name) const {
    return showFiles_->currentShowFile(name);
}
void ShowController::open(const QString& path, std::function<void(bool opened)> done) {
    showFiles_->open(path, std::move(done));
}
void ShowController::openShow() { showFiles_->openShow(); }
void ShowController::newShow() { showFiles_->newShow(); }
void ShowController::applyFromPrincipal(const ShowFile& file, const std::optional<QUuid>& standby, const Relink& relink,
                                        bool first, const std::set<QUuid>& remote, const DisplayChoice& display,
                                        std::function<void(bool applied)> done) {
    showFiles_->applyFromPrincipal(file, standby, relink, first, remote, display, std::move(done));
}
bool ShowController::saveAs(std::function<void(bool saved)> done) { return showFiles_->saveAs(std::move(done)); }
bool ShowController::save(std::function<void(bool saved)> done) { return showFiles_->save(std::move(done)); }
bool ShowController::write(const QString& path, std::function<void(bool saved)> done) {
    return showFiles_->write(path, std::move(done));
}
bool ShowController::confirmDiscard(std::function<void()> proceed) { return showFiles_->confirmDiscard(std::move(proceed)); }
bool ShowController::confirmQuitWhileLive() { return showFiles_->confirmQuitWhileLive(); }

// ---- stage, outputs and monitors ---------------------------------------------------------------

void ShowController::updateOutput(const QUuid& id, const std::function<void(OutputConfig&)>& change) {
    stage_->updateOutput(id, change);
}
void ShowController::updateMapping(const std::optional<QUuid>& output, const std::function<void(OutputMapping&)>& change) {
    stage_->updateMapping(output, change);
}
void ShowController::updateLayout(const std::function<void(ScreenLayout&)>& change) { stage_->updateLayout(change); }
void ShowController::updateScreen(const QUuid& screenID, const std::function<void(StageScreen&)>& change) {
    stage_->updateScreen(screenID, change);
}
// Copies the screen's frame into the output's region once. Nothing here ties the two together
// afterwards, and an unknown screen changes nothing.
void ShowController::showScreen(const QUuid& screenID, const QUuid& outputID) {
    const auto screen = engine_->layout().screen(screenID);
    if (!screen) return;
    updateOutput(outputID, [&](OutputConfig& o) { o.region = screen->frame; });
}
QUuid ShowController::addOutput() { return stage_->addOutput(); }
void ShowController::removeOutput(const QUuid& id) { stage_->removeOutput(id); }
void ShowController::setDisplay(const std::optional<uint32_t>& displayID, const QUuid& output) {
    stage_->setDisplay(displayID, output);
}
void ShowController::addStageScreen(const QString& name, int projectors, Combine combine, double overlap) {
    stage_->addStageScreen(name, projectors, combine, overlap);
}
void ShowController::applyStageSetup(const ScreenLayout& built, std::vector<OutputConfig> outputs) {
    stage_->applyStageSetup(built, std::move(outputs));
}
QUuid ShowController::addMonitor() { return stage_->addMonitor(); }
void ShowController::updateMonitor(const QUuid& id, const std::function<void(ControlMonitor&)>& change) {
    stage_->updateMonitor(id, change);
}
void ShowController::removeMonitor(const QUuid& id) { stage_->removeMonitor(id); }
std::optional<QUuid> ShowController::monitorFocus() const { return stage_->monitorFocus(); }
QString ShowController::destinationText() const { return stage_->destinationText(); }
QString ShowController::previewTitle() const { return stage_->previewTitle(); }
QString ShowController::programTitle(const std::optional<QUuid>& focus) const { return stage_->programTitle(focus); }
std::optional<ScreenInfo> ShowController::screen(const OutputConfig& output) const { return stage_->screen(output); }
std::vector<IdentificationCard> ShowController::identificationCards(const std::map<QUuid, QRect>& windowFrames) const {
    return stage_->identificationCards(windowFrames);
}
void ShowController::identifyScreens(const std::map<QUuid, QRect>& windowFrames) {
    stage_->identifyScreens(windowFrames);
}
void ShowController::splitDocumentPages(const std::function<int(const QString& path)>& pageCount) {
    stage_->splitDocumentPages(pageCount);
}
void ShowController::setShowAudioDeviceUID(const std::optional<QString>& uid) { stage_->setShowAudioDeviceUID(uid); }
QString ShowController::audioDeviceName(const std::optional<QString>& uid) const {
    return stage_->audioDeviceName(uid);
}

// ---- prize board -----------------------------------------------------------------------------

std::vector<Cue> ShowController::boardCues() const { return boardGame_->boardCues(); }
std::optional<QUuid> ShowController::activeBoardID() const { return boardGame_->activeBoardID(); }
void ShowController::updateBoard(const QUuid& cueID, const std::function<void(BoardSpec&)>& change) {
    boardGame_->update(cueID, change);
}
// A shuffle has no action of its own, so it goes straight to the game and not through
// runCommand().
void ShowController::boardShuffle(const std::optional<QUuid>& cueID) { boardGame_->shuffle(cueID); }
void ShowController::playBoardExitSound(const std::optional<QUuid>& cueID, const QUuid& prizeID) {
    boardGame_->playExitSound(cueID, prizeID);
}
void ShowController::boardPreviewSound(const std::optional<QUuid>& prizeID, const QUuid& cueID) {
    boardGame_->previewSound(prizeID, cueID);
}
std::optional<QString> ShowController::whooshPath() { return BoardGame::whooshPath(); }

// ---- the mirrored command path -----------------------------------------------------------

bool ShowController::runCommand(const ShowCommand& command, const std::function<void()>& implementation) {
    // A level that is not a number would travel to the other machines and
    // into the saved show; refuse it here, where every command passes.
    if (!command.hasFiniteValues()) {
        log_->log(controlTexts::logControl, controlTexts::commandRefused(QLatin1String(rawValue(command.action))));
        return false;
    }
    // Depth zero means the command was not issued from inside another one. Example: nextPage() at
    // the end of a document calls go(). nextPage is offered at depth 0, go runs at depth 1 and is
    // not; a machine that received both would fire twice, since its own nextPage already leads to
    // a go.
    if (mirrorDepth_ == 0) {
        // Copies: a hook may clear itself (leaving sync) while it runs.
        if (auto intercept = interceptCommand; intercept && intercept(command)) return false;
        // Told before the implementation runs, so the hook also hears of a command that then does
        // nothing here, such as a GO to a number no cue has.
        if (auto on = onCommand) on(command);
    }
    // Raised only now, after the hooks: what the implementation issues from here on is nested,
    // while a command issued by a hook itself still counts as a new one.
    MirrorScope depth(*this);
    implementation();
    // True says that the implementation ran, not that it achieved anything. Methods that report
    // success therefore keep a flag of their own and combine the two.
    return true;
}

// ---- command methods ----------------------------------------------------------------------

void ShowController::go() {
    runCommand(ShowCommand(Action::go), [this] { transport_->go(); });
}

void ShowController::take(TransitionKind transition) {
    ShowCommand c(Action::take);
    c.transition = transition;
    runCommand(c, [this, transition] { transport_->take(transition); });
}

void ShowController::play(const QUuid& cueID, TransitionKind transition) {
    ShowCommand c(Action::play);
    c.cueID = cueID;
    c.transition = transition;
    // Capturing by reference works, here and in the methods below, because runCommand() calls the
    // lambda before it returns. It would break if commands were ever queued.
    runCommand(c, [&] { transport_->play(cueID, transition); });
}

void ShowController::trigger(const QUuid& cueID, std::optional<TransitionKind> transition) {
    ShowCommand c(Action::trigger);
    c.cueID = cueID;
    c.transition = transition;
    runCommand(c, [&] { transport_->trigger(cueID, transition); });
}

void ShowController::stopCue(const QUuid& cueID, double fade) {
    ShowCommand c(Action::stopCue);
    c.cueID = cueID;
    // The fade travels as the command's value, so a fade of NaN is refused before it gets to the
    // transport.
    c.value = fade;
    runCommand(c, [&] { transport_->stopCue(cueID, fade); });
}

void ShowController::stopAll() {
    runCommand(ShowCommand(Action::stopAll), [this] {
        transport_->stopAll();
        // Emitted inside the implementation: when a hook takes the command over, nothing has
        // stopped here and nobody is told so.
        emit everythingStopped();
    });
}

void ShowController::fadeOutAll() {
    runCommand(ShowCommand(Action::fadeOutAll), [this] {
        transport_->fadeOutAll();
        emit everythingStopped();
    });
}

void ShowController::setFrozen(bool on) {
    ShowCommand c(Action::freeze);
    c.flag = on;
    runCommand(c, [&] { engine_->setFrozen(on); });
}

// False means either that the transport reported no success or that a hook took the command over;
// the caller cannot tell which. startCue() answers in the same way.
bool ShowController::goCue(const QString& number) {
    ShowCommand c(Action::goNumber);
    c.text = number;
    bool found = false;
    const bool ran = runCommand(c, [&] { found = transport_->goNumber(number); });
    return ran && found;
}

bool ShowController::startCue(const QString& number) {
    ShowCommand c(Action::startNumber);
    c.text = number;
    bool found = false;
    const bool ran = runCommand(c, [&] { found = transport_->startCue(number); });
    return ran && found;
}

bool ShowController::setStandby(const QString& number) {
    ShowCommand c(Action::standbyNumber);
    c.text = number;
    bool found = false;
    const bool ran = runCommand(c, [&] {
        auto i = index(number);
        if (!i) return;
        found = true;
        // Runs at depth 1, so setSelection() does not announce a standby command of its own on top
        // of the standbyNumber already offered.
        setSelection(cues_[*i].id);
    });
    return ran && found;
}

bool ShowController::stopCue(const QString& number) {
    ShowCommand c(Action::stopNumber);
    c.text = number;
    bool found = false;
    const bool ran = runCommand(c, [&] {
        auto i = index(number);
        if (!i) return;
        found = true;
        // Nested, so the hooks have seen only stopNumber, and a machine receiving that looks the
        // number up in its own list. The fade of 0.3 s is fixed here and is not part of the
        // command.
        stopCue(cues_[*i].id, 0.3);
    });
    return ran && found;
}

void ShowController::moveStandby(int by) {
    ShowCommand c(Action::moveStandby);
    c.number = by;
    runCommand(c, [&] { transport_->moveStandby(by); });
}

void ShowController::moveStandbyToFirst(bool toFirst) {
    ShowCommand c(Action::standbyEdge);
    c.flag = toFirst;
    runCommand(c, [&] { transport_->moveStandby(toFirst); });
}

bool ShowController::beginTBar() {
    bool began = false;
    const bool ran = runCommand(ShowCommand(Action::tbarBegin), [&] { began = transport_->beginTBar(); });
    return ran && began;
}

void ShowController::setTBar(double position) {
    ShowCommand c(Action::tbarMove);
    c.value = position;
    runCommand(c, [&] {
        if (!engine_->hasManualTransition()) return;
        // moveManual() expects a clamped position: 1.2 arrives there as 1 and -0.1 as 0. The
        // command itself carries the position as given, and the machine that performs it clamps it
        // here in turn. Without a running transition the move is dropped.
        engine_->moveManual(std::clamp(position, 0.0, 1.0));
    });
}

void ShowController::endTBar() {
    runCommand(ShowCommand(Action::tbarEnd), [this] { transport_->endTBar(); });
}

void ShowController::playColumn(int column) {
    ShowCommand c(Action::playColumn);
    c.number = column;
    runCommand(c, [&] { transport_->playColumn(column); });
}

void ShowController::stopLayer(CueLayer layer) {
    ShowCommand c(Action::stopLayer);
    c.number = rawValue(layer);
    // The fade time is this controller's quickDuration_ and does not travel with the command, so
    // each machine fades the layer by its own setting. fadeOutScreen() does the same for a screen.
    runCommand(c, [&] { engine_->fadeOutLayer(layer, quickDuration_); });
}

void ShowController::selectTarget(const std::optional<QUuid>& screenID, bool adding) {
    ShowCommand c(Action::selectTarget);
    c.cueID = screenID;
    c.flag = adding;
    runCommand(c, [&] { transport_->selectTarget(screenID, adding); });
}

void ShowController::fadeOutScreen(const QUuid& screenID) {
    ShowCommand c(Action::fadeOutScreen);
    c.cueID = screenID;
    runCommand(c, [&] { engine_->fadeOut({screenID}, quickDuration_); });
}

void ShowController::setMasterVolume(double level) {
    ShowCommand c(Action::masterVolume);
    c.value = level;
    runCommand(c, [&] {
        // Not clamped, unlike the video level below: a volume of 1.5 is passed on as 1.5, a video
        // level of 1.5 as 1.
        engine_->setMasterVolume(level);
        // Setting the level it already has marks the show edited too; no comparison is made here.
        markDirty();
    });
}

void ShowController::setMasterVideo(double level) {
    ShowCommand c(Action::masterVideo);
    c.value = level;
    runCommand(c, [&] {
        engine_->setMasterVideo(std::clamp(level, 0.0, 1.0));
        markDirty();
    });
}

void ShowController::setOutputVisible(bool on) {
    ShowCommand c(Action::outputVisible);
    c.flag = on;
    runCommand(c, [&] { transport_->setOutputVisible(on); });
}

void ShowController::nextPage() {
    runCommand(ShowCommand(Action::nextPage), [this] {
        // False when the document has no further page and also when no page could turn at all.
        // That is why the newest clip is looked at before going on: with a movie on air, nextPage
        // leaves the standby alone.
        if (engine_->turnPage(1)) return;
        auto newest = engine_->newestClipState();
        // At the end of a paged document the next page is the next cue.
        if (newest && newest->cue.isDocument() && newest->cue.pageAdvance) go();
    });
}

void ShowController::previousPage() {
    runCommand(ShowCommand(Action::previousPage), [this] { engine_->turnPage(-1); });
}

void ShowController::boardEliminate(const QUuid& prizeID, const std::optional<QUuid>& cueID) {
    ShowCommand c(Action::boardEliminate);
    c.prizeID = prizeID;
    // An empty id stays out of the command, and the choice of board is then left to the board
    // service. The other board moves treat it alike.
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->eliminate(prizeID, cueID); });
}

void ShowController::boardOpenBox(int box, const std::optional<QUuid>& cueID) {
    ShowCommand c(Action::boardOpenBox);
    c.number = box;
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->openBox(box, cueID); });
}

void ShowController::boardConfirmReveal(const std::optional<QUuid>& cueID) {
    ShowCommand c(Action::boardConfirm);
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->confirmReveal(cueID); });
}

void ShowController::boardPress(int number, const std::optional<QUuid>& cueID) {
    ShowCommand c(Action::boardPress);
    c.number = number;
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->press(number, cueID); });
}

void ShowController::boardHighlight(const std::optional<QUuid>& prizeID, const std::optional<QUuid>& cueID) {
    ShowCommand c(Action::boardHighlight);
    c.prizeID = prizeID;
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->highlight(prizeID, cueID); });
}

void ShowController::boardUndo(const std::optional<QUuid>& cueID) {
    ShowCommand c(Action::boardUndo);
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->undo(cueID); });
}

void ShowController::boardOfferText(const QString& typed, const std::optional<QUuid>& cueID) {
    // Capped before the command is built, so the hooks and the board service get the same
    // shortened text.
    const QString text = BoardSpec::cappedOfferText(typed);
    ShowCommand c(Action::boardOfferText);
    c.text = text;
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->offerText(text, cueID); });
}

void ShowController::boardOfferShow(const std::optional<QUuid>& cueID) {
    ShowCommand c(Action::boardOfferShow);
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->offerShow(cueID); });
}

void ShowController::boardOfferAccept(const std::optional<QUuid>& cueID) {
    ShowCommand c(Action::boardOfferAccept);
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->offerAccept(cueID); });
}

void ShowController::boardOfferRefuse(const std::optional<QUuid>& cueID) {
    ShowCommand c(Action::boardOfferRefuse);
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->offerRefuse(cueID); });
}

void ShowController::boardOfferHide(const std::optional<QUuid>& cueID) {
    ShowCommand c(Action::boardOfferHide);
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->offerHide(cueID); });
}

void ShowController::boardResetGame(const std::optional<QUuid>& cueID) {
    ShowCommand c(Action::boardReset);
    c.cueID = cueID;
    runCommand(c, [&] { services_.board->resetGame(cueID); });
}

// ---- the dispatcher ------------------------------------------------------------------------

void ShowController::perform(const ShowCommand& c) {
    // Checked here as well as in runCommand(), so that such a value is turned away before the row
    // is decoded or any method called, with a single line in the log. The mirror depth is not
    // raised here: a caller that does not want the performed command offered to the hooks again
    // has to see to that itself.
    if (!c.hasFiniteValues()) {
        log_->log(controlTexts::logControl, controlTexts::commandRefused(QLatin1String(rawValue(c.action))));
        return;
    }
    // A command missing what its method needs is dropped without a word.
    if (const CommandRow* row = commandRow(c.action); row && decodes(*row, c)) row->call(*this, c);
}

// ---- state with effects ----------------------------------------------------------------------

std::optional<Cue> ShowController::standbyCue() const {
    // Empty without a selection, and also when the selected id is no longer in the list: a deleted
    // cue can leave its id in selection_ without being found here.
    if (!selection_) return std::nullopt;
    for (const auto& c : cues_)
        if (c.id == *selection_) return c;
    return std::nullopt;
}

void ShowController::prepareStandby() {
    // With no standby cue this passes none, which clears the preview.
    engine_->prepare(standbyCue());
    // The cue a GO of the standby moves it onto: opened ahead, its first
    // picture is ready the moment it becomes the standby.
    std::optional<Cue> next;
    // Example with five cues, series advance on and the standby at index 2: standbyAfterTake(2)
    // gives the id of the cue at index 3, and that cue is opened ahead. At index 4, or with series
    // advance off, there is no id and `next` stays empty.
    if (const auto at = selection_ ? indexOfCue(*selection_) : std::nullopt)
        if (const auto id = standbyAfterTake(*at))
            if (const auto after = indexOfCue(*id)) next = cues_[*after];
    // Called with none as well, so that the engine lets go of a cue kept ready for an earlier
    // standby.
    engine_->prepareNext(next);
}

// Has CueList fill in the columns on a copy, since the list is to change through setCues() with
// all that follows from it. An empty list returns at once, as all_of() is true for it.
void ShowController::assignGridColumns() {
    // Looked at before copying: a long show read with grid play has its columns.
    if (std::all_of(cues_.begin(), cues_.end(), [](const Cue& c) { return c.gridColumn.has_value(); })) return;
    std::vector<Cue> list = cues_;
    CueList::fillGridColumns(list);
    setCues(std::move(list));
}

// Takes a complete new list. When list_.replace() reports no change, nothing is emitted, marked or
// sent to the engine. Otherwise the list is already in place before the signal, and the standby is
// prepared again because its cue may have been edited, moved or deleted, or have a different
// successor.
void ShowController::setCues(std::vector<Cue> cues) {
    // Receives the old list, so that its release can be placed. From kFreeOffThread cues on it
    // goes to the show-file runner: the shared pointer lets the job be copied without copying the
    // cues, and clear() destroys them inside the job, whoever drops the last pointer. A shorter
    // list is freed when this method returns.
    std::vector<Cue> previous;
    if (!list_.replace(std::move(cues), gridPlay_, &previous)) return;
    // Freeing a long list is a step of its own: it is done on the show-file
    // runner, after the show in hand and in order with it.
    if (previous.size() >= kFreeOffThread && services_.showFiles)
        services_.showFiles->run([old = std::make_shared<std::vector<Cue>>(std::move(previous))] { old->clear(); }, {});
    emit cuesChanged();
    markDirty();
    prepareStandby();
    // Both syncs get the whole list and not just the cues that differ.
    engine_->syncLive(cues_);
    engine_->syncAlwaysOnAudio(cues_);
}

void ShowController::setSelection(const std::optional<QUuid>& id) {
    const bool changed = selection_ != id;
    selection_ = id;
    if (changed) emit selectionChanged();
    // Outside the `changed` test: selecting the same cue again emits nothing and sends no command,
    // but does prepare it anew.
    prepareStandby();
    // In contrast to runCommand(), the standby has already moved when the hooks are asked. An
    // intercept that takes the command over only keeps onCommand from hearing it; it cannot hold
    // back the selection here.
    if (mirrorDepth_ > 0 || !changed) return;
    ShowCommand c(Action::standby);
    c.cueID = id;
    if (auto intercept = interceptCommand; intercept && intercept(c)) return;
    if (auto on = onCommand) on(c);
}

void ShowController::setWorkMode(WorkMode mode) {
    const bool changed = workMode_ != mode;
    workMode_ = mode;
    if (changed) emit workModeChanged();
    services_.settings->setValue(QLatin1String(settingKeys::workMode), rawValue(mode));
    // Tied to the mode and not to the change: setting live while already live still ends a
    // learning switched on in between.
    if (mode == WorkMode::live) services_.remote->setLearnMode(false);
}

void ShowController::setAdvanceInSeries(bool on) {
    const bool changed = advanceInSeries_ != on;
    advanceInSeries_ = on;
    if (changed) emit advanceInSeriesChanged();
    // Goes to the settings and not into the show, so there is no markDirty(); the work mode is
    // kept in the same way.
    services_.settings->setValue(QLatin1String(settingKeys::advanceInSeries), on);
}

void ShowController::setMessage(const std::optional<QString>& text) {
    const bool changed = message_ != text;
    message_ = text;
    // The same text twice in a row is emitted and logged once. Clearing the message is a change
    // and is emitted, but writes no log line.
    if (!changed) return;
    emit messageChanged();
    if (text) log_->log(controlTexts::logNotice, *text);
}

void ShowController::setGridPlay(bool on) {
    const bool changed = gridPlay_ != on;
    // Has to be stored before assignGridColumns() below, because setCues() passes gridPlay_ on to
    // list_.replace().
    gridPlay_ = on;
    if (changed) emit gridPlayChanged();
    // Told even when the flag stays the same, which brings an engine holding another value back in
    // line.
    engine_->setLayersStack(on);
    if (!changed) return;
    if (on) assignGridColumns();
    // Needed besides the mark setCues() makes: switching grid play off, or on with all columns
    // present, changes no cue and is still an edit of the show.
    markDirty();
}

void ShowController::setGridEmptyStops(bool on) {
    // An equal value returns before markDirty(), so a view writing back what it has just read does
    // not turn a saved show into an edited one. The next three setters keep to the same rule.
    if (gridEmptyStops_ == on) return;
    gridEmptyStops_ = on;
    emit gridEmptyStopsChanged();
    markDirty();
}

void ShowController::setProjection(const ProjectionStudy& study) {
    if (projection_ == study) return;
    projection_ = study;
    emit projectionChanged();
    markDirty();
}

void ShowController::setSchedule(const ShowSchedule& schedule) {
    if (schedule_ == schedule) return;
    schedule_ = schedule;
    emit scheduleChanged();
    markDirty();
}

void ShowController::setCueMappings(const std::map<QString, MIDITrigger>& mappings) {
    if (cueMappings_ == mappings) return;
    cueMappings_ = mappings;
    emit cueMappingsChanged();
    markDirty();
}

void ShowController::setMonitors(const std::vector<ControlMonitor>& monitors) {
    if (monitors_ == monitors) return;
    monitors_ = monitors;
    emit monitorsChanged();
    // After the new list is stored, since the windows are reconciled with the controller's
    // monitors. No edit mark is set here.
    services_.windows->refreshMonitors();
}

// Only records the state and refreshes the monitor windows; no hook is asked. The operator's
// command is setOutputVisible(), which goes through the transport.
void ShowController::storeOutputVisible(bool on) {
    if (outputVisible_ == on) return;
    outputVisible_ = on;
    emit outputVisibleChanged();
    services_.windows->refreshMonitors();
}

void ShowController::setMainWindow(QObject* window) {
    mainWindow_ = window;
    // Null just forgets the window; a waiting path stays for the next one.
    if (!window || !pendingOpenURL) return;
    const QString path = *pendingOpenURL;
    // Cleared before the opening is posted, so a second call in the meantime finds nothing and the
    // file is not opened twice.
    pendingOpenURL.reset();
    QPointer<ShowController> self(this);
    // Opened on the next turn: the window is still being set up.
    services_.scheduler->post([self, path] {
        if (self && self->openShowFile) self->openShowFile(path);
    });
}

// ---- look-ups ----------------------------------------------------------------------------------

CueBinding::CueBinding(ShowController* c, Cue initial) : controller_(c), id_(initial.id), initial_(std::move(initial)) {}

// Searches by id at each call and so follows edits and moves within the list. When the cue is
// gone, or there is no controller, it returns the copy taken when the binding was made, not the
// last edited state.
Cue CueBinding::get() const {
    if (controller_)
        for (const auto& c : controller_->cues_)
            if (c.id == id_) return c;
    return initial_;
}

// Works on a copy of the list and hands it to setCues(), so an edit has all its usual effects. An
// equal cue ends early, and if the id is no longer in the list the edit is dropped: a deleted cue
// does not come back this way.
void CueBinding::set(const Cue& cue) const {
    if (!controller_) return;
    auto list = controller_->cues_;
    for (auto& c : list)
        if (c.id == id_) {
            if (c == cue) return;
            // Replaces the whole cue, id included. The caller has to leave the id as it is, or
            // get() no longer finds the cue and falls back to the old copy.
            c = cue;
            controller_->setCues(std::move(list));
            return;
        }
}

std::optional<CueBinding> ShowController::binding(const QUuid& cueID) {
    for (const auto& c : cues_)
        if (c.id == cueID) return CueBinding(this, c);
    return std::nullopt;
}

std::optional<Cue> ShowController::findCue(const QUuid& id) const { return list_.find(id); }
std::optional<size_t> ShowController::indexOfCue(const QUuid& id) const { return list_.indexOf(id); }
std::optional<Cue> ShowController::cue(CueLayer layer, int column) const { return list_.at(layer, column); }
std::optional<size_t> ShowController::index(const QString& cueNumber) const { return list_.indexOfNumber(cueNumber); }
QString ShowController::nextCueNumber() const { return list_.nextNumber(); }

std::optional<QUuid> ShowController::standbyAfterTake(size_t index) const {
    // With five cues, index 3 gives 4 < 5 and the last cue's id, index 4 gives 5 < 5 and none.
    // Adding to the index instead of subtracting from size() keeps an empty list from wrapping
    // around to a huge number.
    if (advanceInSeries_ && index + 1 < cues_.size()) return cues_[index + 1].id;
    return std::nullopt;
}

std::optional<size_t> ShowController::followIndex(const Cue& cue, size_t index) const {
    return list_.followIndex(cue, index);
}

// Asks the list of the last refresh and not the system, so audioDevices_ has to be current before
// this is called.
bool ShowController::isAudioDeviceAvailable(const QString& uid) const {
    return std::any_of(audioDevices_.begin(), audioDevices_.end(), [&](const auto& d) { return d.uid == uid; });
}

// Gives one warning at a time: a missing show device comes first, and the cues are then not looked
// at.
std::optional<QString> ShowController::missingAudioWarning() const {
    if (const auto& show = engine_->audioDeviceUID(); show && !isAudioDeviceAvailable(*show))
        return controlTexts::showDeviceMissing;
    // Counts cues and not devices: three cues on the same absent device make 3. Cues without a
    // device of their own are left out.
    const auto missing = std::count_if(cues_.begin(), cues_.end(), [&](const Cue& c) {
        return c.audioDeviceUID && !isAudioDeviceAvailable(*c.audioDeviceUID);
    });
    if (missing > 0)
        return controlTexts::cueDevicesMissing(missing);
    return std::nullopt;
}

void ShowController::refreshScreens() { setScreens(services_.displays->screens()); }

void ShowController::refreshAudioDevices() {
    // Stored first, because both the set of uids for the engine and the check for missing devices
    // read audioDevices_.
    setAudioDevices(services_.audio->outputDevices());
    setSystemOutputName(services_.audio->defaultOutputName());
    std::set<QString> uids;
    for (const auto& d : audioDevices_) uids.insert(d.uid);
    engine_->setAvailableAudioUIDs(std::move(uids));
    // Sets a message only when something is missing. With all devices present, whatever message
    // stands is left alone.
    if (auto warning = missingAudioWarning()) setMessage(warning);
}

void ShowController::displaysChanged() {
    // Has to come first: the windows would otherwise be brought in line with the old list of
    // displays.
    refreshScreens();
    services_.windows->screensChanged();
}

// ---- window requests --------------------------------------------------------------------------

namespace {

// The windows whose request is also a named panel flag, with its change signal.
struct PanelFlagSignal {
    const char* windowId;
    void (ShowController::*changed)();
};

// A window without a row here can still be requested through windowRequested, but no signal of its
// own goes out. The ids are compared exactly, case included.
const PanelFlagSignal kPanelFlagSignals[] = {
    {"sync", &ShowController::syncVisibleChanged},
    {"layout", &ShowController::layoutEditorVisibleChanged},
    {"mapping", &ShowController::mappingEditorVisibleChanged},
    {"schedule", &ShowController::scheduleVisibleChanged},
    {"calls", &ShowController::callsVisibleChanged},
    {"scan", &ShowController::scanVisibleChanged},
    {"zided", &ShowController::zidedVisibleChanged},
    {"tests", &ShowController::testsVisibleChanged},
    {"library", &ShowController::libraryVisibleChanged},
    {"legal", &ShowController::legalVisibleChanged},
    {"calibration", &ShowController::calibrationVisibleChanged},
    {"projection", &ShowController::projectionVisibleChanged},
    {"board", &ShowController::boardVisibleChanged},
    {"audioTempo", &ShowController::audioTempoVisibleChanged},
    {"guide", &ShowController::guideVisibleChanged},
    {"tutorial", &ShowController::tutorialVisibleChanged},
};

}  // namespace

void ShowController::setWindowRequest(const QString& id, bool on) {
    // insert() and erase() each tell whether the set really changed, so requesting a window
    // already requested, or withdrawing one that is not, emits nothing.
    const bool changed = on ? requestedWindows_.insert(id).second : requestedWindows_.erase(id) > 0;
    if (!changed) return;
    for (const auto& f : kPanelFlagSignals)
        if (id == QLatin1String(f.windowId)) emit (this->*f.changed)();
    // Only a request is announced in general. Withdrawing one is heard through the panel's own
    // signal, so for an id outside the table it goes unannounced.
    if (on) emit windowRequested(id);
}

// ---- observed members that only store their value ------------------------------------------

void ShowController::setMonitorsSheetVisible(bool value) {
    if (storeChanged(monitorsSheetVisible_, value)) emit monitorsSheetVisibleChanged();
}

void ShowController::setSidebarVisible(bool value) {
    if (storeChanged(sidebarVisible_, value)) emit sidebarVisibleChanged();
}

void ShowController::setAddScreenRequested(bool value) {
    if (storeChanged(addScreenRequested_, value)) emit addScreenRequestedChanged();
}

void ShowController::setRemoteOutputIDs(const std::set<QUuid>& value) {
    if (storeChanged(remoteOutputIDs_, value)) emit remoteOutputIDsChanged();
}

void ShowController::setShowName(const QString& value) {
    if (storeChanged(showName_, value)) emit showNameChanged();
}

void ShowController::setFileURL(const std::optional<QString>& value) {
    if (storeChanged(fileURL_, value)) emit fileURLChanged();
}

void ShowController::setIsDirty(bool value) {
    // Counts each edit, even when the show is already dirty: three edits in a row raise edits_ by
    // 3 but emit isDirtyChanged once at most. Clearing the mark leaves the count as it is.
    if (value) ++edits_;
    if (storeChanged(isDirty_, value)) emit isDirtyChanged();
}

void ShowController::setGuideTopic(GuideTopic value) {
    if (storeChanged(guideTopic_, value)) emit guideTopicChanged();
}

void ShowController::setPendingLayoutImport(const std::optional<QString>& value) {
    if (storeChanged(pendingLayoutImport_, value)) emit pendingLayoutImportChanged();
}

void ShowController::setPendingModelImport(const std::optional<QString>& value) {
    if (storeChanged(pendingModelImport_, value)) emit pendingModelImportChanged();
}

void ShowController::setLayerEditorCueID(const std::optional<QUuid>& value) {
    if (storeChanged(layerEditorCueID_, value)) emit layerEditorCueIDChanged();
}

void ShowController::setTimelineEditorCueID(const std::optional<QUuid>& value) {
    if (storeChanged(timelineEditorCueID_, value)) emit timelineEditorCueIDChanged();
}

void ShowController::setBoardConsoleCueID(const std::optional<QUuid>& value) {
    // The board game reads this id through BoardLink::consoleCueID().
    if (storeChanged(boardConsoleCueID_, value)) emit boardConsoleCueIDChanged();
}

void ShowController::setQuickDuration(double value) {
    // Stored as given, without clamping or an edit mark. stopLayer() and fadeOutScreen() read it
    // when they run, so a new value applies to the next fade and not to one already started.
    if (storeChanged(quickDuration_, value)) emit quickDurationChanged();
}

void ShowController::setScreens(const std::vector<ScreenInfo>& value) {
    // The lists are compared whole, so a display notice that leaves everything as it was emits
    // nothing.
    if (storeChanged(screens_, value)) emit screensChanged();
}

void ShowController::setAudioDevices(const std::vector<AudioOutputDevice>& value) {
    if (storeChanged(audioDevices_, value)) emit audioDevicesChanged();
}

void ShowController::setSystemOutputName(const std::optional<QString>& value) {
    if (storeChanged(systemOutputName_, value)) emit systemOutputNameChanged();
}
}  // namespace zevor
