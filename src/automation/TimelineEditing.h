#pragma once
// The timeline editor's rules without its widgets: the view's length and
// scale, each event block's length, the ruler's ticks, dragging in steps of
// 0.1 s, adding, sorting and deleting events, and the pickers' entries.

#include "model/Cue.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor {

namespace timelineLayout {
inline constexpr double labelWidth = 300;     // the three pickers left of the lanes
inline constexpr double trailingWidth = 120;  // the time field and the delete button
inline constexpr double minimumLaneWidth = 200;
inline constexpr double minimumViewLength = 5;
inline constexpr double minimumBlockWidth = 8;
}  // namespace timelineLayout

// The latest of the timeline's length and its latest event, with a margin.
double viewEnd(const Cue& timeline, double length);
// viewEnd, at least 5 s.
double viewLength(const Cue& timeline, const std::vector<Cue>& cues);
double laneWidth(double scrollAreaWidth);

// Seconds from the event's time to the end of its block.
double blockDuration(const TimelineEvent& event, const Cue& timeline, const std::vector<Cue>& cues,
                     double viewLength);
double blockWidth(double duration, double pps);

// The first step whose ticks lie at least 50 points apart: 0.5 s … 300 s,
// then multiples of 600 s.
double rulerStep(double pps);
// Tick times from 0 to `length`; none for a negative or not-a-number length.
std::vector<double> rulerTicks(double length, double pps);

// Tenths of a second, halves away from zero.
double roundToTenth(double seconds);
// Where a drag of `dx` points from `start` puts the event: 0.1 s steps, never below 0.
double draggedTime(double start, double dx, double pps);

// A GO of `target` appended: at 0 for the first event, else where the
// timeline ends now.
Cue withEventAdded(const Cue& timeline, const std::vector<Cue>& cues, const QUuid& target);
// Stable: events at the same time keep their order.
Cue sortedByTime(const Cue& timeline);
Cue withoutEvent(const Cue& timeline, const QUuid& eventID);
// The event's time set, or the cue unchanged when there is no such event.
Cue withEventTime(const Cue& timeline, const QUuid& eventID, double time);

struct TargetChoice {
    QUuid id;
    QString text;
};
// "Cue eliminato" first when no cue has `selection`, then every cue but the
// timeline itself, in list order.
std::vector<TargetChoice> targetChoices(const std::vector<Cue>& cues, const QUuid& selection, const QUuid& timelineID);
// The add menu: every cue but the timeline itself.
std::vector<TargetChoice> addChoices(const std::vector<Cue>& cues, const QUuid& timelineID);

QString actionChoiceText(TimelineAction action);   // "GO", "Stop", "Sfuma"
QString actionTooltip(TimelineAction action);      // "GO (va in onda)", "Stop", "Sfuma via"
QString actionTag(TimelineAction action);          // "GO", "STOP", "FADE"
// "GO 3", "STOP ?" for a missing target.
QString blockLabel(const TimelineEvent& event, const std::vector<Cue>& cues);
QString blockTooltip(const TimelineEvent& event, const std::vector<Cue>& cues);

struct TransitionChoice {
    std::optional<TransitionKind> value;
    QString text;
};
extern const std::vector<TransitionChoice> kEventTransitionChoices;
struct EndChoice {
    EndAction value;
    QString text;
};
// Ping-pong is not offered.
extern const std::vector<EndChoice> kTimelineEndChoices;

// Decimal seconds as the user's locale writes them, 0 to 2 fraction digits.
QString secondsText(double seconds);
// None for a text that is not a number in the user's locale.
std::optional<double> parseSeconds(const QString& text);
QString durationTooltip(double length);

}  // namespace zevor
