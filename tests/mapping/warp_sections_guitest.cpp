// The corner, fine-adjustment, surface and mask sections and the surface and
// mask overlays in the mapping window, offscreen: what they show, and what
// clicks, typing and drags on them store.

#include "MappingWindowRig.h"
#include "shell/PanelButton.h"
#include "shell/Theme.h"
#include "mapping/views/ItemSections.h"
#include "mapping/views/MappingCanvas.h"
#include "mapping/views/SectionBox.h"
#include "mapping/views/WarpOverlayView.h"
#include "mapping/views/WarpSections.h"
#include "playback/PlaybackEngine.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace zevor {
namespace {

using test::MappingWindowRig;
using M = MappingMode;

struct SectionsRig {
    MappingWindowRig r;
    MappingEditorWindow& w;

    SectionsRig() : w(r.open()) {
        installWarpSections(w);
        w.show();
        QApplication::processEvents();
        r.controller->setIsDirty(false);
    }
    MappingEditorState& state() { return w.state(); }
    CornerSection& corners() { return *static_cast<CornerSection*>(w.modeSection(M::corners)); }
    SurfaceSection& surfaces() { return *static_cast<SurfaceSection*>(w.modeSection(M::surfaces)); }
    MaskSection& masks() { return *static_cast<MaskSection*>(w.modeSection(M::masks)); }
    NudgeSection& nudge() { return *w.findChild<NudgeSection*>(); }
    OutputMapping stored() { return r.engine().outputs()[0].mapping; }
    QWidget* overlay(M mode) { return w.canvas().modeOverlay(mode); }
    void choose(QMenu* menu, const char* item) {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(item)) return a->trigger();
        ADD_FAILURE() << "no menu item " << item;
    }
    void enter(M mode) {
        state().setShowAdvanced(true);
        state().setMode(mode);
        QApplication::processEvents();
    }
    QImage grab(QWidget* wd) { return wd->grab().toImage(); }
};

TEST(CornerSectionView, RowsClicksNudgesAndReset) {
    SectionsRig s;
    auto v = s.corners().view();
    EXPECT_EQ(v.header, QStringLiteral("Deformazione dell'uscita"));
    EXPECT_EQ(v.rows, (QStringList{"1. Alto sinistra  0.0%  0.0%", "2. Alto destra  100.0%  0.0%",
                                   "3. Basso destra  100.0%  100.0%", "4. Basso sinistra  0.0%  100.0%"}));
    EXPECT_EQ(v.selectedRow, 0);
    EXPECT_FALSE(v.warning);
    EXPECT_FALSE(v.resetEnabled);
    EXPECT_FALSE(s.corners().controls().view().kindPicker) << "advanced off: a plain pin has no picker";
    EXPECT_TRUE(v.footer.contains(QStringLiteral("«Avanzate»")));

    // A click anywhere in row 3, then one nudge to the left by 5 px.
    QTest::mouseClick(s.corners().row(2), Qt::LeftButton, {}, QPoint(s.corners().row(2)->width() - 3, 4));
    EXPECT_EQ(s.state().selectedCorner(), 2);
    EXPECT_EQ(s.nudge().view().label, QStringLiteral("pt. 3"));
    s.nudge().stepButton(5)->click();
    EXPECT_EQ(s.nudge().view().help, QStringLiteral("Sposta di 5 px"));
    s.nudge().arrow(QStringLiteral("left"))->click();
    EXPECT_DOUBLE_EQ(s.stored().corners[2].x, 1 - 5.0 / 1920);
    v = s.corners().view();
    EXPECT_EQ(v.rows[2], QStringLiteral("3. Basso destra  99.7%  100.0%"));
    EXPECT_EQ(v.selectedRow, 2);
    EXPECT_TRUE(v.resetEnabled);

    s.corners().resetButton()->click();
    v = s.corners().view();
    EXPECT_EQ(s.stored().corners, unitSquare());
    EXPECT_EQ(v.selectedRow, 0);
    EXPECT_FALSE(v.resetEnabled);

    // Advanced on: the other footer and the kind picker, which makes a mesh.
    s.state().setShowAdvanced(true);
    v = s.corners().view();
    EXPECT_TRUE(v.footer.startsWith(QStringLiteral("4 angoli per un telo piano")));
    auto* kind = s.corners().controls().kindPicker();
    kind->setCurrentIndex(1);
    emit kind->activated(1);
    EXPECT_EQ(s.stored().warp.kind, WarpKind::mesh);
    v = s.corners().view();
    EXPECT_TRUE(v.rows.isEmpty());
    EXPECT_TRUE(v.resetEnabled);
    auto c = s.corners().controls().view();
    EXPECT_TRUE(c.mesh);
    EXPECT_EQ(c.pieces, 16);
    // The column stepper stops at 9.
    auto* columns = s.corners().controls().columnsStepper();
    for (int i = 0; i < 10; ++i) columns->stepUp();
    c = s.corners().controls().view();
    EXPECT_EQ(c.columns, 9);
    EXPECT_EQ(s.stored().warp.mesh->columns, 9);
    EXPECT_EQ(c.pieces, 8 * 2 * 2 * 2);
    s.corners().controls().rowsStepper()->setValue(9);
    EXPECT_TRUE(s.corners().controls().view().piecesWarning);

    // Selected corner beyond the four: no row highlighted, the label still names it.
    s.corners().resetButton()->click();
    s.state().setSelectedCorner(7);
    EXPECT_EQ(s.corners().view().selectedRow, -1);
    EXPECT_EQ(s.nudge().view().label, QStringLiteral("pt. 8"));
}

TEST(CornerSectionView, CrossedCornersWarn) {
    SectionsRig s;
    s.r.controller->updateMapping(std::nullopt, [](OutputMapping& m) { std::swap(m.corners[0], m.corners[1]); });
    EXPECT_TRUE(s.corners().view().warning);
    s.r.controller->updateMapping(std::nullopt, [](OutputMapping& m) { std::swap(m.corners[0], m.corners[1]); });
    EXPECT_FALSE(s.corners().view().warning);
}

TEST(SurfaceSectionView, MenuRowsTypingAndDelete) {
    SectionsRig s;
    s.enter(M::surfaces);
    auto v = s.surfaces().view();
    EXPECT_TRUE(v.rows.empty());
    EXPECT_FALSE(v.resetShown);
    EXPECT_FALSE(v.shapeShown);

    for (int i = 0; i < 3; ++i) s.choose(s.surfaces().addMenu(), "Al centro");
    v = s.surfaces().view();
    ASSERT_EQ(v.rows.size(), 3u);
    EXPECT_EQ(v.rows[2].name, QStringLiteral("Centro 3"));
    EXPECT_TRUE(v.rows[2].selected);
    EXPECT_EQ(v.rows[0].cues, QStringLiteral("0 cue"));
    EXPECT_TRUE(v.shapeShown);
    EXPECT_EQ(v.shapeHeader, QStringLiteral("Forma di «Centro 3»"));
    EXPECT_TRUE(s.surfaces().controls().view().kindPicker) << "surfaces always offer every kind";

    // Each keystroke is one stored change.
    QLineEdit* name = s.surfaces().nameField(0);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Porta"));
    EXPECT_EQ(s.stored().surfaces[0].name, QStringLiteral("Porta"));

    // A click on the first row's free space selects it.
    QTest::mouseClick(s.surfaces().row(0), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(s.state().selectedSurfaceID(), s.stored().surfaces[0].id);
    EXPECT_EQ(s.surfaces().view().shapeHeader, QStringLiteral("Forma di «Porta»"));

    // The nudge pad moves the surface's point, not the output's corners.
    s.state().setSelectedCorner(1);
    s.nudge().arrow(QStringLiteral("down"))->click();
    EXPECT_DOUBLE_EQ(s.stored().surfaces[0].corners[1].y, 0.25 + 1.0 / 1080);
    EXPECT_EQ(s.stored().corners, unitSquare());

    s.surfaces().deleteButton(0)->click();
    v = s.surfaces().view();
    EXPECT_EQ(v.rows.size(), 2u);
    EXPECT_FALSE(s.state().selectedSurfaceID());
    EXPECT_FALSE(v.resetShown);
}

TEST(SurfaceOverlayViewTest, ClicksSelectTheTopmostAndHandlesDrag) {
    SectionsRig s;
    s.enter(M::surfaces);
    s.choose(s.surfaces().addMenu(), "Schermo intero");
    s.choose(s.surfaces().addMenu(), "Al centro");
    const auto ids = [&] {
        std::vector<QUuid> out;
        for (const auto& x : s.stored().surfaces) out.push_back(x.id);
        return out;
    }();
    QWidget* overlay = s.overlay(M::surfaces);
    ASSERT_TRUE(overlay && overlay->isVisible());
    const QSize size = overlay->size();
    // In both: the later one; in the full one only: that one.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(size.width() / 2, size.height() / 2 + 10));
    EXPECT_EQ(s.state().selectedSurfaceID(), ids[1]);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(size.width() / 10, size.height() / 10));
    EXPECT_EQ(s.state().selectedSurfaceID(), ids[0]);

    // Select the centre again and drag its handle 1 (top left) to the canvas origin.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(size.width() / 2, size.height() / 2));
    ASSERT_EQ(s.state().selectedSurfaceID(), ids[1]);
    auto& view = static_cast<SurfaceOverlayView&>(*overlay);
    const QPoint handle(int(0.3 * size.width()), int(0.25 * size.height()));
    QTest::mousePress(&view.warpOverlay(), Qt::LeftButton, {}, handle);
    QTest::mouseMove(&view.warpOverlay(), QPoint(-40, -40));
    QTest::mouseRelease(&view.warpOverlay(), Qt::LeftButton, {}, QPoint(-40, -40));
    EXPECT_EQ(s.stored().surfaces[1].corners[0], (NormPoint{0, 0}));
    EXPECT_EQ(s.state().selectedSurfaceID(), ids[1]);

    // The selected outline is drawn in the surfaces' blue.
    const QImage img = s.grab(overlay);
    const QColor edge = img.pixelColor(int(0.7 * size.width()), int(0.5 * size.height()));
    EXPECT_NEAR(edge.blue(), Theme::learnAssigned.blue(), 40);
    EXPECT_NEAR(edge.green(), Theme::learnAssigned.green(), 60);
}

TEST(MaskSectionView, RowsSwitchesPointsAndHandles) {
    SectionsRig s;
    s.enter(M::masks);
    auto v = s.masks().view();
    EXPECT_TRUE(v.rows.empty());
    EXPECT_FALSE(v.buttons);

    s.choose(s.masks().addMenu(), "Fascia in alto");
    s.choose(s.masks().addMenu(), "Lato destro");
    v = s.masks().view();
    ASSERT_EQ(v.rows.size(), 2u);
    EXPECT_EQ(v.rows[1].name, QStringLiteral("Lato destro"));
    EXPECT_EQ(v.rows[1].countText, QStringLiteral("4 punti"));
    EXPECT_TRUE(v.rows[1].selected);
    EXPECT_TRUE(v.buttons);
    EXPECT_EQ(v.removeLabel, QStringLiteral("Togli punto 1"));

    // Point 2 selected by a press on its handle, then "Aggiungi punto".
    QWidget* overlay = s.overlay(M::masks);
    const QSize size = overlay->size();
    const QPoint second(size.width() - 1, 0);  // (1, 0)
    QTest::mouseClick(overlay, Qt::LeftButton, {}, second);
    EXPECT_EQ(s.state().selectedPoint(), 1);
    s.masks().addPointButton()->click();
    // The press put point 2 under the pointer, one pixel short of the edge.
    EXPECT_NEAR(s.stored().masks[1].points[2].x, 1, 1.0 / size.width());
    EXPECT_NEAR(s.stored().masks[1].points[2].y, 0.5, 1.0 / size.height());
    v = s.masks().view();
    EXPECT_EQ(v.removeLabel, QStringLiteral("Togli punto 3"));
    EXPECT_EQ(v.rows[1].countText, QStringLiteral("5 punti"));

    // Dragging a handle left of and below the canvas puts it at x 0, y 1.
    const QPoint third(size.width() - 1, size.height() / 2);
    QTest::mousePress(overlay, Qt::LeftButton, {}, third);
    QTest::mouseMove(overlay, QPoint(-30, size.height() + 50));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(-30, size.height() + 50));
    EXPECT_EQ(s.stored().masks[1].points[2], (NormPoint{0, 1}));

    // The switch turns the mask off; the first row's click selects the other mask.
    s.masks().toggle(1)->click();
    EXPECT_FALSE(s.stored().masks[1].enabled);
    EXPECT_FALSE(s.masks().view().rows[1].enabled);
    QTest::mouseClick(s.masks().row(0), Qt::LeftButton, {}, QPoint(s.masks().row(0)->width() - 40, 3));
    EXPECT_EQ(s.state().selectedMaskID(), s.stored().masks[0].id);
    EXPECT_EQ(s.state().selectedPoint(), 0);

    // A click inside the band (not on a handle) of an unselected mask selects it.
    s.state().setSelectedMaskID(std::nullopt);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(size.width() / 2, int(0.06 * size.height())));
    EXPECT_EQ(s.state().selectedMaskID(), s.stored().masks[0].id);

    // Three points: "Togli punto" is disabled.
    s.r.controller->updateMapping(std::nullopt, [](OutputMapping& m) { m.masks[0].points.resize(3); });
    EXPECT_FALSE(s.masks().view().removeEnabled);
    s.masks().deleteButton(0)->click();
    EXPECT_EQ(s.stored().masks.size(), 1u);
    EXPECT_FALSE(s.masks().view().buttons);
}

TEST(MaskOverlayViewTest, SelectedOutlineIsGreenAndDisabledOnesDashed) {
    SectionsRig s;
    s.enter(M::masks);
    s.choose(s.masks().addMenu(), "Rettangolo al centro");
    QWidget* overlay = s.overlay(M::masks);
    const QSize size = overlay->size();
    // Along the top edge of the selected rectangle, between its handles: the
    // pixel row of the 2-point line's centre on the picture's exact height.
    const int y = int(0.35 * s.w.canvas().pictureRect().height());
    auto greenAlong = [&](const QImage& img) {
        int green = 0;
        for (int x = int(0.42 * size.width()); x < int(0.58 * size.width()); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 100 && c.green() > 150 && c.red() < 120) ++green;
        }
        return green;
    };
    const int solid = greenAlong(s.grab(overlay));
    EXPECT_GT(solid, int(0.14 * size.width()));
    s.masks().toggle(0)->click();
    const int dashed = greenAlong(s.grab(overlay));
    EXPECT_GT(dashed, 0);
    EXPECT_LT(dashed, solid * 3 / 4) << "a switched-off mask is drawn dashed";
}

// A pointer step at a point between pixels, as a scaled display or a tablet
// reports it.
void sendMouse(QWidget* to, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, to->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}

void dragOn(QWidget* to, QPointF from, QPointF at) {
    sendMouse(to, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(to, QEvent::MouseMove, (from + at) / 2, Qt::LeftButton);
    sendMouse(to, QEvent::MouseMove, at, Qt::LeftButton);
    sendMouse(to, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// The widgets sit on whole points, the fitted picture seldom does: a point
// dragged anywhere on the picture stores exactly where the pointer is.
TEST(MappingCanvasPoints, DraggedPointsLandUnderThePointerOnAFractionalPicture) {
    const std::vector<QSize> windows = {{1200, 760}, {1100, 700}, {1303, 900}, {1417, 1000}};
    for (const QSize& size : windows) {
        SCOPED_TRACE(testing::Message() << size.width() << "×" << size.height());
        SectionsRig s;
        s.w.resize(size);
        QApplication::processEvents();
        const QSizeF pic = s.w.canvas().pictureRect().size();
        ASSERT_NE(pic.height(), std::floor(pic.height())) << "the picture's height is whole";

        s.r.controller->updateMapping(std::nullopt, [](OutputMapping& m) {
            MappingMask mask;
            mask.points = {{0.2, 0.2}, {0.4, 0.2}, {0.4, 0.4}, {0.2, 0.4}};
            m.masks.push_back(mask);
        });
        s.enter(M::masks);
        s.state().setSelectedMaskID(s.stored().masks[0].id);
        const auto at = [&](double x, double y) { return QPointF(x * pic.width(), y * pic.height()); };
        dragOn(s.overlay(M::masks), at(0.4, 0.4), at(0.65, 0.35));
        EXPECT_NEAR(s.stored().masks[0].points[2].x, 0.65, 1e-9);
        EXPECT_NEAR(s.stored().masks[0].points[2].y, 0.35, 1e-9);

        s.enter(M::surfaces);
        s.choose(s.surfaces().addMenu(), "Schermo intero");
        s.state().setSelectedSurfaceID(s.stored().surfaces[0].id);
        auto& surfaces = static_cast<SurfaceOverlayView&>(*s.overlay(M::surfaces));
        dragOn(&surfaces.warpOverlay(), at(1, 1) - QPointF(3, 3), at(0.5, 0.5));
        EXPECT_NEAR(s.stored().surfaces[0].corners[2].x, 0.5, 1e-9);
        EXPECT_NEAR(s.stored().surfaces[0].corners[2].y, 0.5, 1e-9);

        // The output's own corners, in "Deformazione".
        s.state().setMode(M::corners);
        QApplication::processEvents();
        dragOn(s.overlay(M::corners), at(0, 0) + QPointF(3, 3), at(0.125, 0.35));
        EXPECT_NEAR(s.stored().corners[0].x, 0.125, 1e-9);
        EXPECT_NEAR(s.stored().corners[0].y, 0.35, 1e-9);
    }
}

}  // namespace
}  // namespace zevor
