// The transport: GO and its follow-on chains, pre-waits, cues started and
// stopped by id or number, stop and fade-out of everything, the standby's
// moves, the T-bar, grid columns, targets and the outputs' switch. Each
// runs inside the controller's command path.

#include "control/Transport.h"

#include "control/ShowController.h"
#include "control/Texts.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zevor {

Transport::Transport(ShowController& controller) : c_(controller) {}

Transport::~Transport() = default;

// Fires the standby with the given transition and the quick duration in place of the cue's own. A
// standby whose cue is no longer in the list counts as none, so the call beeps and fires nothing.
void Transport::take(TransitionKind transition) {
    auto standby = c_.selection_ ? c_.indexOfCue(*c_.selection_) : std::nullopt;
    if (!standby) {
        c_.services_.beep->beep();
        return;
    }
    fire(*standby, true, std::make_pair(transition, c_.quickDuration_));
}

bool Transport::goNumber(const QString& number) {
    auto i = c_.index(number);
    if (!i) return false;
    // An unknown number has returned by now, so it leaves the standby untouched. From here the
    // standby jumps to this cue and then moves on from it, unlike in startCue.
    c_.setSelection(c_.cues_[*i].id);
    fire(*i, true, std::nullopt);
    return true;
}


void Transport::go() {
    auto newest = c_.engine_->newestClipState();
    // A document that advances by pages takes GO first, and the standby stays where it is. Once
    // turnPage returns false, the same GO falls through to the standby.
    if (newest && newest->cue.isDocument() && newest->cue.pageAdvance && c_.engine_->turnPage(1)) return;
    if (auto standby = c_.selection_ ? c_.indexOfCue(*c_.selection_) : std::nullopt) {
        fire(*standby, true, std::nullopt);
        return;
    }
    c_.services_.beep->beep();
}

void Transport::fire(size_t index, bool advance, std::optional<std::pair<TransitionKind, double>> override,
                     std::set<QUuid>* chain) {
    if (index >= c_.cues_.size()) return;
    // The copy is what starts, so an override never changes the list, and a cue edited or deleted
    // during its pre-wait still starts as it was at GO.
    Cue copy = c_.cues_[index];
    // A pre-wait beyond a day (or not a number) is held to a day, never forever.
    const double preWait = std::isnan(copy.preWait) ? 0 : std::min(copy.preWait, ShowController::kLongestTime);
    // A timeline already starting in this chain is refused by the automation,
    // which logs why: it does not fire, so it gets no GO line.
    const bool refused =
        copy.kind == CueKind::timeline && preWait <= 0 && c_.services_.automation->isTimelineStarting(copy.id);
    if (!refused)
        c_.log_->log(controlTexts::logGo, controlTexts::fired(copy.number, copy.displayName(), rawValue(copy.kind)));
    if (override) {
        copy.transition = override->first;
        copy.transitionDuration = override->second;
    }
    // The start may run from the scheduler after the controller is gone, so it holds a guarded
    // pointer and does nothing then.
    QPointer<ShowController> self(&c_);
    auto start = [self, copy] {
        if (!self) return;
        if (copy.kind == CueKind::timeline) self->services_.automation->startTimeline(copy);
        else self->engine_->go(copy);
    };
    // The pre-wait delays only this cue's start; the standby and the follow-on chain don't wait
    // for it. With a pre-wait of 3 on an auto-continue cue and 0 on the next, the next starts now
    // and this one 3 seconds later. A negative pre-wait starts at once.
    if (preWait > 0) preWaits_.push_back(c_.services_.scheduler->after(preWait, start));
    else start();
    if (advance) c_.setSelection(c_.standbyAfterTake(index));

    if (copy.continueMode != ContinueMode::autoContinue) return;
    // Each cue fires at most once per chain of follow-ons, so a chain that
    // leads back to itself ends.
    std::set<QUuid> local;
    // The outermost call owns the set and the nested calls share it by pointer, which holds
    // because the whole chain recurses before that call returns.
    if (!chain) chain = &local;
    // Entered before the next cue is looked at: if cue 5 leads to 6 and 6 back to 5, both fire
    // once and the second arrival at 5 is logged and ends the chain.
    chain->insert(copy.id);
    auto next = c_.followIndex(copy, index);
    if (!next || *next == index || *next >= c_.cues_.size()) return;
    if (chain->count(c_.cues_[*next].id)) {
        c_.log_->log(controlTexts::logGo, controlTexts::chainStopped(c_.cues_[*next].number));
        return;
    }
    // The standby keeps advancing only while the chain runs down the list row by row. From index 4
    // to 5 it moves on again; from 4 to 9 it stays where the earlier take put it. The override
    // isn't passed on, so followers use their own transitions.
    fire(*next, advance && *next == index + 1, std::nullopt, chain);
}

void Transport::cueFinished(const Cue& cue) {
    if (cue.continueMode != ContinueMode::autoFollow) return;
    auto at = c_.indexOfCue(cue.id);
    if (!at) return;
    auto next = c_.followIndex(cue, *at);
    if (!next) return;
    // The standby moves only if it was waiting on the follower. Each finish begins a new chain
    // with an empty set, so auto-follow cues may lead round in a loop, which auto-continue cues
    // can't.
    fire(*next, c_.selection_ == c_.cues_[*next].id, std::nullopt);
}

void Transport::play(const QUuid& id, TransitionKind transition) {
    auto i = c_.indexOfCue(id);
    if (!i) return;
    fire(*i, c_.selection_ == id, std::make_pair(transition, c_.quickDuration_));
}

void Transport::trigger(const QUuid& id, std::optional<TransitionKind> transition) {
    auto i = c_.indexOfCue(id);
    if (!i) return;
    std::optional<std::pair<TransitionKind, double>> override;
    // Only the kind of transition is replaced; the cue keeps its own duration, where play takes
    // the quick one.
    if (transition) override = std::make_pair(*transition, c_.cues_[*i].transitionDuration);
    fire(*i, c_.selection_ == id, override);
}

void Transport::stopCue(const QUuid& id, double fade) {
    auto& automation = *c_.services_.automation;
    if (automation.isTimelineRunning(id)) {
        if (auto i = c_.indexOfCue(id)) {
            // The timeline stops before its targets are visited. With two timelines that start
            // each other, the running test above would otherwise let the recursion back in.
            automation.stopTimeline(id);
            std::vector<QUuid> targets;
            // Collects each cue the timeline starts once, in order of first appearance: go entries
            // for A, B and A give A and B. Other actions are passed over.
            for (const auto& e : c_.cues_[*i].timeline)
                if (e.action == TimelineAction::go && std::find(targets.begin(), targets.end(), e.cueID) == targets.end())
                    targets.push_back(e.cueID);
            // This goes through the controller's own command, so a target that is itself a running
            // timeline has its targets stopped too.
            for (const auto& t : targets)
                if (t != id) c_.stopCue(t, fade);
        }
    }
    c_.engine_->fadeOutCue(id, fade);
}

void Transport::cancelPreWaits() {
    for (auto task : preWaits_) c_.services_.scheduler->cancel(task);
    preWaits_.clear();
}

void Transport::stopAll() {
    c_.log_->log(controlTexts::logStop, controlTexts::stopEverything);
    // Timelines and waiting cues go before the engine is emptied, so neither is left to start
    // something afterwards.
    c_.services_.automation->stopAllTimelines();
    c_.engine_->setFrozen(false);
    cancelPreWaits();
    c_.engine_->stopAll();  // a T-bar move ends with it
    c_.tbarOutgoingID.reset();
}

void Transport::fadeOutAll() {
    // Unlike stopAll, this fades and leaves the engine's frozen state and the remembered T-bar cue
    // as they are.
    c_.services_.automation->stopAllTimelines();
    cancelPreWaits();
    c_.engine_->fadeOutTargets(c_.quickDuration_);
}

bool Transport::startCue(const QString& number) {
    auto i = c_.index(number);
    if (!i) return false;
    fire(*i, c_.selection_ == c_.cues_[*i].id, std::nullopt);
    return true;
}

void Transport::moveStandby(int by) {
    if (c_.cues_.empty()) return;
    const int64_t count = int64_t(c_.cues_.size());
    int64_t target;
    if (auto i = c_.selection_ ? c_.indexOfCue(*c_.selection_) : std::nullopt) target = int64_t(*i) + by;
    else target = by > 0 ? int64_t(by) - 1 : count + by;
    target = std::clamp<int64_t>(target, 0, count - 1);
    c_.setSelection(c_.cues_[size_t(target)].id);
}

void Transport::moveStandby(bool toFirst) {
    if (c_.cues_.empty()) {
        c_.setSelection(std::nullopt);
        return;
    }
    c_.setSelection(toFirst ? c_.cues_.front().id : c_.cues_.back().id);
}

bool Transport::beginTBar() {
    auto standby = c_.standbyCue();
    if (!standby) {
        c_.engine_->setLastError(controlTexts::tbarNoStandby);
        return false;
    }
    const auto clips = c_.engine_->clipStates();
    // A clip of the standby that is already fading out doesn't count as on air, so the cue can be
    // brought back.
    for (const auto& clip : clips)
        if (!clip.fadingOut && clip.cue.id == standby->id) {
            c_.engine_->setLastError(controlTexts::tbarAlreadyOnAir(standby->number));
            return false;
        }
    c_.tbarOutgoingID.reset();
    // Searches from the end of the clip list for the clip on the standby's layer that the move
    // will replace. Boards shown on top of their layer are passed over, and with no match the
    // outgoing id stays empty.
    for (auto it = clips.rbegin(); it != clips.rend(); ++it) {
        if (it->fadingOut || it->cue.layer != standby->layer) continue;
        if (it->cue.kind == CueKind::board && it->cue.layerOnTop) continue;
        c_.tbarOutgoingID = it->cue.id;
        break;
    }
    // The engine's refusals are told in the bottom bar like the ones above.
    if (c_.engine_->hasManualTransition()) {
        c_.engine_->setLastError(controlTexts::tbarBusy);
        return false;
    }
    if (standby->kind == CueKind::blackout || standby->kind == CueKind::timeline) {
        c_.engine_->setLastError(standby->kind == CueKind::blackout ? controlTexts::tbarNotForBlack(standby->number)
                                                                 : controlTexts::tbarNotForTimeline(standby->number));
        return false;
    }
    const std::optional<QString> before = c_.engine_->lastError();
    if (c_.engine_->beginManual(*standby)) return true;
    // A media fault the engine named stays; otherwise say what failed.
    if (c_.engine_->lastError() == before)
        c_.engine_->setLastError(controlTexts::tbarCannotPrepare(standby->number));
    return false;
}

void Transport::endTBar() {
    if (!c_.engine_->hasManualTransition()) return;
    const bool took = c_.engine_->endManual();
    auto at = c_.selection_ ? c_.indexOfCue(*c_.selection_) : std::nullopt;
    if (took && at) {
        // After a completed move the standby either goes on in the series or lands on the cue just
        // replaced, so the next move can bring that one back. With nothing replaced, the second
        // case clears the standby.
        c_.setSelection(c_.advanceInSeries_ ? c_.standbyAfterTake(*at) : c_.tbarOutgoingID);
        return;
    }
    // The move was not taken or the standby's cue is gone, so the selection stays and the engine
    // prepares the present standby again.
    c_.engine_->prepare(c_.standbyCue());
}

// The cell of each layer is found now; whether its media are there is looked
// at on the file runner, and the column plays once that is known. Columns
// play in the order they were asked even when their checks finish apart.
struct Transport::ColumnPlay {
    struct Cell {
        CueLayer layer;
        std::optional<Cue> cue;  // none: the layer has no cell in the column
        bool missing = false;
    };
    std::vector<Cell> cells;
    bool checked = false;
};

void Transport::playColumn(int column) {
    c_.log_->log(controlTexts::logGrid, controlTexts::gridColumn(int64_t(column) + 1));
    auto play = std::make_shared<ColumnPlay>();
    for (CueLayer layer : kAllCueLayers) {
        ColumnPlay::Cell cell{layer, std::nullopt, false};
        // The first cue in list order wins when several share the layer and column. It is copied,
        // so the file runner never reads the controller's list.
        for (const auto& c : c_.cues_)
            if (c.layer == layer && c.gridColumn == column) {
                cell.cue = c;
                break;
            }
        play->cells.push_back(std::move(cell));
    }
    columnPlays_.push_back(play);
    c_.services_.files->run(
        [play] {
            for (auto& cell : play->cells)
                if (cell.cue) cell.missing = cell.cue->kind != CueKind::blackout && cell.cue->isMissingMedia();
        },
        [this, self = QPointer<ShowController>(&c_), play] {
            // This check covers `this` as well, since the transport is part of the controller.
            if (!self) return;
            play->checked = true;
            // Only a checked column at the front may play. If columns 2 and 5 are asked and 5 is
            // checked first, nothing happens; when 2 is checked, both play, 2 before 5.
            while (!columnPlays_.empty() && columnPlays_.front()->checked) {
                auto next = columnPlays_.front();
                columnPlays_.pop_front();
                playCheckedColumn(*next);
            }
        });
}

void Transport::playCheckedColumn(const ColumnPlay& play) {
    ShowController::MirrorScope depth(c_);
    for (const auto& cell : play.cells) {
        if (cell.cue) {
            // A cell with missing media leaves its layer as it is; only a layer with no cell can
            // be faded out below.
            if (cell.missing) continue;
            // Deleted while its media were looked at: nothing to play.
            if (auto at = c_.indexOfCue(cell.cue->id)) fire(*at, false, std::nullopt);
        } else if (c_.gridEmptyStops_) {
            c_.engine_->fadeOutLayer(cell.layer, c_.quickDuration_);
        }
    }
}

void Transport::selectTarget(const std::optional<QUuid>& screenID, bool adding) {
    if (!screenID) {
        c_.engine_->setTargetScreens({});
        return;
    }
    std::vector<QUuid> targets = c_.engine_->targetScreens();
    if (!adding) {
        targets = {*screenID};
    } else if (std::find(targets.begin(), targets.end(), *screenID) != targets.end()) {
        // Adding a screen that is already a target takes it out again. From A and B, adding B
        // leaves A, adding C gives A, B and C, and choosing C without adding leaves C alone.
        std::erase(targets, *screenID);
    } else {
        targets.push_back(*screenID);
    }
    c_.engine_->setTargetScreens(std::move(targets));
}

void Transport::setOutputVisible(bool on) {
    c_.log_->log(controlTexts::logOutputs, on ? controlTexts::outputsOn : controlTexts::outputsOff);
    if (on) c_.services_.windows->showOutputs();
    else c_.services_.windows->closeOutputs();
    c_.storeOutputVisible(on);
}

}  // namespace zevor
