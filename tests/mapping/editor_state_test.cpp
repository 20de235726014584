// The mapping editor's state against the controller and its recording
// engine: the current output, its pixel size, the modes offered and their
// fall-back, the warp target, the source view and the hints.

#include "control/ControllerRig.h"
#include "mapping/MappingEditorState.h"
#include "platform/Displays.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

using M = MappingMode;

// Gives each test a controller whose engine holds three outputs: index 0 is plain, index 1 has one
// mask and index 2 has one surface. The tests choose among them by index to change which modes the
// editor offers.
struct StateRig {
    test::Rig rig;
    // Initialised from `rig`, so it has to be declared after it.
    ShowController& c = rig.make();

    StateRig() {
        OutputConfig plain(QStringLiteral("Semplice"));
        OutputConfig masked(QStringLiteral("Mascherata"));
        masked.mapping.masks.push_back(MappingMask{});
        OutputConfig surfaced(QStringLiteral("Superfici"));
        surfaced.mapping.surfaces.push_back(MappingSurface{});
        rig.engine.setOutputs({plain, masked, surfaced});
    }
    QUuid id(size_t i) const { return rig.engine.outputs()[i].id; }
    // Edits a copy of the list and hands it back whole to the engine, bypassing the editor state,
    // which then has to notice a change made elsewhere.
    void editOutputs(const std::function<void(std::vector<OutputConfig>&)>& f) {
        auto o = rig.engine.outputs();
        f(o);
        rig.engine.setOutputs(o);
    }
};

TEST(MappingEditorStateTest, OpensInDeformationOnTheFirstOutputWithTwoModes) {
    StateRig r;
    MappingEditorState s(r.c, &r.rig.settings);
    EXPECT_EQ(s.mode(), M::corners);
    EXPECT_EQ(s.currentID(), r.id(0));
    EXPECT_EQ(s.visibleModes(), (std::vector<M>{M::projector, M::corners}));
    EXPECT_EQ(s.modePickerWidth(), 236);
    EXPECT_EQ(s.selectedCorner(), 0);
    EXPECT_EQ(s.stepPixels(), 1);
    EXPECT_EQ(s.overlapPercent(), 10);
    EXPECT_FALSE(s.editingOutputID());
    EXPECT_EQ(s.warpTarget(), WarpTarget::main());
}

TEST(MappingEditorStateTest, AdvancedViewIsKeptInTheSettings) {
    StateRig r;
    {
        MappingEditorState s(r.c, &r.rig.settings);
        s.setShowAdvanced(true);
        // Twice the 236 of the picker with two modes.
        EXPECT_EQ(s.modePickerWidth(), 472);
    }
    // The first state is gone by now, so the advanced view can only come from the settings.
    MappingEditorState again(r.c, &r.rig.settings);
    EXPECT_TRUE(again.showAdvanced());
    EXPECT_EQ(r.rig.settings.boolean(QStringLiteral("mappingShowAdvanced"), false), true);
}

// The fall-back hangs on a change in the list of offered modes, not on the mode being absent from
// it. The last row shows this: masks mode is set on an output without masks and survives a rename,
// because the list stays as it was.
TEST(MappingEditorStateTest, ModeFallsBackOnlyWhenTheOfferedModesChange) {
    struct Row {
        const char* what;
        size_t startOutput;
        bool advanced;
        M mode;
        std::function<void(StateRig&, MappingEditorState&)> change;
        M expected;
    };
    const std::vector<Row> rows = {
        {"masks, to an output without masks", 1, false, M::masks,
         [](StateRig& r, MappingEditorState& s) { s.chooseOutput(r.id(0)); }, M::corners},
        {"masks, to another output with masks", 1, false, M::masks,
         [](StateRig& r, MappingEditorState& s) {
             // Output 0 gets a mask before it is chosen, so masks are offered both before and
             // after the switch.
             r.editOutputs([](auto& o) { o[0].mapping.masks.push_back(MappingMask{}); });
             s.chooseOutput(r.id(0));
         },
         M::masks},
        {"surfaces, advanced off without surfaces", 0, true, M::surfaces,
         [](StateRig&, MappingEditorState& s) { s.setShowAdvanced(false); }, M::corners},
        {"surfaces, advanced off with surfaces", 2, true, M::surfaces,
         [](StateRig&, MappingEditorState& s) { s.setShowAdvanced(false); }, M::surfaces},
        {"masks, the last mask removed elsewhere", 1, false, M::masks,
         [](StateRig& r, MappingEditorState&) { r.editOutputs([](auto& o) { o[1].mapping.masks.clear(); }); },
         M::corners},
        {"projector stays whatever changes", 1, true, M::projector,
         [](StateRig& r, MappingEditorState& s) {
             s.setShowAdvanced(false);
             s.chooseOutput(r.id(0));
         },
         M::projector},
        {"masks while nothing changes the list", 0, false, M::masks,
         [](StateRig& r, MappingEditorState&) { r.editOutputs([](auto& o) { o[0].name = "Altro"; }); }, M::masks},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StateRig r;
        MappingEditorState s(r.c, nullptr);
        s.setShowAdvanced(row.advanced);
        s.chooseOutput(r.id(row.startOutput));
        // The mode is set last, because the two calls above may change the offered modes and make
        // an earlier choice fall back.
        s.setMode(row.mode);
        row.change(r, s);
        EXPECT_EQ(s.mode(), row.expected);
    }
}

TEST(MappingEditorStateTest, CurrentOutputFollowsAddsAndRemovalsElsewhere) {
    StateRig r;
    MappingEditorState s(r.c, nullptr);
    int announced = 0;
    QObject::connect(&s, &MappingEditorState::currentOutputChanged, [&] { ++announced; });
    s.chooseOutput(r.id(2));
    EXPECT_EQ(s.current().name, "Superfici");
    EXPECT_EQ(announced, 1);
    const QUuid chosen = r.id(2);
    // Removed by another window: the first output at once, the id kept.
    r.c.removeOutput(chosen);
    // The current output falls back to the first, while editingOutputID() still names the removed
    // one. The fall-back is announced like a choice, which brings the count to 2.
    EXPECT_EQ(s.currentID(), r.id(0));
    EXPECT_EQ(s.editingOutputID(), chosen);
    EXPECT_EQ(announced, 2);

    // Adding an output also selects it and moves to projector mode, whatever the mode was before.
    const QUuid added = s.addOutput();
    EXPECT_EQ(s.currentID(), added);
    EXPECT_EQ(s.mode(), M::projector);
    EXPECT_TRUE(s.current().name.startsWith(QStringLiteral("Uscita ")));
    s.setMode(M::corners);
    s.removeCurrentOutput();
    EXPECT_EQ(s.currentID(), r.id(0));
    // Unlike a removal elsewhere, removing through the state forgets the chosen id, so the first
    // output is current by default.
    EXPECT_FALSE(s.editingOutputID());
    EXPECT_EQ(s.mode(), M::corners);
}

TEST(MappingEditorStateTest, RemoveIsOfferedOnlyWithTwoOutputs) {
    StateRig r;
    MappingEditorState s(r.c, nullptr);
    EXPECT_TRUE(s.removeEnabled());
    // Two removals take the three outputs down to one, the point at which the offer ends.
    s.removeCurrentOutput();
    s.removeCurrentOutput();
    EXPECT_EQ(r.rig.engine.outputs().size(), 1u);
    EXPECT_FALSE(s.removeEnabled());
    s.removeCurrentOutput();  // refused by the controller
    EXPECT_EQ(r.rig.engine.outputs().size(), 1u);
}

TEST(MappingEditorStateTest, OutputSizeFromTheConnectedDisplay) {
    // Ids are derived from display names, so a row can also refer to HDMI-9, which is missing from
    // the connected list.
    const uint32_t hdmi = displayIdForName(QStringLiteral("HDMI-1"));
    const uint32_t dp = displayIdForName(QStringLiteral("DP-1"));
    struct Row {
        const char* what;
        std::optional<uint32_t> display;
        bool windowed;
        QSize expected;
    };
    // The display's own size counts only when it is connected and the output isn't windowed; the
    // other cases give 1920 × 1080. A display reporting 0 × 0 is raised to 1 × 1, so the size
    // never has an empty side.
    const std::vector<Row> rows = {
        {"connected display", hdmi, false, {1280, 800}},
        {"connected but windowed", hdmi, true, {1920, 1080}},
        {"display not connected", displayIdForName(QStringLiteral("HDMI-9")), false, {1920, 1080}},
        {"no display", std::nullopt, false, {1920, 1080}},
        {"display reporting zero", dp, false, {1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StateRig r;
        r.rig.displays.set({{hdmi, QStringLiteral("HDMI-1"), QSize(1280, 800), true},
                            {dp, QStringLiteral("DP-1"), QSize(0, 0), false}});
        r.editOutputs([&](auto& o) {
            o[0].displayID = row.display;
            o[0].windowed = row.windowed;
        });
        // Built after the displays and the output are in place, so it reads the row's situation
        // from the start.
        MappingEditorState s(r.c, nullptr);
        EXPECT_EQ(s.outputSize(), row.expected);
    }
}

TEST(MappingEditorStateTest, WarpTargetShowingSourceAndHints) {
    StateRig r;
    MappingEditorState s(r.c, nullptr);
    const QUuid surface = r.rig.engine.outputs()[2].mapping.surfaces.front().id;
    s.setEditSource(true);
    // Turning the source view on isn't enough: it shows only while the warp is a polygon, so a
    // corner pin and a mesh keep it hidden.
    EXPECT_FALSE(s.showingSource());  // a corner pin
    EXPECT_EQ(s.hint(), "Trascina i punti sulla superficie reale. Le frecce spostano il punto scelto di un passo.");
    s.warpEditing()->setKind(WarpKind::mesh);
    EXPECT_FALSE(s.showingSource());
    s.warpEditing()->setKind(WarpKind::polygon);
    EXPECT_TRUE(s.showingSource());
    EXPECT_EQ(s.hint(), "Immagine non deformata: scegli quale parte prende ogni punto del poligono.");
    s.setEditSource(false);
    EXPECT_FALSE(s.showingSource());
    // Switched on again so that the hidden source in the modes below is due to the mode and not to
    // this switch.
    s.setEditSource(true);

    s.setMode(M::projector);
    EXPECT_FALSE(s.warpTarget());
    EXPECT_FALSE(s.showingSource());
    EXPECT_TRUE(s.hint().startsWith("Ogni uscita è un proiettore"));
    s.setMode(M::masks);
    EXPECT_FALSE(s.warpTarget());
    EXPECT_FALSE(s.showingSource());
    EXPECT_TRUE(s.hint().startsWith("Trascina i punti della maschera"));
    s.setMode(M::surfaces);
    // Surfaces mode has no warp target until a surface is selected; the surface of output 2 then
    // becomes the target.
    EXPECT_FALSE(s.warpTarget());
    EXPECT_TRUE(s.hint().startsWith("Ogni superficie ha la sua forma"));
    s.chooseOutput(r.id(2));
    s.setSelectedSurfaceID(surface);
    EXPECT_EQ(s.warpTarget(), WarpTarget::surface(surface));
    EXPECT_FALSE(s.showingSource());
}

TEST(MappingEditorStateTest, WarningFollowsTheOutputsVisibility) {
    StateRig r;
    MappingEditorState s(r.c, nullptr);
    int changes = 0;
    QObject::connect(&s, &MappingEditorState::changed, [&] { ++changes; });
    r.c.setOutputVisible(false);
    EXPECT_TRUE(s.outputsOffWarning());
    r.c.setOutputVisible(true);
    EXPECT_FALSE(s.outputsOffWarning());
    // Only a lower bound: the test needs the change to be announced, not a certain number of
    // signals.
    EXPECT_GE(changes, 1);
}

TEST(MappingEditorStateTest, EnabledSwitchIsOneMappingChange) {
    StateRig r;
    MappingEditorState s(r.c, nullptr);
    s.chooseOutput(r.id(1));
    s.setMappingEnabled(false);
    EXPECT_FALSE(r.rig.engine.outputs()[1].mapping.enabled);
    // The switch acts on the chosen output alone, so its neighbour must keep its mapping on.
    EXPECT_TRUE(r.rig.engine.outputs()[0].mapping.enabled);
}

}  // namespace
}  // namespace zevor
