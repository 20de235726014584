/*
 * Drives the screen layout editor and checks the results in the layout held by the fake engine. An
 * edit goes from the editor through the ShowController to the engine, and the rig's layout() reads
 * it back there. Tests that need screens put them into the engine with withScreens and then use
 * the returned ids. Frames and points are fractions of the canvas from 0 to 1, with y growing
 * downwards. The static conversions are checked without a rig, and the reference picture tests run
 * the event loop until the editor signals.
 */
#include "EditorRig.h"

#include "model/Cue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zevor;
using namespace zevor::test;
using Tool = ScreenLayoutEditor::Tool;
using Dir = ScreenLayoutEditor::Direction;

namespace {

std::vector<QString> names(const std::vector<StageScreen>& screens) {
    std::vector<QString> out;
    for (const auto& s : screens) out.push_back(s.name);
    return out;
}

// Frames come out of sums and differences of decimal fractions that mostly have no exact double,
// so they are compared within 1e-12, far below a pixel.
void expectRect(const NormRect& a, const NormRect& b) {
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.width, b.width, 1e-12);
    EXPECT_NEAR(a.height, b.height, 1e-12);
}

}  // namespace

TEST(LayoutEditorTools, RawValuesRoundTripAndUnknownGivesNone) {
    ASSERT_EQ(ScreenLayoutEditor::tools().size(), 3u);
    const char* raws[] = {"select", "rectangle", "shape"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ScreenLayoutEditor::rawValue(ScreenLayoutEditor::tools()[i]), QString::fromLatin1(raws[i]));
        EXPECT_EQ(ScreenLayoutEditor::toolFromRaw(QString::fromLatin1(raws[i])), ScreenLayoutEditor::tools()[i]);
    }
    // Raw values have to match exactly: another case, a shortened word or a leading space gives no
    // tool.
    for (const char* bad : {"", "Select", "rect", "polygon", " shape"})
        EXPECT_FALSE(ScreenLayoutEditor::toolFromRaw(QString::fromLatin1(bad)).has_value()) << bad;
}

// Each axis is handled on its own: divided by its size if that is above 1, then clamped to 0..1.
// (300, -1) on 200 × 100 gives 1.5 and -0.01, clamped to 1 and 0. (0.5, 40) on 1 × 80 keeps x at
// 0.5 and divides y to 0.5.
TEST(LayoutEditorConversions, CanvasPointDividesOnlyAboveOneAndClamps) {
    struct Case {
        QPointF at;
        QSizeF size;
        NormPoint want;
    } cases[] = {
        {{100, 50}, {200, 100}, {0.5, 0.5}},
        {{-20, 150}, {200, 100}, {0, 1}},      // dragged off the canvas
        {{300, -1}, {200, 100}, {1, 0}},
        {{0.4, 0.7}, {0, 0}, {0.4, 0.7}},      // empty canvas: no division
        {{5, 5}, {1, 1}, {1, 1}},              // size 1 is not divided by either
        {{0.5, 40}, {1, 80}, {0.5, 0.5}},
    };
    for (const auto& c : cases) {
        const NormPoint p = ScreenLayoutEditor::canvasPoint(c.at, c.size);
        EXPECT_DOUBLE_EQ(p.x, c.want.x) << c.at.x() << " in " << c.size.width();
        EXPECT_DOUBLE_EQ(p.y, c.want.y) << c.at.y() << " in " << c.size.height();
    }
    // For NaN and infinity only the range is fixed, not the value. A NaN let through would fail
    // here, since comparisons with it are false.
    const NormPoint nan = ScreenLayoutEditor::canvasPoint({qQNaN(), qInf()}, {100, 100});
    EXPECT_GE(nan.x, 0);
    EXPECT_LE(nan.x, 1);
    EXPECT_GE(nan.y, 0);
    EXPECT_LE(nan.y, 1);
}

// The tolerance is 8 divided by the drawn size of each axis: 8 / 800 = 0.01 and 8 / 400 = 0.02. A
// size of 0 counts as 1, which avoids a division by zero.
TEST(LayoutEditorConversions, SnapToleranceIsEightPointsPerAxis) {
    EXPECT_EQ(ScreenLayoutEditor::snapTolerance({800, 400}), QPointF(0.01, 0.02));
    EXPECT_EQ(ScreenLayoutEditor::snapTolerance({1, 0}), QPointF(8, 8));
}

// The size is brought into 0.005..1 first, then the origin into 0..1 minus that size. In the last
// case 0.001 grows to 0.005, so the origin 1.0 goes back to 0.995; using the old size would stop
// at 0.999 and let the screen stick out.
TEST(LayoutEditorConversions, FrameClampKeepsScreensInsideAndAboveMinimum) {
    struct Case {
        NormRect in, out;
    } cases[] = {
        {{0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        {{-0.2, -0.1, 0.3, 0.4}, {0, 0, 0.3, 0.4}},
        {{0.9, 0.8, 0.3, 0.4}, {0.7, 0.6, 0.3, 0.4}},
        {{0.5, 0.5, 0, -1}, {0.5, 0.5, 0.005, 0.005}},
        {{0.5, 0.5, 2, 3}, {0, 0, 1, 1}},
        {{1.0, 1.0, 0.001, 0.001}, {0.995, 0.995, 0.005, 0.005}},
    };
    for (const auto& c : cases) expectRect(ScreenLayoutEditor::clampFrame(c.in), c.out);
}

// The tighter side decides: 1000 × 1000 is bounded by its width and gives 1000 × 562.5, while 1000
// × 300 is bounded by its height and gives about 533.3 × 300. A zero or negative side gives an
// empty canvas.
TEST(LayoutEditorConversions, CanvasFitsAtTheLayoutAspect) {
    EXPECT_EQ(ScreenLayoutEditor::fittedCanvas({1000, 1000}, 1920, 1080), QSizeF(1000, 1000 * 1080.0 / 1920));
    EXPECT_EQ(ScreenLayoutEditor::fittedCanvas({1000, 300}, 1920, 1080), QSizeF(300 * 1920.0 / 1080, 300));
    EXPECT_EQ(ScreenLayoutEditor::fittedCanvas({0, 300}, 1920, 1080), QSizeF(0, 0));
    EXPECT_EQ(ScreenLayoutEditor::fittedCanvas({300, -1}, 1920, 1080), QSizeF(0, 0));
    EXPECT_EQ(ScreenLayoutEditor::fittedCanvas({400, 400}, 100, 0), QSizeF(400, 4));  // height taken as at least 1
}

TEST(LayoutEditor, SnapAndReferencePersistAndStartOn) {
    EditorRig rig;
    EXPECT_TRUE(rig.editor->snap());
    EXPECT_TRUE(rig.editor->showReference());
    rig.editor->setSnap(false);
    rig.editor->setShowReference(false);
    EXPECT_EQ(rig.settings.value("layoutSnap"), QVariant(false));
    EXPECT_EQ(rig.settings.value("layoutShowReference"), QVariant(false));
    // A second editor on the same settings stands for the next start and has to read both switches
    // from the stored values.
    ScreenLayoutEditor second(*rig.show, &rig.settings);
    EXPECT_FALSE(second.snap());
    EXPECT_FALSE(second.showReference());
}

// The number is the count of present screens plus one, with no look at the names in use. After
// Schermo 1 is deleted one screen is left, so the next is number 2 again; names are no key, ids
// are.
TEST(LayoutEditor, NextNameCountsScreensAndMayRepeat) {
    EditorRig rig;
    EXPECT_EQ(rig.editor->nextName(), "Schermo 1");
    rig.editor->addScreen(rig.editor->newRectangularScreen({0, 0, 0.2, 0.2}));
    rig.editor->addScreen(rig.editor->newRectangularScreen({0.5, 0, 0.2, 0.2}));
    EXPECT_EQ(names(rig.layout().screens), (std::vector<QString>{"Schermo 1", "Schermo 2"}));
    rig.editor->setSelectedID(rig.layout().screens[0].id);
    rig.editor->deleteSelected();
    rig.editor->addScreen(rig.editor->newRectangularScreen({0, 0.5, 0.2, 0.2}));
    EXPECT_EQ(names(rig.layout().screens), (std::vector<QString>{"Schermo 2", "Schermo 2"}));
}

// newRectangularScreen only builds the screen, with the number of existing screens, here 1, as its
// colour index. addScreen is what stores it, selects it and puts the tool back to select.
TEST(LayoutEditor, AddScreenAppendsOnTopSelectsAndReturnsToSelect) {
    EditorRig rig;
    rig.withScreens({{0, 0, 0.5, 0.5}});
    rig.editor->setTool(Tool::rectangle);
    const StageScreen s = rig.editor->newRectangularScreen({0.1, 0.1, 0.3, 0.3});
    EXPECT_EQ(s.colorIndex, 1);
    EXPECT_TRUE(s.enabled);
    EXPECT_FALSE(s.locked);
    EXPECT_FALSE(s.shape.has_value());
    rig.editor->addScreen(s);
    ASSERT_EQ(rig.layout().screens.size(), 2u);
    EXPECT_EQ(rig.layout().screens.back().id, s.id);
    EXPECT_EQ(rig.editor->selectedID(), s.id);
    EXPECT_EQ(rig.editor->tool(), Tool::select);
    // withScreens sets the engine's layout without calling the controller, so it is up to
    // addScreen to mark the show as changed.
    EXPECT_TRUE(rig.show->isDirty());
}

TEST(LayoutEditor, FinishPolygonNeedsThreePoints) {
    EditorRig rig;
    rig.editor->setTool(Tool::shape);
    rig.editor->appendPolygonPoint({0.1, 0.1});
    rig.editor->appendPolygonPoint({0.5, 0.1});
    // Two points enclose no area, so the call must leave points and tool as they are and the
    // drawing can go on.
    rig.editor->finishPolygon();
    EXPECT_TRUE(rig.layout().screens.empty());
    EXPECT_EQ(rig.editor->polygon().size(), 2u);
    EXPECT_EQ(rig.editor->tool(), Tool::shape);

    rig.editor->appendPolygonPoint({0.3, 0.5});
    rig.editor->finishPolygon();
    ASSERT_EQ(rig.layout().screens.size(), 1u);
    const StageScreen& s = rig.layout().screens[0];
    EXPECT_EQ(s.name, "Schermo 1");
    EXPECT_EQ(s.colorIndex, 0);
    // The frame is the box around the points, from 0.1 to 0.5 on both axes. The shape is stored in
    // fractions of that frame, so the third point (0.3, 0.5) becomes (0.2 / 0.4, 0.4 / 0.4) =
    // (0.5, 1).
    expectRect(s.frame, {0.1, 0.1, 0.4, 0.4});
    ASSERT_TRUE(s.shape.has_value());
    ASSERT_EQ(s.shape->size(), 3u);
    EXPECT_NEAR((*s.shape)[2].x, 0.5, 1e-12);
    EXPECT_NEAR((*s.shape)[2].y, 1, 1e-12);
    EXPECT_TRUE(rig.editor->polygon().empty());
    EXPECT_EQ(rig.editor->selectedID(), s.id);
    EXPECT_EQ(rig.editor->tool(), Tool::select);
}

// Changing the tool throws away an unfinished polygon, while cancelDrawing drops the rectangle
// being drawn and leaves tool and selection alone.
TEST(LayoutEditor, ChangeOfToolAndCancelDropDrawing) {
    EditorRig rig;
    rig.editor->setTool(Tool::shape);
    rig.editor->appendPolygonPoint({0.1, 0.1});
    rig.editor->setTool(Tool::rectangle);
    EXPECT_TRUE(rig.editor->polygon().empty());
    rig.editor->setDrawing(NormRect{0, 0, 0.1, 0.1});
    const auto id = rig.withScreens({{0, 0, 0.5, 0.5}})[0];
    rig.editor->setSelectedID(id);
    rig.editor->cancelDrawing();
    EXPECT_FALSE(rig.editor->drawing().has_value());
    EXPECT_EQ(rig.editor->tool(), Tool::rectangle);
    EXPECT_EQ(rig.editor->selectedID(), id);
}

TEST(LayoutEditor, DeleteRemovesLockedScreensAndClearsSelection) {
    EditorRig rig;
    auto ids = rig.withScreens({{0, 0, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}});
    rig.editor->deleteSelected();  // nothing selected
    EXPECT_EQ(rig.layout().screens.size(), 2u);
    // A lock stops nudging but not deletion, so this screen has to go.
    rig.show->updateScreen(ids[0], [](StageScreen& s) { s.locked = true; });
    rig.editor->setSelectedID(ids[0]);
    rig.editor->deleteSelected();
    ASSERT_EQ(rig.layout().screens.size(), 1u);
    EXPECT_EQ(rig.layout().screens[0].id, ids[1]);
    EXPECT_FALSE(rig.editor->selectedID().has_value());
    // A vanished id only clears the selection.
    rig.editor->setSelectedID(QUuid::createUuid());
    rig.editor->deleteSelected();
    EXPECT_EQ(rig.layout().screens.size(), 1u);
    EXPECT_FALSE(rig.editor->selectedID().has_value());
}

// The target is a position in the list after the screen has been taken out, clamped to its ends.
// From 0 to 2, S1 is removed, leaving S2 and S3, and goes in at index 2, on top; counting before
// the removal would give S2, S1, S3.
TEST(LayoutEditor, MoveRestacksWithClampedPosition) {
    struct Case {
        int from, to;
        std::vector<QString> want;
    } cases[] = {
        {2, 0, {"S3", "S1", "S2"}},
        {0, -5, {"S1", "S2", "S3"}},
        {0, 99, {"S2", "S3", "S1"}},
        {0, 2, {"S2", "S3", "S1"}},
        {2, 1, {"S1", "S3", "S2"}},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        auto ids = rig.withScreens({{0, 0, 0.1, 0.1}, {0, 0, 0.2, 0.2}, {0, 0, 0.3, 0.3}});
        rig.editor->move(ids[size_t(c.from)], c.to);
        EXPECT_EQ(names(rig.layout().screens), c.want) << c.from << " -> " << c.to;
    }
    EditorRig rig;
    rig.withScreens({{0, 0, 0.1, 0.1}});
    const ScreenLayout before = rig.layout();
    rig.editor->move(QUuid::createUuid(), 0);
    EXPECT_EQ(rig.layout(), before);
}

TEST(LayoutEditor, ApplyReplacesScreensKeepsReferenceAndDropsThemFromCues) {
    EditorRig rig;
    auto ids = rig.withScreens({{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}});
    // The preset carries no reference picture, so the path and opacity set here must survive the
    // change of canvas and screens.
    rig.show->updateLayout([](ScreenLayout& l) {
        l.referencePath = QStringLiteral("/tmp/ref.png");
        l.referenceOpacity = 0.3;
    });
    // The cue points at both old screens. The preset's screens get new ids, so after apply these
    // references lead nowhere and have to be taken out.
    Cue q;
    q.number = QStringLiteral("1");
    q.screenIDs = {ids[0], ids[1]};
    rig.show->setCues({q});

    LayoutPreset p;
    p.name = QStringLiteral("Prova");
    p.canvasWidth = 3840;
    p.canvasHeight = 1200;
    p.screens = {{QStringLiteral("A"), {0, 0, 0.25, 1}}, {QStringLiteral("B"), {0.25, 0, 0.75, 1}}};
    rig.editor->apply(p);
    const ScreenLayout& l = rig.layout();
    EXPECT_EQ(l.canvasWidth, 3840);
    EXPECT_EQ(l.canvasHeight, 1200);
    EXPECT_EQ(l.referencePath, QStringLiteral("/tmp/ref.png"));
    EXPECT_EQ(l.referenceOpacity, 0.3);
    ASSERT_EQ(l.screens.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const StageScreen& s = l.screens[size_t(i)];
        EXPECT_EQ(s.name, p.screens[size_t(i)].name);
        EXPECT_EQ(s.frame, p.screens[size_t(i)].frame);
        EXPECT_EQ(s.colorIndex, i);
        EXPECT_TRUE(s.enabled);
        EXPECT_FALSE(s.locked);
        EXPECT_FALSE(s.shape.has_value());
        EXPECT_EQ(s.opacity, 1);
        EXPECT_EQ(s.feather, 0);
        EXPECT_NE(s.id, ids[0]);
        EXPECT_NE(s.id, ids[1]);
    }
    EXPECT_NE(l.screens[0].id, l.screens[1].id);
    EXPECT_TRUE(rig.show->cues().at(0).screenIDs.empty());
}

// A step is 1 canvas pixel, or 10 with shift, divided by the canvas size of that axis. On 1000 ×
// 500, left takes 0.5 to 0.499, and up with shift takes it to 0.5 - 10 / 500 = 0.48.
TEST(LayoutEditor, NudgeStepsInCanvasPixelsAndStopsAtTheEdge) {
    struct Case {
        Dir dir;
        bool shift;
        double dx, dy;  // in canvas pixels of 1000 × 500
    } cases[] = {
        {Dir::left, false, -1, 0}, {Dir::right, false, 1, 0}, {Dir::up, false, 0, -1},
        {Dir::down, false, 0, 1},  {Dir::right, true, 10, 0}, {Dir::up, true, 0, -10},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        auto id = rig.withScreens({{0.5, 0.5, 0.1, 0.1}}, 1000, 500)[0];
        rig.editor->setSelectedID(id);
        rig.editor->nudge(c.dir, c.shift);
        const NormRect f = rig.layout().screens[0].frame;
        EXPECT_NEAR(f.x, 0.5 + c.dx / 1000, 1e-12);
        EXPECT_NEAR(f.y, 0.5 + c.dy / 500, 1e-12);
    }
    EditorRig rig;
    auto id = rig.withScreens({{0.0005, 0.9, 0.1, 0.1}}, 1000, 500)[0];
    rig.editor->setSelectedID(id);
    // Ten pixels left would give 0.0005 - 0.01, below 0, and ten down 0.9 + 0.02, past the 0.9
    // that a height of 0.1 allows. The position stops there and the size stays.
    rig.editor->nudge(Dir::left, true);
    rig.editor->nudge(Dir::down, true);
    expectRect(rig.layout().screens[0].frame, {0, 0.9, 0.1, 0.1});
}

TEST(LayoutEditor, NudgeIgnoresLockedOrNoSelection) {
    EditorRig rig;
    auto id = rig.withScreens({{0.5, 0.5, 0.1, 0.1}})[0];
    const ScreenLayout before = rig.layout();
    rig.editor->nudge(Dir::left, false);
    EXPECT_EQ(rig.layout(), before);
    rig.show->updateScreen(id, [](StageScreen& s) { s.locked = true; });
    // The snapshot is taken again after locking, because setting the flag is itself a change of
    // the layout.
    const ScreenLayout locked = rig.layout();
    rig.editor->setSelectedID(id);
    rig.editor->nudge(Dir::left, true);
    EXPECT_EQ(rig.layout(), locked);
}

// A click on the selected screen passes the selection to the next one below it under the point,
// and from the lowest back to the top: from S3 to S2, S1, S3, S2. S4 does not hold the point and
// is skipped.
TEST(LayoutEditor, SelectAtCyclesThroughStackedScreens) {
    EditorRig rig;
    // Three screens over the point (0.3, 0.3), bottom first; S4 elsewhere.
    auto ids = rig.withScreens({{0, 0, 0.5, 0.5}, {0.1, 0.1, 0.5, 0.5}, {0.2, 0.2, 0.5, 0.5}, {0.8, 0.8, 0.2, 0.2}});
    const NormPoint p{0.3, 0.3};
    // The canvas hands the click to the topmost drawn: first the top of the list, then the selected.
    rig.editor->selectAt(p, ids[2]);
    EXPECT_EQ(rig.editor->selectedID(), ids[2]);
    EXPECT_TRUE(rig.editor->canvasFocused());
    const QUuid order[] = {ids[1], ids[0], ids[2], ids[1]};
    for (const auto& want : order) {
        rig.editor->selectAt(p, *rig.editor->selectedID());  // the selected screen is drawn on top
        EXPECT_EQ(rig.editor->selectedID(), want);
    }
    // A point under one screen only selects that screen.
    rig.editor->selectAt({0.9, 0.9}, ids[3]);
    EXPECT_EQ(rig.editor->selectedID(), ids[3]);
    rig.editor->setSelectedID(ids[1]);
    // The point lies outside the selected S2, so there is no cycle to continue and the clicked S1
    // is taken.
    rig.editor->selectAt({0.05, 0.05}, ids[0]);
    EXPECT_EQ(rig.editor->selectedID(), ids[0]);
}

// If locked or disabled screens were skipped, this click would leave the upper screen selected.
TEST(LayoutEditor, SelectAtCountsLockedAndDisabledScreens) {
    EditorRig rig;
    auto ids = rig.withScreens({{0, 0, 0.5, 0.5}, {0, 0, 0.5, 0.5}});
    rig.show->updateScreen(ids[0], [](StageScreen& s) { s.locked = true; s.enabled = false; });
    rig.editor->setSelectedID(ids[1]);
    rig.editor->selectAt({0.1, 0.1}, ids[1]);
    EXPECT_EQ(rig.editor->selectedID(), ids[0]);
}

// The canvas comes first with 0, 0.5 and 1, then for each screen the two sides of its frame and
// its outline points. A rectangle adds four corners, so the first screen gives 2 + 4 lines; the
// triangle gives 2 + 3, with its tip at 0.6 + 0.5 × 0.2 = 0.7. Duplicates stay, and the order
// matters because snapValue settles ties by it.
TEST(LayoutEditor, SnapLinesHoldCanvasEdgesFramesAndOutlinesButNotTheExcluded) {
    EditorRig rig;
    auto ids = rig.withScreens({{0.1, 0.2, 0.3, 0.4}, {0.6, 0.6, 0.2, 0.2}});
    rig.show->updateScreen(ids[1], [](StageScreen& s) { s.shape = std::vector<NormPoint>{{0.5, 0}, {1, 1}, {0, 1}}; s.locked = true; });
    const auto all = rig.editor->snapLines(std::nullopt);
    const std::vector<double> xs = {0, 0.5, 1, 0.1, 0.1 + 0.3, 0.1, 0.1 + 0.3, 0.1 + 0.3, 0.1, 0.6, 0.8, 0.7, 0.8, 0.6};
    ASSERT_EQ(all.xs.size(), xs.size());
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(all.xs[i], xs[i], 1e-12) << i;
    EXPECT_EQ(all.ys.size(), xs.size());
    const auto without = rig.editor->snapLines(ids[0]);
    EXPECT_EQ(without.xs.size(), 3u + 2 + 3);
    EXPECT_NEAR(without.xs[3], 0.6, 1e-12);
}

// The nearest line wins if it is closer than the tolerance. The equality cases use quarters and
// eighths, which doubles hold exactly, so rounding cannot decide them. In the last case 0.5001 is
// 0.0099 away and beats 0.5, which is 0.01 away, though it comes later.
TEST(LayoutEditor, SnapValueNeedsStrictlyLessThanToleranceAndFirstWinsTies) {
    struct Case {
        double value;
        std::vector<double> lines;
        double tol, want;
    } cases[] = {
        {0.3, {}, 0.1, 0.3},
        {0.25, {0, 0.5, 1, 0.2}, 0.1, 0.2},
        {0.375, {0.25}, 0.125, 0.375},  // exactly one tolerance away
        {0.75, {0.5, 1}, 0.25, 0.75}, // exactly one tolerance on both sides
        {0.75, {0.5, 1}, 0.3, 0.5},   // a tie goes to the earlier line
        {0.75, {1, 0.5}, 0.3, 1},
        {0.51, {0.5, 0.5001}, 0.02, 0.5001},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ScreenLayoutEditor::snapValue(c.value, c.lines, c.tol), c.want) << c.value;
}

// The right edge is tried only if the left did not move. In the first case the left is 0.003 from
// its line and the right only 0.001, yet the left wins. In the second the left already lies on
// 0.3, so the right edge 0.595 goes to 0.6 and x becomes 0.6 - 0.295 = 0.305.
TEST(LayoutEditor, SnappedMoveLeftEdgeFirstThenRight) {
    EditorRig rig;
    // Lines at x = 0.3 and 0.6 from a fixed screen; canvas 1000 × 1000 gives tolerance 0.008.
    auto ids = rig.withScreens({{0.3, 0.05, 0.3, 0.05}, {0.1, 0.7, 0.2, 0.1}});
    const QSizeF drawn(1000, 1000);
    struct Case {
        NormRect in;
        double wantX;
    } cases[] = {
        {{0.303, 0.7, 0.296, 0.1}, 0.3},     // both edges near lines: the left one wins
        {{0.3, 0.7, 0.295, 0.1}, 0.305},     // left exactly on a line: no change there, the right snaps
        {{0.35, 0.7, 0.246, 0.1}, 0.354},    // right edge 0.596 snaps to 0.6
        {{0.35, 0.7, 0.2, 0.1}, 0.35},       // nothing near
    };
    for (const auto& c : cases) {
        // The moved screen's own id is passed so that its stored frame gives no lines; otherwise
        // it would stick to the place it started from.
        const NormRect r = rig.editor->snappedMove(c.in, drawn, ids[1]);
        EXPECT_NEAR(r.x, c.wantX, 1e-12) << c.in.x;
        EXPECT_EQ(r.width, c.in.width);
        EXPECT_EQ(r.height, c.in.height);
    }
    rig.editor->setSnap(false);
    const NormRect raw{0.303, 0.703, 0.296, 0.1};
    EXPECT_EQ(rig.editor->snappedMove(raw, drawn, ids[1]), raw);
}

TEST(LayoutEditor, SnappedMoveVerticalTopThenBottom) {
    EditorRig rig;
    auto ids = rig.withScreens({{0.7, 0.2, 0.1, 0.3}, {0.1, 0.1, 0.1, 0.1}});
    const QSizeF drawn(1000, 1000);
    EXPECT_NEAR(rig.editor->snappedMove({0.1, 0.205, 0.1, 0.1}, drawn, ids[1]).y, 0.2, 1e-12);
    EXPECT_NEAR(rig.editor->snappedMove({0.1, 0.396, 0.1, 0.1}, drawn, ids[1]).y, 0.4, 1e-12);  // bottom 0.496 → 0.5
}

// This order is for drawing only: the selected screen comes last, and so on top, while the layout
// keeps its own stacking.
TEST(LayoutEditor, EditorOrderPutsTheSelectedLast) {
    EditorRig rig;
    auto ids = rig.withScreens({{0, 0, 0.1, 0.1}, {0, 0, 0.2, 0.2}, {0, 0, 0.3, 0.3}});
    EXPECT_EQ(names(rig.editor->editorOrder()), (std::vector<QString>{"S1", "S2", "S3"}));
    rig.editor->setSelectedID(ids[0]);
    EXPECT_EQ(names(rig.editor->editorOrder()), (std::vector<QString>{"S2", "S3", "S1"}));
    EXPECT_EQ(names(rig.layout().screens), (std::vector<QString>{"S1", "S2", "S3"}));
    rig.editor->setSelectedID(QUuid::createUuid());
    EXPECT_EQ(names(rig.editor->editorOrder()), (std::vector<QString>{"S1", "S2", "S3"}));
}

// An empty screen list means the whole canvas and counts for each screen of the layout, while
// listed ids that the layout does not have are dropped. The result is a set, so a screen carrying
// several clips appears once.
TEST(LayoutEditorLivePictures, ScreensOnAirFollowTheClipsScreens) {
    ScreenLayout layout;
    layout.screens.resize(3);
    const QUuid a = layout.screens[0].id, b = layout.screens[1].id, c = layout.screens[2].id;
    const QUuid gone = QUuid::createUuid();
    const auto clip = [](std::vector<QUuid> screens, bool fadingOut = false) {
        ClipState s;
        s.clipID = QUuid::createUuid();
        s.screens = std::move(screens);
        s.fadingOut = fadingOut;
        return s;
    };
    struct Case {
        const char* what;
        std::vector<ClipState> clips;
        std::set<QUuid> live;
    };
    const std::vector<Case> cases = {
        {"nothing on air", {}, {}},
        {"a clip for the whole canvas plays on every screen", {clip({})}, {a, b, c}},
        {"a clip on two screens", {clip({a, c})}, {a, c}},
        {"two clips add up", {clip({a}), clip({b})}, {a, b}},
        {"a clip fading out still shows", {clip({b}, true)}, {b}},
        {"a screen no longer in the layout", {clip({gone})}, {}},
    };
    for (const auto& k : cases) EXPECT_EQ(ScreenLayoutEditor::screensOnAir(layout, k.clips), k.live) << k.what;
    EXPECT_TRUE(ScreenLayoutEditor::screensOnAir(ScreenLayout{}, {clip({})}).empty()) << "no screens, no pictures";

    StageScreen on, off;
    off.enabled = false;
    EXPECT_DOUBLE_EQ(ScreenLayoutEditor::livePictureOpacity(on), 0.85);
    EXPECT_DOUBLE_EQ(ScreenLayoutEditor::livePictureOpacity(off), 0.25);
}

TEST(LayoutEditor, TextsOfThePage) {
    EditorRig rig;
    auto id = rig.withScreens({{0, 0, 0.3333, 0.5}}, 1920, 1080)[0];
    EXPECT_FALSE(rig.editor->pointerText().has_value());
    rig.editor->setHover(NormPoint{0.9999, 0.5});
    // The pointer position is cut down to whole pixels, 0.9999 × 1920 = 1919.808 giving 1919,
    // while the size label below rounds, 0.3333 × 1920 = 639.936 giving 640.
    EXPECT_EQ(rig.editor->pointerText(), QStringLiteral("1919, 540 px"));
    EXPECT_EQ(rig.editor->sizeLabel(*rig.layout().screen(id)), QStringLiteral("640 × 540 px"));
    EXPECT_TRUE(rig.editor->hint().startsWith("Trascina per spostare"));
    rig.editor->setTool(Tool::rectangle);
    EXPECT_EQ(rig.editor->hint(), "Trascina sulla tela per disegnare un nuovo schermo rettangolare.");
    rig.editor->setTool(Tool::shape);
    EXPECT_TRUE(rig.editor->hint().startsWith("Clicca sulla tela"));
    rig.editor->appendPolygonPoint({0.1, 0.1});
    EXPECT_EQ(rig.editor->hint(), QStringLiteral("1 punti — clic sul primo punto o Invio per chiudere la forma, Esc per annullare."));
}

namespace {

// Runs the event loop until done() holds, because a result from a worker needs events processed on
// this thread to arrive. After 30 seconds it returns false, so a lost signal fails the test
// instead of hanging it.
bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

TEST(LayoutEditorReference, DecodedOnAWorkerAndCachedByPath) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ref.png");
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(path));
    EditorRig rig;
    EXPECT_FALSE(rig.editor->referenceImage().has_value());  // no path
    rig.show->updateLayout([&](ScreenLayout& l) { l.referencePath = path; });
    int arrivals = 0;
    QObject::connect(rig.editor.get(), &ScreenLayoutEditor::referenceChanged, [&] { ++arrivals; });
    // This first request starts the decoding and returns nothing yet. The second comes before the
    // result has been delivered and must not start another, so a single arrival is expected.
    EXPECT_FALSE(rig.editor->referenceImage().has_value());  // not yet decoded
    EXPECT_FALSE(rig.editor->referenceImage().has_value());
    ASSERT_TRUE(waitFor([&] { return arrivals > 0; }));
    EXPECT_EQ(arrivals, 1);  // one decoding for repeated requests
    auto got = rig.editor->referenceImage();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), QSize(40, 20));
    // The cache holds by path: the file going away does not lose the picture.
    QFile::remove(path);
    EXPECT_TRUE(rig.editor->referenceImage().has_value());
}

// Whatever is wrong with the file, the editor must still signal that the attempt is over, and the
// picture stays absent before and after.
TEST(LayoutEditorReference, MissingUnreadableOrSpecialFilesGiveNoPicture) {
    QTemporaryDir dir;
    const QString junk = dir.filePath("junk.png");
    {
        // The inner block closes the file, which writes its bytes out before the editor reads it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const QString fifo = dir.filePath("pipe.png");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& path : {dir.filePath("missing.png"), junk, fifo, dir.path()}) {
        EditorRig rig;
        rig.show->updateLayout([&](ScreenLayout& l) { l.referencePath = path; });
        int arrivals = 0;
        QObject::connect(rig.editor.get(), &ScreenLayoutEditor::referenceChanged, [&] { ++arrivals; });
        EXPECT_FALSE(rig.editor->referenceImage().has_value());
        // A FIFO that nobody writes would block the reader for ever: it must come back anyway.
        ASSERT_TRUE(waitFor([&] { return arrivals > 0; })) << path.toStdString();
        EXPECT_FALSE(rig.editor->referenceImage().has_value()) << path.toStdString();
    }
}
