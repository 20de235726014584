// The weekly schedule, the idle loop, the opening actions, reopening the last
// show and launch at login, on virtual time in the Rome time zone.
#include "automation/AutomationRig.h"
#include "automation/ScheduleRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::AutomationRig;
using test::generator;
using Strings = std::vector<std::string>;

// Expected times and the runner's own zone both use this constant, so the results do not depend on
// the zone of the machine running the tests.
const QTimeZone kRome("Europe/Rome");

// A wall clock in Rome that moves with the rig's media clock.
struct RomeWall final : WallClock {
    VirtualTime& time;
    QDateTime start;
    // Media time at construction. `now()` counts from here, so time already spent on the rig
    // before a second `launch` does not push the new start forward.
    double t0;
    qint64 skewMs = 0;  // a jump of the wall clock alone (a stalled main thread, a sleep)
    RomeWall(VirtualTime& t, QDateTime s) : time(t), start(std::move(s)), t0(t.now()) {}
    // Seconds become milliseconds with + 0.5 so that the cast rounds instead of cutting: a sum of
    // ticks that ends at 9.4999999 s gives 9500 ms, not 9499. Without it an entry could look one
    // millisecond early on the exact second.
    QDateTime now() const override { return start.addMSecs(qint64((time.now() - t0) * 1000.0 + 0.5) + skewMs); }
};

struct FakeLogin final : LoginItem {
    bool on = false;
    // When set, `setEnabled` returns this reason and leaves `on` as it was; an empty result means
    // the change was accepted.
    std::optional<QString> refuse;
    bool enabled() const override { return on; }
    std::optional<QString> setEnabled(bool v) override {
        if (refuse) return refuse;
        on = v;
        return std::nullopt;
    }
};

QDateTime rome(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), kRome); }

// Leaving out `days` gives an entry for every day, since an empty weekday list means no
// restriction.
ScheduleEntry entry(int h, int m, ScheduleAction a, std::optional<QUuid> cue = std::nullopt, std::vector<int> days = {}) {
    ScheduleEntry e;
    e.hour = h;
    e.minute = m;
    e.action = a;
    e.cueID = cue;
    e.weekdays = std::move(days);
    return e;
}

// Members are destroyed in reverse order, so the runner goes first, while the wall clock, the
// login item and the rig it was given pointers or references to are still alive. Keep `runner`
// last.
struct Schedule : ::testing::Test {
    AutomationRig r;
    std::unique_ptr<RomeWall> wall;
    FakeLogin login;
    std::unique_ptr<ScheduleRunner> runner;

    Schedule() { r.setCues({generator("1"), generator("2")}); }

    // Starts the clock at `start` (Rome time).
    void launch(QDateTime start) {
        // The old runner must go before its wall clock is replaced, since it was handed a raw
        // pointer to it. The rig stays, so settings, schedule and log carry over from one `launch`
        // to the next, as they would across a restart of the app.
        runner.reset();
        wall = std::make_unique<RomeWall>(r.rig.time, std::move(start));
        ScheduleRunner::Services s;
        s.wall = wall.get();
        s.scheduler = &r.rig.time;
        s.settings = &r.rig.settings;
        s.login = &login;
        s.zone = kRome;
        runner = std::make_unique<ScheduleRunner>(*r.automation, *r.controller, s);
        r.automation->appLaunched();
    }
    void schedule(std::vector<ScheduleEntry> entries, bool enabled = true) {
        // Starts from the current schedule so that the idle and opening settings survive; only the
        // switch and the entries are replaced.
        ShowSchedule s = r.controller->schedule();
        s.enabled = enabled;
        s.entries = std::move(entries);
        r.controller->setSchedule(s);
    }
    // Steps are at most one second and the last one takes the rest: 9.5 becomes nine steps of 1
    // and one of 0.5. The 1e-9 margin avoids an extra, almost empty step from rounding.
    void advance(double s) {
        // In ticks, as the running clock does.
        for (double done = 0; done < s - 1e-9; done += 1.0) r.rig.time.advance(std::min(1.0, s - done));
    }
    // The distance is measured on the wall clock, so an earlier `skewMs` jump is taken into
    // account. The target must lie ahead: a negative distance makes no step at all.
    void advanceTo(const QDateTime& t) { advance(double(wall->now().msecsTo(t)) / 1000.0); }
    QUuid id(const QString& n) const { return r.cue(n).id; }
    int outputsOn() const { return r.logCount(QStringLiteral("Uscite"), QStringLiteral("Uscite accese")); }
};

TEST_F(Schedule, TheFirstMinuteAfterLaunchOrSwitchingOnIsSkipped) {
    // Launched 10 s before the entry: it fires at 20:00.
    launch(rome(2026, 1, 5, 19, 59, 50));
    schedule({entry(20, 0, ScheduleAction::go, id("1"))});
    // 19:59:50 plus 9.5 s is 19:59:59.5, still too early; one more second crosses 20:00:00.
    advance(9.5);
    EXPECT_TRUE(r.goes().empty());
    advance(1);
    EXPECT_EQ(r.goes(), Strings{"1"});
    EXPECT_EQ(runner->lastEvent(), QStringLiteral("20:00:00 · Orario 20:00: GO cue 1 · ") + r.cue("1").displayName());

    // Launched at 20:00:30: not that day, but the next.
    r.rig.engine.calls.clear();
    launch(rome(2026, 1, 5, 20, 0, 30));
    // Two minutes reach 20:02:30, well past the minute in which the launch happened, so a late
    // start of the entry would show up.
    advance(120);
    EXPECT_TRUE(r.goes().empty());
    ASSERT_EQ(runner->dueTimes().size(), 1u);
    EXPECT_EQ(runner->dueTimes()[0].when, rome(2026, 1, 6, 20, 0));

    // Switched on at 20:00:10: not within that minute.
    schedule(r.controller->schedule().entries, false);
    launch(rome(2026, 1, 7, 19, 59, 0));
    advanceTo(rome(2026, 1, 7, 20, 0, 10));
    // The runner was already running before 20:00, but with the schedule off. Switching on at
    // 20:00:10 counts like a launch: the minute in progress is left out and the next due time is
    // tomorrow's.
    schedule(r.controller->schedule().entries, true);
    advance(120);
    EXPECT_TRUE(r.goes().empty());
    EXPECT_EQ(runner->dueTimes()[0].when, rome(2026, 1, 8, 20, 0));
}

TEST_F(Schedule, WeekdaysListOrderAndTheSummary) {
    launch(rome(2026, 1, 4, 7, 0));  // a Sunday
    // Two entries share 07:30, and they run in list order: first the output, then the cue. The
    // summary names the first one. The third entry holds Monday to Friday only (2 to 6), so
    // Sunday, 1, must skip it.
    schedule({entry(7, 30, ScheduleAction::outputOn), entry(7, 30, ScheduleAction::go, id("1")),
              entry(8, 0, ScheduleAction::go, id("2"), {2, 3, 4, 5, 6})});
    EXPECT_EQ(runner->nextSummary(r.controller->schedule()), QStringLiteral("oggi alle 07:30: Accendi l'uscita"));
    advanceTo(rome(2026, 1, 4, 7, 30, 1));
    EXPECT_EQ(outputsOn(), 1);
    EXPECT_EQ(r.goes(), Strings{"1"});
    // The second of the two ends as the last event.
    EXPECT_TRUE(runner->lastEvent()->contains(QStringLiteral("GO cue 1")));
    advanceTo(rome(2026, 1, 4, 8, 0, 10));
    EXPECT_EQ(r.goes(), Strings{"1"});  // no weekday entry on Sunday
    // Each day of a week just before 08:00 (4 January 2026 is a Sunday).
    std::string fired;
    for (int day = 4; day <= 10; ++day) {
        r.rig.engine.calls.clear();
        // Each day is a new launch at 07:59:55. The two 07:30 entries are already past by then, so
        // only the weekday entry can add an 'x' in the ten seconds that follow.
        launch(rome(2026, 1, day, 7, 59, 55));
        advance(10);
        fired += r.goes().empty() ? '-' : 'x';
    }
    EXPECT_EQ(fired, "-xxxxx-");

    // This schedule is never given to the controller: `nextSummary` works on the one passed in,
    // and takes only the current time from the runner.
    ShowSchedule s;
    s.enabled = true;
    // Now Saturday 10 January, 08:00:05.
    s.entries = {entry(9, 30, ScheduleAction::stopAll)};
    EXPECT_EQ(runner->nextSummary(s), QStringLiteral("oggi alle 09:30: Stop tutto"));
    // At 08:00:05 today's 07:30 has gone by, so the text moves on to "domani"; a day further off
    // is written with weekday and date.
    s.entries = {entry(7, 30, ScheduleAction::stopAll)};
    EXPECT_EQ(runner->nextSummary(s), QStringLiteral("domani alle 07:30: Stop tutto"));
    s.entries = {entry(9, 30, ScheduleAction::stopAll, std::nullopt, {4})};  // Wednesday
    EXPECT_EQ(runner->nextSummary(s), QStringLiteral("mercoledì 14 gennaio alle 09:30: Stop tutto"));
    s.enabled = false;
    EXPECT_EQ(runner->nextSummary(s), std::nullopt);
}

TEST_F(Schedule, TheRepeatedAutumnHourFiresOnceAndTheSpringGapFiresWhenItEnds) {
    // 25 October 2026: 02:00–03:00 happens twice in Rome.
    launch(QDateTime(QDate(2026, 10, 25), QTime(0, 20), QTimeZone::utc()).toTimeZone(kRome));  // 02:20, summer time
    schedule({entry(2, 30, ScheduleAction::go, id("1"))});
    // From the first 02:20, 02:30 comes after 10 minutes, the clock goes back after 40, and 02:30
    // returns after 70. The 75 minutes cover both passes, yet one GO is expected.
    advance(75 * 60);
    EXPECT_EQ(r.goes(), Strings{"1"});
    // 29 March 2026: 02:30 does not exist; the summary announced 03:00 and it fires.
    r.rig.engine.calls.clear();
    launch(rome(2026, 3, 29, 1, 55));
    EXPECT_EQ(runner->nextSummary(r.controller->schedule()), QStringLiteral("oggi alle 03:00: GO cue 1 · ") + r.cue("1").displayName());
    // Five minutes after 01:55 the clock jumps from 02:00 to 03:00, so the 02:30 entry fires there
    // and ten minutes are enough to see it.
    advance(10 * 60);
    EXPECT_EQ(r.goes(), Strings{"1"});
    EXPECT_EQ(r.logCount(QStringLiteral("Programmazione"), QString()), 0);
}

TEST_F(Schedule, ALateTickStillFiresAndAMissedEntryIsLogged) {
    launch(rome(2026, 1, 5, 19, 59, 0));
    schedule({entry(20, 0, ScheduleAction::go, id("1"))});
    advance(1);
    wall->skewMs += 89'000;  // one step from 19:59:01 to 20:00:30: 30 s late
    // The wall clock jumps by itself without waking anyone; this short step gives the runner a
    // tick in which to notice it. The same goes for the two jumps below.
    r.rig.time.advance(0.05);
    EXPECT_EQ(r.goes(), Strings{"1"});
    wall->skewMs += 24 * 3600'000LL - 80'000;  // the next day at 19:59:50
    r.rig.time.advance(0.05);
    // The previous jump, a day less 80 s, led from 20:00:30 to 19:59:10. Another 130 s make it
    // 20:01:20, which is 80 s late and beyond the one-minute limit, so the entry is logged instead
    // of fired.
    wall->skewMs += 130'000;  // 20:02: more than a minute late
    r.rig.time.advance(0.05);
    EXPECT_EQ(r.goes(), Strings{"1"});
    EXPECT_EQ(r.logCount(QStringLiteral("Programmazione"), QStringLiteral("orario 20:00 non eseguito")), 1);
    ASSERT_EQ(runner->dueTimes().size(), 1u);
    // A missed entry is not tried again later the same day; its next due time is the following
    // evening.
    EXPECT_EQ(runner->dueTimes()[0].when, rome(2026, 1, 7, 20, 0));
}

TEST_F(Schedule, AMissingCueIsLoggedOnce) {
    launch(rome(2026, 1, 5, 19, 0));
    const QUuid gone = QUuid::createUuid();
    schedule({entry(20, 0, ScheduleAction::go, gone)});
    // Read back and extended, so the 20:00 entry stays in place beside the idle settings.
    ShowSchedule s = r.controller->schedule();
    s.idleEnabled = true;
    s.idleMinutes = 0.1;
    s.idleCueID = gone;
    r.controller->setSchedule(s);
    // The idle count runs in live mode only. The hour before 20:00 is far longer than the 6 s
    // threshold, and the lost idle cue must still give a single log line.
    r.controller->setWorkMode(WorkMode::live);
    advanceTo(rome(2026, 1, 5, 20, 1));
    wall->skewMs += 24 * 3600'000LL;  // and the next day
    advance(120);
    EXPECT_TRUE(r.goes().empty());
    // An action that could not run does not become the last event.
    EXPECT_EQ(runner->lastEvent(), std::nullopt);
    EXPECT_EQ(r.logCount(QStringLiteral("Programmazione"), QStringLiteral("cue non trovato (Orario 20:00)")), 1);
    EXPECT_EQ(r.logCount(QStringLiteral("Programmazione"), QStringLiteral("cue non trovato (Inattività)")), 1);
}

TEST_F(Schedule, IdleThresholdsAndWhatStopsTheCount) {
    struct Case {
        double minutes;
        double seconds;
    };
    // 0.05 minutes would be 3 s, but the threshold has a floor of 6 s, the same as 0.1. Above it
    // the value counts as it is: 0.2 × 60 = 12 and 5 × 60 = 300.
    for (Case c : {Case{0.05, 6}, Case{0.1, 6}, Case{0.2, 12}, Case{5, 300}}) {
        SCOPED_TRACE(c.minutes);
        // The cue fired by the previous case is still on air in the fake engine, and a clip on air
        // holds the idle count back.
        r.controller->stopAll();
        r.rig.engine.calls.clear();
        launch(rome(2026, 1, 5, 12, 0));
        ShowSchedule s;
        s.enabled = true;
        s.idleEnabled = true;
        s.idleMinutes = c.minutes;
        s.idleCueID = id("2");
        r.controller->setSchedule(s);
        r.controller->setWorkMode(WorkMode::live);
        r.rig.time.advance(0.05);  // counting starts here
        // Stops 0.1 s short of the threshold, measured from the tick that started the count, then
        // the next step reaches it exactly. Dropping that first tick would shift both checks.
        r.rig.time.advance(c.seconds - 0.1);
        EXPECT_TRUE(r.goes().empty());
        r.rig.time.advance(0.1);
        EXPECT_EQ(r.goes(), Strings{"2"});
        r.controller->setSchedule(ShowSchedule{});
    }
    // Prepare mode, a clip on air: never.
    r.controller->stopAll();
    r.rig.engine.calls.clear();
    ShowSchedule s;
    s.enabled = true;
    s.idleEnabled = true;
    s.idleMinutes = 0.1;
    s.idleCueID = id("2");
    r.controller->setSchedule(s);
    r.controller->setWorkMode(WorkMode::prepare);
    // Sixty seconds are ten times the 6 s threshold, so a count that ran by mistake would
    // certainly fire.
    advance(60);
    EXPECT_TRUE(r.goes().empty());
    r.controller->setWorkMode(WorkMode::live);
    r.controller->trigger(id("1"), std::nullopt);  // on air (the fake keeps it)
    advance(60);
    EXPECT_EQ(r.goes(), Strings{"1"});
    // A follower machine: nothing.
    r.controller->stopAll();
    // With the clip stopped and live mode on, this flag is the only thing left that can hold the
    // count back.
    r.controller->followsPrincipal = true;
    advance(60);
    EXPECT_EQ(r.goes(), Strings{"1"});
}

TEST_F(Schedule, OpeningActionsRunFromACopyOneAndAHalfSecondsLater) {
    launch(rome(2026, 1, 5, 12, 0));
    ShowSchedule s;
    s.enabled = true;
    s.openOutput = true;
    s.openCueID = id("1");
    r.controller->setSchedule(s);
    r.controller->followsPrincipal = true;  // opening does not look at it
    // The opening settings are copied at this call and run 1.5 s later. The change to cue 2 just
    // below comes too late, and the checks at 1.4 s and 1.6 s enclose the delay.
    runner->showOpened();
    s.openCueID = id("2");
    r.controller->setSchedule(s);  // edits within the delay do not count
    r.rig.time.advance(1.4);
    EXPECT_TRUE(r.goes().empty());
    r.rig.time.advance(0.2);
    EXPECT_EQ(r.goes(), Strings{"1"});
    EXPECT_EQ(outputsOn(), 1);
    EXPECT_TRUE(runner->lastEvent()->startsWith(QStringLiteral("12:00:01 · Apertura show: GO cue 1")));
}

TEST_F(Schedule, ReopenTheLastShowUnlessAFileWaitsOrThePreviousReopenNeverFinished) {
    QTemporaryDir dir;
    const QString show = dir.filePath(QStringLiteral("serata.zevor"));
    QFile f(show);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.close();
    r.rig.settings.setValue(QLatin1String(settingKeys::lastShowPath), show);
    launch(rome(2026, 1, 5, 12, 0));
    runner->setReopenLastShow(true);
    EXPECT_EQ(r.rig.settings.boolean(QStringLiteral("reopenLastShow"), false), true);

    // A file handed over at launch wins.
    r.controller->pendingOpenURL = dir.filePath(QStringLiteral("altro.zevor"));
    // Called again on the same runner, because the setting was switched on only after `launch` had
    // already made its own call.
    runner->appLaunched();
    EXPECT_EQ(r.controller->pendingOpenURL, dir.filePath(QStringLiteral("altro.zevor")));

    // No window yet: the last show waits for it, marked as in progress.
    r.controller->pendingOpenURL.reset();
    runner->appLaunched();
    EXPECT_EQ(r.controller->pendingOpenURL, show);
    // The mark is written to the settings before the show opens, and `showOpened` takes it away.
    // If it is still there at a later launch, the reopening never finished, and trying again could
    // bring the app down every time.
    EXPECT_TRUE(r.rig.settings.boolean(QLatin1String(ScheduleRunner::kReopenPendingKey), false));

    // The app died before the show opened: the next launch does not try again.
    r.controller->pendingOpenURL.reset();
    launch(rome(2026, 1, 5, 12, 5));  // launching runs appLaunched
    EXPECT_EQ(r.controller->pendingOpenURL, std::nullopt);
    EXPECT_EQ(r.logCount(QStringLiteral("Programmazione"), QStringLiteral("«serata.zevor» non è stato riaperto")), 1);
    // Once a show opened, reopening works again.
    runner->showOpened();
    runner->appLaunched();
    EXPECT_EQ(r.controller->pendingOpenURL, show);

    // A missing last show: nothing.
    r.controller->pendingOpenURL.reset();
    // Clears the mark first, so the missing file alone explains why nothing is reopened.
    runner->showOpened();
    QFile::remove(show);
    runner->appLaunched();
    EXPECT_EQ(r.controller->pendingOpenURL, std::nullopt);
}

TEST_F(Schedule, LaunchAtLoginFollowsTheRealStateAndExplainsARefusal) {
    launch(rome(2026, 1, 5, 12, 0));
    runner->setLaunchAtLogin(true);
    EXPECT_TRUE(runner->launchAtLogin());
    EXPECT_EQ(runner->loginError(), std::nullopt);
    runner->setLaunchAtLogin(false);
    login.refuse = QStringLiteral("cartella in sola lettura");
    runner->setLaunchAtLogin(true);
    // The state is read from the login item and not from what was asked for, so after a refusal it
    // still reads off.
    EXPECT_FALSE(runner->launchAtLogin());
    ASSERT_TRUE(runner->loginError());
    EXPECT_TRUE(runner->loginError()->startsWith(QStringLiteral("Il sistema non ha accettato la richiesta: cartella in sola lettura.")));
}

TEST(XdgAutostartEntry, IsWrittenValidAndRemoved) {
    QTemporaryDir dir;
    // A space, quotes, a dollar and a percent sign each have a special meaning in an Exec line.
    // The program does not have to exist for the entry to be written.
    const QString program = dir.filePath(QStringLiteral("una cartella/kivo \"zevor\" $HOME 100%"));
    XdgAutostart a(dir.path() + QStringLiteral("/config"), program);
    EXPECT_FALSE(a.enabled());
    EXPECT_EQ(a.setEnabled(true), std::nullopt);
    EXPECT_TRUE(a.enabled());
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The validator is optional: without it on the machine, only the text comparison below checks
    // the format.
    if (!validator.isEmpty()) {
        QProcess p;
        p.start(validator, {a.entryPath()});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
        // The message of the check above is built only on failure, so the output is still unread
        // here when the exit code was 0. Warnings count too: it must be empty.
        EXPECT_TRUE(p.readAllStandardOutput().trimmed().isEmpty());
    }
    // Two layers of escaping meet here, one for the quoted argument and one for the entry's string
    // value. In the file a quote or dollar thus carries two backslashes, and a percent sign is
    // doubled so that it is not read as a field code.
    EXPECT_TRUE(a.entryText().contains(QStringLiteral("Exec=\"") + dir.path().replace(u'\\', QStringLiteral("\\\\")) +
                                       QStringLiteral("/una cartella/kivo \\\\\"zevor\\\\\" \\\\$HOME 100%%\"\n")));
    EXPECT_EQ(a.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFile::exists(a.entryPath()));
    EXPECT_FALSE(a.enabled());

    // A config folder that cannot be made: refused with the reason.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The config path is an ordinary file, so no folder can be created under it, whatever rights
    // the user has.
    XdgAutostart blocked(dir.filePath(QStringLiteral("file")), program);
    auto error = blocked.setEnabled(true);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QStringLiteral("impossibile creare la cartella")));
}

}  // namespace
}  // namespace zevor
