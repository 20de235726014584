// Every command method builds its command and runs it through the one
// mirrored path: offered to interceptCommand, then to onCommand, once, at the
// outermost level, before its implementation runs.
#include "ControllerRig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zevor;
using namespace zevor::test;
using Action = ShowCommand::Action;

namespace {

// Fixed ids, so that a call and its expected command can name the same screen or prize without
// looking one up in the rig.
const QUuid kScreen("{11111111-2222-4333-8444-555555555555}");
const QUuid kPrize("{99999999-8888-4777-8666-555555555555}");

// One row of the table. `expected` is a function of the rig, not a ready command, because each row
// gets a new Rig and the cue ids are known only once its show exists.
struct MethodCase {
    const char* name;
    std::function<void(Rig&, ShowController&)> call;
    std::function<ShowCommand(Rig&)> expected;
};

// Fields that `fill` leaves alone keep their defaults. Comparing whole commands therefore also
// catches a method that sets a field it should not: boardHighlight without a prize has to equal
// the bare action.
ShowCommand cmd(Action a, std::function<void(ShowCommand&)> fill = {}) {
    ShowCommand c(a);
    if (fill) fill(c);
    return c;
}

// Arguments are expected in the command just as the caller gave them: a T-bar at 1.7 travels as
// 1.7, a master at 1.5 as 1.5, and the offer text keeps its outer spaces. A layer travels as a
// number, 4 for the overlay. A new command method needs a row here to be covered by the three
// tests that walk this table.
std::vector<MethodCase> methodCases() {
    return {
        {"go", [](Rig&, ShowController& c) { c.go(); }, [](Rig&) { return cmd(Action::go); }},
        {"take", [](Rig&, ShowController& c) { c.take(TransitionKind::crossfade); },
         [](Rig&) { return cmd(Action::take, [](auto& x) { x.transition = TransitionKind::crossfade; }); }},
        {"play", [](Rig& r, ShowController& c) { c.play(r.at(0).id, TransitionKind::fadeThroughBlack); },
         [](Rig& r) {
             // Capturing `r` by reference is fine here, since cmd() runs the lambda before it
             // returns.
             return cmd(Action::play, [&](auto& x) {
                 x.cueID = r.at(0).id;
                 x.transition = TransitionKind::fadeThroughBlack;
             });
         }},
        {"trigger without transition", [](Rig& r, ShowController& c) { c.trigger(r.at(0).id, std::nullopt); },
         [](Rig& r) { return cmd(Action::trigger, [&](auto& x) { x.cueID = r.at(0).id; }); }},
        {"trigger with transition", [](Rig& r, ShowController& c) { c.trigger(r.at(0).id, TransitionKind::cut); },
         [](Rig& r) {
             // The row above leaves the transition unset, this one sets it to cut; the two must
             // stay distinguishable in the command.
             return cmd(Action::trigger, [&](auto& x) {
                 x.cueID = r.at(0).id;
                 x.transition = TransitionKind::cut;
             });
         }},
        {"stopCue", [](Rig& r, ShowController& c) { c.stopCue(r.at(0).id, 0.5); },
         [](Rig& r) {
             // Stopping by id and stopping by number are separate actions: this overload sends
             // stopCue, the one taking a number sends stopNumber.
             return cmd(Action::stopCue, [&](auto& x) {
                 x.cueID = r.at(0).id;
                 x.value = 0.5;
             });
         }},
        {"stopAll", [](Rig&, ShowController& c) { c.stopAll(); }, [](Rig&) { return cmd(Action::stopAll); }},
        {"fadeOutAll", [](Rig&, ShowController& c) { c.fadeOutAll(); }, [](Rig&) { return cmd(Action::fadeOutAll); }},
        {"setFrozen", [](Rig&, ShowController& c) { c.setFrozen(true); },
         [](Rig&) { return cmd(Action::freeze, [](auto& x) { x.flag = true; }); }},
        {"goCue", [](Rig&, ShowController& c) { c.goCue(QStringLiteral("3")); },
         [](Rig&) { return cmd(Action::goNumber, [](auto& x) { x.text = QStringLiteral("3"); }); }},
        {"startCue", [](Rig&, ShowController& c) { c.startCue(QStringLiteral("1")); },
         [](Rig&) { return cmd(Action::startNumber, [](auto& x) { x.text = QStringLiteral("1"); }); }},
        {"setStandby", [](Rig&, ShowController& c) { c.setStandby(QStringLiteral("3")); },
         [](Rig&) { return cmd(Action::standbyNumber, [](auto& x) { x.text = QStringLiteral("3"); }); }},
        {"stopCue by number", [](Rig&, ShowController& c) { c.stopCue(QStringLiteral("2")); },
         [](Rig&) { return cmd(Action::stopNumber, [](auto& x) { x.text = QStringLiteral("2"); }); }},
        {"moveStandby", [](Rig&, ShowController& c) { c.moveStandby(-2); },
         [](Rig&) { return cmd(Action::moveStandby, [](auto& x) { x.number = -2; }); }},
        {"moveStandbyToFirst", [](Rig&, ShowController& c) { c.moveStandbyToFirst(false); },
         [](Rig&) { return cmd(Action::standbyEdge, [](auto& x) { x.flag = false; }); }},
        {"beginTBar", [](Rig&, ShowController& c) { c.beginTBar(); }, [](Rig&) { return cmd(Action::tbarBegin); }},
        {"setTBar", [](Rig&, ShowController& c) { c.setTBar(1.7); },
         [](Rig&) { return cmd(Action::tbarMove, [](auto& x) { x.value = 1.7; }); }},
        {"endTBar", [](Rig&, ShowController& c) { c.endTBar(); }, [](Rig&) { return cmd(Action::tbarEnd); }},
        {"playColumn", [](Rig&, ShowController& c) { c.playColumn(4); },
         [](Rig&) { return cmd(Action::playColumn, [](auto& x) { x.number = 4; }); }},
        {"stopLayer", [](Rig&, ShowController& c) { c.stopLayer(CueLayer::overlay); },
         [](Rig&) { return cmd(Action::stopLayer, [](auto& x) { x.number = 4; }); }},
        {"selectTarget adding", [](Rig&, ShowController& c) { c.selectTarget(kScreen, true); },
         [](Rig&) {
             // The screen's id rides in `cueID`, the field other commands use for a cue, and
             // `flag` says whether it is added to the selection.
             return cmd(Action::selectTarget, [](auto& x) {
                 x.cueID = kScreen;
                 x.flag = true;
             });
         }},
        {"selectTarget none", [](Rig&, ShowController& c) { c.selectTarget(std::nullopt, false); },
         [](Rig&) { return cmd(Action::selectTarget, [](auto& x) { x.flag = false; }); }},
        {"fadeOutScreen", [](Rig&, ShowController& c) { c.fadeOutScreen(kScreen); },
         [](Rig&) { return cmd(Action::fadeOutScreen, [](auto& x) { x.cueID = kScreen; }); }},
        {"masterVolume", [](Rig&, ShowController& c) { c.setMasterVolume(1.5); },
         [](Rig&) { return cmd(Action::masterVolume, [](auto& x) { x.value = 1.5; }); }},
        {"masterVideo", [](Rig&, ShowController& c) { c.setMasterVideo(1.5); },
         [](Rig&) { return cmd(Action::masterVideo, [](auto& x) { x.value = 1.5; }); }},
        {"setOutputVisible", [](Rig&, ShowController& c) { c.setOutputVisible(false); },
         [](Rig&) { return cmd(Action::outputVisible, [](auto& x) { x.flag = false; }); }},
        {"nextPage", [](Rig&, ShowController& c) { c.nextPage(); }, [](Rig&) { return cmd(Action::nextPage); }},
        {"previousPage", [](Rig&, ShowController& c) { c.previousPage(); }, [](Rig&) { return cmd(Action::previousPage); }},
        {"boardEliminate", [](Rig& r, ShowController& c) { c.boardEliminate(kPrize, r.at(2).id); },
         [](Rig& r) {
             return cmd(Action::boardEliminate, [&](auto& x) {
                 x.prizeID = kPrize;
                 x.cueID = r.at(2).id;
             });
         }},
        {"boardOpenBox", [](Rig&, ShowController& c) { c.boardOpenBox(7); },
         [](Rig&) { return cmd(Action::boardOpenBox, [](auto& x) { x.number = 7; }); }},
        {"boardConfirmReveal", [](Rig& r, ShowController& c) { c.boardConfirmReveal(r.at(2).id); },
         [](Rig& r) { return cmd(Action::boardConfirm, [&](auto& x) { x.cueID = r.at(2).id; }); }},
        {"boardPress", [](Rig&, ShowController& c) { c.boardPress(3); },
         [](Rig&) { return cmd(Action::boardPress, [](auto& x) { x.number = 3; }); }},
        {"boardHighlight", [](Rig&, ShowController& c) { c.boardHighlight(kPrize); },
         [](Rig&) { return cmd(Action::boardHighlight, [](auto& x) { x.prizeID = kPrize; }); }},
        {"boardHighlight none", [](Rig&, ShowController& c) { c.boardHighlight(std::nullopt); },
         [](Rig&) { return cmd(Action::boardHighlight); }},
        {"boardUndo", [](Rig&, ShowController& c) { c.boardUndo(); }, [](Rig&) { return cmd(Action::boardUndo); }},
        {"boardOfferText", [](Rig&, ShowController& c) { c.boardOfferText(QStringLiteral(" 10.000 € ")); },
         [](Rig&) { return cmd(Action::boardOfferText, [](auto& x) { x.text = QStringLiteral(" 10.000 € "); }); }},
        {"boardOfferShow", [](Rig&, ShowController& c) { c.boardOfferShow(); }, [](Rig&) { return cmd(Action::boardOfferShow); }},
        {"boardOfferAccept", [](Rig&, ShowController& c) { c.boardOfferAccept(); }, [](Rig&) { return cmd(Action::boardOfferAccept); }},
        {"boardOfferRefuse", [](Rig&, ShowController& c) { c.boardOfferRefuse(); }, [](Rig&) { return cmd(Action::boardOfferRefuse); }},
        {"boardOfferHide", [](Rig&, ShowController& c) { c.boardOfferHide(); }, [](Rig&) { return cmd(Action::boardOfferHide); }},
        {"boardResetGame", [](Rig& r, ShowController& c) { c.boardResetGame(r.at(1).id); },
         [](Rig& r) { return cmd(Action::boardReset, [&](auto& x) { x.cueID = r.at(1).id; }); }},
    };
}

// A show of three cues with cue 2 in standby and cue 1 on air.
ShowController& ready(Rig& r) {
    auto& c = r.withCues(3);
    {
        // Preparation must not look like an operator's command, so it runs at a raised depth, and
        // cue 1 is started on the engine directly instead of through the controller.
        ShowController::MirrorScope quiet(c);
        c.setSelection(r.at(1).id);
        r.engine.go(r.at(0));
    }
    // Drops the engine's record of starting cue 1. The tests below depend on empty recorders when
    // they read the first call or check that nothing ran.
    r.forget();
    return c;
}

// The four recorders are empty after ready(), so any entry counts as a run. The log and the beep
// are not emptied there and are compared with values taken before the call. What changes only the
// controller's own state, such as the standby, does not show up here.
bool anythingRan(const Rig& r, size_t logBefore, int beepsBefore) {
    return !r.engine.calls.empty() || !r.automation.calls.empty() || !r.board.calls.empty() ||
           !r.windows.calls.empty() || r.log.entries().size() != logBefore || r.beep.count != beepsBefore;
}

}  // namespace

TEST(CommandPath, EachMethodIsMirroredOnceBeforeItRuns) {
    for (const auto& m : methodCases()) {
        SCOPED_TRACE(m.name);
        // A new rig for each row, so that no method starts from what the previous one left behind.
        Rig r;
        auto& c = ready(r);
        std::vector<size_t> engineCallsAtHook;
        std::vector<int> depthAtHook;
        // Takes the place of the hook that make() installed, which is why it has to fill `sent`
        // itself. It also notes how much has run and how deep the mirror is at the moment of the
        // offer, since neither can be told once the call has returned.
        c.onCommand = [&](const ShowCommand& cmd) {
            r.sent.push_back(cmd);
            engineCallsAtHook.push_back(r.engine.calls.size() + r.board.calls.size() + r.windows.calls.size());
            depthAtHook.push_back(c.mirrorDepth());
        };
        m.call(r, c);
        // Stops the test here on a mismatch, because the lines below read element 0.
        ASSERT_EQ(r.sent.size(), 1u) << testing::PrintToString(r.sentTexts());
        EXPECT_EQ(r.sent[0], m.expected(r)) << r.sent[0].toText();
        // Zero calls at the time of the hook means that the command was passed on before its
        // implementation touched the engine, the board or the windows.
        EXPECT_EQ(engineCallsAtHook[0], 0u);
        // The hook itself still sees depth 0; the depth is raised for the implementation, which is
        // what keeps nested commands from being offered.
        EXPECT_EQ(depthAtHook[0], 0);
        EXPECT_EQ(c.mirrorDepth(), 0);
    }
}

TEST(CommandPath, InsideARaisedDepthNothingIsOfferedAndTheCommandStillRuns) {
    for (const auto& m : methodCases()) {
        SCOPED_TRACE(m.name);
        Rig r;
        auto& c = ready(r);
        int offered = 0;
        // Answers false, so it only counts. Were it called, the command would go on as usual and
        // the count would give it away.
        c.interceptCommand = [&](const ShowCommand&) {
            ++offered;
            return false;
        };
        {
            ShowController::MirrorScope received(c);
            m.call(r, c);
            // The method may undo only the raise it made itself: 1 while the scope is open, 0 once
            // it has closed.
            EXPECT_EQ(c.mirrorDepth(), 1);
        }
        EXPECT_EQ(offered, 0);
        EXPECT_TRUE(r.sent.empty()) << testing::PrintToString(r.sentTexts());
        EXPECT_EQ(c.mirrorDepth(), 0);
    }
    // A command that runs still reaches the engine inside a raised depth.
    Rig r;
    auto& c = ready(r);
    ShowController::MirrorScope received(c);
    c.go();
    // Cue 2 is the standby set by ready(), so it is what go() fires. This shows that a raised
    // depth silences the hooks and not the command.
    EXPECT_EQ(r.engine.calls.front(), "go 2 crossfade 1");
}

TEST(CommandPath, ATakenOverCommandDoesNotRunAndIsNotPassedOn) {
    for (const auto& m : methodCases()) {
        SCOPED_TRACE(m.name);
        Rig r;
        auto& c = ready(r);
        std::vector<ShowCommand> offered;
        // Returning true claims the command. onCommand comes after this hook, so `sent` has to
        // stay empty as well.
        c.interceptCommand = [&](const ShowCommand& cmd) {
            offered.push_back(cmd);
            return true;
        };
        // Read after ready(), so that anything logged or sounded while preparing is not blamed on
        // the method.
        const size_t logBefore = r.log.entries().size();
        const int beepsBefore = r.beep.count;
        const auto standby = c.selection();
        m.call(r, c);
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered[0], m.expected(r));
        EXPECT_TRUE(r.sent.empty());
        EXPECT_FALSE(anythingRan(r, logBefore, beepsBefore)) << testing::PrintToString(r.engine.calls);
        // A moved standby might leave nothing in the recorders, so it is compared on its own.
        EXPECT_EQ(c.selection(), standby);
        EXPECT_FALSE(c.isDirty());
        EXPECT_EQ(c.mirrorDepth(), 0);
    }
}

TEST(CommandPath, BooleanMethodsReportWhetherTheCueExistsAndFalseWhenTakenOver) {
    struct Case {
        const char* name;
        std::function<bool(ShowController&)> call;
        bool expected;
    };
    // The show holds cues 1 to 3, so "9", "x", "4" and an empty number find nothing. beginTBar
    // looks up no cue; it is expected to succeed with cue 1 on air and cue 2 in standby.
    const Case cases[] = {
        {"goCue found", [](ShowController& c) { return c.goCue(QStringLiteral("2")); }, true},
        {"goCue missing", [](ShowController& c) { return c.goCue(QStringLiteral("9")); }, false},
        {"startCue found", [](ShowController& c) { return c.startCue(QStringLiteral("1")); }, true},
        {"startCue missing", [](ShowController& c) { return c.startCue(QStringLiteral("x")); }, false},
        {"setStandby found", [](ShowController& c) { return c.setStandby(QStringLiteral("3")); }, true},
        {"setStandby missing", [](ShowController& c) { return c.setStandby(QString()); }, false},
        {"stopCue found", [](ShowController& c) { return c.stopCue(QStringLiteral("1")); }, true},
        {"stopCue missing", [](ShowController& c) { return c.stopCue(QStringLiteral("4")); }, false},
        {"beginTBar", [](ShowController& c) { return c.beginTBar(); }, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        {
            Rig r;
            auto& c = ready(r);
            EXPECT_EQ(k.call(c), k.expected);
        }
        // A second rig, so that the call made without a hook cannot influence this one.
        Rig r;
        auto& c = ready(r);
        c.interceptCommand = [](const ShowCommand&) { return true; };
        // False even where the cue exists: a caller cannot tell a command that was taken over from
        // a number that was not found.
        EXPECT_FALSE(k.call(c));
    }
}

TEST(CommandPath, TheDepthIsRestoredWhenAnImplementationThrows) {
    Rig r;
    auto& c = ready(r);
    struct Boom {};
    r.board.calls.clear();
    // Only eliminate throws; the other overrides are there because the class cannot be created
    // without them.
    struct ThrowingBoard final : BoardGameService {
        void eliminate(const QUuid&, const std::optional<QUuid>&) override { throw Boom{}; }
        void openBox(int, const std::optional<QUuid>&) override {}
        void confirmReveal(const std::optional<QUuid>&) override {}
        void press(int, const std::optional<QUuid>&) override {}
        void highlight(const std::optional<QUuid>&, const std::optional<QUuid>&) override {}
        void undo(const std::optional<QUuid>&) override {}
        void offerText(const QString&, const std::optional<QUuid>&) override {}
        void offerShow(const std::optional<QUuid>&) override {}
        void offerAccept(const std::optional<QUuid>&) override {}
        void offerRefuse(const std::optional<QUuid>&) override {}
        void offerHide(const std::optional<QUuid>&) override {}
        void resetGame(const std::optional<QUuid>&) override {}
    } board;
    // A copy of the rig's services with the board exchanged. The second controller shares the
    // remaining fakes with the first one.
    auto services = r.services();
    services.board = &board;
    ShowController thrower(services);
    EXPECT_THROW(thrower.boardEliminate(kPrize), Boom);
    // If the exception left the depth at 1, every later command would pass for a nested one and
    // would no longer reach the hooks.
    EXPECT_EQ(thrower.mirrorDepth(), 0);
    (void)c;
}

TEST(CommandPath, AHookThatClearsItselfWhileRunningIsSafe) {
    Rig r;
    auto& c = ready(r);
    int calls = 0;
    c.onCommand = [&](const ShowCommand&) {
        ++calls;
        // This assignment drops the very function that is running, and the next line still uses
        // its captured `c`. The controller therefore has to call the hook through something that
        // outlives the assignment, such as a copy.
        c.onCommand = nullptr;  // leaving sync from inside the hook
        c.interceptCommand = nullptr;
    };
    c.go();
    // Finds no hook any more, so the count stays at 1 although the command is given twice.
    c.go();
    EXPECT_EQ(calls, 1);
}

TEST(CommandPath, NestedCommandsAreNotOfferedAgain) {
    Rig r;
    auto& c = ready(r);
    c.goCue(QStringLiteral("3"));  // sets the standby inside, then fires
    c.stopCue(QStringLiteral("1"));
    // Only the outer commands travel. If the standby and the go inside goNumber were passed on
    // too, a linked machine would carry them out once by itself and once more on request, firing
    // the cue twice.
    EXPECT_EQ(r.sentTexts(), (std::vector<std::string>{R"({"action":"goNumber","text":"3"})",
                                                        R"({"action":"stopNumber","text":"1"})"}));
    // Setting the standby prepares cue 3, then it is fired. It is the last of the list, so no cue
    // is left to prepare after it. The fade comes from the separate stop of cue 1.
    EXPECT_EQ(r.engine.calls,
              (std::vector<std::string>{"prepare 3", "go 3 crossfade 1", "prepare -", "fadeOutCue 1 0.3"}));
}
