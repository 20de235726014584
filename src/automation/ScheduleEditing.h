#pragma once
// The schedule editor's rules without its widgets: weekday buttons, the idle
// delay text, the cue picker's entries, a new entry, and writing the schedule
// back only when it really changed.

#include "model/Cue.h"
#include "model/Schedule.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zevor {

class ShowController;

struct WeekdayButton {
    int weekday;  // calendar number, 1 Sunday … 7 Saturday
    const char* letter;
    const char* name;
};
// Monday first, as the row shows them.
extern const std::array<WeekdayButton, 7> kWeekdayButtons;

// The label of an action in the editor's picker (never stored).
QString scheduleActionLabel(ScheduleAction action);
// Whether the row shows a cue picker for the action.
inline bool actionTakesCue(ScheduleAction action) { return action == ScheduleAction::go; }

// The days after pressing `weekday`; the last day that is on stays on, all
// seven become the empty list (every day), and the list is kept sorted.
std::vector<int> toggledWeekdays(const std::vector<int>& weekdays, int weekday);
bool dayIsOn(const std::vector<int>& weekdays, int weekday);

// "30 secondi", "1.5 minuti", "5 minuti".
QString idleMinutesText(double minutes);
inline constexpr double kIdleMinutesLowest = 0.5;
inline constexpr double kIdleMinutesHighest = 240;
inline constexpr double kIdleMinutesStep = 0.5;

// An entry as "Aggiungi orario" makes it: on, 20:00, every day, GO of no cue yet.
ScheduleEntry newScheduleEntry();

struct CueChoice {
    std::optional<QUuid> id;
    QString text;
};
// The picker's entries: none, "Cue eliminato" for a chosen id no cue has,
// then every cue but `excluding` in list order.
std::vector<CueChoice> cueChoices(const std::vector<Cue>& cues, const std::optional<QUuid>& selection,
                                  const QString& noneLabel, const std::optional<QUuid>& excluding = std::nullopt);

// Writes `schedule` into the show unless it equals the one there, so a
// choice of the value already shown does not mark the show edited.
void writeSchedule(ShowController& controller, const ShowSchedule& schedule);

// The time the time picker shows for hour:minute on `date`: the next existing
// time in a forward jump of the clock, the first in a repeated hour.
QDateTime pickerTime(const QDate& date, int hour, int minute, const QTimeZone& zone);

}  // namespace zevor
