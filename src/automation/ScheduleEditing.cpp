/*
 * Holds the rules behind the schedule editor as functions that need no widget. Most take plain
 * values and return what is to be shown or stored; only the write at the end of an edit touches
 * the show. An empty weekday list stands for every day throughout, so the functions that read or
 * change the days treat it as all seven.
 */
#include "automation/ScheduleEditing.h"

#include "control/ShowController.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zevor {

// Tuesday and Wednesday share a letter, so only the full name tells them apart.
const std::array<WeekdayButton, 7> kWeekdayButtons = {{
    {2, "L", "lunedì"},
    {3, "M", "martedì"},
    {4, "M", "mercoledì"},
    {5, "G", "giovedì"},
    {6, "V", "venerdì"},
    {7, "S", "sabato"},
    {1, "D", "domenica"},
}};

QString scheduleActionLabel(ScheduleAction action) {
    switch (action) {
    case ScheduleAction::go: return QStringLiteral("Manda in onda il cue…");
    case ScheduleAction::goStandby: return QStringLiteral("GO dello standby");
    case ScheduleAction::fadeOut: return QStringLiteral("Fade to black");
    case ScheduleAction::stopAll: return QStringLiteral("Stop tutto");
    case ScheduleAction::outputOn: return QStringLiteral("Accendi l'uscita");
    case ScheduleAction::outputOff: return QStringLiteral("Spegni l'uscita");
    }
    return {};
}

bool dayIsOn(const std::vector<int>& weekdays, int weekday) {
    return weekdays.empty() || std::find(weekdays.begin(), weekdays.end(), weekday) != weekdays.end();
}

std::vector<int> toggledWeekdays(const std::vector<int>& weekdays, int weekday) {
    std::set<int> on;
    // The empty list is spelled out first, so that one day can be taken from it: pressing 2 on an
    // empty list gives 1, 3, 4, 5, 6, 7.
    if (weekdays.empty()) {
        for (int d = 1; d <= 7; ++d) on.insert(d);
    } else {
        for (int d : weekdays)
            if (d >= 1 && d <= 7) on.insert(d);
    }
    if (on.count(weekday)) on.erase(weekday);
    else on.insert(weekday);
    // An empty result would mean every day, the opposite of what was pressed. Pressing 2 on a list
    // of just 2 therefore returns it unchanged.
    if (on.empty()) return weekdays;
    if (on.size() == 7) return {};
    return {on.begin(), on.end()};
}

QString idleMinutesText(double minutes) {
    // Infinity and NaN cannot be converted to an integer; they read as "0 secondi".
    if (!std::isfinite(minutes)) minutes = 0;
    if (minutes < 1) return QString::number(qint64(std::trunc(minutes * 60))) + QStringLiteral(" secondi");
    if (minutes != std::floor(minutes)) return QString::asprintf("%.1f minuti", minutes);
    return QString::number(qint64(minutes)) + QStringLiteral(" minuti");
}

ScheduleEntry newScheduleEntry() {
    ScheduleEntry e;
    // The runner keeps its due times by this id, so each entry needs one of its own.
    e.id = QUuid::createUuid();
    e.enabled = true;
    e.hour = 20;
    e.minute = 0;
    e.weekdays.clear();
    e.action = ScheduleAction::go;
    e.cueID.reset();
    return e;
}

std::vector<CueChoice> cueChoices(const std::vector<Cue>& cues, const std::optional<QUuid>& selection,
                                  const QString& noneLabel, const std::optional<QUuid>& excluding) {
    std::vector<CueChoice> out;
    out.push_back({std::nullopt, noneLabel});
    // Without this entry the picker could not show that the stored choice points to a cue that is
    // gone.
    if (selection && std::none_of(cues.begin(), cues.end(), [&](const Cue& c) { return c.id == *selection; }))
        out.push_back({selection, QStringLiteral("Cue eliminato")});
    for (const auto& c : cues) {
        if (excluding && c.id == *excluding) continue;
        out.push_back({c.id, c.number + QStringLiteral(" · ") + c.displayName()});
    }
    return out;
}

void writeSchedule(ShowController& controller, const ShowSchedule& schedule) {
    if (controller.schedule() == schedule) return;
    controller.setSchedule(schedule);
}

QDateTime pickerTime(const QDate& date, int hour, int minute, const QTimeZone& zone) {
    ScheduleEntry e;
    e.hour = hour;
    e.minute = minute;
    // The first firing after the start of that day is the time as it falls that day.
    const QDateTime dayStart = QDateTime(date, QTime(0, 0), zone).addSecs(-1);
    // A firing on another date is not the time asked for; the current time is returned instead.
    if (auto when = e.nextFire(dayStart, zone); when && when->toTimeZone(zone).date() == date) return *when;
    return QDateTime::currentDateTime().toTimeZone(zone);
}

}  // namespace zevor
