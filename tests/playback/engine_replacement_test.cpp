// Which clips a GO replaces: grid play (layersStack) × the new cue on top ×
// the old clip's layer, on-top flag and kind × the screens both play on.
#include "engine_support.h"

using namespace zevor;
using namespace zevor::test;

namespace {

// Partial means the old clip stays on air but gives up the screens it shares with the new cue.
enum class Fate { replaced, stays, partial };
// Unscoped so the table below can use the bare names. The value everywhere stands for a cue that
// names no screens, which is not the same as one naming both A and B.
enum Where { onA, onAB, onB, everywhere };

// One old clip met by one GO. The new cue is always a movie on the main layer, so oldLayer alone
// decides whether the two share a layer.
struct ReplacementCase {
    const char* name;
    bool layersStack;
    bool newOnTop;
    CueLayer oldLayer;
    bool oldOnTop;
    bool oldIsBoard;
    Where oldScreens;
    bool goWithoutTargets;  // the new cue has no screens and nothing is targeted
    Fate fate;
};

// Without stacking, a GO replaces what plays on its screens on any layer, except clips on top.
// With stacking, it replaces only its own layer, there even clips on top, unless they are boards.
// A new cue on top replaces nothing. A clip that also plays on B loses only A, and one without
// screens is left alone by a GO to a named screen.
const ReplacementCase kCases[] = {
    {"free: background below is replaced", false, false, CueLayer::background, false, false, onA, false, Fate::replaced},
    {"free: overlay above is replaced", false, false, CueLayer::overlay, false, false, onA, false, Fate::replaced},
    {"free: clip on top stays", false, false, CueLayer::main, true, false, onA, false, Fate::stays},
    {"free: board on top stays", false, false, CueLayer::overlay, true, true, onA, false, Fate::stays},
    {"free: board not on top is replaced", false, false, CueLayer::overlay, false, true, onA, false, Fate::replaced},
    {"stack: other layer stays", true, false, CueLayer::background, false, false, onA, false, Fate::stays},
    {"stack: same layer is replaced", true, false, CueLayer::main, false, false, onA, false, Fate::replaced},
    {"stack: same layer on top is replaced", true, false, CueLayer::main, true, false, onA, false, Fate::replaced},
    {"stack: same layer board on top stays", true, false, CueLayer::main, true, true, onA, false, Fate::stays},
    {"new on top replaces nothing", false, true, CueLayer::main, false, false, onA, false, Fate::stays},
    {"new on top replaces nothing in stack", true, true, CueLayer::main, false, false, onA, false, Fate::stays},
    {"free: clip also on B loses A", false, false, CueLayer::main, false, false, onAB, false, Fate::partial},
    {"stack: clip also on B loses A", true, false, CueLayer::main, false, false, onAB, false, Fate::partial},
    {"stack: other layer on A and B untouched", true, false, CueLayer::windows, false, false, onAB, false, Fate::stays},
    {"free: board on top on A and B untouched", false, false, CueLayer::overlay, true, true, onAB, false, Fate::stays},
    {"free: clip on other screen untouched", false, false, CueLayer::main, false, false, onB, false, Fate::stays},
    {"free: clip everywhere untouched by a screen GO", false, false, CueLayer::main, false, false, everywhere, false, Fate::stays},
    {"no targets: clip on B is replaced", false, false, CueLayer::main, false, false, onB, true, Fate::replaced},
    {"no targets: on-top clip still stays", false, false, CueLayer::main, true, false, onB, true, Fate::stays},
};

}  // namespace

class ReplacementTest : public EngineTest, public ::testing::WithParamInterface<ReplacementCase> {};

TEST_P(ReplacementTest, GoReplacesByTheRule) {
    const ReplacementCase& rc = GetParam();
    engine->setLayersStack(rc.layersStack);

    // A board starts from a text cue and has its kind changed, so it needs no movie; the other
    // cases use one.
    Cue old = rc.oldIsBoard ? text("1", rc.oldLayer) : video("1", rc.oldLayer);
    if (rc.oldIsBoard) old.kind = CueKind::board;
    old.layerOnTop = rc.oldOnTop;
    switch (rc.oldScreens) {
    case onA: old.screenIDs = {A}; break;
    case onAB: old.screenIDs = {A, B}; break;
    case onB: old.screenIDs = {B}; break;
    case everywhere: break;
    }
    engine->go(old);
    ClipPtr oldClip = onAir(old);
    ASSERT_TRUE(oldClip);
    // A copy, because the clip's own list may shrink during the second GO and the comparison needs
    // the state before it.
    const std::vector<QUuid> oldScreens = oldClip->screens;

    Cue next = video("2", CueLayer::main);
    next.layerOnTop = rc.newOnTop;
    // Left without screens, the new cue is not confined to A and so also meets an old clip on B,
    // which a GO to A would not touch.
    if (!rc.goWithoutTargets) next.screenIDs = {A};
    engine->go(next);

    ASSERT_TRUE(onAir(next));
    switch (rc.fate) {
    case Fate::replaced:
        EXPECT_FALSE(onAir(old)) << rc.name;
        break;
    case Fate::stays:
        ASSERT_TRUE(onAir(old)) << rc.name;
        // Being on air is not enough for a clip that stays: lost screens or a lowered opacity
        // would mean the GO had touched it after all.
        EXPECT_EQ(oldClip->screens, oldScreens) << rc.name;
        EXPECT_DOUBLE_EQ(oldClip->opacity, 1) << rc.name;
        break;
    case Fate::partial:
        ASSERT_TRUE(onAir(old)) << rc.name;
        // The clip held from before is checked, so the screens must be taken from the running clip
        // itself; a second clip started on B would not pass.
        EXPECT_EQ(oldClip->screens, std::vector<QUuid>{B}) << rc.name;
        break;
    }
}

// Test names may hold only letters, digits and underscores, so other characters become
// underscores: "free: clip on top stays" turns into free__clip_on_top_stays. Row names must stay
// distinct after this, or two tests would share a name.
INSTANTIATE_TEST_SUITE_P(Engine, ReplacementTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// All five cues are on top, so none replaces another and only the sorting is tested. They start as
// board, m1, over, bg, m2, yet are drawn by rank: background, main, overlay, then the board on
// top, which ranks above another overlay clip started after it.
TEST_F(EngineTest, DrawingOrderFollowsRankThenStartOrder) {
    Cue board = text("board", CueLayer::overlay);
    board.kind = CueKind::board;
    board.layerOnTop = true;
    Cue over = text("over", CueLayer::overlay);
    over.layerOnTop = true;  // so it replaces nothing
    Cue bg = video("bg", CueLayer::background);
    bg.layerOnTop = true;
    Cue main1 = video("m1");
    main1.layerOnTop = true;
    Cue main2 = video("m2");
    main2.layerOnTop = true;
    for (const Cue* c : {&board, &main1, &over, &bg, &main2}) engine->go(*c);
    EXPECT_EQ(onAirNumbers(), (std::vector<QString>{"bg", "m1", "m2", "over", "board"}));

    // Moving a clip to another layer re-sorts, keeping the order within a rank.
    engine->setLayer(CueLayer::overlay, main1.id);
    EXPECT_EQ(onAirNumbers(), (std::vector<QString>{"bg", "m2", "m1", "over", "board"}));
}

// Opacity belongs to the whole clip, so fading it on A would dim B as well. The clip therefore
// stays full on both screens while the new one fades in over it, and gives up A only when the 2 s
// are over: still A and B at 1.9 s, only B at 2.1 s.
TEST_F(EngineTest, PartlyReplacedClipKeepsItsOpacityUntilTheCrossfadeEnds) {
    Cue wide = video("wide");
    wide.screenIDs = {A, B};
    engine->go(wide);
    Cue next = video("next");
    next.screenIDs = {A};
    next.transition = TransitionKind::crossfade;
    next.transitionDuration = 2;
    engine->go(next);
    advance(1.9);
    ClipPtr w = onAir(wide);
    ASSERT_TRUE(w);
    EXPECT_DOUBLE_EQ(w->opacity, 1);
    EXPECT_EQ(w->screens, (std::vector<QUuid>{A, B}));
    advance(0.2);
    ASSERT_TRUE(onAir(wide));
    EXPECT_EQ(w->screens, std::vector<QUuid>{B});
    EXPECT_DOUBLE_EQ(onAir(next)->opacity, 1);
}

// Both cues are on top, so the second GO leaves the first on air. The newest clip is the one
// started last, even when drawn below the other.
TEST_F(EngineTest, NewestClipSkipsLeavingClipsAndBreaksTiesByDrawingOrder) {
    Cue a = video("a");
    a.layerOnTop = true;
    Cue b = video("b", CueLayer::background);
    b.layerOnTop = true;
    engine->go(a);
    engine->go(b);  // drawn below a, started later
    EXPECT_EQ(engine->newestClip()->cue.number, "b");
    // The clock is not advanced after this, so the 1 s fades are still running when newestClip()
    // is asked: a clip on its way out is passed over at once, not only when it has gone.
    engine->fadeOutCue(b.id, 1);
    EXPECT_EQ(engine->newestClip()->cue.number, "a");
    engine->fadeOutCue(a.id, 1);
    EXPECT_FALSE(engine->newestClip());
}
