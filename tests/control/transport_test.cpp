// What the transport commands do once they run: firing and the standby,
// pre-waits, follow-on cues, take, T-bar, masters, stops, grid columns.
#include "ControllerRig.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Makes a cue the standby as a preparation for the test. The engine calls this causes are
// forgotten, so a later comparison starts from an empty list; the log entries are kept. The index
// counts from 0, so 0 is the cue labelled 1.
void standbyOn(Rig& r, int i) {
    ShowController::MirrorScope quiet(*r.controller);
    r.controller->setSelection(r.at(i).id);
    r.forget();
}

// Changes one cue in a copy of the list and sets the whole list again. While the change runs the
// controller still has the old list, so the change may look up the ids of other cues through the
// rig.
void edit(Rig& r, int i, const std::function<void(Cue&)>& change) {
    auto cues = r.controller->cues();
    change(cues[size_t(i)]);
    ShowController::MirrorScope quiet(*r.controller);
    r.controller->setCues(cues);
    r.forget();
}

}  // namespace

TEST(Go, FiresTheStandbyAndMovesItByTheSeriesSwitch) {
    {
        Rig r;
        auto& c = r.withCues(3);
        standbyOn(r, 0);
        c.go();
        EXPECT_EQ(c.selection(), std::nullopt);
        EXPECT_EQ(r.logTexts(QStringLiteral("GO")), std::vector<QString>{QStringLiteral("Cue 1 «Cue 1» (generator)")});
        // No standby is left after the first GO, so this one beeps and sends nothing to the
        // engine.
        c.go();
        EXPECT_EQ(r.beep.count, 1);
        EXPECT_EQ(r.engine.calls, (std::vector<std::string>{"go 1 crossfade 1", "prepare -"}));
    }
    Rig r;
    auto& c = r.withCues(3);
    EXPECT_FALSE(r.engine.preparedNext()) << "without the series a GO leaves no standby";
    c.setAdvanceInSeries(true);
    standbyOn(r, 0);
    // The cue the standby moves onto is kept ready ahead of it.
    ASSERT_TRUE(r.engine.preparedNext());
    EXPECT_EQ(r.engine.preparedNext()->id, r.at(1).id);
    c.go();
    EXPECT_EQ(c.selection(), r.at(1).id);
    ASSERT_TRUE(r.engine.preparedNext());
    EXPECT_EQ(r.engine.preparedNext()->id, r.at(2).id);
    // These two fire cues 2 and 3. After the last cue there is nothing to move onto, so the
    // standby ends empty; no GO came without a cue, hence no beep.
    c.go();
    c.go();
    EXPECT_EQ(c.selection(), std::nullopt);
    EXPECT_FALSE(r.engine.preparedNext());
    EXPECT_EQ(r.beep.count, 0);
}

TEST(Go, APagedDocumentOnAirTurnsItsPageFirst) {
    Rig r;
    auto& c = r.withCues(2);
    Cue doc = Rig::cue(QStringLiteral("D"), CueKind::image);
    // The upper-case ending checks that a paged document is recognised whatever the case of its
    // extension.
    doc.filePath = QStringLiteral("/tmp/slides.PDF");
    // Put on air straight through the engine: the document is not in the cue list, and the standby
    // is a different cue.
    r.engine.go(doc);
    r.engine.pagesLeft = 1;
    standbyOn(r, 0);
    c.go();
    // The page is turned in place of firing, and the standby stays where it was: cue 1 is still
    // there to be fired below. The last word of the call tells whether a page was left to turn.
    EXPECT_EQ(r.engine.calls, std::vector<std::string>{"turnPage 1 true"});
    r.forget();
    c.nextPage();  // no page left: the next page is the standby cue
    // The nested GO looks at the document once more before it fires.
    EXPECT_EQ(r.engine.calls,
              (std::vector<std::string>{"turnPage 1 false", "turnPage 1 false", "go 1 crossfade 1", "prepare -"}));
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_EQ(r.sent[0].action, ShowCommand::Action::nextPage);
}

TEST(Go, APreWaitDelaysTheStartButNotTheLogOrTheStandby) {
    Rig r;
    auto& c = r.withCues(2);
    c.setAdvanceInSeries(true);
    edit(r, 0, [](Cue& q) { q.preWait = 2; });
    standbyOn(r, 0);
    c.go();
    EXPECT_EQ(r.logTexts(QStringLiteral("GO")).size(), 1u);
    EXPECT_EQ(c.selection(), r.at(1).id);
    // The standby has already moved to cue 2, which is prepared at once, while cue 1 is still
    // waiting. It starts when 1.9 and 0.1 seconds add up to its 2.
    EXPECT_EQ(r.engine.calls, std::vector<std::string>{"prepare 2"});
    r.time.advance(1.9);
    EXPECT_EQ(r.engine.calls.size(), 1u);
    r.time.advance(0.1);
    EXPECT_EQ(r.engine.calls.back(), "go 1 crossfade 1");

    // Stop all within the pre-wait: the cue never starts.
    standbyOn(r, 0);
    c.go();
    r.time.advance(1);
    c.stopAll();
    // Goes to 6 seconds after the GO, well past the 2 of the pre-wait, so a start that was still
    // pending would show up.
    r.time.advance(5);
    // A result of 0 from rfind means the call begins with "go ", so this refuses a start of any
    // cue.
    for (const auto& call : r.engine.calls) EXPECT_NE(call.rfind("go ", 0), 0u) << call;
    EXPECT_EQ(r.logTexts(QStringLiteral("Stop")), std::vector<QString>{QStringLiteral("Stop tutto")});
}

TEST(Go, FollowOnCues) {
    {   // autoContinue to a cue elsewhere: fired at once; the standby advances
        // past it only when it is the next cue.
        Rig r;
        auto& c = r.withCues(4);
        c.setAdvanceInSeries(true);
        edit(r, 0, [&](Cue& q) {
            q.continueMode = ContinueMode::autoContinue;
            q.followCueID = r.at(2).id;
        });
        standbyOn(r, 0);
        c.go();
        // The standby moves to cue 2 before cue 3 is fired. Cue 3 is not the one in standby, so
        // firing it leaves cue 2 there.
        EXPECT_EQ(r.engine.calls, (std::vector<std::string>{"go 1 crossfade 1", "prepare 2", "go 3 crossfade 1"}));
        EXPECT_EQ(c.selection(), r.at(1).id);
    }
    {   // A chain that leads back to itself fires each cue once.
        Rig r;
        auto& c = r.withCues(3);
        // No follow cue is named, so the next one in the list is meant: 1 leads to 2, and 2 names
        // 1 again.
        edit(r, 0, [](Cue& q) { q.continueMode = ContinueMode::autoContinue; });
        edit(r, 1, [&](Cue& q) {
            q.continueMode = ContinueMode::autoContinue;
            q.followCueID = r.at(0).id;
        });
        edit(r, 2, [&](Cue& q) {
            q.continueMode = ContinueMode::autoContinue;
            q.followCueID = r.at(2).id;
        });
        standbyOn(r, 0);
        c.go();
        // Two cues fired, then the line that tells where the chain was cut.
        EXPECT_EQ(r.logTexts(QStringLiteral("GO")).size(), 3u);
        r.forget();
        standbyOn(r, 2);
        c.go();  // follows itself
        // The log still holds the three lines from before. A cue that follows itself adds only the
        // line of its one start, without a line about a cut chain.
        EXPECT_EQ(r.logTexts(QStringLiteral("GO")).size(), 4u);
    }
    {   // autoFollow fires when the engine reports the end; no command is sent.
        Rig r;
        auto& c = r.withCues(3);
        edit(r, 0, [](Cue& q) { q.continueMode = ContinueMode::autoFollow; });
        standbyOn(r, 0);
        c.go();
        r.forget();
        r.engine.finish(r.at(0).id);
        EXPECT_EQ(r.engine.calls, std::vector<std::string>{"go 2 crossfade 1"});
        EXPECT_TRUE(r.sent.empty());
        EXPECT_EQ(c.selection(), std::nullopt);
    }
}

TEST(Transport, TakeAndPlayOverrideTheTransitionButTriggerKeepsTheCuesTime) {
    Rig r;
    auto& c = r.withCues(2);
    edit(r, 1, [](Cue& q) { q.transitionDuration = 2.5; });
    c.setQuickDuration(0.4);
    // With no transition given the cue uses its own, and with cut it keeps its 2.5 seconds. Play
    // takes the quick duration of 0.4 instead. The unknown id gives no engine call, so four
    // commands leave three.
    c.trigger(r.at(1).id, std::nullopt);
    c.trigger(r.at(1).id, TransitionKind::cut);
    c.play(r.at(1).id, TransitionKind::fadeThroughBlack);
    c.play(QUuid::createUuid(), TransitionKind::cut);
    EXPECT_EQ(r.engine.calls, (std::vector<std::string>{"go 2 crossfade 2.5", "go 2 cut 2.5", "go 2 fadeThroughBlack 0.4"}));
    // The cue in the list keeps its own transition.
    EXPECT_EQ(r.at(1).transition, TransitionKind::crossfade);
    r.forget();
    c.take(TransitionKind::cut);  // no standby
    EXPECT_EQ(r.beep.count, 1);
    EXPECT_TRUE(r.engine.calls.empty());
    // The refused take has not touched what was on air.
    EXPECT_EQ(r.engine.clipStates().size(), 1u);
}

TEST(Transport, MastersClampOnlyTheVideoAndMarkTheShow) {
    Rig r;
    auto& c = r.withCues(1);
    c.setMasterVideo(1.5);
    EXPECT_EQ(c.masterVideo(), 1.0);
    // The command carries the value as it was asked for, 1.5, although the controller holds 1.0.
    EXPECT_EQ(r.sent.back().value, 1.5);
    c.setMasterVideo(-3);
    EXPECT_EQ(c.masterVideo(), 0.0);
    c.setMasterVolume(1.5);
    EXPECT_EQ(c.masterVolume(), 1.5);
    EXPECT_TRUE(c.isDirty());
    c.setIsDirty(false);
    ShowController::MirrorScope received(c);
    c.setMasterVolume(0.5);
    // The show is marked as changed inside the scope too.
    EXPECT_TRUE(c.isDirty());
}

TEST(TBar, RefusalsAndTheSwapOfPreviewAndProgram) {
    Rig r;
    auto& c = r.withCues(3);
    EXPECT_FALSE(c.beginTBar());
    EXPECT_EQ(r.engine.lastError(), QStringLiteral("T-bar: scegli prima un cue in standby (clic su un riquadro)"));

    // Cue 1 goes on air directly through the engine, so the same cue in standby has to be refused.
    r.engine.go(r.at(0));
    standbyOn(r, 0);
    EXPECT_FALSE(c.beginTBar());
    EXPECT_EQ(r.engine.lastError(), QStringLiteral("T-bar: il cue 1 è già in onda, scegline un altro in standby"));

    // Without a move running, setTBar is sent and changes nothing.
    r.forget();
    c.setTBar(0.7);
    EXPECT_EQ(r.sent.size(), 1u);
    EXPECT_TRUE(r.engine.calls.empty());

    standbyOn(r, 1);
    // Cue 1 is on air and cue 2 in standby. The checks that follow mean nothing without a running
    // move, so the test stops if it does not start.
    ASSERT_TRUE(c.beginTBar());
    EXPECT_EQ(c.tbarOutgoingID, r.at(0).id);
    // The position is held between 0 and 1: 1.7 gives 1.0 and -0.2 gives 0.0.
    c.setTBar(1.7);
    EXPECT_EQ(r.engine.manualPosition(), 1.0);
    c.setTBar(-0.2);
    EXPECT_EQ(r.engine.manualPosition(), 0.0);
    // Beyond half travel, so the release completes the change.
    c.setTBar(0.6);
    c.endTBar();
    // Advance off: the cue that went out becomes the standby.
    EXPECT_EQ(c.selection(), r.at(0).id);

    // Released before half travel: the standby is prepared again.
    standbyOn(r, 2);
    ASSERT_TRUE(c.beginTBar());
    c.setTBar(0.3);
    r.forget();
    c.endTBar();
    EXPECT_EQ(r.engine.calls, (std::vector<std::string>{"endManual false", "prepare 3"}));
    EXPECT_EQ(c.selection(), r.at(2).id);
}

TEST(TBar, EveryRefusedStartSaysWhyInTheBottomBar) {
    Rig r;
    auto& c = r.withCues(3);
    edit(r, 2, [](Cue& q) { q.kind = CueKind::blackout; });
    standbyOn(r, 0);
    ASSERT_TRUE(c.beginTBar());
    standbyOn(r, 1);
    // Cue 2 would be a valid choice; it is the move still running with cue 1 that refuses it.
    EXPECT_FALSE(c.beginTBar());
    EXPECT_EQ(r.engine.lastError(), QStringLiteral("T-bar: un passaggio è già in corso, rilascia prima la T-bar"));
    c.stopAll();
    EXPECT_FALSE(r.engine.hasManualTransition());
    EXPECT_EQ(c.tbarOutgoingID, std::nullopt);
    // The same standby is accepted now that the earlier move is gone. It is released right away,
    // since otherwise the blackout below would be refused for the running move and not for its
    // kind.
    EXPECT_TRUE(c.beginTBar());
    c.endTBar();

    standbyOn(r, 2);
    EXPECT_FALSE(c.beginTBar());
    EXPECT_EQ(r.engine.lastError(), QStringLiteral("T-bar: il cue 3 è un nero: con la T-bar non si mescola, usa GO"));
}

TEST(Transport, StandbyMoves) {
    struct Case {
        std::optional<int> from;
        int by;
        int expected;
    };
    // Without a standby a forward move counts from before the first cue, so 1 gives index 0 and 3
    // gives index 2, while 0 and -1 give the last. With a standby the result stays within the
    // list: 3 plus 5 ends at 4. Adding INT_MAX to 4 does not fit an int, so the sum must not be
    // formed in one.
    const Case cases[] = {{std::nullopt, 1, 0}, {std::nullopt, -1, 4}, {std::nullopt, 3, 2}, {std::nullopt, 0, 4},
                          {3, 5, 4},            {1, -4, 0},            {2, 0, 2},            {0, INT_MIN, 0},
                          {4, INT_MAX, 4}};
    for (const auto& k : cases) {
        Rig r;
        auto& c = r.withCues(5);
        if (k.from) standbyOn(r, *k.from);
        c.moveStandby(k.by);
        EXPECT_EQ(c.selection(), r.at(k.expected).id) << k.by;
    }
    Rig r;
    auto& c = r.withCues(3);
    // False asks for the last cue, true for the first.
    c.moveStandbyToFirst(false);
    EXPECT_EQ(c.selection(), r.at(2).id);
    c.moveStandbyToFirst(true);
    EXPECT_EQ(c.selection(), r.at(0).id);
    Rig empty;
    // An empty list has nothing to move onto, and the standby stays empty.
    empty.make().moveStandby(1);
    EXPECT_EQ(empty.controller->selection(), std::nullopt);
}

TEST(Transport, CueNumbersAreFoundByTextThenByValue) {
    Rig r;
    auto& c = r.make();
    std::vector<Cue> cues;
    // 3.0 and 3 have the same value but different texts, and 3.0 comes first, which lets the cases
    // tell the two kinds of match apart.
    for (const char* n : {"Intro", "3.0", "3", "02", "16", "x 5", "nan"}) cues.push_back(Rig::cue(QString::fromUtf8(n)));
    c.setCues(cues);
    struct Case {
        const char* typed;
        std::optional<size_t> found;
    };
    // "3" finds its exact text at index 2 although 3.0 stands before it. "3.00" matches no text,
    // so the first equal value wins, index 1. Hexadecimal counts as a number: 0x10 is 16. Text is
    // matched by case, and "nan" is found only as text, as NaN equals no value. Spaces, tabs and
    // the no-break space around the number are dropped, a line feed is not.
    const Case cases[] = {{" 3\t", 2},       {"3.00", 1},      {"2", 3},          {"0x10", 4},      {"Intro", 0},
                          {"intro", std::nullopt}, {"5", std::nullopt}, {"nan", 6}, {"NAN", std::nullopt},
                          {"3\n", std::nullopt}, {"\u00a03", 2},  {"", std::nullopt}, {"1e0x", std::nullopt}};
    for (const auto& k : cases) EXPECT_EQ(c.index(QString::fromUtf8(k.typed)), k.found) << k.typed;
}

TEST(Transport, NextCueNumber) {
    struct Case {
        std::vector<const char*> numbers;
        const char* next;  // nullptr: any number that is neither inf nor nan
    };
    // The next number is one above the whole part of the largest usable value: 2.5 gives 3 and -7
    // gives -6. Texts, infinities and NaN do not count, and with nothing usable the answer is 1.
    // After 999999999999999 the two numbers that follow are already taken, so the answer is the
    // one after them.
    const Case cases[] = {{{}, "1"},
                          {{"1", "2.5", "Intro"}, "3"},
                          {{"10", "2"}, "11"},
                          {{"inf", "nan", "4"}, "5"},
                          {{"inf", "2"}, "3"},
                          {{"nan", "-inf", "INFINITY"}, "1"},
                          {{"-7"}, "-6"},
                          {{"-4"}, "-3"},
                          {{"Intro"}, "1"},
                          {{"1e300"}, "1"},
                          // Too large to count on: passed over, never repeated.
                          {{"100000000000000000", "7"}, "8"},
                          {{"1e308", "-1e308"}, "1"},
                          {{"999999999999999", "1000000000000000", "1000000000000001"}, "1000000000000002"},
                          {{"1", "2", "1e15"}, "3"}};
    for (const auto& k : cases) {
        Rig r;
        auto& c = r.make();
        std::vector<Cue> cues;
        for (const char* n : k.numbers) cues.push_back(Rig::cue(QString::fromUtf8(n)));
        c.setCues(cues);
        const QString next = c.nextCueNumber();
        EXPECT_FALSE(next.contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << next.toStdString();
        EXPECT_FALSE(next.contains(QStringLiteral("inf"), Qt::CaseInsensitive)) << next.toStdString();
        if (k.next) {
            EXPECT_EQ(next, QString::fromUtf8(k.next));
        }
        // Each new cue gets a short number that no other cue has.
        for (int i = 0; i < 3; ++i) {
            const QString n = c.nextCueNumber();
            // Rules out a huge value written with all its digits; 1e300 would take 301.
            EXPECT_LE(n.size(), 17) << n.toStdString();
            // The lookup also matches by value, so a number that equals an existing one in another
            // spelling counts as taken.
            EXPECT_FALSE(c.index(n)) << n.toStdString();
            cues.push_back(Rig::cue(n));
            // Puts the new cue into the list, so that the next round has to find another number.
            c.setCues(cues);
        }
    }
}

TEST(Transport, GridColumnsFireTheirCellsAndStopEmptyLayers) {
    Rig r;
    auto& c = r.make();
    Cue missing = Rig::cue(QStringLiteral("1"), CueKind::video);  // no file: missing media
    missing.gridColumn = 2;
    missing.layer = CueLayer::background;
    Cue black = Rig::cue(QStringLiteral("2"), CueKind::blackout);
    black.gridColumn = 2;
    Cue title = Rig::cue(QStringLiteral("3"), CueKind::text);
    title.gridColumn = 2;
    title.layer = CueLayer::overlay;
    c.setCues({missing, black, title});
    c.setQuickDuration(0.5);
    r.forget();
    c.playColumn(2);
    // The cue without its media is not fired, yet its layer counts as filled and is not faded out.
    // The one layer without a cell fades in the quick duration of 0.5, and each fired cue keeps
    // its own time.
    EXPECT_EQ(r.engine.calls, (std::vector<std::string>{"go 2 crossfade 1", "fadeOutLayer 3 0.5", "go 3 crossfade 1"}));
    // The index 2 is shown as 3, because columns are counted from 1 for the operator.
    EXPECT_EQ(r.logTexts(QStringLiteral("Griglia")), std::vector<QString>{QStringLiteral("Colonna 3")});
    r.forget();
    c.setGridEmptyStops(false);
    // Nothing stands in this column, and with the stop of empty layers switched off nothing is
    // faded either.
    c.playColumn(7);
    EXPECT_TRUE(r.engine.calls.empty());
}

TEST(Transport, StoppingARunningTimelineStopsTheCuesItStarts) {
    Rig r;
    auto& c = r.withCues(3);
    auto cues = c.cues();
    Cue tl = Rig::cue(QStringLiteral("T"), CueKind::timeline);
    // Cue 1 is started twice by the timeline, which must still give a single fade.
    for (int target : {0, 1, 0}) {
        TimelineEvent e;
        e.cueID = cues[size_t(target)].id;
        e.action = TimelineAction::go;
        tl.timeline.push_back(e);
    }
    // The timeline only stops cue 3 and does not start it, so stopping the timeline must leave
    // that cue alone.
    TimelineEvent stop;
    stop.cueID = cues[2].id;
    stop.action = TimelineAction::stop;
    tl.timeline.push_back(stop);
    cues.push_back(tl);
    c.setCues(cues);
    r.automation.running.insert(tl.id);
    r.forget();
    c.stopCue(tl.id, 0.3);
    EXPECT_EQ(r.automation.calls, std::vector<std::string>{"stopTimeline"});
    // The started cues fade first and the timeline itself last, with the same 0.3 seconds for
    // each.
    EXPECT_EQ(r.engine.calls, (std::vector<std::string>{"fadeOutCue 1 0.3", "fadeOutCue 2 0.3", "fadeOutCue T 0.3"}));
    EXPECT_EQ(r.sent.size(), 1u);
}

TEST(Transport, TargetScreensToggleWhenAdding) {
    Rig r;
    auto& c = r.withCues(1);
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    c.selectTarget(a, false);
    // Adding keeps the earlier choice and its order. A screen added again is taken out, while a
    // choice without adding replaces the whole list; no screen at all clears it, even when adding.
    c.selectTarget(b, true);
    EXPECT_EQ(r.engine.targetScreens(), (std::vector<QUuid>{a, b}));
    c.selectTarget(a, true);
    EXPECT_EQ(r.engine.targetScreens(), std::vector<QUuid>{b});
    c.selectTarget(a, false);
    EXPECT_EQ(r.engine.targetScreens(), std::vector<QUuid>{a});
    c.selectTarget(std::nullopt, true);
    EXPECT_TRUE(r.engine.targetScreens().empty());
}

TEST(Transport, StopAllReleasesTheFreezeAndFadeOutAllDoesNot) {
    Rig r;
    auto& c = r.withCues(1);
    c.setFrozen(true);
    c.fadeOutAll();
    // The fade leaves the picture frozen and, as the next check shows, writes no line under Stop.
    EXPECT_TRUE(r.engine.frozen());
    EXPECT_TRUE(r.logTexts(QStringLiteral("Stop")).empty());
    c.stopAll();
    EXPECT_FALSE(r.engine.frozen());
    c.setOutputVisible(true);
    c.setOutputVisible(false);
    EXPECT_EQ(r.logTexts(QStringLiteral("Uscite")),
              (std::vector<QString>{QStringLiteral("Uscite accese"), QStringLiteral("Uscite spente")}));
    EXPECT_FALSE(c.outputVisible());
}

// Whether a cell's media are there is looked at on the file runner, never on
// the main thread: the column plays once the check is back, as the disk
// stands when the check runs, and columns play in the order they were asked.
TEST(Transport, GridColumnsCheckMediaOnTheFileRunner) {
    Rig r;
    HeldWork files;
    auto s = r.services();
    s.files = &files;
    // Built by hand so that the media checks go to the held runner. The hook that records the
    // commands therefore has to be set here as well.
    r.controller = std::make_unique<ShowController>(s);
    auto& c = *r.controller;
    c.onCommand = [&r](const ShowCommand& command) { r.sent.push_back(command); };
    const QString path = r.dir.path() + QStringLiteral("/arriva.png");
    Cue late = Rig::cue(QStringLiteral("1"), CueKind::image);
    late.filePath = path;
    late.gridColumn = 0;
    Cue title = Rig::cue(QStringLiteral("2"), CueKind::text);
    title.gridColumn = 1;
    c.setCues({late, title});
    c.setGridEmptyStops(false);
    r.forget();

    c.playColumn(0);
    c.playColumn(1);
    EXPECT_TRUE(r.engine.calls.empty());  // nothing decided on the main thread
    // One job for each column, the second having no media file. They stay here until the test
    // finishes them, in the order it chooses.
    ASSERT_EQ(files.jobs.size(), 2u);
    {
        // The file appears after the column was asked for and before its check runs. Cue 1 plays
        // below, so the check saw the file.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The second column's check finishes first: it waits for the first.
    files.finish(1);
    EXPECT_TRUE(r.engine.calls.empty());
    files.finish(0);
    EXPECT_EQ(r.engine.calls, (std::vector<std::string>{"go 1 crossfade 1", "go 2 crossfade 1"}));
    EXPECT_EQ(r.sent.size(), 2u);  // the two column commands, nothing fired mirrored

    // A cell deleted while its check runs plays nothing.
    r.forget();
    c.playColumn(0);
    c.setCues({title});
    // Drops the calls caused by the new list, so that what remains comes from the finished check.
    r.engine.clearCalls();
    files.finishAll();
    EXPECT_TRUE(r.engine.calls.empty());
}
