/*
 * Checks when a schedule entry fires next, which entry of a schedule comes first, and how
 * schedules pass through Json. ScheduleEntry::nextFire looks for the first matching clock time
 * strictly after a given moment in a given zone. ShowSchedule::nextEntry picks the earliest such
 * time among its enabled entries. Expected times are fixed dates in Europe/Rome, given in UTC
 * around clock changes, where a local time can be missing or occur twice. One test changes the
 * time zone of the whole process and has to restore it before the next one runs.
 */
#include "model/Cue.h"
#include "model/Schedule.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace zevor;

namespace {

const QTimeZone rome("Europe/Rome");

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), rome);
}
// A moment in UTC has only one meaning, while local() could not say which of two 02:30s is wanted
// on the day the clocks go back.
QDateTime utc(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC); }

// An empty weekday list means every day.
ScheduleEntry at(int hour, int minute, std::vector<int> weekdays = {}) {
    ScheduleEntry e;
    e.hour = hour;
    e.minute = minute;
    e.weekdays = std::move(weekdays);
    return e;
}

}  // namespace

// Asking at exactly 20:00:00 gives the following day, so a caller that asks again from the moment
// an entry fired does not get the same moment back.
TEST(ScheduleNextFire, SameDayOrNextDayStrictlyAfter) {
    ASSERT_TRUE(rome.isValid());
    // 2026-06-10 is a Wednesday (summer time, UTC+2).
    const struct {
        QDateTime asked;
        QDateTime expected;
    } cases[] = {
        {local(2026, 6, 10, 19, 59, 30), local(2026, 6, 10, 20, 0)},
        {local(2026, 6, 10, 20, 0, 0), local(2026, 6, 11, 20, 0)},
        {local(2026, 6, 10, 20, 0, 30), local(2026, 6, 11, 20, 0)},
        {local(2026, 12, 31, 21, 0), local(2027, 1, 1, 20, 0)},
    };
    for (const auto& c : cases) {
        auto when = at(20, 0).nextFire(c.asked, rome);
        ASSERT_TRUE(when) << c.asked.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(*when, c.expected) << c.asked.toString(Qt::ISODate).toStdString();
        // The seconds of the question must not leak into the answer: asked at 19:59:30, the entry
        // fires at 20:00:00 and not 30 seconds later.
        EXPECT_EQ(when->time().second(), 0);
        EXPECT_EQ(when->time().msec(), 0);
    }
    // Sub-second "after" still counts: 19:59:59.999 fires at 20:00:00 that day.
    EXPECT_EQ(at(20, 0).nextFire(local(2026, 6, 10, 19, 59, 59).addMSecs(999), rome), local(2026, 6, 10, 20, 0));
}

TEST(ScheduleNextFire, WeekdayFilters) {
    // 2026-06-14 is a Sunday, 2026-06-13 a Saturday.
    EXPECT_EQ(calendarWeekday(QDate(2026, 6, 14)), 1);
    // Days run from 1 for Sunday to 7 for Saturday, unlike QDate::dayOfWeek, where Monday is 1 and
    // Sunday is 7.
    EXPECT_EQ(calendarWeekday(QDate(2026, 6, 13)), 7);
    EXPECT_EQ(calendarWeekday(QDate(2026, 6, 15)), 2);
    // This Sunday's 20:00 has passed, so the search has to reach the same weekday a full week
    // ahead.
    EXPECT_EQ(at(20, 0, {1}).nextFire(local(2026, 6, 14, 21, 0), rome), local(2026, 6, 21, 20, 0));
    EXPECT_EQ(at(20, 0, {1}).nextFire(local(2026, 6, 13, 21, 0), rome), local(2026, 6, 14, 20, 0));
    EXPECT_EQ(at(20, 0, {1}).nextFire(local(2026, 6, 14, 19, 0), rome), local(2026, 6, 14, 20, 0));
    // It is Monday and 09:30 has gone, so the other listed day, 6 for Friday, gives 19 June.
    EXPECT_EQ(at(9, 30, {2, 6}).nextFire(local(2026, 6, 15, 10, 0), rome), local(2026, 6, 19, 9, 30));
    // A list with only impossible days gives no time at all. It must not be taken for an empty
    // list, which would match daily.
    for (const std::vector<int>& never : {std::vector<int>{0}, std::vector<int>{8}, std::vector<int>{9, 10}})
        EXPECT_FALSE(at(20, 0, never).nextFire(local(2026, 6, 14, 12, 0), rome));
    // Times that do not exist never match.
    EXPECT_FALSE(at(24, 0).nextFire(local(2026, 6, 14, 12, 0), rome));
    EXPECT_FALSE(at(12, 60).nextFire(local(2026, 6, 14, 12, 0), rome));
    EXPECT_FALSE(at(-1, 0).nextFire(local(2026, 6, 14, 12, 0), rome));
}

// A time inside the spring jump fires at the moment the jump ends, so the entry is not lost that
// day. A time that comes twice in autumn fires only the first time.
TEST(ScheduleNextFire, DaylightSavingChanges) {
    // 2026-03-29: 02:00 CET jumps to 03:00 CEST (01:00 UTC).
    // 2026-10-25: 03:00 CEST goes back to 02:00 CET (01:00 UTC); 02:30 happens twice.
    const struct {
        const char* what;
        ScheduleEntry entry;
        QDateTime asked;
        QDateTime expectedUtc;
    } cases[] = {
        {"inside the jump fires when it ends", at(2, 30), utc(2026, 3, 28, 23, 0), utc(2026, 3, 29, 1, 0)},
        {"start of the jump", at(2, 0), utc(2026, 3, 28, 23, 0), utc(2026, 3, 29, 1, 0)},
        {"end of the jump", at(3, 0), utc(2026, 3, 28, 23, 0), utc(2026, 3, 29, 1, 0)},
        {"before the jump", at(1, 59), utc(2026, 3, 28, 23, 0), utc(2026, 3, 29, 0, 59)},
        {"after the jump, the day after at summer time", at(2, 30), utc(2026, 3, 29, 1, 0), utc(2026, 3, 30, 0, 30)},
        {"a weekday filter on the jump day", at(2, 30, {1}), utc(2026, 3, 27, 12, 0), utc(2026, 3, 29, 1, 0)},
        {"noon keeps its clock time across the jump", at(12, 0), utc(2026, 3, 28, 12, 0), utc(2026, 3, 29, 10, 0)},
        {"twice: the first time", at(2, 30), utc(2026, 10, 24, 22, 0), utc(2026, 10, 25, 0, 30)},
        {"twice: after the first, not the repeat", at(2, 30), utc(2026, 10, 25, 0, 45), utc(2026, 10, 26, 1, 30)},
        {"noon keeps its clock time going back", at(12, 0), utc(2026, 10, 24, 12, 0), utc(2026, 10, 25, 11, 0)},
        {"a weekly entry across the change", at(20, 0, {1}), utc(2026, 10, 18, 19, 0), utc(2026, 10, 25, 19, 0)},
    };
    for (const auto& c : cases) {
        auto when = c.entry.nextFire(c.asked, rome);
        ASSERT_TRUE(when) << c.what;
        EXPECT_EQ(when->toUTC(), c.expectedUtc) << c.what << ": " << when->toString(Qt::ISODateWithMs).toStdString();
    }
    // The jump day's 02:30 reads 03:00 on the wall clock.
    EXPECT_EQ(at(2, 30).nextFire(utc(2026, 3, 28, 23, 0), rome)->toTimeZone(rome).time(), QTime(3, 0));
}

TEST(ScheduleNextFire, SystemZoneIsUsedWithoutAZone) {
    // The system zone must resolve the jump the same way; the zone is set
    // here so the test does not depend on how it is started.
    const QByteArray before = qgetenv("TZ");
    // qgetenv returns an empty array both for an unset and for an empty variable, so this flag is
    // needed to restore the right one.
    const bool had = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Rome");
    // Makes the C library read TZ again, since it may otherwise go on using the zone it already
    // loaded.
    tzset();
    ShowSchedule s;
    s.entries = {at(2, 30)};
    auto hit = s.nextEntry(utc(2026, 3, 28, 23, 0));
    // Taken while TZ is changed and checked later: 3600 seconds is the winter offset of Rome,
    // which shows that the zone was really in force for the call above.
    const int offset = QTimeZone::systemTimeZone().offsetFromUtc(utc(2026, 1, 1, 12, 0));
    // This comes before the assertions because a failing ASSERT leaves the function at once, and
    // later tests would then run in the wrong zone.
    had ? qputenv("TZ", before) : qunsetenv("TZ");
    tzset();
    ASSERT_EQ(offset, 3600);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->when.toUTC(), utc(2026, 3, 29, 1, 0));
}

// Entries b and c share 20:00 and b wins by its place in the list. Entry a stands before both but
// fires later, the disabled one would have been earliest at 19:00, and day 0 never matches.
TEST(ScheduleNextEntry, EarliestEnabledEntryFirstInListOnTies) {
    ShowSchedule s;
    ScheduleEntry disabled = at(19, 0);
    disabled.enabled = false;
    ScheduleEntry a = at(21, 0), b = at(20, 0), c = at(20, 0), never = at(20, 0, {0});
    s.entries = {disabled, never, a, b, c};
    const QDateTime now = local(2026, 6, 10, 18, 0);
    auto hit = s.nextEntry(now, rome);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->entry.id, b.id);
    EXPECT_EQ(hit->when, local(2026, 6, 10, 20, 0));
    EXPECT_FALSE(s.enabled);  // the master switch is not consulted

    ShowSchedule none;
    none.entries = {disabled, never};
    EXPECT_FALSE(none.nextEntry(now, rome));
    EXPECT_FALSE(ShowSchedule{}.nextEntry(now, rome));
}

// A schedule may lack any of its keys on reading, but an entry must have all of them except cueID,
// which is not written when unset.
TEST(ScheduleJson, ReadingAndWriting) {
    const ShowSchedule empty = json::decode<ShowSchedule>(Json::object(), "schedule");
    EXPECT_EQ(empty, ShowSchedule{});
    EXPECT_EQ(empty.idleMinutes, 5);
    const Json written = ShowSchedule{}.toJson();
    EXPECT_FALSE(written.contains("openCueID"));
    EXPECT_FALSE(written.contains("idleCueID"));
    EXPECT_TRUE(written["entries"].is_array());

    ShowSchedule s;
    s.enabled = true;
    s.openOutput = true;
    s.openCueID = QUuid::createUuid();
    s.idleEnabled = true;
    s.idleMinutes = 2.5;
    s.idleCueID = QUuid::createUuid();
    // Decoding does not check ranges, so such an entry survives a round trip. Times that do not
    // exist are dealt with in nextFire, which finds no match for them.
    ScheduleEntry e = at(25, 70, {0, 3});  // out of range values are kept
    e.action = ScheduleAction::outputOff;
    e.cueID = QUuid::createUuid();
    s.entries = {e, at(8, 15)};
    EXPECT_EQ(json::decode<ShowSchedule>(s.toJson(), "schedule"), s);
    EXPECT_FALSE(at(8, 15).toJson().contains("cueID"));

    const Json entry = at(8, 15).toJson();
    // The keys come from the written Json itself, so a key that toJson gains later is tested as
    // required too. The erase works on a copy, which keeps the iterator valid.
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        Json missing = entry;
        missing.erase(it.key());
        EXPECT_THROW(json::decode<ScheduleEntry>(missing, "e"), DecodeError) << it.key();
    }
    Json badAction = entry;
    badAction["action"] = "reboot";
    EXPECT_THROW(json::decode<ScheduleEntry>(badAction, "e"), DecodeError);
    // A number in quotes is not converted.
    EXPECT_THROW(json::decode<ShowSchedule>(Json{{"idleMinutes", "5"}}, "s"), DecodeError);
    // One incomplete entry makes the whole schedule fail instead of being skipped.
    EXPECT_THROW(json::decode<ShowSchedule>(Json{{"entries", Json::array({Json::object()})}}, "s"), DecodeError);
}
