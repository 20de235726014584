#pragma once
// One timed action of a timeline cue on another cue.

#include "model/CueVocabulary.h"
#include "model/Json.h"

#include <QUuid>

#include <optional>

namespace zevor {

enum class TimelineAction { go, stop, fadeOut };

inline constexpr json::EnumEntry<TimelineAction> kTimelineActionTexts[] = {
    {TimelineAction::go, "go"},
    {TimelineAction::stop, "stop"},
    {TimelineAction::fadeOut, "fadeOut"},
};
inline constexpr TimelineAction kAllTimelineActions[] = {TimelineAction::go, TimelineAction::stop,
                                                         TimelineAction::fadeOut};
QString rawValue(TimelineAction a);

struct TimelineEvent {
    QUuid id = QUuid::createUuid();
    double time = 0;  // seconds from the start of the timeline; not clamped
    QUuid cueID;
    TimelineAction action = TimelineAction::go;
    std::optional<TransitionKind> transition;  // go only: replaces the cue's own

    bool operator==(const TimelineEvent&) const = default;
    // id, time, cueID and action are required.
    static TimelineEvent fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

}  // namespace zevor

template <> struct std::hash<zevor::TimelineEvent> {
    size_t operator()(const zevor::TimelineEvent& e) const noexcept;
};
