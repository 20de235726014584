// The schedule editor's rules: weekday buttons, the idle delay text, the
// cue picker's entries, a new entry and the time shown on DST days.
#include "automation/AutomationRig.h"
#include "automation/ScheduleEditing.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

using Days = std::vector<int>;

// Letters are not unique: L M M G V S D has two M's. `nth` counts down on a matching letter only,
// because `&&` skips the decrement for the others, so `dayOf("M")` finds the first M and
// `dayOf("M", 1)` the second, weekday 4. The result is 0, which is no weekday, when nothing
// matches.
int dayOf(const char* letter, int nth = 0) {
    for (const auto& b : kWeekdayButtons)
        if (QLatin1String(b.letter) == QLatin1String(letter) && nth-- == 0) return b.weekday;
    return 0;
}

TEST(ScheduleEditing, WeekdayButtons) {
    // Monday first; Sunday last.
    QString letters;
    for (const auto& b : kWeekdayButtons) letters += QLatin1String(b.letter);
    EXPECT_EQ(letters, QStringLiteral("LMMGVSD"));
    // The row starts on Monday but the numbers start at Sunday = 1, so position and weekday number
    // must not be mixed: position 2 holds weekday 4.
    EXPECT_EQ(kWeekdayButtons[2].weekday, 4);
    EXPECT_STREQ(kWeekdayButtons[2].name, "mercoledì");

    const int sunday = dayOf("D"), monday = dayOf("L"), friday = dayOf("V");
    struct Row {
        Days from;
        int press;
        Days to;
    };
    // An empty list means every day. Pressing Sunday (1) on it therefore writes out the other six,
    // and pressing it again completes the seven and folds the list back to empty. That is why the
    // last day cannot be switched off: an empty list would turn the entry on for the whole week.
    // Results come back sorted, as 6, 4 plus 3 gives 3, 4, 6.
    for (const Row& r : std::vector<Row>{
             {{}, sunday, {2, 3, 4, 5, 6, 7}},
             {{2, 3, 4, 5, 6, 7}, sunday, {}},
             {{2}, monday, {2}},  // the last day on stays on
             {{4}, friday, {4, 6}},
             {{4, 6}, monday, {2, 4, 6}},
             {{6, 4, 9}, 3, {3, 4, 6}},  // a stray number from a file is dropped
         }) {
        EXPECT_EQ(toggledWeekdays(r.from, r.press), r.to) << r.press;
    }
    EXPECT_TRUE(dayIsOn({}, 3));
    EXPECT_FALSE(dayIsOn({2}, 3));
}

TEST(ScheduleEditing, IdleDelayText) {
    struct Row {
        double minutes;
        const char* text;
    };
    // Below one minute the text changes to seconds, 0.1 × 60 = 6; from one minute up it stays in
    // minutes, with a decimal only where needed.
    for (const Row& r : std::vector<Row>{{0.5, "30 secondi"},
                                         {1, "1 minuti"},
                                         {1.5, "1.5 minuti"},
                                         {5, "5 minuti"},
                                         {240, "240 minuti"},
                                         {0.1, "6 secondi"}})
        EXPECT_EQ(idleMinutesText(r.minutes), QString::fromUtf8(r.text)) << r.minutes;
}

TEST(ScheduleEditing, ANewEntryAndTheActionLabels) {
    const auto a = newScheduleEntry(), b = newScheduleEntry();
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.hour, 20);
    EXPECT_EQ(a.minute, 0);
    EXPECT_TRUE(a.weekdays.empty());
    EXPECT_EQ(a.action, ScheduleAction::go);
    EXPECT_FALSE(a.cueID);
    QStringList labels;
    // The labels are collected in the order of `kAllScheduleActions`, so reordering that list
    // fails here as well as changing a text.
    for (auto act : kAllScheduleActions) labels << scheduleActionLabel(act);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Manda in onda il cue…"), QStringLiteral("GO dello standby"),
                                   QStringLiteral("Fade to black"), QStringLiteral("Stop tutto"),
                                   QStringLiteral("Accendi l'uscita"), QStringLiteral("Spegni l'uscita")}));
}

TEST(ScheduleEditing, CuePickerEntries) {
    const auto one = test::generator("1"), two = test::generator("2");
    const std::vector<Cue> cues{one, two};
    auto texts = [](const std::vector<CueChoice>& c) {
        QStringList out;
        for (const auto& x : c) out << x.text;
        return out;
    };
    const QString n1 = QStringLiteral("1 · ") + one.displayName(), n2 = QStringLiteral("2 · ") + two.displayName();
    EXPECT_EQ(texts(cueChoices(cues, std::nullopt, QStringLiteral("Niente"))), (QStringList{QStringLiteral("Niente"), n1, n2}));
    // A deleted choice stays visible as the current one.
    const QUuid gone = QUuid::createUuid();
    auto c = cueChoices(cues, gone, QStringLiteral("Scegli un cue"));
    EXPECT_EQ(texts(c), (QStringList{QStringLiteral("Scegli un cue"), QStringLiteral("Cue eliminato"), n1, n2}));
    // The lost cue sits right after the "none" entry and keeps its own id, so the picker can still
    // show what the schedule holds. The "none" entry is the one without an id.
    EXPECT_EQ(c[1].id, gone);
    EXPECT_FALSE(c[0].id);
    // Excluding a cue (a timeline cannot pick itself).
    EXPECT_EQ(texts(cueChoices(cues, one.id, QStringLiteral("Niente"), one.id)), (QStringList{QStringLiteral("Niente"), n2}));
}

TEST(ScheduleEditing, OnlyARealChangeMarksTheShowEdited) {
    test::AutomationRig r;
    r.controller->setIsDirty(false);
    ShowSchedule s = r.controller->schedule();
    // Writing back an equal schedule must leave the flag alone; otherwise just opening or touching
    // the editor would ask the user to save.
    writeSchedule(*r.controller, s);
    EXPECT_FALSE(r.controller->isDirty());
    s.entries.push_back(newScheduleEntry());
    writeSchedule(*r.controller, s);
    EXPECT_TRUE(r.controller->isDirty());
}

TEST(ScheduleEditing, PickerTimeOnDaylightSavingDays) {
    const QTimeZone rome("Europe/Rome");
    // 02:30 does not exist on 29 March: the next existing time.
    EXPECT_EQ(pickerTime(QDate(2026, 3, 29), 2, 30, rome).toTimeZone(rome).time(), QTime(3, 0));
    // 02:30 comes twice on 25 October: the first (summer time, UTC+2).
    const QDateTime autumn = pickerTime(QDate(2026, 10, 25), 2, 30, rome);
    EXPECT_EQ(autumn.toTimeZone(rome).time(), QTime(2, 30));
    // The clock time alone cannot tell the two passes apart, as both read 02:30. The offset can:
    // 7200 s is summer time, while the second pass would give 3600.
    EXPECT_EQ(autumn.toTimeZone(rome).offsetFromUtc(), 7200);
    EXPECT_EQ(pickerTime(QDate(2026, 1, 5), 0, 0, rome).toTimeZone(rome), QDateTime(QDate(2026, 1, 5), QTime(0, 0), rome));
}

}  // namespace
}  // namespace zevor
