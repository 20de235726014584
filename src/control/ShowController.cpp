#include "control/ShowController.h"
#include "control/Texts.h"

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
    bool on_ = false;
};

class NoAutomation final : public AutomationService {
public:
    void startTimeline(const Cue&) override {}
    void stopTimeline(const QUuid&) override {}
    void stopAllTimelines() override {}
    bool isTimelineRunning(const QUuid&) const override { return false; }
    void showOpened() override {}
};

}  // namespace

class ShowController::BoardLink final : public BoardHost {
public:
    explicit BoardLink(ShowController& c) : c_(c) {}
    const std::vector<Cue>& cues() const override { return c_.cues_; }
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
    ShowController& c_;
};

struct ShowController::Standins {
    LocalLearn remote;
    NoAutomation automation;
};

// ---- construction ---------------------------------------------------------------------------

QStringList ControllerServices::missing() const {
    QStringList out;
    auto need = [&out](bool present, const char* name) {
        if (!present) out << QLatin1String(name);
    };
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
    need(windows || windowHost || makeWindowHost, "windows");
    need(showFiles, "showFiles");
    need(files, "files");
    return out;
}

MissingServices::MissingServices(const QStringList& names)
    : std::runtime_error("missing controller services: " + names.join(QStringLiteral(", ")).toStdString()),
      names_(names),
      text_(controlTexts::missingServices(names)) {}

namespace {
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
        if (!s.engine) throw MissingServices({QStringLiteral("engine")});
    }
    if (!s.remote) s.remote = &standins_->remote;
    if (!s.automation) s.automation = &standins_->automation;
    if (!s.windows && !s.windowHost) {
        ownedWindowHost_ = s.makeWindowHost(*s.engine);
        s.windowHost = ownedWindowHost_.get();
        if (!s.windowHost) throw MissingServices({QStringLiteral("windows")});
    }
    if (!s.windows) {
        coordinator_ = std::make_unique<DisplayCoordinator>(*this, *s.windowHost);
        s.windows = coordinator_.get();
    }
    boardLink_ = std::make_unique<BoardLink>(*this);
    boardGame_ = std::make_unique<BoardGame>(*boardLink_);
    if (!s.board) s.board = boardGame_.get();
    engine_ = s.engine;
    log_ = s.log;

    // 1. Settings: only the exact raw values count; anything else is program.
    const auto storedMode = s.settings->text(QLatin1String(settingKeys::workMode));
    workMode_ = (storedMode ? workModeFromRaw(*storedMode) : std::nullopt).value_or(WorkMode::program);
    advanceInSeries_ = s.settings->boolean(QLatin1String(settingKeys::advanceInSeries), false);

    QPointer<ShowController> self(this);
    // 2. The end of a clip drives auto-follow.
    engine_->setOnCueFinished([self](const Cue& cue) {
        if (self) self->cueFinished(cue);
    });
    // 3.–5. Displays.
    refreshScreens();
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
    openShowFile = [this](const QString& path) { open(path); };
    // 9. Nothing done while starting counts as an edit.
    setIsDirty(false);
}

ShowController::~ShowController() {
    // The services may outlive the controller: nothing of theirs calls back
    // into a controller that is being taken apart.
    engine_->setOnCueFinished(nullptr);
    services_.displays->observeChanges(nullptr);
    services_.audio->observeChanges(nullptr);
    cancelPreWaits();
}

// ---- prize board -----------------------------------------------------------------------------

std::vector<Cue> ShowController::boardCues() const { return boardGame_->boardCues(); }
std::optional<QUuid> ShowController::activeBoardID() const { return boardGame_->activeBoardID(); }
void ShowController::updateBoard(const QUuid& cueID, const std::function<void(BoardSpec&)>& change) {
    boardGame_->update(cueID, change);
}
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
    if (mirrorDepth_ == 0) {
        // Copies: a hook may clear itself (leaving sync) while it runs.
        if (auto intercept = interceptCommand; intercept && intercept(command)) return false;
        if (auto on = onCommand) on(command);
    }
    MirrorScope depth(*this);
    implementation();
    return true;
}

// ---- command methods ----------------------------------------------------------------------

void ShowController::go() {
    runCommand(ShowCommand(Action::go), [this] { goNow(); });
}

void ShowController::take(TransitionKind transition) {
    ShowCommand c(Action::take);
    c.transition = transition;
    runCommand(c, [this, transition] {
        auto standby = selection_ ? indexOfCue(*selection_) : std::nullopt;
        if (!standby) {
            services_.beep->beep();
            return;
        }
        fire(*standby, true, std::make_pair(transition, quickDuration_));
    });
}

void ShowController::play(const QUuid& cueID, TransitionKind transition) {
    ShowCommand c(Action::play);
    c.cueID = cueID;
    c.transition = transition;
    runCommand(c, [&] { playNow(cueID, transition); });
}

void ShowController::trigger(const QUuid& cueID, std::optional<TransitionKind> transition) {
    ShowCommand c(Action::trigger);
    c.cueID = cueID;
    c.transition = transition;
    runCommand(c, [&] { triggerNow(cueID, transition); });
}

void ShowController::stopCue(const QUuid& cueID, double fade) {
    ShowCommand c(Action::stopCue);
    c.cueID = cueID;
    c.value = fade;
    runCommand(c, [&] { stopCueNow(cueID, fade); });
}

void ShowController::stopAll() {
    runCommand(ShowCommand(Action::stopAll), [this] { stopAllNow(); });
}

void ShowController::fadeOutAll() {
    runCommand(ShowCommand(Action::fadeOutAll), [this] { fadeOutAllNow(); });
}

void ShowController::setFrozen(bool on) {
    ShowCommand c(Action::freeze);
    c.flag = on;
    runCommand(c, [&] { engine_->setFrozen(on); });
}

bool ShowController::goCue(const QString& number) {
    ShowCommand c(Action::goNumber);
    c.text = number;
    bool found = false;
    const bool ran = runCommand(c, [&] {
        auto i = index(number);
        if (!i) return;
        found = true;
        setSelection(cues_[*i].id);
        fire(*i, true, std::nullopt);
    });
    return ran && found;
}

bool ShowController::startCue(const QString& number) {
    ShowCommand c(Action::startNumber);
    c.text = number;
    bool found = false;
    const bool ran = runCommand(c, [&] { found = startCueNow(number); });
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
        stopCue(cues_[*i].id, 0.3);
    });
    return ran && found;
}

void ShowController::moveStandby(int by) {
    ShowCommand c(Action::moveStandby);
    c.number = by;
    runCommand(c, [&] { moveStandbyNow(by); });
}

void ShowController::moveStandbyToFirst(bool toFirst) {
    ShowCommand c(Action::standbyEdge);
    c.flag = toFirst;
    runCommand(c, [&] { moveStandbyNow(toFirst); });
}

bool ShowController::beginTBar() {
    bool began = false;
    const bool ran = runCommand(ShowCommand(Action::tbarBegin), [&] { began = beginTBarNow(); });
    return ran && began;
}

void ShowController::setTBar(double position) {
    ShowCommand c(Action::tbarMove);
    c.value = position;
    runCommand(c, [&] {
        if (!engine_->hasManualTransition()) return;
        engine_->moveManual(std::clamp(position, 0.0, 1.0));
    });
}

void ShowController::endTBar() {
    runCommand(ShowCommand(Action::tbarEnd), [this] { endTBarNow(); });
}

void ShowController::playColumn(int column) {
    ShowCommand c(Action::playColumn);
    c.number = column;
    runCommand(c, [&] { playColumnNow(column); });
}

void ShowController::stopLayer(CueLayer layer) {
    ShowCommand c(Action::stopLayer);
    c.number = rawValue(layer);
    runCommand(c, [&] { engine_->fadeOutLayer(layer, quickDuration_); });
}

void ShowController::selectTarget(const std::optional<QUuid>& screenID, bool adding) {
    ShowCommand c(Action::selectTarget);
    c.cueID = screenID;
    c.flag = adding;
    runCommand(c, [&] { selectTargetNow(screenID, adding); });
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
        engine_->setMasterVolume(level);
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
    runCommand(c, [&] { setOutputVisibleNow(on); });
}

void ShowController::nextPage() {
    runCommand(ShowCommand(Action::nextPage), [this] {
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
    if (!c.hasFiniteValues()) {
        log_->log(controlTexts::logControl, controlTexts::commandRefused(QLatin1String(rawValue(c.action))));
        return;
    }
    // A command missing what its method needs is dropped without a word.
    if (const CommandRow* row = commandRow(c.action); row && decodes(*row, c)) row->call(*this, c);
}

// ---- implementations -------------------------------------------------------------------------

void ShowController::goNow() {
    auto newest = engine_->newestClipState();
    if (newest && newest->cue.isDocument() && newest->cue.pageAdvance && engine_->turnPage(1)) return;
    if (auto standby = selection_ ? indexOfCue(*selection_) : std::nullopt) {
        fire(*standby, true, std::nullopt);
        return;
    }
    services_.beep->beep();
}

void ShowController::fire(size_t index, bool advance, std::optional<std::pair<TransitionKind, double>> override,
                          std::set<QUuid>* chain) {
    if (index >= cues_.size()) return;
    Cue copy = cues_[index];
    log_->log(controlTexts::logGo, controlTexts::fired(copy.number, copy.displayName(), rawValue(copy.kind)));
    if (override) {
        copy.transition = override->first;
        copy.transitionDuration = override->second;
    }
    QPointer<ShowController> self(this);
    auto start = [self, copy] {
        if (!self) return;
        if (copy.kind == CueKind::timeline) self->services_.automation->startTimeline(copy);
        else self->engine_->go(copy);
    };
    // A pre-wait beyond a day (or not a number) is held to a day, never forever.
    const double preWait = std::isnan(copy.preWait) ? 0 : std::min(copy.preWait, kLongestTime);
    if (preWait > 0) preWaits_.push_back(services_.scheduler->after(preWait, start));
    else start();
    if (advance) setSelection(standbyAfterTake(index));

    if (copy.continueMode != ContinueMode::autoContinue) return;
    // Each cue fires at most once per chain of follow-ons, so a chain that
    // leads back to itself ends.
    std::set<QUuid> local;
    if (!chain) chain = &local;
    chain->insert(copy.id);
    auto next = followIndex(copy, index);
    if (!next || *next == index || *next >= cues_.size()) return;
    if (chain->count(cues_[*next].id)) {
        log_->log(controlTexts::logGo, controlTexts::chainStopped(cues_[*next].number));
        return;
    }
    fire(*next, advance && *next == index + 1, std::nullopt, chain);
}

void ShowController::cueFinished(const Cue& cue) {
    if (cue.continueMode != ContinueMode::autoFollow) return;
    auto at = indexOfCue(cue.id);
    if (!at) return;
    auto next = followIndex(cue, *at);
    if (!next) return;
    fire(*next, selection_ == cues_[*next].id, std::nullopt);
}

void ShowController::playNow(const QUuid& id, TransitionKind transition) {
    auto i = indexOfCue(id);
    if (!i) return;
    fire(*i, selection_ == id, std::make_pair(transition, quickDuration_));
}

void ShowController::triggerNow(const QUuid& id, std::optional<TransitionKind> transition) {
    auto i = indexOfCue(id);
    if (!i) return;
    std::optional<std::pair<TransitionKind, double>> override;
    if (transition) override = std::make_pair(*transition, cues_[*i].transitionDuration);
    fire(*i, selection_ == id, override);
}

void ShowController::stopCueNow(const QUuid& id, double fade) {
    auto& automation = *services_.automation;
    if (automation.isTimelineRunning(id)) {
        if (auto i = indexOfCue(id)) {
            automation.stopTimeline(id);
            std::vector<QUuid> targets;
            for (const auto& e : cues_[*i].timeline)
                if (e.action == TimelineAction::go && std::find(targets.begin(), targets.end(), e.cueID) == targets.end())
                    targets.push_back(e.cueID);
            for (const auto& t : targets)
                if (t != id) stopCue(t, fade);
        }
    }
    engine_->fadeOutCue(id, fade);
}

void ShowController::cancelPreWaits() {
    for (auto task : preWaits_) services_.scheduler->cancel(task);
    preWaits_.clear();
}

void ShowController::stopAllNow() {
    log_->log(controlTexts::logStop, controlTexts::stopEverything);
    services_.automation->stopAllTimelines();
    engine_->setFrozen(false);
    cancelPreWaits();
    engine_->stopAll();  // a T-bar move ends with it
    tbarOutgoingID.reset();
}

void ShowController::fadeOutAllNow() {
    services_.automation->stopAllTimelines();
    cancelPreWaits();
    engine_->fadeOutTargets(quickDuration_);
}

bool ShowController::startCueNow(const QString& number) {
    auto i = index(number);
    if (!i) return false;
    fire(*i, selection_ == cues_[*i].id, std::nullopt);
    return true;
}

void ShowController::moveStandbyNow(int by) {
    if (cues_.empty()) return;
    const int64_t count = int64_t(cues_.size());
    int64_t target;
    if (auto i = selection_ ? indexOfCue(*selection_) : std::nullopt) target = int64_t(*i) + by;
    else target = by > 0 ? int64_t(by) - 1 : count + by;
    target = std::clamp<int64_t>(target, 0, count - 1);
    setSelection(cues_[size_t(target)].id);
}

void ShowController::moveStandbyNow(bool toFirst) {
    if (cues_.empty()) {
        setSelection(std::nullopt);
        return;
    }
    setSelection(toFirst ? cues_.front().id : cues_.back().id);
}

bool ShowController::beginTBarNow() {
    auto standby = standbyCue();
    if (!standby) {
        engine_->setLastError(controlTexts::tbarNoStandby);
        return false;
    }
    const auto clips = engine_->clipStates();
    for (const auto& clip : clips)
        if (!clip.fadingOut && clip.cue.id == standby->id) {
            engine_->setLastError(controlTexts::tbarAlreadyOnAir(standby->number));
            return false;
        }
    tbarOutgoingID.reset();
    for (auto it = clips.rbegin(); it != clips.rend(); ++it) {
        if (it->fadingOut || it->cue.layer != standby->layer) continue;
        if (it->cue.kind == CueKind::board && it->cue.layerOnTop) continue;
        tbarOutgoingID = it->cue.id;
        break;
    }
    // The engine's refusals are told in the bottom bar like the ones above.
    if (engine_->hasManualTransition()) {
        engine_->setLastError(controlTexts::tbarBusy);
        return false;
    }
    if (standby->kind == CueKind::blackout || standby->kind == CueKind::timeline) {
        engine_->setLastError(standby->kind == CueKind::blackout ? controlTexts::tbarNotForBlack(standby->number)
                                                                 : controlTexts::tbarNotForTimeline(standby->number));
        return false;
    }
    const std::optional<QString> before = engine_->lastError();
    if (engine_->beginManual(*standby)) return true;
    // A media fault the engine named stays; otherwise say what failed.
    if (engine_->lastError() == before)
        engine_->setLastError(controlTexts::tbarCannotPrepare(standby->number));
    return false;
}

void ShowController::endTBarNow() {
    if (!engine_->hasManualTransition()) return;
    const bool took = engine_->endManual();
    auto at = selection_ ? indexOfCue(*selection_) : std::nullopt;
    if (took && at) {
        setSelection(advanceInSeries_ ? standbyAfterTake(*at) : tbarOutgoingID);
        return;
    }
    engine_->prepare(standbyCue());
}

// The cell of each layer is found now; whether its media are there is looked
// at on the file runner, and the column plays once that is known. Columns
// play in the order they were asked even when their checks finish apart.
struct ShowController::ColumnPlay {
    struct Cell {
        CueLayer layer;
        std::optional<Cue> cue;  // none: the layer has no cell in the column
        bool missing = false;
    };
    std::vector<Cell> cells;
    bool checked = false;
};

void ShowController::playColumnNow(int column) {
    log_->log(controlTexts::logGrid, controlTexts::gridColumn(int64_t(column) + 1));
    auto play = std::make_shared<ColumnPlay>();
    for (CueLayer layer : kAllCueLayers) {
        ColumnPlay::Cell cell{layer, std::nullopt, false};
        for (const auto& c : cues_)
            if (c.layer == layer && c.gridColumn == column) {
                cell.cue = c;
                break;
            }
        play->cells.push_back(std::move(cell));
    }
    columnPlays_.push_back(play);
    services_.files->run(
        [play] {
            for (auto& cell : play->cells)
                if (cell.cue) cell.missing = cell.cue->kind != CueKind::blackout && cell.cue->isMissingMedia();
        },
        [this, self = QPointer<ShowController>(this), play] {
            if (!self) return;
            play->checked = true;
            while (!columnPlays_.empty() && columnPlays_.front()->checked) {
                auto next = columnPlays_.front();
                columnPlays_.pop_front();
                playCheckedColumn(*next);
            }
        });
}

void ShowController::playCheckedColumn(const ColumnPlay& play) {
    MirrorScope depth(*this);
    for (const auto& cell : play.cells) {
        if (cell.cue) {
            if (cell.missing) continue;
            // Deleted while its media were looked at: nothing to play.
            if (auto at = indexOfCue(cell.cue->id)) fire(*at, false, std::nullopt);
        } else if (gridEmptyStops_) {
            engine_->fadeOutLayer(cell.layer, quickDuration_);
        }
    }
}

void ShowController::selectTargetNow(const std::optional<QUuid>& screenID, bool adding) {
    if (!screenID) {
        engine_->setTargetScreens({});
        return;
    }
    std::vector<QUuid> targets = engine_->targetScreens();
    if (!adding) {
        targets = {*screenID};
    } else if (std::find(targets.begin(), targets.end(), *screenID) != targets.end()) {
        std::erase(targets, *screenID);
    } else {
        targets.push_back(*screenID);
    }
    engine_->setTargetScreens(std::move(targets));
}

void ShowController::setOutputVisibleNow(bool on) {
    log_->log(controlTexts::logOutputs, on ? controlTexts::outputsOn : controlTexts::outputsOff);
    if (on) services_.windows->showOutputs();
    else services_.windows->closeOutputs();
    storeOutputVisible(on);
}

// ---- state with effects ----------------------------------------------------------------------

std::optional<Cue> ShowController::standbyCue() const {
    if (!selection_) return std::nullopt;
    for (const auto& c : cues_)
        if (c.id == *selection_) return c;
    return std::nullopt;
}

void ShowController::prepareStandby() { engine_->prepare(standbyCue()); }

void ShowController::assignGridColumns() {
    std::vector<Cue> list = cues_;
    if (CueList::fillGridColumns(list)) setCues(std::move(list));
}

void ShowController::setCues(std::vector<Cue> cues) {
    if (!list_.replace(std::move(cues), gridPlay_)) return;
    emit cuesChanged();
    markDirty();
    prepareStandby();
    engine_->syncLive(cues_);
    engine_->syncAlwaysOnAudio(cues_);
}

void ShowController::setSelection(const std::optional<QUuid>& id) {
    const bool changed = selection_ != id;
    selection_ = id;
    if (changed) emit selectionChanged();
    prepareStandby();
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
    if (mode == WorkMode::live) services_.remote->setLearnMode(false);
}

void ShowController::setAdvanceInSeries(bool on) {
    const bool changed = advanceInSeries_ != on;
    advanceInSeries_ = on;
    if (changed) emit advanceInSeriesChanged();
    services_.settings->setValue(QLatin1String(settingKeys::advanceInSeries), on);
}

void ShowController::setMessage(const std::optional<QString>& text) {
    const bool changed = message_ != text;
    message_ = text;
    if (!changed) return;
    emit messageChanged();
    if (text) log_->log(controlTexts::logNotice, *text);
}

void ShowController::setGridPlay(bool on) {
    const bool changed = gridPlay_ != on;
    gridPlay_ = on;
    if (changed) emit gridPlayChanged();
    engine_->setLayersStack(on);
    if (!changed) return;
    if (on) assignGridColumns();
    markDirty();
}

void ShowController::setGridEmptyStops(bool on) {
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
    services_.windows->refreshMonitors();
}

void ShowController::storeOutputVisible(bool on) {
    if (outputVisible_ == on) return;
    outputVisible_ = on;
    emit outputVisibleChanged();
    services_.windows->refreshMonitors();
}

void ShowController::setMainWindow(QObject* window) {
    mainWindow_ = window;
    if (!window || !pendingOpenURL) return;
    const QString path = *pendingOpenURL;
    pendingOpenURL.reset();
    QPointer<ShowController> self(this);
    // Opened on the next turn: the window is still being set up.
    services_.scheduler->post([self, path] {
        if (self && self->openShowFile) self->openShowFile(path);
    });
}

// ---- look-ups ----------------------------------------------------------------------------------

CueBinding::CueBinding(ShowController* c, Cue initial) : controller_(c), id_(initial.id), initial_(std::move(initial)) {}

Cue CueBinding::get() const {
    if (controller_)
        for (const auto& c : controller_->cues_)
            if (c.id == id_) return c;
    return initial_;
}

void CueBinding::set(const Cue& cue) const {
    if (!controller_) return;
    auto list = controller_->cues_;
    for (auto& c : list)
        if (c.id == id_) {
            if (c == cue) return;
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
    if (advanceInSeries_ && index + 1 < cues_.size()) return cues_[index + 1].id;
    return std::nullopt;
}

std::optional<size_t> ShowController::followIndex(const Cue& cue, size_t index) const {
    return list_.followIndex(cue, index);
}

bool ShowController::isAudioDeviceAvailable(const QString& uid) const {
    return std::any_of(audioDevices_.begin(), audioDevices_.end(), [&](const auto& d) { return d.uid == uid; });
}

std::optional<QString> ShowController::missingAudioWarning() const {
    if (const auto& show = engine_->audioDeviceUID(); show && !isAudioDeviceAvailable(*show))
        return controlTexts::showDeviceMissing;
    const auto missing = std::count_if(cues_.begin(), cues_.end(), [&](const Cue& c) {
        return c.audioDeviceUID && !isAudioDeviceAvailable(*c.audioDeviceUID);
    });
    if (missing > 0)
        return controlTexts::cueDevicesMissing(missing);
    return std::nullopt;
}

void ShowController::refreshScreens() { setScreens(services_.displays->screens()); }

void ShowController::refreshAudioDevices() {
    setAudioDevices(services_.audio->outputDevices());
    setSystemOutputName(services_.audio->defaultOutputName());
    std::set<QString> uids;
    for (const auto& d : audioDevices_) uids.insert(d.uid);
    engine_->setAvailableAudioUIDs(std::move(uids));
    if (auto warning = missingAudioWarning()) setMessage(warning);
}

void ShowController::displaysChanged() {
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
    const bool changed = on ? requestedWindows_.insert(id).second : requestedWindows_.erase(id) > 0;
    if (!changed) return;
    for (const auto& f : kPanelFlagSignals)
        if (id == QLatin1String(f.windowId)) emit (this->*f.changed)();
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
    if (storeChanged(boardConsoleCueID_, value)) emit boardConsoleCueIDChanged();
}

void ShowController::setQuickDuration(double value) {
    if (storeChanged(quickDuration_, value)) emit quickDurationChanged();
}

void ShowController::setScreens(const std::vector<ScreenInfo>& value) {
    if (storeChanged(screens_, value)) emit screensChanged();
}

void ShowController::setAudioDevices(const std::vector<AudioOutputDevice>& value) {
    if (storeChanged(audioDevices_, value)) emit audioDevicesChanged();
}

void ShowController::setSystemOutputName(const std::optional<QString>& value) {
    if (storeChanged(systemOutputName_, value)) emit systemOutputNameChanged();
}
}  // namespace zevor
