#pragma once
// The show's weekly schedule: clock-time actions, the show-opening actions and
// the idle loop. Times are wall-clock times of a time zone (the system's in
// production); the next-firing search resolves daylight-saving changes itself.

#include "model/Json.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor {

enum class ScheduleAction { go, goStandby, fadeOut, stopAll, outputOn, outputOff };

inline constexpr json::EnumEntry<ScheduleAction> kScheduleActionTexts[] = {
    {ScheduleAction::go, "go"},           {ScheduleAction::goStandby, "goStandby"},
    {ScheduleAction::fadeOut, "fadeOut"}, {ScheduleAction::stopAll, "stopAll"},
    {ScheduleAction::outputOn, "outputOn"}, {ScheduleAction::outputOff, "outputOff"},
};
inline constexpr ScheduleAction kAllScheduleActions[] = {
    ScheduleAction::go,      ScheduleAction::goStandby, ScheduleAction::fadeOut,
    ScheduleAction::stopAll, ScheduleAction::outputOn,  ScheduleAction::outputOff};
QString rawValue(ScheduleAction a);

struct ScheduleEntry {
    QUuid id = QUuid::createUuid();
    bool enabled = true;
    int hour = 20;     // 0…23, not held there
    int minute = 0;    // 0…59, not held there
    std::vector<int> weekdays;  // 1 Sunday … 7 Saturday; empty = every day
    ScheduleAction action = ScheduleAction::go;
    std::optional<QUuid> cueID;

    bool operator==(const ScheduleEntry&) const = default;
    // Every key but cueID is required.
    static ScheduleEntry fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    // The first moment strictly after `after` at which the entry fires, in
    // `zone`'s wall-clock time; ignores `enabled`. A time inside a forward
    // jump of the clock fires when the jump ends; a time that happens twice
    // fires the first time. At most eight days are examined.
    std::optional<QDateTime> nextFire(const QDateTime& after, const QTimeZone& zone) const;
};

struct ScheduleHit {
    ScheduleEntry entry;
    QDateTime when;
    bool operator==(const ScheduleHit&) const = default;
};

struct ShowSchedule {
    bool enabled = false;  // master switch
    std::vector<ScheduleEntry> entries;
    bool openOutput = false;
    std::optional<QUuid> openCueID;
    bool idleEnabled = false;
    double idleMinutes = 5;
    std::optional<QUuid> idleCueID;

    bool operator==(const ShowSchedule&) const = default;
    // Every key optional.
    static ShowSchedule fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    // The enabled entry firing first after `after` (earlier in the list on a
    // tie); ignores the master switch. Without a zone: the system time zone.
    std::optional<ScheduleHit> nextEntry(const QDateTime& after) const;
    std::optional<ScheduleHit> nextEntry(const QDateTime& after, const QTimeZone& zone) const;
};

// The calendar weekday number (1 Sunday … 7 Saturday) of a date.
int calendarWeekday(const QDate& date);

}  // namespace zevor
