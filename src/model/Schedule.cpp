/*
 * Works out when scheduled actions fire next, and converts the schedule to and from JSON. The
 * search goes from the list to a single entry to a single day: nextEntry keeps the earliest result
 * of the enabled entries, nextFire walks forward through candidate days until the weekday fits,
 * and resolveLocal turns a day and a clock time into a UTC instant. Instants are whole UTC seconds
 * inside the search, while its starting point is in milliseconds.
 */
#include "model/Schedule.h"

#include <algorithm>
#include <initializer_list>

namespace zevor {

QString rawValue(ScheduleAction a) { return QString::fromLatin1(json::enumText(kScheduleActionTexts, a)); }

// Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0, so Sunday gives 1, Monday 2
// and Saturday 7.
int calendarWeekday(const QDate& date) { return date.dayOfWeek() % 7 + 1; }

namespace {

int offsetAt(const QTimeZone& zone, qint64 utcSecs) {
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utcSecs, Qt::UTC));
}

// The instant at which the wall-clock time `time` of `date` happens in `zone`:
// the first of two when the clock goes back over it, the end of the jump when
// the clock jumps forward over it. Written out because Qt resolves times in a
// gap by its own rule.
qint64 resolveLocal(const QDate& date, const QTime& time, const QTimeZone& zone) {
    // The clock reading is taken as if it were UTC; subtracting the zone's offset then gives the
    // real instant.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    constexpr qint64 day = 86400;
    std::vector<int> offsets;
    // Looking two days to either side picks up the offsets before and after a clock change near
    // the date. Duplicates are dropped, so an ordinary day leaves one offset.
    for (qint64 probe : {wall - 2 * day, wall, wall + 2 * day}) {
        int o = offsetAt(zone, probe);
        if (std::find(offsets.begin(), offsets.end(), o) == offsets.end()) offsets.push_back(o);
    }
    std::optional<qint64> first;
    for (int o : offsets) {
        const qint64 u = wall - o;
        // An offset counts only if the zone really uses it at the resulting instant. If the clock
        // goes from +2 h to +1 h at 01:00 UTC, 02:30 fits both 00:30 and 01:30 UTC, and the
        // earlier wins.
        if (offsetAt(zone, u) == o && (!first || u < *first)) first = u;
    }
    if (first) return *first;
    // In a gap: find the moment the offset changes between the two readings.
    qint64 lo = wall, hi = wall;
    // If the clock goes from +1 h to +2 h at 01:00 UTC, 02:30 fits neither offset. The range
    // becomes 00:30 to 02:30 UTC and the search below ends at 01:00 UTC, which is 03:00 on the
    // local clock.
    for (int o : offsets) {
        lo = std::min(lo, wall - o);
        hi = std::max(hi, wall - o);
    }
    const int after = offsetAt(zone, hi);
    // hi keeps the later offset and lo the earlier one, so when they are one second apart hi is
    // the first second after the change.
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        if (offsetAt(zone, mid) == after) hi = mid;
        else lo = mid;
    }
    return hi;
}

}  // namespace

ScheduleEntry ScheduleEntry::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    ScheduleEntry e;
    e.id = r.required<QUuid>("id");
    e.enabled = r.required<bool>("enabled");
    e.hour = r.required<int>("hour");
    e.minute = r.required<int>("minute");
    e.weekdays = r.required<std::vector<int>>("weekdays");
    e.action = r.requiredEnum("action", kScheduleActionTexts);
    e.cueID = r.maybe<QUuid>("cueID");
    return e;
}

Json ScheduleEntry::toJson() const {
    return json::ObjectWriter()
        .put("id", id)
        .put("enabled", enabled)
        .put("hour", hour)
        .put("minute", minute)
        .put("weekdays", weekdays)
        .putEnum("action", kScheduleActionTexts, action)
        .putIf("cueID", cueID)
        .take();
}

std::optional<QDateTime> ScheduleEntry::nextFire(const QDateTime& after, const QTimeZone& zone) const {
    // A time of day that does not exist never matches.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || !after.isValid() || !zone.isValid())
        return std::nullopt;
    const QTime at(hour, minute, 0);
    auto firstAfter = [&](qint64 startMs) -> std::optional<qint64> {
        const QDate today = QDateTime::fromMSecsSinceEpoch(startMs, zone).date();
        for (int k = -1; k <= 2; ++k) {
            const qint64 u = resolveLocal(today.addDays(k), at, zone);
            // The comparison is strict and in milliseconds: starting exactly at 20:00:00.000, an
            // entry for 20:00 moves on to the next day.
            if (u * 1000 > startMs) return u;
        }
        return std::nullopt;
    };
    qint64 start = after.toMSecsSinceEpoch();
    for (int misses = 0;;) {
        auto candidate = firstAfter(start);
        if (!candidate) return std::nullopt;
        QDateTime when = QDateTime::fromSecsSinceEpoch(*candidate, zone);
        if (weekdays.empty()) return when;
        // The weekday is that of the resolved moment. A Saturday time that a clock jump pushes
        // past midnight is matched as Sunday.
        if (std::find(weekdays.begin(), weekdays.end(), calendarWeekday(when.date())) != weekdays.end())
            return when;
        // The count ends the search when no weekday can match, for instance with a list holding
        // just 9.
        if (++misses >= 8) return std::nullopt;
        // Restarting from the rejected moment itself is enough, because firstAfter returns
        // something strictly later.
        start = *candidate * 1000;
    }
}

ShowSchedule ShowSchedule::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    ShowSchedule s;
    s.enabled = r.optional<bool>("enabled", false);
    s.entries = r.optional<std::vector<ScheduleEntry>>("entries", {});
    s.openOutput = r.optional<bool>("openOutput", false);
    s.openCueID = r.maybe<QUuid>("openCueID");
    s.idleEnabled = r.optional<bool>("idleEnabled", false);
    s.idleMinutes = r.optional<double>("idleMinutes", 5);
    s.idleCueID = r.maybe<QUuid>("idleCueID");
    return s;
}

Json ShowSchedule::toJson() const {
    return json::ObjectWriter()
        .put("enabled", enabled)
        .put("entries", entries)
        .put("openOutput", openOutput)
        .putIf("openCueID", openCueID)
        .put("idleEnabled", idleEnabled)
        .put("idleMinutes", idleMinutes)
        .putIf("idleCueID", idleCueID)
        .take();
}

std::optional<ScheduleHit> ShowSchedule::nextEntry(const QDateTime& after) const {
    return nextEntry(after, QTimeZone::systemTimeZone());
}

std::optional<ScheduleHit> ShowSchedule::nextEntry(const QDateTime& after, const QTimeZone& zone) const {
    std::optional<ScheduleHit> best;
    for (const auto& e : entries) {
        if (!e.enabled) continue;
        auto when = e.nextFire(after, zone);
        if (!when) continue;
        // The hit holds a copy of the entry, so it stays usable after the list changes.
        if (!best || *when < best->when) best = ScheduleHit{e, *when};
    }
    return best;
}

}  // namespace zevor
