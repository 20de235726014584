// The corner section, the nudge pad, the warp controls and the surface and
// mask sections against the controller and its recording engine: what each
// shows, what each stores, and the edits that must leave the show unedited.

#include "control/ControllerRig.h"
#include "mapping/MappingEdits.h"
#include "mapping/MappingEditorState.h"
#include "mapping/WarpControlsModel.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

using M = MappingMode;
namespace I = MappingItems;

// The members are initialised in declaration order and each is built from an earlier one: the
// controller from the rig, the state from the controller, the edits from the state. Reordering
// them would hand a constructor an object that does not exist yet.
struct EditRig {
    test::Rig rig;
    ShowController& c = rig.make();
    MappingEditorState state{c, nullptr};
    MappingEdits edits{state};

    // The outputs go straight into the engine and the flag is cleared after that, so a test begins
    // with an unedited show. The pixel steps expected below are divided by 1920 and 1080, so these
    // outputs have to count as that size.
    EditRig() {
        rig.engine.setOutputs({OutputConfig(QStringLiteral("Uscita 1")), OutputConfig(QStringLiteral("Uscita 2"))});
        c.setIsDirty(false);
        // Every mode offered, so none falls back when a list empties.
        state.setShowAdvanced(true);
    }
    // Returned by value, so a mapping kept as "before" does not change when a later edit reaches
    // the engine.
    OutputMapping stored(size_t i = 0) const { return rig.engine.outputs()[i].mapping; }
    // Changes the first output behind the back of the edits and the editor state, which is how the
    // tests play another window at work. It clears the dirty flag last, so a flag found set
    // afterwards comes from the code under test. The selection is not adjusted here and may then
    // point at something that is gone.
    void store(const std::function<void(OutputMapping&)>& f) {
        auto o = rig.engine.outputs();
        f(o[0].mapping);
        rig.engine.setOutputs(o);
        c.setIsDirty(false);
    }
    // Builds a fresh model from the warp being edited at this moment. The tests call it again
    // after an edit to see the new warp, and keep an old model when they want controls that were
    // shown before a change.
    WarpControlsModel controls(bool advanced = true) {
        return WarpControlsModel(*state.warpEditing(), state, advanced);
    }
    // The item text must belong to an existing preset, because the lookup gives a null pointer for
    // an unknown one and the result is dereferenced at once. The same holds for the masks below.
    const I::SurfacePreset& surfacePreset(const char* item) { return *I::surfacePresetNamed(QString::fromUtf8(item)); }
    const I::MaskPreset& maskPreset(const char* item) { return *I::maskPresetNamed(QString::fromUtf8(item)); }
};

// Joins label and position into one string per row, so a single comparison covers the texts, their
// order and the number of rows.
QStringList labels(const std::vector<MappingEdits::CornerRow>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.label + QLatin1Char(' ') + r.position;
    return out;
}

// Follows one output from the untouched unit square through a nudge and back, checking at both
// ends that the reset is offered only when there is something to undo.
TEST(CornerSection, NewOutputNudgedAndResetBack) {
    EditRig r;
    EXPECT_EQ(labels(r.edits.cornerRows()),
              (QStringList{"1. Alto sinistra 0.0%  0.0%", "2. Alto destra 100.0%  0.0%",
                           "3. Basso destra 100.0%  100.0%", "4. Basso sinistra 0.0%  100.0%"}));
    EXPECT_TRUE(r.edits.cornerRows()[0].selected);
    EXPECT_FALSE(r.edits.cornerWarning());
    EXPECT_FALSE(r.edits.resetEnabled());

    // A reset of an unwarped output is refused and leaves the show unedited.
    r.edits.reset();
    EXPECT_FALSE(r.c.isDirty());

    // Row 2 is the bottom right corner at (1, 1). One click left with a 20 px step gives 1 −
    // 20/1920 = 0.98958, which the row shows rounded as 99.0%.
    r.edits.selectCornerRow(2);
    r.state.setStepPixels(20);
    r.edits.nudgeButton(-1, 0);
    EXPECT_DOUBLE_EQ(r.stored().corners[2].x, 1 - 20.0 / 1920);
    EXPECT_EQ(r.edits.cornerRows()[2].position, QStringLiteral("99.0%  100.0%"));
    EXPECT_TRUE(r.edits.cornerRows()[2].selected);
    EXPECT_TRUE(r.c.isDirty());
    EXPECT_TRUE(r.edits.resetEnabled());

    // Besides restoring the unit square, the reset takes the selection from corner 2 back to
    // corner 0.
    r.edits.reset();
    EXPECT_EQ(r.stored().corners, unitSquare());
    EXPECT_EQ(r.state.selectedCorner(), 0);
    EXPECT_FALSE(r.edits.resetEnabled());
}

TEST(CornerSection, WarpsHideTheRowsAndResetToAPlainPin) {
    EditRig r;
    // The mask list is assigned anew in both passes, so the count of one below shows that the
    // reset touched the warp and left the masks alone.
    for (WarpKind kind : {WarpKind::mesh, WarpKind::polygon}) {
        r.store([&](OutputMapping& m) {
            m.masks = {MappingMask{}};
            m.warp.switchTo(kind, m.corners);
        });
        EXPECT_TRUE(r.edits.cornerRows().empty());
        EXPECT_FALSE(r.edits.cornerWarning());
        EXPECT_TRUE(r.edits.resetEnabled());
        // A selection other than 0 is needed here, otherwise the check after the reset would pass
        // without the reset having moved it.
        r.state.setSelectedCorner(3);
        r.edits.reset();
        EXPECT_EQ(r.stored().warp, Warp{});
        EXPECT_EQ(r.stored().masks.size(), 1u) << "masks stay";
        EXPECT_EQ(r.state.selectedCorner(), 0);
    }
    // A bow-tie warns; swapped back it does not.
    r.store([](OutputMapping& m) { std::swap(m.corners[0], m.corners[1]); });
    // With the first two corners swapped the outline runs (1, 0), (0, 0), (1, 1), (0, 1), so its
    // two sides become diagonals that cross at (0.5, 0.5).
    EXPECT_TRUE(r.edits.cornerWarning());
    r.store([](OutputMapping& m) { std::swap(m.corners[0], m.corners[1]); });
    EXPECT_FALSE(r.edits.cornerWarning());
    EXPECT_NE(MappingEdits::cornerFooter(true), MappingEdits::cornerFooter(false));
}

// Output polygon, surface and mask all exist at the same time, so a nudge sent to the wrong one
// shows up as a difference in the whole mapping.
TEST(NudgePad, MovesThePointTheModeChooses) {
    EditRig r;
    // Adding a surface selects it, so its id can be read from the state directly afterwards. The
    // mask below is picked up in the same way.
    const QUuid surfaceID = [&] {
        r.edits.addSurface(r.surfacePreset("Al centro"));
        return *r.state.selectedSurfaceID();
    }();
    r.edits.addMask(r.maskPreset("Rettangolo al centro"));
    const QUuid maskID = *r.state.selectedMaskID();
    r.store([](OutputMapping& m) { m.warp.switchTo(WarpKind::polygon, m.corners); });

    // The corners and surfaces modes read the corner index, the masks mode reads the point index.
    // The label is the index plus one and does not look at the length of the list: index 7 on a
    // polygon of four points still reads "pt. 8" although the click moves nothing. The dash stands
    // for a mode with nothing selected to move.
    struct Case {
        const char* what;
        M mode;
        bool surfaceSelected, maskSelected, editSource;
        int corner, point;
        QString label;
        // what moved: 'o' output's polygon target, 's' output's polygon source,
        // 'u' surface corner, 'm' mask point, '-' nothing
        char moved;
    } cases[] = {
        {"projector", M::projector, true, true, false, 0, 0, "—", '-'},
        {"own polygon, targets", M::corners, true, true, false, 1, 0, "pt. 2", 'o'},
        {"own polygon, sources", M::corners, true, true, true, 1, 0, "pt. 2", 's'},
        {"surface selected", M::surfaces, true, true, false, 1, 0, "pt. 2", 'u'},
        {"no surface selected", M::surfaces, false, true, false, 1, 0, "—", '-'},
        {"mask point 3", M::masks, true, true, false, 0, 2, "pt. 3", 'm'},
        {"no mask selected", M::masks, true, false, false, 0, 2, "—", '-'},
        {"point past the warp's end", M::corners, true, true, false, 7, 0, "pt. 8", '-'},
        {"point past the mask's end", M::masks, true, true, false, 0, 9, "pt. 10", '-'},
    };
    for (const auto& c : cases) {
        // All of the state is set again for each row, so no row depends on what the previous one
        // left selected.
        r.state.setMode(c.mode);
        r.state.setSelectedSurfaceID(c.surfaceSelected ? std::optional(surfaceID) : std::nullopt);
        r.state.setSelectedMaskID(c.maskSelected ? std::optional(maskID) : std::nullopt);
        r.state.setEditSource(c.editSource);
        r.state.setSelectedCorner(c.corner);
        r.state.setSelectedPoint(c.point);
        r.state.setStepPixels(5);
        EXPECT_EQ(r.edits.nudgeLabel(), c.label) << c.what;

        // Moves add up over the rows, so the expected mapping starts from what is stored now and
        // not from the presets. The flag is cleared because an earlier row may have set it.
        const OutputMapping before = r.stored();
        r.c.setIsDirty(false);
        r.edits.nudgeButton(0, 1);
        const OutputMapping after = r.stored();
        // The click is one step down, and y grows downwards, so the moved point gains 5/1080,
        // about 0.0046.
        const double dy = 5.0 / 1080;
        OutputMapping want = before;
        switch (c.moved) {
        case 'o': want.warp.polygon->points[1].target.y += dy; break;
        case 's': want.warp.polygon->points[1].source.y += dy; break;
        case 'u': want.surfaces[0].corners[1].y += dy; break;
        case 'm': want.masks[0].points[2].y += dy; break;
        default: break;
        }
        // Comparing whole mappings also catches a second point moved by mistake, which a check of
        // the one expected point would miss.
        EXPECT_EQ(after, want) << c.what;
        // The show counts as edited exactly when the stored mapping differs, so a click without a
        // target must not set the flag.
        EXPECT_EQ(r.c.isDirty(), after != before) << c.what;
    }
}

TEST(NudgePad, ClicksAgainstTheEdgeLeaveTheShowUnedited) {
    EditRig r;
    // The corners lie at (0, 0), (1, 1) and (0, 1), and each direction points out of the picture.
    // The result is clamped to 0…1 and so equals the old position, and an edit that changes
    // nothing must not mark the show as edited.
    struct Case {
        int corner, dx, dy;
    } cases[] = {{0, -1, 0}, {0, 0, -1}, {2, 1, 0}, {3, 0, 1}};
    for (const auto& c : cases) {
        r.state.setSelectedCorner(c.corner);
        r.edits.nudgeButton(c.dx, c.dy);
        EXPECT_FALSE(r.c.isDirty()) << "corner " << c.corner;
        EXPECT_EQ(r.stored().corners, unitSquare());
    }
    // A mask point on the bottom right edge, pushed further out.
    r.edits.addMask(r.maskPreset("Fascia in basso"));
    // Masks mode is needed for the pad to address the mask. Point 2 of the lower band is (1, 1),
    // so both pushes below would leave the picture. The flag is cleared again because adding the
    // mask was itself an edit.
    r.state.setMode(M::masks);
    r.state.setSelectedPoint(2);
    r.c.setIsDirty(false);
    r.edits.nudgeButton(1, 0);
    r.edits.nudgeButton(0, 1);
    EXPECT_FALSE(r.c.isDirty());
    // The push inwards proves that the pad does reach this point, so the two quiet clicks before
    // it were stopped by the edge and not by a wrong target.
    r.edits.nudgeButton(-1, 0);
    EXPECT_TRUE(r.c.isDirty());
    for (int step : {1, 5, 20}) {
        r.state.setStepPixels(step);
        EXPECT_EQ(r.edits.nudgeHelp(), QStringLiteral("Sposta di %1 px").arg(step));
    }
}

// Without the advanced option the picker is hidden for a plain pin but shown for a mesh, since
// hiding it there would leave no way back.
TEST(WarpControls, WhatTheyShowByKind) {
    EditRig r;
    EXPECT_FALSE(r.controls(false).kindPickerShown());
    EXPECT_TRUE(r.controls(true).kindPickerShown());
    EXPECT_FALSE(r.controls(true).meshControlsShown());

    r.store([](OutputMapping& m) { m.warp.switchTo(WarpKind::mesh, m.corners); });
    auto mesh = r.controls(false);
    EXPECT_TRUE(mesh.kindPickerShown()) << "a mesh can always be switched back";
    EXPECT_TRUE(mesh.meshControlsShown());
    // A new mesh has 3 × 3 points and so 2 × 2 cells; 16 pieces means that each cell is cut into
    // 4.
    EXPECT_EQ(mesh.pieces(), 16);
    EXPECT_FALSE(mesh.piecesWarning());

    // A mesh kind whose mesh is gone: only the picker.
    r.store([](OutputMapping& m) { m.warp.mesh.reset(); });
    EXPECT_FALSE(r.controls().meshControlsShown());
    EXPECT_TRUE(r.controls().kindPickerShown());

    // The warp is emptied before the switch, so the polygon is made from the output's corners and
    // nothing of the mesh kind stays behind.
    r.store([](OutputMapping& m) { m.warp = {}; m.warp.switchTo(WarpKind::polygon, m.corners); });
    auto poly = r.controls();
    EXPECT_TRUE(poly.polygonControlsShown());
    EXPECT_EQ(poly.pointCount(), 4);
    EXPECT_TRUE(poly.removeEnabled());
    // The model was built before this selection, yet its label names point 3: the selection is
    // read from the state when the label is asked for, not when the model is made.
    r.state.setSelectedCorner(2);
    EXPECT_EQ(poly.removeLabel(), QStringLiteral("Togli punto 3"));
}

// Runs one warp through mesh and polygon in sequence, so every step starts from what the one
// before stored. Edits that change which point an index means move the selection; the others leave
// it.
TEST(WarpControls, EditsGoThroughTheStoredWarpAndMoveTheSelection) {
    EditRig r;
    r.state.setSelectedCorner(2);
    r.controls().chooseKind(WarpKind::mesh);
    EXPECT_EQ(r.stored().warp.kind, WarpKind::mesh);
    EXPECT_EQ(r.state.selectedCorner(), 0) << "a kind change selects the first point";

    r.state.setSelectedCorner(4);
    r.controls().setCurvature(3);
    EXPECT_EQ(r.stored().warp.mesh->smoothing, 3);
    EXPECT_EQ(r.state.selectedCorner(), 4) << "curvature keeps the selection";

    // Points are numbered along the rows. Index 4 is the middle of a 3 × 3 grid but the top right
    // point once there are 5 columns, so a kept selection would jump to another point; it returns
    // to 0 instead.
    r.controls().setColumns(5);
    EXPECT_EQ(r.stored().warp.mesh->columns, 5);
    EXPECT_EQ(r.stored().warp.mesh->rows, 3);
    EXPECT_EQ(r.state.selectedCorner(), 0);
    r.controls().setRows(9);
    auto c = r.controls();
    // 5 columns and 9 rows make 4 × 8 cells. Curvature 3 cuts each cell into 3 × 3 = 9 pieces, 288
    // in all, which is enough for the warning.
    EXPECT_EQ(c.pieces(), 4 * 8 * 9);
    EXPECT_TRUE(c.piecesWarning());

    // Reset in perspective between the corners, every moved point dropped.
    r.store([](OutputMapping& m) {
        m.corners[1] = {0.9, 0.1};
        m.warp.mesh->points[3] = {0.2, 0.6};
    });
    // The grid is rebuilt with its present 5 × 9 points and curvature 3, from the corners as they
    // are stored now. Its size does not change, so index 6 still means the same place and stays
    // selected.
    r.state.setSelectedCorner(6);
    r.controls().resetGrid();
    EXPECT_EQ(*r.stored().warp.mesh, WarpMesh(5, 9, r.stored().corners, 3));
    EXPECT_EQ(r.state.selectedCorner(), 6);

    // Polygon: the last point of four selected, add, then remove.
    r.controls().chooseKind(WarpKind::polygon);
    // The new point goes behind the selected one, here to index 4 at the end of the list, and
    // becomes the selection. Removing it selects the point before it, index 3.
    r.state.setSelectedCorner(3);
    r.controls().addPoint();
    ASSERT_EQ(r.stored().warp.polygon->points.size(), 5u);
    EXPECT_EQ(r.state.selectedCorner(), 4);
    EXPECT_EQ(r.controls().removeLabel(), QStringLiteral("Togli punto 5"));
    r.controls().removePoint();
    EXPECT_EQ(r.stored().warp.polygon->points.size(), 4u);
    EXPECT_EQ(r.state.selectedCorner(), 3);

    r.controls().applyShape(WarpActions::ReadyShape::triangle);
    EXPECT_EQ(r.stored().warp.polygon->points.size(), 3u);
    EXPECT_EQ(r.state.selectedCorner(), 0);
    EXPECT_FALSE(r.controls().removeEnabled());
    // The polygon is at its minimum of three points, so nothing is removed and the show stays
    // unedited. The selection still steps back from 1 to 0.
    r.state.setSelectedCorner(1);
    r.c.setIsDirty(false);
    r.controls().removePoint();
    EXPECT_FALSE(r.c.isDirty()) << "three points stay";
    EXPECT_EQ(r.state.selectedCorner(), 0);
    // The source of the first triangle point ends up in the middle of the top edge. x may carry
    // rounding and gets a tolerance, while y has to be exactly 0.
    r.controls().fitSources();
    EXPECT_NEAR(r.stored().warp.polygon->points[0].source.x, 0.5, 1e-12);
    EXPECT_EQ(r.stored().warp.polygon->points[0].source.y, 0);
}

// A model can outlive the warp it was built from. Its edits must be checked against the stored
// warp at the time of the call, or an index from the old list would reach past the new one.
TEST(WarpControls, ControlsShownBeforeAnotherViewChangedTheWarp) {
    EditRig r;
    r.store([](OutputMapping& m) { m.warp.switchTo(WarpKind::polygon, m.corners); });
    r.state.setSelectedCorner(3);
    auto shownFour = r.controls();
    // Another window cut the polygon to three points meanwhile.
    r.store([](OutputMapping& m) { m.warp.polygon->points.resize(3); });
    shownFour.addPoint();  // would go at index 4, past the stored three
    EXPECT_EQ(r.stored().warp.polygon->points.size(), 3u);
    EXPECT_FALSE(r.c.isDirty());

    // And dropped the mesh: a resize or curvature changes nothing, the reset builds it.
    r.store([](OutputMapping& m) { m.warp = {}; m.warp.switchTo(WarpKind::mesh, m.corners); });
    auto shownMesh = r.controls();
    r.store([](OutputMapping& m) { m.warp.mesh.reset(); });
    shownMesh.setColumns(4);
    shownMesh.setCurvature(4);
    EXPECT_FALSE(r.c.isDirty());
    // The reset needs no stored mesh, unlike the two edits before it. It builds one with 3
    // columns, so the refused change to 4 has left no trace.
    shownMesh.resetGrid();
    ASSERT_TRUE(r.stored().warp.mesh);
    EXPECT_EQ(r.stored().warp.mesh->columns, 3);
}

// Rows are copies taken when asked for. The test reads them again after a change to see new texts,
// but goes on using the ids of the old rows, which stay valid for the surfaces that remain.
TEST(SurfaceSection, AddNumberSelectDeleteAndCount) {
    EditRig r;
    EXPECT_TRUE(r.edits.surfaceRows().empty());
    EXPECT_FALSE(r.edits.resetToRectangleShown());
    EXPECT_FALSE(r.edits.selectedSurface());

    for (int i = 0; i < 3; ++i) r.edits.addSurface(r.surfacePreset("Al centro"));
    auto rows = r.edits.surfaceRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].name, QStringLiteral("Centro 3"));
    EXPECT_TRUE(rows[2].selected);
    EXPECT_FALSE(rows[0].selected);
    EXPECT_EQ(r.state.selectedCorner(), 0);
    EXPECT_EQ(MappingEdits::shapeHeader(r.edits.selectedSurface()->name), QStringLiteral("Forma di «Centro 3»"));

    // Cues: one points at Centro, none at the others.
    Cue cue;
    // The second cue has no surface at all and must not be counted for any row.
    cue.surfaceID = rows[0].id;
    r.c.setCues({cue, Cue{}});
    rows = r.edits.surfaceRows();
    EXPECT_EQ(rows[0].cues, QStringLiteral("1 cue"));
    EXPECT_EQ(rows[1].cues, QStringLiteral("0 cue"));

    // Deleting another surface keeps the selection; deleting the selected clears it.
    r.edits.deleteSurface(rows[0].id);
    EXPECT_EQ(r.state.selectedSurfaceID(), rows[2].id);
    EXPECT_EQ(r.c.cues()[0].surfaceID, rows[0].id) << "cues keep their surface";
    // The list now holds "Centro 2" and "Centro 3". Two names begin with the base, so the new one
    // gets number 3 as well: names may repeat, and only the id tells surfaces apart.
    r.edits.addSurface(r.surfacePreset("Al centro"));
    EXPECT_EQ(r.edits.surfaceRows().back().name, QStringLiteral("Centro 3")) << "two names counted";
    r.edits.deleteSurface(*r.state.selectedSurfaceID());
    EXPECT_FALSE(r.state.selectedSurfaceID());

    // The renamed surface still begins with "Destra", so it counts as one and the preset added
    // next becomes number 2.
    r.edits.renameSurface(rows[1].id, QStringLiteral("Destra del palco"));
    r.edits.addSurface(r.surfacePreset("Metà destra"));
    EXPECT_EQ(r.edits.surfaceRows().back().name, QStringLiteral("Destra 2"));
}

TEST(SurfaceSection, ResetToRectangleAndEditsOfVanishedSurfaces) {
    EditRig r;
    r.edits.addSurface(r.surfacePreset("Schermo intero"));
    const QUuid id = *r.state.selectedSurfaceID();
    // The corners are skewed on purpose, and the mesh is built from them, so its points differ
    // from the rectangle the reset makes. All values are exact binary fractions, which allows the
    // exact comparison below.
    r.store([](OutputMapping& m) {
        m.surfaces[0].corners = {{0.25, 0.5}, {0.75, 0.25}, {0.875, 0.75}, {0.125, 0.625}};
        m.surfaces[0].warp.switchTo(WarpKind::mesh, m.surfaces[0].corners);
    });
    const Warp warp = r.stored().surfaces[0].warp;
    // The smallest and largest coordinates are x 0.125…0.875 and y 0.25…0.75; the four new corners
    // are the box they span.
    r.edits.resetToRectangle();
    EXPECT_EQ(r.stored().surfaces[0].corners,
              (std::vector<NormPoint>{{0.125, 0.25}, {0.875, 0.25}, {0.875, 0.75}, {0.125, 0.75}}));
    EXPECT_EQ(r.stored().surfaces[0].warp, warp) << "the warp's own points stay";

    // A surface whose corner list is empty (a show file can hold one).
    r.store([](OutputMapping& m) { m.surfaces[0].corners.clear(); });
    // There is no box around an empty list, so the list stays empty instead of receiving four
    // invented corners.
    r.edits.resetToRectangle();
    EXPECT_FALSE(r.c.isDirty());
    EXPECT_TRUE(r.stored().surfaces[0].corners.empty());

    // Another window deletes the surface; every edit addressed to it changes nothing.
    r.store([](OutputMapping& m) { m.surfaces.clear(); });
    // Whether the button shows depends on the selected id, which is still set, while
    // selectedSurface() looks the surface up and finds none.
    EXPECT_TRUE(r.edits.resetToRectangleShown()) << "still offered";
    r.edits.resetToRectangle();
    r.edits.renameSurface(id, QStringLiteral("Fantasma"));
    // In surfaces mode the warp controls and the nudge pad address the selected surface. Without
    // this line they would edit the output's own warp and corners, and the check would prove
    // nothing.
    r.state.setMode(M::surfaces);
    r.controls().chooseKind(WarpKind::polygon);
    r.edits.nudgeButton(1, 0);
    EXPECT_FALSE(r.c.isDirty());
    EXPECT_FALSE(r.edits.selectedSurface());
}

TEST(SurfaceOverlay, ClickSelectsTheTopmostOutline) {
    EditRig r;
    r.edits.addSurface(r.surfacePreset("Schermo intero"));
    r.edits.addSurface(r.surfacePreset("Al centro"));
    r.edits.addSurface(r.surfacePreset("Metà sinistra"));
    const auto rows = r.edits.surfaceRows();
    const QSizeF canvas(800, 400);
    // On 800 × 400 the centre surface covers x 240…560 and y 100…300, the left one x 40…360 and y
    // 40…360. Where several overlap, the one added last lies on top and wins.
    struct Case {
        QPointF at;
        std::optional<QUuid> id;
    } cases[] = {
        {{400, 200}, rows[1].id},  // inside full and centre: the later
        {{300, 200}, rows[2].id},  // full, centre and left half: the last
        {{700, 40}, rows[0].id},
        {{900, 200}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(r.edits.surfaceAt(c.at, canvas), c.id) << c.at.x() << "," << c.at.y();
    r.state.setSelectedCorner(3);
    EXPECT_TRUE(r.edits.clickSurfaces({700, 40}, canvas));
    EXPECT_EQ(r.state.selectedSurfaceID(), rows[0].id);
    EXPECT_EQ(r.state.selectedCorner(), 0);
    // A click beside all surfaces reports false and keeps the present selection instead of
    // clearing it.
    EXPECT_FALSE(r.edits.clickSurfaces({900, 200}, canvas));
    EXPECT_EQ(r.state.selectedSurfaceID(), rows[0].id);

    // A mesh surface is hit by its border points, not its four corners.
    r.store([](OutputMapping& m) {
        // Point 1 goes to (400, −200) on the canvas, so the border rises as a triangle above the
        // picture. (400, −100) lies inside it; at x = 20 the border only reaches y = −10, so (20,
        // −100) lies outside. The other surfaces are dropped so that none of them can be hit.
        auto& s = m.surfaces[0];
        s.warp.switchTo(WarpKind::mesh, s.corners);
        s.warp.mesh->points[1] = {0.5, -0.5};  // top middle pulled far up
        m.surfaces.resize(1);
    });
    EXPECT_EQ(r.edits.surfaceAt({400, -100}, canvas), rows[0].id) << "inside the pulled border";
    EXPECT_FALSE(r.edits.surfaceAt({20, -100}, canvas).has_value());
}

TEST(MaskSection, AddToggleRenameAndPointButtons) {
    EditRig r;
    EXPECT_TRUE(r.edits.maskRows().empty());
    EXPECT_FALSE(r.edits.pointButtonsShown());

    r.edits.addMask(r.maskPreset("Fascia in alto"));
    r.edits.addMask(r.maskPreset("Fascia in alto"));
    auto rows = r.edits.maskRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, QStringLiteral("Fascia alta 2"));
    EXPECT_TRUE(rows[1].selected);
    EXPECT_EQ(r.state.selectedPoint(), 0);
    EXPECT_EQ(rows[1].countText, QStringLiteral("4 punti"));

    r.edits.setMaskEnabled(rows[0].id, false);
    EXPECT_FALSE(r.stored().masks[0].enabled);
    r.edits.renameMask(rows[0].id, QString());
    EXPECT_EQ(r.stored().masks[0].name, QString()) << "empty names are accepted";

    // Lato destro, point 2 selected: the new third point is (1, 0.5).
    r.edits.addMask(r.maskPreset("Lato destro"));
    // Inserting selects the new point, and removing it selects the one before it. When the first
    // point is removed there is none before it, so the selection stays at 0. Three points are then
    // left, the fewest a mask may be cut down to.
    r.state.setSelectedPoint(1);
    r.edits.insertPoint();
    EXPECT_EQ(r.stored().masks[2].points[2], (NormPoint{1, 0.5}));
    EXPECT_EQ(r.state.selectedPoint(), 2);
    EXPECT_EQ(r.edits.removePointLabel(), QStringLiteral("Togli punto 3"));
    r.edits.removePoint();
    EXPECT_EQ(r.stored().masks[2].points.size(), 4u);
    EXPECT_EQ(r.state.selectedPoint(), 1);
    r.state.setSelectedPoint(0);
    r.edits.removePoint();
    EXPECT_EQ(r.stored().masks[2].points.size(), 3u);
    EXPECT_EQ(r.state.selectedPoint(), 0);
    EXPECT_FALSE(r.edits.removePointEnabled());

    // Deleting another mask keeps the selection; the selected one clears it.
    r.edits.deleteMask(rows[0].id);
    EXPECT_TRUE(r.state.selectedMaskID());
    r.edits.deleteMask(*r.state.selectedMaskID());
    EXPECT_FALSE(r.state.selectedMaskID());
    EXPECT_FALSE(r.edits.pointButtonsShown());
}

TEST(MaskSection, EmptyMasksAndVanishedMasksLeaveTheShowUnedited) {
    EditRig r;
    MappingMask empty;
    empty.name = QStringLiteral("Vuota");
    // The stored copy keeps the id of the local mask, so the mask can be selected by it. With no
    // points there is no edge to split and nothing to remove, nudge or drag.
    r.store([&](OutputMapping& m) { m.masks = {empty}; });
    r.edits.selectMask(empty.id);
    r.edits.insertPoint();
    r.edits.removePoint();
    r.state.setMode(M::masks);
    r.edits.nudgeButton(1, 0);
    r.edits.dragMaskPoint(0, {10, 10}, {800, 400});
    EXPECT_FALSE(r.c.isDirty());
    EXPECT_TRUE(r.stored().masks[0].points.empty());
    EXPECT_EQ(r.edits.maskRows()[0].countText, QStringLiteral("0 punti"));

    // Another window deleted the selected mask.
    r.edits.addMask(r.maskPreset("Lato sinistro"));
    const QUuid id = *r.state.selectedMaskID();
    r.store([](OutputMapping& m) { m.masks.clear(); });
    // The point buttons go away with the mask although its id is still selected; the rectangle
    // reset of a vanished surface, in contrast, stays on offer.
    EXPECT_FALSE(r.edits.pointButtonsShown());
    r.edits.setMaskEnabled(id, false);
    r.edits.renameMask(id, QStringLiteral("Fantasma"));
    // This call names the mask by id, while the insertion and the nudge go through the selection.
    // Both ways have to cope with an id that is no longer in the list.
    r.edits.setMaskPoint(id, 0, {1, 1}, {10, 10});
    r.edits.insertPoint();
    r.edits.nudgeButton(0, 1);
    EXPECT_FALSE(r.c.isDirty());
}

TEST(MaskOverlay, DragsFollowThePointerAndClicksPickTheTopmost) {
    EditRig r;
    r.edits.addMask(r.maskPreset("Lato sinistro"));
    r.edits.addMask(r.maskPreset("Rettangolo al centro"));
    const auto rows = r.edits.maskRows();
    const QSizeF canvas(800, 400);

    // The drags act on the selected mask, the one added last. Positions are divided by the canvas
    // size and clamped: (−50, 900) gives (−0.0625, 2.25) and is stored as (0, 1). The dragged
    // index is selected even when nothing can be stored.
    struct Drag {
        const char* what;
        int index;
        QPointF at;
        QSizeF canvas;
        int selectedAfter;
        std::optional<NormPoint> stored;
    } drags[] = {
        {"inside", 2, {400, 300}, canvas, 2, NormPoint{0.5, 0.75}},
        {"left of and below the canvas", 1, {-50, 900}, canvas, 1, NormPoint{0, 1}},
        {"zero-width canvas only selects", 3, {10, 10}, {0, 400}, 3, std::nullopt},
        {"index past the end selects, stores nothing", 9, {10, 10}, canvas, 9, std::nullopt},
    };
    for (const auto& d : drags) {
        // Read again for each drag, because the stored ones add up.
        const auto before = r.stored().masks[1].points;
        r.edits.dragMaskPoint(d.index, d.at, d.canvas);
        EXPECT_EQ(r.state.selectedPoint(), d.selectedAfter) << d.what;
        auto want = before;
        if (d.stored) want[size_t(d.index)] = *d.stored;
        EXPECT_EQ(r.stored().masks[1].points, want) << d.what;
    }

    // Left band 0…0.1 overlaps nothing; the centre rectangle above it wins where both lie.
    r.store([](OutputMapping& m) { m.masks[1].points = {{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}}; });
    // (20, 200) is (0.025, 0.5) and lies in both masks, so the order of the list decides. (600,
    // 200) has x = 0.75 and lies in neither.
    EXPECT_EQ(r.edits.maskAt({20, 200}, canvas), rows[1].id);
    EXPECT_EQ(r.edits.maskAt({600, 200}, canvas), std::nullopt);
    EXPECT_TRUE(r.edits.clickMasks({20, 200}, canvas));
    r.store([](OutputMapping& m) { std::swap(m.masks[0], m.masks[1]); });
    EXPECT_EQ(r.edits.maskAt({20, 200}, canvas), rows[0].id) << "later in the list lies above";
    // The click has to change two things here, the mask and the point. The point starts at 2 so
    // that its return to 0 can be seen.
    r.state.setSelectedPoint(2);
    EXPECT_TRUE(r.edits.clickMasks({20, 200}, canvas));
    EXPECT_EQ(r.state.selectedMaskID(), rows[0].id);
    EXPECT_EQ(r.state.selectedPoint(), 0);
}

}  // namespace
}  // namespace zevor
