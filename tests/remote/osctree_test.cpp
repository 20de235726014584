// The OSC command tree: address and arguments to the commands that reach the
// controller's command path, and the handled flag.
#include "remote/OscCommandTree.h"

#include "control/ControllerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zevor {
namespace {

using test::Rig;

// Stores each call as one line of text, so the order of calls, the converted index and the clamped
// value are checked by a single vector comparison.
struct RecordingModulation final : RemoteModulation {
    void tap() override { calls.push_back("tap"); }
    void setBPM(double v) override { calls.push_back("bpm " + QString::number(v).toStdString()); }
    // The index arrives counted from zero: /vostrane/macro/4 is recorded as "macro 3".
    void setMacro(int i, double v) override {
        calls.push_back("macro " + std::to_string(i) + " " + QString::number(v).toStdString());
    }
    std::vector<std::string> calls;
};

// These four fix the argument's type through the parameter type. The tree must treat i32(12) and
// f64(12.0) alike, while str("12") given to /vostrane/go names a cue instead of acting as a press.
OSCArgument i32(int32_t v) { return {v}; }
OSCArgument f32(float v) { return {v}; }
OSCArgument f64(double v) { return {v}; }
OSCArgument str(const char* v) { return {QString::fromUtf8(v)}; }

// An empty argument list is a case of its own: /vostrane/go without arguments fires, with i32(0)
// it does not.
OSCMessage msg(const char* address, std::vector<OSCArgument> args = {}) {
    return {QString::fromUtf8(address), std::move(args)};
}

// Cues 1, 2, 12, 12.5, 12A and a board cue of sixteen prizes.
void showOfCues(Rig& r) {
    auto& c = r.make();
    std::vector<Cue> cues;
    // Cue numbers are text, so "12", "12.5" and "12A" are three different cues that a lookup must
    // not mix up.
    for (const char* n : {"1", "2", "12", "12.5", "12A"}) cues.push_back(Rig::cue(QString::fromUtf8(n)));
    Cue board = Rig::cue(QStringLiteral("B"), CueKind::board);
    board.board = BoardSpec{};
    cues.push_back(board);
    {
        // The inner block ends this scope before forget() runs.
        ShowController::MirrorScope quiet(c);
        c.setCues(std::move(cues));
    }
    // Drops what the setup sent, so that a test's expected list holds its own commands and nothing
    // else.
    r.forget();
}

TEST(OscCommandTree, AddressesGiveTheirCommands) {
    // NaN is tried in both roles. As a press it counts as not pressed, so /vostrane/go is handled
    // and sends nothing; as a level for /vostrane/master it is refused.
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        // Addresses match in either case and with doubled slashes, and "/vostrane/cue/12/go/now"
        // still works with its extra part. The cue number keeps its own spelling, as "12A" does.
        OSCMessage message;
        // Handled does not mean that something was sent. A release such as /vostrane/stop with 0
        // is understood and gives true with no command, while /vostrane/go with "99" sends
        // goNumber and still gives false, because the show has no such cue.
        bool handled;
        // Exact command texts in order. They show the value after conversion: master 1.7 is sent
        // as 1.0 and -0.2 as 0.0, whereas an infinite level is refused rather than clamped. A
        // standby of 5e9 sends nothing, since it has no cue number text.
        std::vector<std::string> sent;
        // Calls that go to the modulation instead of the controller. Tempo is capped, 9000
        // becoming 300, and macro values too, 2 becoming 1. Macros run from 1 to 4 in the address,
        // so 0 and 5 are refused.
        std::vector<std::string> modulation = {};
    } cases[] = {
        {msg("/vostrane/go"), true, {R"({"action":"go"})"}},
        {msg("/VOSTRANE/GO"), true, {R"({"action":"go"})"}},
        {msg("//vostrane//go"), true, {R"({"action":"go"})"}},
        {msg("/vostrane/go", {i32(0)}), true, {}},
        {msg("/vostrane/go", {f32(nanF)}), true, {}},
        {msg("/vostrane/go", {str("12")}), true, {R"({"action":"goNumber","text":"12"})"}},
        {msg("/vostrane/go", {str("99")}), false, {R"({"action":"goNumber","text":"99"})"}},
        {msg("/vostrane"), false, {}},
        {msg("/other/go"), false, {}},
        {msg("/"), false, {}},
        {msg("/vostrane/launch"), false, {}},
        {msg("/vostrane/stop"), true, {R"({"action":"stopAll"})"}},
        {msg("/vostrane/stop", {i32(0)}), true, {}},
        {msg("/vostrane/ftb"), true, {R"({"action":"fadeOutAll"})"}},
        {msg("/vostrane/fadeout"), true, {R"({"action":"fadeOutAll"})"}},
        {msg("/vostrane/cut"), true, {R"({"action":"take","transition":"cut"})"}},
        {msg("/vostrane/mix"), true, {R"({"action":"take","transition":"crossfade"})"}},
        {msg("/vostrane/throughblack"), true, {R"({"action":"take","transition":"fadeThroughBlack"})"}},
        {msg("/vostrane/next"), true, {R"({"action":"moveStandby","number":1})"}},
        {msg("/vostrane/prev"), true, {R"({"action":"moveStandby","number":-1})"}},
        {msg("/vostrane/previous"), true, {R"({"action":"moveStandby","number":-1})"}},
        {msg("/vostrane/standby", {i32(12)}), true, {R"({"action":"standbyNumber","text":"12"})"}},
        {msg("/vostrane/standby", {f64(12.0)}), true, {R"({"action":"standbyNumber","text":"12"})"}},
        {msg("/vostrane/standby", {f32(12.5f)}), true, {R"({"action":"standbyNumber","text":"12.5"})"}},
        {msg("/vostrane/standby", {str("12A")}), true, {R"({"action":"standbyNumber","text":"12A"})"}},
        {msg("/vostrane/standby"), false, {}},
        {msg("/vostrane/standby", {f64(inf)}), false, {}},
        {msg("/vostrane/standby", {f64(5e9)}), false, {}},
        {msg("/vostrane/output", {i32(0)}), true, {R"({"action":"outputVisible","flag":false})"}},
        {msg("/vostrane/output", {i32(1)}), true, {R"({"action":"outputVisible","flag":true})"}},
        {msg("/vostrane/output"), true, {R"({"action":"outputVisible","flag":true})"}},  // from hidden
        {msg("/vostrane/master", {f32(1.7f)}), true, {R"({"action":"masterVolume","value":1.0})"}},
        {msg("/vostrane/master", {f64(-0.2)}), true, {R"({"action":"masterVolume","value":0.0})"}},
        {msg("/vostrane/master", {f64(0.25)}), true, {R"({"action":"masterVolume","value":0.25})"}},
        {msg("/vostrane/master", {str("forte")}), false, {}},
        {msg("/vostrane/master", {f32(nanF)}), false, {}},
        {msg("/vostrane/master", {str("nan")}), false, {}},
        {msg("/vostrane/master"), false, {}},
        {msg("/vostrane/mastervideo", {f64(3)}), true, {R"({"action":"masterVideo","value":1.0})"}},
        {msg("/vostrane/mastervideo", {f64(-inf)}), false, {}},
        {msg("/vostrane/freeze", {i32(1)}), true, {R"({"action":"freeze","flag":true})"}},
        {msg("/vostrane/freeze"), true, {R"({"action":"freeze","flag":true})"}},
        {msg("/vostrane/tap"), true, {}, {"tap"}},
        {msg("/vostrane/tap", {i32(0)}), true, {}, {}},
        {msg("/vostrane/bpm", {f64(128)}), true, {}, {"bpm 128"}},
        {msg("/vostrane/bpm", {f64(9000)}), true, {}, {"bpm 300"}},
        {msg("/vostrane/bpm", {str("veloce")}), false, {}, {}},
        {msg("/vostrane/macro/4", {f64(0.5)}), true, {}, {"macro 3 0.5"}},
        {msg("/vostrane/macro/1", {f64(2)}), true, {}, {"macro 0 1"}},
        {msg("/vostrane/macro/5", {f64(0.5)}), false, {}, {}},
        {msg("/vostrane/macro/0", {f64(0.5)}), false, {}, {}},
        {msg("/vostrane/macro", {f64(0.5)}), false, {}, {}},
        {msg("/vostrane/macro/2"), false, {}, {}},
        {msg("/vostrane/board/7", {i32(1)}), true, {R"({"action":"boardPress","number":7})"}},
        {msg("/vostrane/board/7", {i32(0)}), true, {}},
        {msg("/vostrane/board/0", {i32(1)}), false, {}},
        {msg("/vostrane/board/-3"), false, {}},
        {msg("/vostrane/board"), false, {}},
        {msg("/vostrane/board/undo"), true, {R"({"action":"boardUndo"})"}},
        {msg("/vostrane/board/confirm"), true, {R"({"action":"boardConfirm"})"}},
        {msg("/vostrane/board/offer/show"), true, {R"({"action":"boardOfferShow"})"}},
        {msg("/vostrane/board/offer/accept"), true, {R"({"action":"boardOfferAccept"})"}},
        {msg("/vostrane/board/offer/refuse"), true, {R"({"action":"boardOfferRefuse"})"}},
        {msg("/vostrane/board/offer/hide"), true, {R"({"action":"boardOfferHide"})"}},
        {msg("/vostrane/board/offer"), false, {}},
        {msg("/vostrane/board/offer/juggle"), false, {}},
        {msg("/vostrane/board/offer/text", {str("50.000")}), true, {R"({"action":"boardOfferText","text":"50.000"})"}},
        {msg("/vostrane/board/offer/text", {i32(3)}), false, {}},
        {msg("/vostrane/board/highlight", {i32(0)}), true, {}},
        {msg("/vostrane/board/highlight", {i32(99)}), false, {}},
        {msg("/vostrane/board/highlight", {f64(-1)}), false, {}},
        {msg("/vostrane/board/highlight", {f32(nanF)}), true, {}},  // a NaN is no press
        {msg("/vostrane/board/highlight", {f64(1e300)}), false, {}},
        {msg("/vostrane/board/highlight"), false, {}},
        {msg("/vostrane/cue/12A/go"), true, {R"({"action":"goNumber","text":"12A"})"}},
        {msg("/vostrane/cue/12/GO"), true, {R"({"action":"goNumber","text":"12"})"}},
        {msg("/vostrane/cue/12/go/now"), true, {R"({"action":"goNumber","text":"12"})"}},
        {msg("/vostrane/cue/12/start"), true, {R"({"action":"startNumber","text":"12"})"}},
        {msg("/vostrane/cue/12/standby"), true, {R"({"action":"standbyNumber","text":"12"})"}},
        {msg("/vostrane/cue/12/stop"), true, {R"({"action":"stopNumber","text":"12"})"}},
        {msg("/vostrane/cue/12/go", {i32(0)}), true, {}},
        {msg("/vostrane/cue/77/go"), false, {R"({"action":"goNumber","text":"77"})"}},
        {msg("/vostrane/cue/12/pause"), false, {}},
        {msg("/vostrane/cue/12"), false, {}},
    };
    for (const auto& c : cases) {
        // A new rig for each case, because messages without an argument toggle: /vostrane/output
        // gives true from hidden and /vostrane/freeze gives true from unfrozen. State left by an
        // earlier case would flip those results.
        Rig r;
        showOfCues(r);
        RemoteTBar tbar;
        RecordingModulation modulation;
        // Names the failing case, since the checks below share the same lines for the whole table.
        const QString what = c.message.description();
        EXPECT_EQ(dispatchOSC(c.message, {*r.controller, tbar, &modulation}), c.handled) << what.toStdString();
        EXPECT_EQ(r.sentTexts(), c.sent) << what.toStdString();
        EXPECT_EQ(modulation.calls, c.modulation) << what.toStdString();
    }
}

TEST(OscCommandTree, HighlightPicksThePrizeByPosition) {
    Rig r;
    showOfCues(r);
    RemoteTBar tbar;
    // showOfCues adds the board cue last. The reference holds as long as the cue list is not
    // replaced.
    const Cue& board = r.controller->cues().back();
    // The position counts from one and its fraction is cut off: 2.9 becomes 2, which is prizes[1].
    // Rounding would give 3 and select prizes[2].
    ASSERT_TRUE(dispatchOSC(msg("/vostrane/board/highlight", {f64(2.9)}), {*r.controller, tbar}));
    ASSERT_EQ(r.sent.size(), 1u);
    // The command carries the prize's id, not its position, so it is compared with the id in the
    // show.
    EXPECT_EQ(r.sent[0].prizeID, board.board->prizes[1].id);
}

TEST(OscCommandTree, WithoutABoardHighlightAndTempoChangeNothing) {
    Rig r;
    // Two cues and no board among them, so there is no prize for the highlight to refer to.
    r.withCues(2);
    RemoteTBar tbar;
    EXPECT_FALSE(dispatchOSC(msg("/vostrane/board/highlight", {i32(1)}), {*r.controller, tbar}));
    // No modulation is passed here. The tap still counts as handled and must not need one.
    EXPECT_TRUE(dispatchOSC(msg("/vostrane/tap"), {*r.controller, tbar}));
    EXPECT_TRUE(r.sentTexts().empty());
}

TEST(OscCommandTree, CueNumberTexts) {
    const struct {
        // Whole values lose their decimals and fractions keep the short form, 0.1 and not a long
        // expansion. The limit lies at 1e9 on both sides: 999999999 still has a text, while 1e9,
        // -1e9, NaN and infinity give an empty one.
        double value;
        const char* text;
    } cases[] = {{12, "12"}, {12.5, "12.5"}, {-3, "-3"}, {0.1, "0.1"}, {1e9, ""}, {-1e9, ""},
                 {999999999, "999999999"}, {std::nan(""), ""}, {HUGE_VAL, ""}};
    for (const auto& c : cases) EXPECT_EQ(cueNumberText(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(RemoteTBar, RunsFromWhicheverEndItRestsAt) {
    Rig r;
    r.withCues(2);
    // A new bar rests at 0. Positions are measured from the end where it rests, so the same fader
    // value means different progress after a completed run.
    RemoteTBar tbar;
    auto& show = *r.controller;
    // Puts a cue on standby for the bar to bring in; forget() then removes that command from the
    // record.
    ASSERT_TRUE(show.setStandby(QStringLiteral("1")));
    r.forget();
    // Too close to the rest end to begin, so jitter of a resting fader starts no transition.
    tbar.move(0.02, show);
    EXPECT_TRUE(r.sentTexts().empty());
    tbar.move(0.5, show);
    EXPECT_TRUE(show.engine().hasManualTransition());
    // Near enough to the far end to complete: the manual transition ends and the rest end moves
    // from 0 to 1.
    tbar.move(0.98, show);
    EXPECT_FALSE(show.engine().hasManualTransition());
    EXPECT_EQ(tbar.rest(), 1);
    r.forget();
    // The first run used up its standby, so the run in the other direction gets cue 2.
    ASSERT_TRUE(show.setStandby(QStringLiteral("2")));
    r.forget();
    tbar.move(0.99, show);  // near the rest end: nothing
    EXPECT_TRUE(r.sentTexts().empty());
    tbar.move(0.4, show);  // position 0.6 from the other end
    EXPECT_TRUE(show.engine().hasManualTransition());
    // Position 0 seen from the rest end at 1. The transition is dropped, and rest() staying at 1
    // shows that the run did not count as completed.
    tbar.move(1.0, show);  // back to rest without completing
    EXPECT_FALSE(show.engine().hasManualTransition());
    EXPECT_EQ(tbar.rest(), 1);
    // NaN has no position along the bar and must not start a transition.
    tbar.move(std::nan(""), show);
    EXPECT_FALSE(show.engine().hasManualTransition());
}

}  // namespace
}  // namespace zevor
