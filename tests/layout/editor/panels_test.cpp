// The header, the screens and reference sections and the inspector of the
// selected screen, on the editor without widgets.
#include "EditorRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;
using namespace zevor::test;
using Tool = ScreenLayoutEditor::Tool;
namespace si = screenInspector;

namespace {

// Keeps the order of the vector, so one comparison checks both which screens exist and how they
// are stacked.
std::vector<QString> names(const std::vector<StageScreen>& screens) {
    std::vector<QString> out;
    for (const auto& s : screens) out.push_back(s.name);
    return out;
}

// Needs an exact match and gives -1 when no preset has that name, so callers assert on the result
// before they pass it on.
int presetIndex(const char* name) {
    const auto& p = ScreenLayout::presets();
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i].name == QString::fromUtf8(name)) return int(i);
    return -1;
}

}  // namespace

TEST(LayoutHeader, CanvasFieldsStoreWithinBoundsAndScreensKeepTheirFrames) {
    EditorRig rig;
    rig.withScreens({{0.25, 0.5, 0.5, 0.25}});
    // The bounds are 16 and 16384: 0, -5 and NaN land on the lower one, 100000 on the upper one.
    // 16.4 comes back unchanged, so values inside the range are not rounded to whole pixels.
    struct Case {
        double typed, stored;
    } cases[] = {{0, 16}, {-5, 16}, {3840, 3840}, {100000, 16384}, {NAN, 16}, {16.4, 16.4}};
    for (const auto& c : cases) {
        rig.editor->setCanvasWidth(c.typed);
        rig.editor->setCanvasHeight(c.typed);
        EXPECT_EQ(rig.layout().canvasWidth, c.stored) << c.typed;
        EXPECT_EQ(rig.layout().canvasHeight, c.stored) << c.typed;
        // Frames are fractions of the canvas. A new size changes the pixels a screen covers but
        // must not rewrite these four numbers.
        EXPECT_EQ(rig.layout().screens[0].frame, (NormRect{0.25, 0.5, 0.5, 0.25}));
    }
}

TEST(LayoutHeader, APresetOverScreensAsksFirstAndKeepsTheReference) {
    EditorRig rig;
    // Seven overlapping screens, so that the count in the question's title can be told from a
    // fixed text.
    rig.withScreens({{0, 0, 0.1, 0.1}, {0, 0, 0.2, 0.2}, {0, 0, 0.3, 0.3}, {0, 0, 0.4, 0.4}, {0, 0, 0.5, 0.5},
                     {0, 0, 0.6, 0.6}, {0, 0, 0.7, 0.7}});
    // Set straight on the show, because the preset must replace the screens and leave this path
    // alone.
    rig.show->updateLayout([](ScreenLayout& l) { l.referencePath = QStringLiteral("/pianta.png"); });
    const int two = presetIndex("Due schermi affiancati");
    ASSERT_GE(two, 0);

    // The queued answer is an index into the button list checked below: 0 is "Sostituisci", 1 is
    // "Annulla". It has to be queued before choosePreset(), which has already asked by the time it
    // returns.
    rig.fakes.alerts.queueAnswer(1);  // Annulla
    EXPECT_FALSE(rig.editor->choosePreset(two));
    EXPECT_EQ(rig.layout().screens.size(), 7u);
    // An assert rather than an expect, since reading element 0 of an empty list would be
    // undefined.
    ASSERT_EQ(rig.fakes.alerts.asked().size(), 1u);
    const auto& ask = rig.fakes.alerts.asked()[0];
    EXPECT_EQ(ask.title, QStringLiteral("Sostituire i 7 schermi attuali?"));
    EXPECT_EQ(ask.text, QStringLiteral("I cue perdono le loro destinazioni."));
    EXPECT_EQ(ask.buttons, (QStringList{"Sostituisci", "Annulla"}));

    rig.fakes.alerts.queueAnswer(0);
    EXPECT_TRUE(rig.editor->choosePreset(two));
    EXPECT_EQ(names(rig.layout().screens), (std::vector<QString>{"Sinistra", "Destra"}));
    // The selection moves to the first of the new screens, as the ids from before the replacement
    // no longer exist in the layout.
    EXPECT_EQ(rig.editor->selectedID(), rig.layout().screens[0].id);
    EXPECT_EQ(rig.layout().referencePath, QStringLiteral("/pianta.png"));

    // Without screens it applies at once.
    EditorRig empty;
    empty.withScreens({});
    EXPECT_TRUE(empty.editor->choosePreset(0));
    EXPECT_TRUE(empty.fakes.alerts.asked().empty());
    EXPECT_EQ(empty.layout().screens.size(), 1u);
    // An index past the end of the presets is refused with false.
    EXPECT_FALSE(empty.editor->choosePreset(99));
}

TEST(LayoutScreens, CirclesAreRoundInPixelsAndCountedByPrefix) {
    EditorRig rig;
    rig.withScreens({});
    // Starts on a drawing tool so that the return to the select tool, checked below, is a real
    // change.
    rig.editor->setTool(Tool::shape);
    rig.editor->addCircle();
    ASSERT_EQ(rig.layout().screens.size(), 1u);
    const StageScreen c = rig.layout().screens[0];
    EXPECT_EQ(c.name, QStringLiteral("Cerchio 1"));
    // The circle is 324 pixels across, 0.3 of the 1080 pixel height. On a 1920 pixel width that is
    // 324 / 1920 = 0.16875, and centring gives x = (1 - 0.16875) / 2 = 0.415625. Equal fractions
    // for width and height would draw an ellipse.
    EXPECT_NEAR(c.frame.x, 0.415625, 1e-12);
    EXPECT_NEAR(c.frame.y, 0.35, 1e-12);
    EXPECT_NEAR(c.frame.width, 0.16875, 1e-12);
    EXPECT_NEAR(c.frame.height, 0.3, 1e-12);
    ASSERT_TRUE(c.shape);
    // With 48 points each step is 7.5 degrees, so point 12 below is exactly a quarter turn from
    // point 0. outline() answers in canvas fractions, hence the centre 0.5 plus the 162 pixel
    // radius over each side.
    EXPECT_EQ(c.shape->size(), 48u);
    EXPECT_NEAR(c.outline()[0].x, 0.5 + 162.0 / 1920, 1e-12);  // starts at the rightmost point
    EXPECT_NEAR(c.outline()[12].y, 0.5 + 162.0 / 1080, 1e-12);  // a quarter on: the bottom (y down)
    EXPECT_EQ(rig.editor->selectedID(), c.id);
    EXPECT_EQ(rig.editor->tool(), Tool::select);
    rig.editor->addCircle();
    EXPECT_EQ(rig.layout().screens[1].name, QStringLiteral("Cerchio 2"));
    EXPECT_EQ(rig.layout().screens[1].colorIndex, 1);

    // After the two renames only "Cerchio grande" begins with "Cerchio", because the comparison
    // minds the case. One match plus one gives "Cerchio 2", although it is the third screen;
    // counting the screens, or ignoring case, would give 3.
    rig.editor->rename(rig.layout().screens[0].id, QStringLiteral("Cerchio grande"));
    rig.editor->rename(rig.layout().screens[1].id, QStringLiteral("cerchio"));
    rig.editor->addCircle();
    EXPECT_EQ(rig.layout().screens[2].name, QStringLiteral("Cerchio 2"));
}

TEST(LayoutScreens, RowsRenameLockHideAndDelete) {
    EditorRig rig;
    const auto ids = rig.withScreens({{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}});
    EXPECT_EQ(rig.editor->screensHeader(), QStringLiteral("Schermi (2)"));
    // Names are stored as typed: blanks are not trimmed, and an empty name is not replaced by a
    // default.
    rig.editor->rename(ids[0], QStringLiteral("  "));
    EXPECT_EQ(rig.layout().screens[0].name, QStringLiteral("  "));
    rig.editor->rename(ids[0], QString());
    EXPECT_EQ(rig.layout().screens[0].name, QString());

    rig.editor->toggleLocked(ids[0]);
    rig.editor->toggleEnabled(ids[1]);
    EXPECT_TRUE(rig.layout().screens[0].locked);
    EXPECT_FALSE(rig.layout().screens[1].enabled);
    EXPECT_EQ(ScreenLayoutEditor::lockHelp(true), QStringLiteral("Bloccato: non si sposta. Clic per sbloccare"));
    EXPECT_EQ(ScreenLayoutEditor::lockHelp(false), QStringLiteral("Blocca: non si sposta per sbaglio"));
    EXPECT_EQ(ScreenLayoutEditor::eyeHelp(true), QStringLiteral("Acceso: riceve i cue"));
    EXPECT_EQ(ScreenLayoutEditor::eyeHelp(false), QStringLiteral("Spento: resta nero"));

    rig.editor->setTool(Tool::rectangle);
    // Picking a row also leaves the rectangle tool, so the next drag on the canvas does not draw.
    rig.editor->selectRow(ids[1]);
    EXPECT_EQ(rig.editor->tool(), Tool::select);
    rig.editor->removeScreen(ids[0]);
    EXPECT_EQ(rig.editor->selectedID(), ids[1]);  // another screen: kept
    // This time the removed screen is the selected one, so the selection is cleared and no stale
    // id stays behind.
    rig.editor->removeScreen(ids[1]);
    EXPECT_FALSE(rig.editor->selectedID());
    EXPECT_TRUE(rig.layout().screens.empty());
}

TEST(LayoutReference, OpacityIsHeldRemovingKeepsItAndTheLinesFollow) {
    EditorRig rig;
    // With no reference set there is one line only, the hint; the two literals below join into a
    // single string.
    EXPECT_EQ(rig.editor->referenceLines(),
              QStringList{"Importa (o trascina sulla tela) una pianta, un render o un file Photoshop per disegnare gli "
                          "schermi sopra."});
    rig.show->updateLayout([](ScreenLayout& l) { l.referencePath = QStringLiteral("/non/esiste/pianta.png"); });
    // 0.01 is raised to the floor of 0.05. NaN further down is ignored and leaves 0.3, unlike the
    // canvas fields, where it becomes the lower bound.
    rig.editor->setReferenceOpacity(0.01);
    EXPECT_EQ(rig.layout().referenceOpacity, 0.05);
    rig.editor->setReferenceOpacity(0.3);
    EXPECT_EQ(rig.layout().referenceOpacity, 0.3);
    rig.editor->setReferenceOpacity(NAN);
    EXPECT_EQ(rig.layout().referenceOpacity, 0.3);
    // Only the last part of the path is shown, not its folders.
    EXPECT_EQ(rig.editor->referenceLines()[0], QStringLiteral("File: pianta.png"));

    // Removing clears the path alone. The opacity stays at 0.3, ready for the next reference.
    rig.editor->removeReference();
    EXPECT_FALSE(rig.layout().referencePath);
    EXPECT_EQ(rig.layout().referenceOpacity, 0.3);
}

TEST(LayoutInspector, PixelRowsShowRoundedAndStoreNormalisedFrames) {
    EditorRig rig;
    const auto ids = rig.withScreens({{0.25, 0.5, 0.5, 0.5}});
    rig.editor->setSelectedID(ids[0]);
    const NormRect f = rig.layout().screens[0].frame;
    // Pixels are the fraction times the canvas side, rounded: 0.25 * 1920 = 480.
    EXPECT_EQ(si::shownPixels(f.x, 1920), 480);
    EXPECT_EQ(si::shownPixels(f.y, 1080), 540);
    EXPECT_EQ(si::shownPixels(f.width, 1920), 960);
    EXPECT_EQ(si::shownPixels(f.height, 1080), 540);
    EXPECT_EQ(si::shownPixels(0.5, 5), 3);  // 2.5 away from zero
    EXPECT_EQ(si::shownPixels(-0.5, 5), -3);

    using F = ScreenLayoutEditor::FrameField;
    // The cases build on each other: each edits the frame the one before left, so their order
    // matters. Width 2500 is held to the full width 1, which pushes x from 0.25 to 0. After width
    // 960 (0.5), x = 5000 stops at 1 - 0.5 = 0.5, so the screen stays on the canvas. Height 0
    // becomes the minimum 0.005, and NaN for y becomes 0.
    struct Case {
        F field;
        double pixels;
        NormRect expected;
    } cases[] = {
        {F::width, 2500, {0, 0.5, 1, 0.5}},
        {F::x, -100, {0, 0.5, 1, 0.5}},
        {F::width, 960, {0, 0.5, 0.5, 0.5}},
        {F::x, 5000, {0.5, 0.5, 0.5, 0.5}},
        {F::height, 0, {0.5, 0.5, 0.5, 0.005}},
        {F::y, NAN, {0.5, 0, 0.5, 0.005}},
    };
    for (const auto& c : cases) {
        rig.editor->setFramePixels(c.field, c.pixels);
        const NormRect got = rig.layout().screens[0].frame;
        // The tolerance absorbs the rounding of pixels divided by the canvas side.
        EXPECT_NEAR(got.x, c.expected.x, 1e-12) << int(c.field) << " " << c.pixels;
        EXPECT_NEAR(got.y, c.expected.y, 1e-12) << int(c.field) << " " << c.pixels;
        EXPECT_NEAR(got.width, c.expected.width, 1e-12) << int(c.field) << " " << c.pixels;
        EXPECT_NEAR(got.height, c.expected.height, 1e-12) << int(c.field) << " " << c.pixels;
    }
    // The minimum height is 0.005 * 1080 = 5.4 pixels and shows as 5, so the number shown can
    // differ slightly from what is stored.
    EXPECT_EQ(si::shownPixels(rig.layout().screens[0].frame.height, 1080), 5);

    // A zero canvas converts as one pixel.
    EXPECT_EQ(si::committedFraction(0.5, 0), 0.5);
}

TEST(LayoutInspector, OpacityFeatherColourAndShape) {
    EditorRig rig;
    const auto ids = rig.withScreens({{0.1, 0.1, 0.3, 0.3}});
    rig.editor->setSelectedID(ids[0]);
    // 0.125 is exact in binary, so 12.5% is a true half and shows that percentText() rounds it up.
    rig.editor->setOpacity(0.125);
    EXPECT_EQ(si::percentText(rig.layout().screens[0].opacity), QStringLiteral("13%"));
    // Feather is rounded on the way in: the layout itself holds 13, not just the text.
    rig.editor->setFeather(12.5);
    EXPECT_EQ(rig.layout().screens[0].feather, 13);
    EXPECT_EQ(si::featherText(rig.layout().screens[0].feather), QStringLiteral("13 px"));
    rig.editor->setColor(7);
    EXPECT_EQ(rig.layout().screens[0].colorIndex, 7);
    // 7 is the last colour. 8 is neither stored nor wrapped round to 0.
    rig.editor->setColor(8);
    EXPECT_EQ(rig.layout().screens[0].colorIndex, 7);
    // Entries count from one while the stored index counts from zero.
    EXPECT_EQ(si::colorEntry(0), QStringLiteral("●  1"));
    EXPECT_EQ(si::header(rig.layout().screens[0]), QStringLiteral("«S1»"));
    rig.editor->setLocked(true);
    EXPECT_TRUE(rig.layout().screens[0].locked);

    rig.editor->convertToShape();
    const StageScreen shaped = rig.layout().screens[0];
    EXPECT_TRUE(si::isShaped(shaped));
    // The points are relative to the frame, clockwise from the top left, so a new shape covers
    // exactly the rectangle it came from.
    EXPECT_EQ(*shaped.shape, (std::vector<NormPoint>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // Going back drops the points only; the frame was not touched by either conversion.
    rig.editor->makeRectangular();
    EXPECT_FALSE(rig.layout().screens[0].shape);
    EXPECT_EQ(rig.layout().screens[0].frame, (NormRect{0.1, 0.1, 0.3, 0.3}));

    // Nothing selected: nothing changes.
    rig.editor->setSelectedID(std::nullopt);
    // Taken by value, so it is a snapshot. Comparing whole layouts also catches a stray duplicate
    // or a changed order.
    const ScreenLayout before = rig.layout();
    rig.editor->setOpacity(0.5);
    rig.editor->duplicateSelected();
    rig.editor->order(ScreenLayoutEditor::Order::back);
    EXPECT_EQ(rig.layout(), before);
}

TEST(LayoutInspector, OrderButtonsFollowTheStackingIndex) {
    // Index 0 is the back of the stack and count - 1 the front. The first two flags belong to the
    // moves towards the front, the last two to those towards the back, so a lone screen has none.
    struct Case {
        int index, count;
        std::array<bool, 4> enabled;
    } cases[] = {{0, 1, {false, false, false, false}}, {2, 3, {false, false, true, true}},
                 {0, 3, {true, true, false, false}},   {1, 3, {true, true, true, true}}};
    for (const auto& c : cases) EXPECT_EQ(si::orderEnabled(c.index, c.count), c.enabled) << c.index << "/" << c.count;

    EditorRig rig;
    const auto ids = rig.withScreens({{0, 0, 0.1, 0.1}, {0, 0, 0.2, 0.2}, {0, 0, 0.3, 0.3}});
    rig.editor->setSelectedID(ids[0]);
    using O = ScreenLayoutEditor::Order;
    // One step swaps S1 with its neighbour, while front takes it to the end of the vector, which
    // is drawn on top.
    rig.editor->order(O::forward);
    EXPECT_EQ(names(rig.layout().screens), (std::vector<QString>{"S2", "S1", "S3"}));
    rig.editor->order(O::front);
    EXPECT_EQ(names(rig.layout().screens), (std::vector<QString>{"S2", "S3", "S1"}));
    EXPECT_EQ(rig.editor->orderEnabled(), (std::array<bool, 4>{false, false, true, true}));
    rig.editor->order(O::front);  // disabled: no change
    // S1 is still last after the ignored move, so one step back puts it between S2 and S3.
    rig.editor->order(O::backward);
    EXPECT_EQ(names(rig.layout().screens), (std::vector<QString>{"S2", "S1", "S3"}));
    rig.editor->order(O::back);
    EXPECT_EQ(names(rig.layout().screens), (std::vector<QString>{"S1", "S2", "S3"}));
}

TEST(LayoutInspector, DuplicatesStayOnTheCanvasAndRoutingReachesTheController) {
    EditorRig rig;
    // A copy is shifted by 0.02 both ways. Here x would be 0.81 and the right edge 1.01, so x is
    // held at 1 - 0.2 = 0.8, while y has room and moves to 0.12.
    const auto ids = rig.withScreens({{0.79, 0.1, 0.2, 0.3}});
    rig.show->updateScreen(ids[0], [](StageScreen& s) {
        s.name = QStringLiteral("Fondale");
        s.feather = 7;
        s.enabled = false;
    });
    rig.editor->setSelectedID(ids[0]);
    rig.editor->duplicateSelected();
    ASSERT_EQ(rig.layout().screens.size(), 2u);
    const StageScreen copy = rig.layout().screens[1];
    EXPECT_NE(copy.id, ids[0]);
    EXPECT_EQ(copy.name, QStringLiteral("Fondale copia"));
    EXPECT_NEAR(copy.frame.x, 0.8, 1e-12);
    EXPECT_NEAR(copy.frame.y, 0.12, 1e-12);
    EXPECT_EQ(copy.colorIndex, 1);
    EXPECT_EQ(copy.feather, 7);
    EXPECT_FALSE(copy.enabled);
    EXPECT_EQ(rig.editor->selectedID(), copy.id);
    // The copy is now the selected screen, so this duplicates the copy and the suffix is added
    // twice.
    rig.editor->duplicateSelected();
    EXPECT_EQ(rig.layout().screens[2].name, QStringLiteral("Fondale copia copia"));

    // The rig's engine must offer at least one output, as front() on an empty list is undefined.
    const QUuid out = rig.engine.outputs().front().id;
    rig.editor->showSelectedOn(out);
    // The output takes the frame of the selected screen, the third one, as its region, and
    // targeting sends that screen's id alone.
    EXPECT_EQ(rig.engine.outputs().front().region, rig.layout().screens[2].frame);
    rig.editor->targetSelected();
    EXPECT_EQ(rig.engine.targetScreens(), std::vector<QUuid>{rig.layout().screens[2].id});
}
