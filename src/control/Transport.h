#pragma once
// The transport of the show: firing cues (GO, take, by id and by number) with
// their pre-waits and follow-on chains, stopping, the standby's moves, the
// T-bar, grid columns, output targets and the outputs' switch. A part of
// ShowController: its command methods run these inside the command path.

#include "model/Cue.h"
#include "platform/Time.h"

#include <QString>
#include <QUuid>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zevor {

class ShowController;

class Transport {
public:
    explicit Transport(ShowController& controller);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    void go();
    void take(TransitionKind transition);
    // The standby moves onto the cue of that number and it fires; false when none has it.
    bool goNumber(const QString& number);
    void play(const QUuid& id, TransitionKind transition);
    void trigger(const QUuid& id, std::optional<TransitionKind> transition);
    void stopCue(const QUuid& id, double fade);
    void stopAll();
    void fadeOutAll();
    bool startCue(const QString& number);
    void moveStandby(int by);
    void moveStandby(bool toFirst);
    bool beginTBar();
    void endTBar();
    // Whether each cell's media are there is looked at on the file runner;
    // the column plays once that is known, in the order columns were asked.
    void playColumn(int column);
    void selectTarget(const std::optional<QUuid>& screenID, bool adding);
    void setOutputVisible(bool on);

    // A clip ended: an auto-follow cue fires what follows it.
    void cueFinished(const Cue& cue);
    // Fires the cue at `index` (after its pre-wait), moving the standby on
    // when `advance`, then its auto-continue chain; each cue at most once a chain.
    void fire(size_t index, bool advance, std::optional<std::pair<TransitionKind, double>> override,
              std::set<QUuid>* chain = nullptr);
    void cancelPreWaits();
    size_t pendingPreWaits() const { return preWaits_.size(); }

private:
    struct ColumnPlay;
    void playCheckedColumn(const ColumnPlay& play);

    ShowController& c_;
    std::vector<Scheduler::TaskId> preWaits_;
    std::deque<std::shared_ptr<ColumnPlay>> columnPlays_;
};

}  // namespace zevor
