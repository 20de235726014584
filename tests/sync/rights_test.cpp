// Operator rights: which of the 39 actions a set of rights allows, by line where lines count,
// the summary text and the strict JSON form.
#include "sync/OperatorRights.h"

#include "model/Cue.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::sync;
using Action = ShowCommand::Action;

namespace {

// Checks OperatorRights::allows against every action, first with one flag at a time and then with
// lines. The full list comes from casting 0 up to the action count, so it relies on the enum's
// values being consecutive from 0. Rights by line need the show's cue list as well, because a
// command carries only a cue id. The last test covers the summary text and the strict JSON form.
std::vector<Action> allActions() {
    std::vector<Action> out;
    for (size_t i = 0; i < kShowCommandActionCount; ++i) out.push_back(Action(i));
    return out;
}

// A range test, right only while the board actions stay next to each other in the enum. The count
// of 12 checked below fails if another action slips in between.
bool isBoard(Action a) { return a >= Action::boardEliminate && a <= Action::boardReset; }

std::vector<Cue> cuesOnLines() {
    std::vector<Cue> cues;
    for (CueLayer l : {CueLayer::background, CueLayer::main, CueLayer::windows, CueLayer::overlay}) {
        Cue c;
        c.layer = l;
        cues.push_back(c);
    }
    return cues;
}

// Only the id goes into the command; the line is found through the cue list given to allows().
ShowCommand onCue(Action a, const Cue& c) {
    ShowCommand s(a);
    s.cueID = c.id;
    return s;
}

}  // namespace

TEST(OperatorRights, FlagsAloneAllowExactlyTheirActions) {
    const OperatorRights none;
    const OperatorRights show{true, false, false, {}};
    const OperatorRights board{false, true, false, {}};
    const OperatorRights master{false, false, true, {}};
    int boardCount = 0;
    for (Action a : allActions()) {
        const ShowCommand c(a);
        const bool isMaster = a == Action::masterVolume || a == Action::masterVideo;
        // An empty cue list is enough here, since the flags do not depend on cues.
        EXPECT_FALSE(none.allows(c, {})) << rawValue(a);
        // The show flag covers all that is neither board nor master: 39 - 12 - 2 = 25 actions.
        EXPECT_EQ(show.allows(c, {}), !isBoard(a) && !isMaster) << rawValue(a);
        EXPECT_EQ(board.allows(c, {}), isBoard(a)) << rawValue(a);
        EXPECT_EQ(master.allows(c, {}), isMaster) << rawValue(a);
        boardCount += isBoard(a);
    }
    EXPECT_EQ(boardCount, 12);
    EXPECT_EQ(allActions().size(), 39u);
}

TEST(OperatorRights, LinesAllowTheirCuesAndNothingElse) {
    const auto cues = cuesOnLines();
    const OperatorRights mainOnly{false, false, false, {2}};
    EXPECT_TRUE(mainOnly.allows(onCue(Action::play, cues[1]), cues));
    EXPECT_TRUE(mainOnly.allows(onCue(Action::stopCue, cues[1]), cues));
    EXPECT_FALSE(mainOnly.allows(onCue(Action::play, cues[0]), cues));
    EXPECT_FALSE(mainOnly.allows(onCue(Action::stopCue, cues[3]), cues));
    // stopLayer names its line by number instead of by cue, and without a number it is refused.
    ShowCommand layer(Action::stopLayer);
    layer.number = 2;
    EXPECT_TRUE(mainOnly.allows(layer, cues));
    layer.number = 3;
    EXPECT_FALSE(mainOnly.allows(layer, cues));
    EXPECT_FALSE(mainOnly.allows(ShowCommand(Action::stopLayer), cues));
    // These name no single line, so holding one line is not enough.
    for (Action a : {Action::playColumn, Action::go, Action::trigger})
        EXPECT_FALSE(mainOnly.allows(ShowCommand(a), cues)) << rawValue(a);
    // A cue that is not in the top-level list, or none: only `show` allows it.
    Cue inside;
    inside.layer = CueLayer::main;
    EXPECT_FALSE(mainOnly.allows(onCue(Action::play, inside), cues));
    EXPECT_FALSE(mainOnly.allows(ShowCommand(Action::play), cues));
    const OperatorRights show{true, false, false, {}};
    EXPECT_TRUE(show.allows(ShowCommand(Action::play), cues));
    // Every line for playColumn, in any order; a line outside 1…4 matches nothing.
    EXPECT_TRUE((OperatorRights{false, false, false, {4, 3, 2, 1}}.allows(ShowCommand(Action::playColumn), cues)));
    // Unlike playColumn, go needs the show flag even when all four lines are held.
    EXPECT_FALSE((OperatorRights{false, false, false, {4, 3, 2, 1}}.allows(ShowCommand(Action::go), cues)));
    EXPECT_FALSE((OperatorRights{false, false, false, {1, 2, 3}}.allows(ShowCommand(Action::playColumn), cues)));
    layer.number = 5;
    EXPECT_FALSE((OperatorRights{false, false, false, {5}}.allows(layer, cues)));
    // An unknown action name is refused even with the show flag.
    EXPECT_FALSE(allowsAction(show, "explode"));
    EXPECT_TRUE(allowsAction(show, "go"));
}

TEST(OperatorRights, SummaryAndJson) {
    EXPECT_EQ(OperatorRights{}.summary(), QStringLiteral("niente (solo guardare)"));
    EXPECT_EQ((OperatorRights{true, false, false, {}}.summary()), QStringLiteral("comandi show"));
    EXPECT_EQ((OperatorRights{true, false, true, {3, 1}}.summary()),
              QStringLiteral("comandi show · linee Sfondo, Finestre · master"));
    EXPECT_EQ((OperatorRights{true, true, true, {4, 2, 2}}.summary()),
              QStringLiteral("comandi show · linee Principale, Sovraimpressioni · tabellone · master"));

    const OperatorRights r{true, false, true, {2, 1}};
    EXPECT_EQ(OperatorRights::decode(r.encoded()), r);
    // Equality counts the order of lines, so the round trip above also proves that encoding keeps
    // 2, 1 as it is.
    EXPECT_NE((OperatorRights{false, false, false, {1, 2}}), (OperatorRights{false, false, false, {2, 1}}));
    // In turn: layers missing, a number in place of a boolean, a line given as text, an array in
    // place of an object, and broken JSON.
    for (const char* bad : {R"({"show":true,"board":false,"master":false})",
                            R"({"show":1,"board":false,"master":false,"layers":[]})",
                            R"({"show":true,"board":false,"master":false,"layers":["1"]})", "[]", "{"})
        EXPECT_FALSE(OperatorRights::decode(QByteArray(bad))) << bad;
}
