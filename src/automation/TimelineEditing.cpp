/*
 * Works out how a timeline cue is drawn and edited, without keeping any state. Times are in
 * seconds and a scale in points per second turns them into widths; the view's length bounds the
 * open-ended blocks. The editing functions take a cue and return a changed copy, so nothing takes
 * effect until the caller stores the result. Targets are looked up by id in the cue list, and a
 * missing one gets a substitute length or text.
 */
#include "automation/TimelineEditing.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

// The pointer leads into the caller's vector and holds only while that vector is unchanged.
const Cue* findCue(const std::vector<Cue>& cues, const QUuid& id) {
    auto it = std::find_if(cues.begin(), cues.end(), [&](const Cue& c) { return c.id == id; });
    return it == cues.end() ? nullptr : &*it;
}

}  // namespace

double viewEnd(const Cue& timeline, double length) {
    double latest = 0;
    bool any = false;
    for (const auto& e : timeline.timeline) {
        latest = any ? std::max(latest, e.time) : e.time;
        any = true;
    }
    // A length of 10 with the latest event at 20 gives 20 * 1.1 + 1 = 23, so an event at the very
    // end still has room after it.
    return std::max(length, latest) * 1.1 + 1;
}

double viewLength(const Cue& timeline, const std::vector<Cue>& cues) {
    const double end = viewEnd(timeline, timeline.timelineLength(cues));
    // A not-a-number end (a typed time that is not finite) still gives a drawable view.
    return std::isfinite(end) ? std::max(timelineLayout::minimumViewLength, end) : timelineLayout::minimumViewLength;
}

double laneWidth(double scrollAreaWidth) {
    using namespace timelineLayout;
    // A scroll area of 1000 leaves 1000 - 300 - 120 - 32 = 548 for the lane; one of 500 would
    // leave 48 and gets the minimum of 200.
    return std::max(minimumLaneWidth, scrollAreaWidth - labelWidth - trailingWidth - 32);
}

double blockDuration(const TimelineEvent& event, const Cue& timeline, const std::vector<Cue>& cues,
                     double viewLength) {
    const Cue* target = findCue(cues, event.cueID);
    // A stop is a mark of fixed length and a fade lasts as long as its target's transition, or 1 s
    // when the target is gone. Only a GO goes on to the search below.
    switch (event.action) {
    case TimelineAction::stop: return 0.1;
    case TimelineAction::fadeOut: return target ? std::max(0.1, target->transitionDuration) : 1.0;
    case TimelineAction::go: break;
    }
    // A repeating cue or a nested timeline has no end of its own to use here. A known play
    // duration is returned whole, even when a later stop would cut it short.
    if (target && !repeats(target->endAction) && target->kind != CueKind::timeline)
        if (auto d = target->playDuration()) return *d;
    // Runs to the first later stop or fade of the same cue, else to the view's end.
    double end = viewLength;
    // With a GO at 4, a fade at 7, a stop at 9 and a view of 20, the end is 7 and the block lasts
    // 3 s. Events at the same time as the GO do not end it, and list order plays no part.
    for (const auto& other : timeline.timeline)
        if (other.cueID == event.cueID && other.action != TimelineAction::go && other.time > event.time)
            end = std::min(end, other.time);
    // The floor also covers an event placed after the view's end, where the difference is
    // negative.
    return std::max(0.1, end - event.time);
}

double blockWidth(double duration, double pps) {
    const double w = duration * pps;
    // At 20 points per second a 0.1 s stop would be 2 points wide; the minimum of 8 keeps it large
    // enough to grab.
    return std::isfinite(w) ? std::max(timelineLayout::minimumBlockWidth, w) : timelineLayout::minimumBlockWidth;
}

double rulerStep(double pps) {
    // At 20 points per second the steps 0.5, 1 and 2 give 10, 20 and 40 points, so 5 s with its
    // 100 points is chosen.
    for (double step : {0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0})
        if (step * pps >= 50) return step;
    // Past ten minutes, whole multiples of it keep the labels apart: a time
    // typed far out must not make millions of ticks.
    if (!(pps > 0) || !std::isfinite(pps)) return 600;
    // At 0.01 points per second 600 s cover 6 points; 50 / 6 rounds up to 9, which gives a step of
    // 5400 s and 54 points.
    return 600 * std::max(1.0, std::ceil(50 / (600 * pps)));
}

std::vector<double> rulerTicks(double length, double pps) {
    std::vector<double> out;
    if (!(length >= 0) || !std::isfinite(length)) return out;
    const double step = rulerStep(pps);
    for (int64_t i = 0;; ++i) {
        // Multiplied from the index, not summed, so rounding errors do not build up. A length of
        // 12 with a step of 5 gives 0, 5 and 10; a length of 0 gives the single tick 0.
        const double t = double(i) * step;
        if (t > length) break;
        out.push_back(t);
    }
    return out;
}

double roundToTenth(double seconds) { return std::round(seconds * 10) / 10; }

double draggedTime(double start, double dx, double pps) {
    // The sum is rounded, not the drag alone: an event at 2.04 moved by one second lands on 3.0.
    const double t = roundToTenth(dx / pps + start);
    return t > 0 ? t : 0.0;  // also not a number, and -0
}

Cue withEventAdded(const Cue& timeline, const std::vector<Cue>& cues, const QUuid& target) {
    Cue out = timeline;
    TimelineEvent e;
    e.id = QUuid::createUuid();
    // Measured on the cue before the new event is in it. The event is appended whatever its time,
    // so the list is not sorted by this.
    e.time = timeline.timeline.empty() ? 0.0 : roundToTenth(timeline.timelineLength(cues));
    if (!std::isfinite(e.time)) e.time = 0;
    e.cueID = target;
    e.action = TimelineAction::go;
    // No transition of its own corresponds to the picker's "come il cue".
    e.transition.reset();
    out.timeline.push_back(e);
    return out;
}

Cue sortedByTime(const Cue& timeline) {
    Cue out = timeline;
    std::stable_sort(out.timeline.begin(), out.timeline.end(),
                     [](const TimelineEvent& a, const TimelineEvent& b) { return a.time < b.time; });
    return out;
}

Cue withoutEvent(const Cue& timeline, const QUuid& eventID) {
    Cue out = timeline;
    std::erase_if(out.timeline, [&](const TimelineEvent& e) { return e.id == eventID; });
    return out;
}

Cue withEventTime(const Cue& timeline, const QUuid& eventID, double time) {
    Cue out = timeline;
    // The time is stored as given, neither rounded nor held above 0, and the event keeps its place
    // in the list.
    for (auto& e : out.timeline)
        if (e.id == eventID) e.time = time;
    return out;
}

std::vector<TargetChoice> targetChoices(const std::vector<Cue>& cues, const QUuid& selection, const QUuid& timelineID) {
    std::vector<TargetChoice> out;
    // The missing cue is listed under its old id, so a picker can still show the present
    // selection.
    if (!findCue(cues, selection)) out.push_back({selection, QStringLiteral("Cue eliminato")});
    for (const auto& c : addChoices(cues, timelineID)) out.push_back(c);
    return out;
}

std::vector<TargetChoice> addChoices(const std::vector<Cue>& cues, const QUuid& timelineID) {
    std::vector<TargetChoice> out;
    for (const auto& c : cues)
        if (c.id != timelineID) out.push_back({c.id, c.number + QStringLiteral(" · ") + c.displayName()});
    return out;
}

QString actionChoiceText(TimelineAction action) {
    switch (action) {
    case TimelineAction::go: return QStringLiteral("GO");
    case TimelineAction::stop: return QStringLiteral("Stop");
    case TimelineAction::fadeOut: return QStringLiteral("Sfuma");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QString actionTooltip(TimelineAction action) {
    switch (action) {
    case TimelineAction::go: return QStringLiteral("GO (va in onda)");
    case TimelineAction::stop: return QStringLiteral("Stop");
    case TimelineAction::fadeOut: return QStringLiteral("Sfuma via");
    }
    return {};
}

QString actionTag(TimelineAction action) {
    switch (action) {
    case TimelineAction::go: return QStringLiteral("GO");
    case TimelineAction::stop: return QStringLiteral("STOP");
    case TimelineAction::fadeOut: return QStringLiteral("FADE");
    }
    return {};
}

QString blockLabel(const TimelineEvent& event, const std::vector<Cue>& cues) {
    const Cue* target = findCue(cues, event.cueID);
    return actionTag(event.action) + u' ' + (target ? target->number : QStringLiteral("?"));
}

QString blockTooltip(const TimelineEvent& event, const std::vector<Cue>& cues) {
    const Cue* target = findCue(cues, event.cueID);
    return (target ? target->displayName() : QStringLiteral("Cue eliminato")) + QStringLiteral(" — trascina per spostarlo");
}

const std::vector<TransitionChoice> kEventTransitionChoices = {
    {std::nullopt, QStringLiteral("come il cue")},
    {TransitionKind::cut, QStringLiteral("Cut")},
    {TransitionKind::crossfade, QStringLiteral("Mix")},
    {TransitionKind::fadeThroughBlack, QStringLiteral("Via nero")},
};

const std::vector<EndChoice> kTimelineEndChoices = {
    {EndAction::holdLastFrame, QStringLiteral("Lascia tutto in onda")},
    {EndAction::clear, QStringLiteral("Sfuma i suoi cue")},
    {EndAction::loop, QStringLiteral("Ricomincia (loop)")},
};

QString secondsText(double seconds) {
    if (!std::isfinite(seconds)) return QString();
    QLocale locale;
    // Without group separators 1234.5 stays one plain run of digits around the decimal point.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString s = locale.toString(seconds, 'f', 2);
    const QString point = locale.decimalPoint();
    // Zeros go first, then a decimal point left bare: 2.50 becomes 2.5 and 3.00 becomes 3.
    if (s.contains(point)) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(point)) s.chop(point.size());
    }
    // A tiny negative such as -0.001 can shrink to "-0" in the steps above.
    if (s == QStringLiteral("-0")) s = QStringLiteral("0");
    return s;
}

std::optional<double> parseSeconds(const QString& text) {
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    // Infinity and not-a-number are turned away even when the locale accepts them as text.
    // Negative numbers pass.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString durationTooltip(double length) {
    return QStringLiteral("0 = fino alla fine dell'ultimo cue lanciato (") + formatTime(length) + u')';
}

}  // namespace zevor
