#pragma once
// The timeline runner: one run per running timeline cue, moved on by the
// 20 Hz automation clock, firing each event when its time is reached, and
// the chase that makes a timeline with a timecode start follow incoming
// timecode. Main thread only.

#include "automation/TimecodeReceiver.h"
#include "control/Services.h"
#include "model/Cue.h"
#include "platform/Time.h"

#include <QObject>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zevor {

class ShowController;

// Clock-time duties run by the same clock (the weekly schedule, idle loop and
// start-up actions).
class ClockDuties {
public:
    virtual ~ClockDuties() = default;
    virtual void checkSchedule() = 0;
    virtual void showOpened() = 0;
    virtual void appLaunched() = 0;
};

class ShowAutomation final : public QObject, public AutomationService {
    Q_OBJECT
public:
    static constexpr double kTickInterval = 0.05;

    struct RunState {
        QUuid cueID;
        double position = 0;
        double length = 0;
        bool chasing = false;
    };

    // The clock and the scheduler drive the runs (never the wall clock).
    ShowAutomation(MediaClock& clock, Scheduler& scheduler, TimecodeReceiver& timecode, QObject* parent = nullptr);
    ~ShowAutomation() override;
    // The controller whose cues the runs play; set before the first run.
    void attach(ShowController& controller);

    // Starts the clock when it does not run yet.
    void start();
    void appLaunched();
    // Not owned; ticked after the timeline work, also while frozen.
    void setDuties(ClockDuties* duties) { duties_ = duties; }

    // AutomationService
    void startTimeline(const Cue& cue) override;
    void stopTimeline(const QUuid& cueID) override;
    // Ends every run; the timelines that followed the timecode stay unhooked
    // from it until it stops or jumps or the cue is fired again.
    void stopAllTimelines() override;
    bool isTimelineRunning(const QUuid& cueID) const override;
    bool isTimelineStarting(const QUuid& cueID) const override;
    void showOpened() override;

    std::optional<double> position(const QUuid& cueID) const;
    std::vector<RunState> runs() const;
    // Cues unhooked from the timecode by stop all or fade out all.
    const std::set<QUuid>& unhooked() const { return unhooked_; }
    bool clockRunning() const { return timer_.has_value(); }

    // One step of the clock (the timer calls it; tests may too).
    void tick();

signals:
    // A run was added, replaced or removed.
    void runsChanged();

private:
    struct Run {
        QUuid cueID;
        double position = 0;
        double length = 0;
        std::set<QUuid> fired;
        bool chasing = false;
    };
    using RunPtr = std::shared_ptr<Run>;

    void tickTimelines();
    const Cue* cue(const QUuid& id) const;
    double lengthOf(const Cue& cue) const;
    bool isCurrent(const RunPtr& run) const;
    void store(const RunPtr& run);
    void remove(const QUuid& id);
    void chaseTimecode(double now);
    void advance(const RunPtr& run, double dt);
    void fireDue(const RunPtr& run, const Cue& cue);
    void finish(const Cue& cue);
    void log(const QString& category, const QString& text);

    MediaClock& clock_;
    Scheduler& scheduler_;
    TimecodeReceiver& timecode_;
    ShowController* controller_ = nullptr;
    ClockDuties* duties_ = nullptr;
    std::map<QUuid, RunPtr> runs_;
    std::optional<Scheduler::TaskId> timer_;
    double lastTick_ = 0;
    int64_t timecodeSerial_ = 0;
    // Timelines being started right now, innermost last: a timeline that
    // starts one of these again at time 0 closes a cycle.
    std::vector<QUuid> starting_;
    std::set<QUuid> unhooked_;
    // Where the timecode was at the previous chase, to tell a jump.
    std::optional<std::pair<double, double>> lastChase_;  // (position, clock)
};

}  // namespace zevor
