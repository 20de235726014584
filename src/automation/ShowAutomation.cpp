/*
 * Moves timeline cues along and fires their events, driven either by elapsed media-clock time or
 * by the position of incoming timecode. A repeating task calls tick, which chases the timecode
 * first, then advances the free runs, then hands over to the clock duties. Runs live in one map
 * keyed by cue. Firing an event goes back into the controller, which may replace or remove runs
 * and edit cues, so the firing paths work on copies and advance checks isCurrent before it goes
 * on. Without an attached controller no timeline starts.
 */
#include "automation/ShowAutomation.h"

#include "control/ShowController.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {
const QString kTimecode = QStringLiteral("Timecode");
// Absorbs rounding in the summed steps: a position of 0.99999 still fires an event set at 1.0.
constexpr double kDueTolerance = 0.0001;
// Caps one free-running step, so a 3 s stall moves a run on by 0.5 s instead of firing 3 s of
// events at once.
constexpr double kLongestStep = 0.5;
constexpr double kJumpBack = 0.5;
constexpr double kJumpAhead = 1.0;
// Timelines this short get a fixed window after their start, as a length of 0 would leave no
// offset in range.
constexpr double kZeroLengthWindow = 0.04;
constexpr double kLockLead = 0.1;
constexpr double kShortestLoop = 0.1;
constexpr double kStopFade = 0.1;

QString quoted(const Cue& c) { return QStringLiteral("«") + c.displayName() + QStringLiteral("»"); }
}  // namespace

ShowAutomation::ShowAutomation(MediaClock& clock, Scheduler& scheduler, TimecodeReceiver& timecode, QObject* parent)
    : QObject(parent), clock_(clock), scheduler_(scheduler), timecode_(timecode), lastTick_(clock.now()) {
    // The guarded pointer lets a late callback find the object gone. A timecode value starts the
    // clock by itself, so a chase needs no earlier GO.
    QPointer<ShowAutomation> self(this);
    timecode_.onValue = [self] {
        if (self) self->start();
    };
}

ShowAutomation::~ShowAutomation() {
    if (timer_) scheduler_.cancel(*timer_);
    timecode_.onValue = nullptr;
}

void ShowAutomation::attach(ShowController& controller) { controller_ = &controller; }

void ShowAutomation::log(const QString& category, const QString& text) {
    if (controller_) controller_->log().log(category, text);
}

void ShowAutomation::start() {
    if (timer_) return;
    // Restarts the time base, so the wait before the clock started does not count as part of the
    // first step.
    lastTick_ = clock_.now();
    QPointer<ShowAutomation> self(this);
    timer_ = scheduler_.every(kTickInterval, [self] {
        if (self) self->tick();
    });
}

// The result points into the controller's cue list: do not keep it across a command that may edit
// that list.
const Cue* ShowAutomation::cue(const QUuid& id) const {
    if (!controller_) return nullptr;
    for (const auto& c : controller_->cues())
        if (c.id == id) return &c;
    return nullptr;
}

double ShowAutomation::lengthOf(const Cue& c) const {
    const double l = c.timelineLength(controller_->cues());
    return std::isfinite(l) ? std::max(l, 0.0) : 0.0;
}

// Compares the run itself, not just its cue: after a restart the map holds another run for the
// same cue, and work on the old one has to stop.
bool ShowAutomation::isCurrent(const RunPtr& run) const {
    auto it = runs_.find(run->cueID);
    return it != runs_.end() && it->second == run;
}

void ShowAutomation::store(const RunPtr& run) {
    runs_[run->cueID] = run;
    emit runsChanged();
}

void ShowAutomation::remove(const QUuid& id) {
    if (runs_.erase(id)) emit runsChanged();
}

bool ShowAutomation::isTimelineRunning(const QUuid& id) const { return runs_.count(id) > 0; }

std::optional<double> ShowAutomation::position(const QUuid& id) const {
    auto it = runs_.find(id);
    if (it == runs_.end()) return std::nullopt;
    return it->second->position;
}

std::vector<ShowAutomation::RunState> ShowAutomation::runs() const {
    std::vector<RunState> out;
    for (const auto& [id, r] : runs_) out.push_back({r->cueID, r->position, r->length, r->chasing});
    return out;
}

bool ShowAutomation::isTimelineStarting(const QUuid& id) const {
    return std::find(starting_.begin(), starting_.end(), id) != starting_.end();
}

// Replaces a run of the same cue and fires the events at time 0 before returning. If A starts B at
// 0 and B starts A at 0, the second start of A finds A in starting_ and is refused, which ends the
// recursion.
void ShowAutomation::startTimeline(const Cue& c) {
    if (!controller_) return;
    if (isTimelineStarting(c.id)) {
        log(QStringLiteral("Timeline"), QStringLiteral("Ciclo di timeline interrotto: ") + quoted(c) +
                                            QStringLiteral(" è già partita in questa catena"));
        return;
    }
    start();
    // Firing the cue again lets the timecode take it back: while timecode runs inside the span,
    // the chase replaces this free run with a chasing one.
    unhooked_.erase(c.id);
    auto run = std::make_shared<Run>();
    run->cueID = c.id;
    run->length = lengthOf(c);
    store(run);
    starting_.push_back(c.id);
    fireDue(run, c);
    starting_.pop_back();
}

void ShowAutomation::stopTimeline(const QUuid& id) { remove(id); }

void ShowAutomation::stopAllTimelines() {
    for (const auto& [id, run] : runs_) {
        const Cue* c = cue(id);
        if (!c || !c->timecodeStart) continue;
        // Panic must hold against a timecode that keeps running inside the span.
        unhooked_.insert(id);
        log(kTimecode, QStringLiteral("Timeline sganciata dal timecode: ") + quoted(*c));
    }
    if (runs_.empty()) return;
    runs_.clear();
    emit runsChanged();
}

void ShowAutomation::appLaunched() {
    start();
    if (duties_) duties_->appLaunched();
}

void ShowAutomation::showOpened() {
    start();
    if (duties_) duties_->showOpened();
}

void ShowAutomation::tick() {
    tickTimelines();
    if (duties_) duties_->checkSchedule();
}

void ShowAutomation::tickTimelines() {
    const double now = clock_.now();
    double elapsed = now - lastTick_;
    // Updated even when frozen, so that frozen time is not made up in one step afterwards.
    lastTick_ = now;
    if (!controller_ || controller_->engine().frozen()) return;
    const TimecodeSource source = timecode_.source();
    chaseTimecode(now);
    // A snapshot, because advancing one run can add or erase others in the map.
    std::vector<RunPtr> list;
    list.reserve(runs_.size());
    for (const auto& [id, r] : runs_) list.push_back(r);
    elapsed = std::min(elapsed, kLongestStep);
    // Chasing runs take their position from the chase; once the source is switched off they carry
    // on freely from where they were.
    for (const auto& run : list)
        if (!run->chasing || source == TimecodeSource::off) advance(run, elapsed);
}

void ShowAutomation::advance(const RunPtr& run, double dt) {
    if (!isCurrent(run)) return;
    const Cue* c = cue(run->cueID);
    if (!c) {
        remove(run->cueID);
        return;
    }
    run->position += dt;
    // Measured again at each step, since an edit may have changed the cue's length during the run.
    run->length = lengthOf(*c);
    const Cue copy = *c;  // the events may edit the list
    fireDue(run, copy);
    if (!isCurrent(run) || run->position < run->length) return;
    if (!repeats(copy.endAction)) {
        finish(copy);
    } else if (run->length >= kShortestLoop) {
        // Keeps the overshoot so that loops do not drift: at length 10, position 10.03 becomes
        // 0.03, and the events at 0 fire in this same step.
        run->position -= run->length;
        run->fired.clear();
        fireDue(run, copy);
    } else {
        remove(run->cueID);
    }
}

// Fires what the position has reached and this run has not fired yet, in time order; events at the
// same time keep their list order.
void ShowAutomation::fireDue(const RunPtr& run, const Cue& c) {
    std::vector<const TimelineEvent*> due;
    for (const auto& e : c.timeline)
        if (e.time <= run->position + kDueTolerance && !run->fired.count(e.id)) due.push_back(&e);
    std::stable_sort(due.begin(), due.end(), [](const TimelineEvent* a, const TimelineEvent* b) { return a->time < b->time; });
    // Copies: a command may change the cue list the events live in.
    std::vector<TimelineEvent> events;
    events.reserve(due.size());
    for (auto* e : due) events.push_back(*e);
    ShowController& sc = *controller_;
    ShowController::MirrorScope local(sc);
    for (const auto& e : events) {
        // Marked before the command runs, so a command that leads back to this run cannot fire the
        // event twice.
        run->fired.insert(e.id);
        if (e.cueID == c.id) continue;
        switch (e.action) {
        case TimelineAction::go: sc.trigger(e.cueID, e.transition); break;
        case TimelineAction::stop: sc.stopCue(e.cueID, kStopFade); break;
        case TimelineAction::fadeOut: {
            const Cue* target = cue(e.cueID);
            // A transition of 0.05 s is raised to 0.1 s; a missing target or an infinite
            // transition gives 1 s.
            const double fade = target ? std::max(kStopFade, target->transitionDuration) : 1.0;
            sc.stopCue(e.cueID, std::isfinite(fade) ? fade : 1.0);
            break;
        }
        }
    }
}

// The run goes first, so a restart triggered by the calls below is not erased by this ending.
void ShowAutomation::finish(const Cue& c) {
    remove(c.id);
    ShowController& sc = *controller_;
    if (c.endAction == EndAction::clear) {
        // A set, so a cue fired by several events is stopped once.
        std::set<QUuid> targets;
        for (const auto& e : c.timeline)
            if (e.action == TimelineAction::go) targets.insert(e.cueID);
        // The public stop runs the mirrored path: offered to the hooks at depth 0.
        for (const auto& t : targets) sc.stopCue(t, c.endFadeDuration);
    }
    sc.timelineFinished(c);
}

void ShowAutomation::chaseTimecode(double now) {
    const TimecodeSource source = timecode_.source();
    const auto position = timecode_.position();
    const auto& last = timecode_.last();
    const bool running = source != TimecodeSource::off && timecode_.isRunning();
    // Unhooked timelines hook on again once the timecode stops or jumps.
    if (!running) unhooked_.clear();
    if (source == TimecodeSource::off || !position || !last) {
        lastChase_.reset();
        return;
    }
    if (running && lastChase_) {
        // With 10.00 read at clock 5.00, clock 5.05 expects 10.05; below 9.55 or above 11.05
        // counts as a jump.
        const double expected = lastChase_->first + (now - lastChase_->second);
        if (*position < expected - kJumpBack || *position > expected + kJumpAhead) unhooked_.clear();
    }
    lastChase_ = std::make_pair(*position, now);
    const double fps = last->fps;
    const int64_t serial = timecode_.serial();
    const bool serialChanged = serial != timecodeSerial_;
    timecodeSerial_ = serial;
    // Standing timecode is still followed when a new value arrives, so locating moves the runs;
    // otherwise they hold their place.
    if (!serialChanged && !running) return;

    // Copies of the timeline cues: firing may change the list.
    std::vector<Cue> timelines;
    for (const auto& c : controller_->cues())
        if (c.kind == CueKind::timeline && c.timecodeStart) timelines.push_back(c);
    for (const Cue& c : timelines) {
        if (unhooked_.count(c.id)) continue;
        // Read at the incoming rate: a start at frame 27 is valid at 30 fps but skipped at 25.
        const auto startTC = Timecode::parse(*c.timecodeStart, fps);
        if (!startTC) continue;
        if (!cue(c.id)) continue;  // removed by an earlier cue's events
        const double length = lengthOf(c);
        const double offset = *position - startTC->totalSeconds();
        auto found = runs_.find(c.id);
        RunPtr run = found == runs_.end() ? nullptr : found->second;
        // A start of 01:00:00:00 is 3600 s, so position 3612.5 gives offset 12.5, in range for a
        // length of 60. The end itself is outside.
        const bool inRange = length <= kZeroLengthWindow ? offset >= 0 && offset < kZeroLengthWindow
                                                         : offset >= 0 && offset < length;
        if (inRange && run && run->chasing) {
            if (offset < run->position - kJumpBack || offset > run->position + kJumpAhead) {
                // Rebuilds the fired set for the landing point: after a jump to 20, an event at 5
                // is skipped and one at 25 waits; after a jump back to 3, the one at 5 can fire
                // again.
                run->fired.clear();
                for (const auto& e : c.timeline)
                    if (e.time < offset - 0.001) run->fired.insert(e.id);
                log(kTimecode, QStringLiteral("Salto a ") + timecode_.displayText() + QStringLiteral(" in ") + quoted(c));
            }
            run->position = offset;
            run->length = length;
            fireDue(run, c);
        } else if (inRange && run && !running) {
            // A timeline started by GO runs free while the timecode stands.
        } else if (inRange) {
            // Also takes over a free run while timecode is running. Events just missed still fire:
            // locking on at 12.5, one at 12.45 fires and one at 12.3 does not.
            auto fresh = std::make_shared<Run>();
            fresh->cueID = c.id;
            fresh->chasing = true;
            fresh->position = offset;
            fresh->length = length;
            for (const auto& e : c.timeline)
                if (e.time < offset - kLockLead) fresh->fired.insert(e.id);
            store(fresh);
            log(kTimecode, quoted(c) + QStringLiteral(" agganciata a ") + timecode_.displayText());
            fireDue(fresh, c);
        } else if (run && run->chasing) {
            // Running past the end carries out the end action; standing past it leaves the run in
            // place. Going back before the start drops the run without an end action.
            if (running && offset >= length) finish(c);
            else if (offset < 0) remove(c.id);
        }
    }
}

}  // namespace zevor
