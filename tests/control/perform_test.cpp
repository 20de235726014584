// perform() turns a received command back into the matching command method,
// with the defaults of absent fields, and drops commands missing a required field.
#include "ControllerRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;
using namespace zevor::test;

namespace {

// The first four hex digits of the two ids differ, 1111 against 9999, so a board call recorded
// with its short form "9999" can only mean the prize. The screen id is expected in full in the
// engine's calls.
const QUuid kScreen("{11111111-2222-4333-8444-555555555555}");
const QUuid kPrize("{99999999-8888-4777-8666-555555555555}");

// Cues 1…3, standby on cue 2, cue 1 on air, a T-bar move running for the
// "tbarMove" and "tbarEnd" cases, a page left for the page cases.
struct Show {
    // Declared before the reference c, because members are initialised in declaration order and c
    // is bound to a controller that r hands back.
    Rig r;
    ShowController& c;
    // The scope raises the mirror depth, so choosing the standby is neither sent nor counted as an
    // edit. Cue 1 is started on the engine directly, which leaves the standby on cue 2. Forgetting
    // comes last: any earlier and the setup's own calls would show up in effects() and fail the
    // cases that expect nothing.
    Show() : c(r.withCues(3)) {
        ShowController::MirrorScope quiet(c);
        c.setSelection(r.at(1).id);
        r.engine.go(r.at(0));
        r.forget();
    }
    // "{cue1}" etc. in a JSON text become the ids of the show.
    ShowCommand command(std::string text) {
        // Placeholders count from 1 and the rig's cues from 0, so "{cue3}" becomes the id of
        // r.at(2).
        for (int i = 0; i < 3; ++i) {
            const std::string key = "{cue" + std::to_string(i + 1) + "}";
            // Each pass searches again from the start of the text, so repeated placeholders are
            // all replaced. The loop ends because an inserted id never contains the placeholder
            // itself.
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), json::uuidText(r.at(i).id).toStdString());
        }
        // The key is deduced as a plain character pointer here, hence the std::string built just
        // to measure its length.
        for (auto [key, id] : {std::pair{"{screen}", kScreen}, std::pair{"{prize}", kPrize}})
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, std::string(key).size(), json::uuidText(id).toStdString());
        return ShowCommand::fromJson(json::parse(text));
    }
    // Calls are grouped by recorder, engine first, then board, windows and automation, not by
    // time. An expected list therefore fixes the order within one recorder but says nothing about
    // the order between two of them.
    std::vector<std::string> effects() const {
        std::vector<std::string> out = r.engine.calls;
        for (const auto& b : r.board.calls) out.push_back("board " + b);
        for (const auto& w : r.windows.calls) out.push_back("windows " + w);
        for (const auto& a : r.automation.calls) out.push_back("automation " + a);
        // One entry however many beeps were counted.
        if (r.beep.count) out.push_back("beep");
        return out;
    }
};

std::string shortId(const QUuid& id) { return id.toString(QUuid::WithoutBraces).left(4).toStdString(); }

}  // namespace

TEST(Perform, EveryActionReachesItsMethodWithTheDefaults) {
    struct Case {
        const char* json;
        std::vector<std::string> effects;  // "{prize}" and "{cue3}" stand for short ids
    };
    // Every row starts from standby on cue 2, which explains the numbers: moveStandby without a
    // number steps +1 to cue 3, and -1 goes to cue 1. A stopCue value of 0 stays 0 and is not
    // taken for an absent one, which gives 0.3. At 1.5 the master video is limited to 1 while the
    // volume passes through. No manual move is begun by the setup, so tbarMove and tbarEnd expect
    // no call.
    const std::vector<Case> cases = {
        {R"({"action":"go"})", {"go 2 crossfade 1", "prepare -"}},
        {R"({"action":"take"})", {"go 2 cut 1", "prepare -"}},
        {R"({"action":"take","transition":"fadeThroughBlack"})", {"go 2 fadeThroughBlack 1", "prepare -"}},
        {R"({"action":"play","cueID":"{cue3}"})", {"go 3 cut 1"}},
        {R"({"action":"trigger","cueID":"{cue3}"})", {"go 3 crossfade 1"}},
        {R"({"action":"trigger","cueID":"{cue3}","transition":"cut"})", {"go 3 cut 1"}},
        {R"({"action":"stopCue","cueID":"{cue1}"})", {"fadeOutCue 1 0.3"}},
        {R"({"action":"stopCue","cueID":"{cue1}","value":0})", {"fadeOutCue 1 0"}},
        {R"({"action":"stopAll"})", {"setFrozen false", "stopAll", "automation stopAllTimelines"}},
        {R"({"action":"fadeOutAll"})", {"fadeOutTargets 1", "automation stopAllTimelines"}},
        {R"({"action":"freeze"})", {"setFrozen false"}},
        {R"({"action":"freeze","flag":true})", {"setFrozen true"}},
        {R"({"action":"standby","cueID":"{cue3}"})", {"prepare 3"}},
        {R"({"action":"standby"})", {"prepare -"}},
        {R"({"action":"goNumber","text":"3"})", {"prepare 3", "go 3 crossfade 1", "prepare -"}},
        {R"({"action":"startNumber","text":"1"})", {"go 1 crossfade 1"}},
        {R"({"action":"standbyNumber","text":"1"})", {"prepare 1"}},
        {R"({"action":"stopNumber","text":"1"})", {"fadeOutCue 1 0.3"}},
        {R"({"action":"moveStandby"})", {"prepare 3"}},
        {R"({"action":"moveStandby","number":-1})", {"prepare 1"}},
        {R"({"action":"standbyEdge"})", {"prepare 1"}},
        {R"({"action":"standbyEdge","flag":false})", {"prepare 3"}},
        {R"({"action":"tbarBegin"})", {"beginManual 2 true"}},
        {R"({"action":"tbarMove"})", {}},
        {R"({"action":"tbarEnd"})", {}},
        {R"({"action":"playColumn","number":0})", {"fadeOutLayer 1 1", "fadeOutLayer 2 1", "fadeOutLayer 3 1", "fadeOutLayer 4 1"}},
        {R"({"action":"stopLayer","number":4})", {"fadeOutLayer 4 1"}},
        {R"({"action":"stopLayer","number":1})", {"fadeOutLayer 1 1"}},
        {R"({"action":"selectTarget","cueID":"{screen}"})", {"setTargetScreens 11111111-2222-4333-8444-555555555555"}},
        {R"({"action":"selectTarget"})", {"setTargetScreens -"}},
        {R"({"action":"fadeOutScreen","cueID":"{screen}"})", {"fadeOut 11111111-2222-4333-8444-555555555555 1"}},
        {R"({"action":"masterVolume","value":1.5})", {"setMasterVolume 1.5"}},
        {R"({"action":"masterVideo","value":1.5})", {"setMasterVideo 1"}},
        {R"({"action":"outputVisible"})", {"windows showOutputs", "windows refreshMonitors"}},
        {R"({"action":"outputVisible","flag":false})", {"windows closeOutputs"}},
        {R"({"action":"nextPage"})", {"turnPage 1 false"}},
        {R"({"action":"previousPage"})", {"turnPage -1 false"}},
        {R"({"action":"boardEliminate","prizeID":"{prize}","cueID":"{cue3}"})", {"board eliminate 9999 {cue3}"}},
        {R"({"action":"boardOpenBox","number":2})", {"board openBox 2 -"}},
        {R"({"action":"boardConfirm","cueID":"{cue3}"})", {"board confirmReveal {cue3}"}},
        {R"({"action":"boardPress","number":5})", {"board press 5 -"}},
        {R"({"action":"boardHighlight","prizeID":"{prize}"})", {"board highlight 9999 -"}},
        {R"({"action":"boardHighlight"})", {"board highlight - -"}},
        {R"({"action":"boardUndo"})", {"board undo -"}},
        {R"({"action":"boardOfferText"})", {"board offerText [] -"}},
        {R"({"action":"boardOfferText","text":"Offerta"})", {"board offerText [Offerta] -"}},
        {R"({"action":"boardOfferShow"})", {"board offerShow -"}},
        {R"({"action":"boardOfferAccept"})", {"board offerAccept -"}},
        {R"({"action":"boardOfferRefuse"})", {"board offerRefuse -"}},
        {R"({"action":"boardOfferHide"})", {"board offerHide -"}},
        {R"({"action":"boardReset","cueID":"{cue3}"})", {"board resetGame {cue3}"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.json);
        // A new show for each row, since many commands move the standby or change what is on air
        // and would alter the next row's result.
        Show s;
        const ShowCommand command = s.command(k.json);
        s.c.perform(command);
        std::vector<std::string> expected;
        for (std::string e : k.effects) {
            // Cue ids come from the rig, so their short form is filled in at run time; the prize
            // id is a constant and its "9999" is written straight into the table. One replacement
            // per string is enough, as no expected call names the cue twice.
            if (auto at = e.find("{cue3}"); at != std::string::npos) e.replace(at, 6, shortId(s.r.at(2).id));
            expected.push_back(e);
        }
        EXPECT_EQ(s.effects(), expected);
        // Performed at depth 0, it is mirrored like any operator command, once.
        EXPECT_LE(s.r.sent.size(), 1u);
    }
}

TEST(Perform, TBarCommandsMoveARunningTransition) {
    Show s;
    s.c.perform(s.command(R"({"action":"tbarBegin"})"));
    // Clears the beginManual call, so the comparison below sees the moves alone.
    s.r.forget();
    s.c.perform(s.command(R"({"action":"tbarMove"})"));
    s.c.perform(s.command(R"({"action":"tbarMove","value":1.7})"));
    s.c.perform(s.command(R"({"action":"tbarMove","value":-0.2})"));
    // An absent value counts as 0, 1.7 is limited to 1 and -0.2 to 0. The limit applies to what
    // the engine gets, not to the command that is sent on.
    EXPECT_EQ(s.r.engine.calls, (std::vector<std::string>{"moveManual 0", "moveManual 1", "moveManual 0"}));
    EXPECT_EQ(s.r.sent.back().value, -0.2);  // carried unchanged
}

TEST(Perform, DropsCommandsMissingARequiredFieldOrOutOfRange) {
    // A null cueID counts as absent. 4294967296 is 2^32, which would turn into 0 if cut to 32
    // bits, and column 0 is valid, so the range has to be checked before narrowing. Layers 0 and 5
    // sit just outside the accepted 1 to 4. The boardEliminate row has a cue but lacks the prize.
    const char* dropped[] = {
        R"({"action":"play"})",
        R"({"action":"trigger"})",
        R"({"action":"stopCue","cueID":null})",
        R"({"action":"goNumber"})",
        R"({"action":"startNumber"})",
        R"({"action":"standbyNumber"})",
        R"({"action":"stopNumber"})",
        R"({"action":"playColumn"})",
        R"({"action":"playColumn","number":4294967296})",
        R"({"action":"stopLayer"})",
        R"({"action":"stopLayer","number":0})",
        R"({"action":"stopLayer","number":5})",
        R"({"action":"fadeOutScreen"})",
        R"({"action":"masterVolume"})",
        R"({"action":"masterVideo"})",
        R"({"action":"boardEliminate","cueID":"{cue1}"})",
        R"({"action":"boardOpenBox"})",
        R"({"action":"boardPress"})",
    };
    for (const char* text : dropped) {
        SCOPED_TRACE(text);
        Show s;
        // Taken after the setup, so the check below concerns only what perform() adds: a dropped
        // command leaves no log entry.
        const size_t logBefore = s.r.log.entries().size();
        s.c.perform(s.command(text));
        EXPECT_TRUE(s.effects().empty()) << testing::PrintToString(s.effects());
        EXPECT_TRUE(s.r.sent.empty());
        EXPECT_EQ(s.r.log.entries().size(), logBefore);
    }
}

TEST(Perform, ValuesThatAreNotFiniteNeverReachTheShow) {
    // NaN compares false with every bound, so a limit made of comparisons alone would let it
    // through; the infinities would instead be limited to a bound and look like real values.
    for (double bad : std::vector<double>{std::nan(""), INFINITY, -INFINITY}) {
        for (auto action : {ShowCommand::Action::masterVolume, ShowCommand::Action::masterVideo,
                            ShowCommand::Action::tbarMove, ShowCommand::Action::stopCue}) {
            Show s;
            // Built directly rather than from text, since JSON has no notation for NaN or
            // infinity.
            ShowCommand c(action);
            c.value = bad;
            // Gives stopCue the cue it requires, leaving the bad value as the only reason to drop
            // it. The other three actions have no need of it.
            c.cueID = s.r.at(0).id;
            s.c.perform(c);
            EXPECT_TRUE(s.effects().empty()) << rawValue(action);
            EXPECT_TRUE(s.r.sent.empty());
            EXPECT_FALSE(s.c.isDirty());
            EXPECT_EQ(s.c.masterVolume(), 1.0);
        }
        // The setters refuse them too, before anything is mirrored.
        Show s;
        s.c.setMasterVolume(bad);
        s.c.setMasterVideo(bad);
        EXPECT_TRUE(s.r.sent.empty());
        EXPECT_EQ(s.c.masterVolume(), 1.0);
        EXPECT_EQ(s.c.masterVideo(), 1.0);
        EXPECT_FALSE(s.c.isDirty());
        // Two refused setters, two log entries, where a command with a missing field is dropped
        // without one.
        EXPECT_EQ(s.r.logTexts(QStringLiteral("Controllo")).size(), 2u);
    }
}

TEST(Perform, AReceivedCommandRunWithRaisedDepthIsNotSentOnAndDoesNotMarkAsEdited) {
    Show s;
    {
        // The braces end the scope before the checks, so both commands run at raised depth and the
        // controller is back to normal afterwards.
        ShowController::MirrorScope fromPrincipal(s.c);
        s.c.perform(s.command(R"({"action":"standby","cueID":"{cue3}"})"));
        s.c.perform(s.command(R"({"action":"go"})"));
    }
    EXPECT_TRUE(s.r.sent.empty());
    EXPECT_FALSE(s.c.isDirty());
    // Raised depth holds back only the sending and the edited mark; the engine is driven as usual,
    // and GO fires the cue 3 just put in standby.
    EXPECT_EQ(s.r.engine.calls, (std::vector<std::string>{"prepare 3", "go 3 crossfade 1", "prepare -"}));
}
