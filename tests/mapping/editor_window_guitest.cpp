// The "Proiettori e mapping" window without OpenGL: the header follows the
// engine's outputs and the state's rules, "Fine" and the other ways of
// closing, and the side panel's plug-in points.

#include "MappingWindowRig.h"
#include "mapping/views/MappingCanvas.h"
#include "mapping/views/WarpOverlayView.h"
#include "platform/Displays.h"
#include "playback/PlaybackEngine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QKeyEvent>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::MappingWindowRig;

// Looks a widget up by the object name the window gave it, so these names are part of what the
// tests rely on. EXPECT is used because ASSERT needs a function returning void; a wrong name or
// type is recorded with the name, and null is still returned.
template <class W> W* child(QWidget& w, const char* name) {
    auto* c = w.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

TEST(MappingWindowTest, FreshWindowShowsTheFirstOutputInDeformation) {
    MappingWindowRig r;
    // The rig starts with one output, hence o[0]. The list is edited before open(), so this checks
    // what the window reads when it is built, not how it follows later changes.
    r.editOutputs([](auto& o) {
        o[0].name = "Sinistra";
        o.push_back(OutputConfig(QStringLiteral("Destra")));
    });
    auto& w = r.open();
    w.show();
    const auto h = w.header();
    EXPECT_EQ(h.outputs, (QStringList{"Sinistra", "Destra"}));
    EXPECT_EQ(h.currentOutput, 0);
    EXPECT_EQ(h.modes, (QStringList{"Proiettore", "Deformazione"}));
    EXPECT_EQ(h.currentMode, 1);
    // The picker's width goes with the number of modes, 118 for each: 2 × 118 = 236 here, and 4 ×
    // 118 = 472 once the advanced modes are shown.
    EXPECT_EQ(h.modeWidth, 236);
    EXPECT_TRUE(h.removeEnabled);
    EXPECT_TRUE(h.active);
    EXPECT_GE(w.width(), 1100);
    EXPECT_GE(w.height(), 700);
    EXPECT_EQ(child<QComboBox>(w, "mappingOutputPicker")->width(), 140);
    EXPECT_EQ(child<QWidget>(w, "mappingSidePanel")->width(), 340);
    // The hint belongs to the mode, not to the output: this is the text of Deformazione, and
    // Proiettore has another one.
    EXPECT_EQ(h.hint, "Trascina i punti sulla superficie reale. Le frecce spostano il punto scelto di un passo.");
}

TEST(MappingWindowTest, PickersNeverShowAStaleEntry) {
    MappingWindowRig r;
    r.editOutputs([](auto& o) {
        o[0].name = "Uno";
        o.push_back(OutputConfig(QStringLiteral("Due")));
        OutputConfig masked(QStringLiteral("Tre"));
        masked.mapping.masks.push_back(MappingMask{});
        o.push_back(masked);
    });
    auto& w = r.open();
    w.show();
    // The chosen output with masks, in "Maschere".
    auto* picker = child<QComboBox>(w, "mappingOutputPicker");
    // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the test emits it
    // by hand after moving the index.
    picker->setCurrentIndex(2);
    emit picker->activated(2);
    // Masks on the chosen output are enough to add a third mode, without switching the advanced
    // modes on.
    EXPECT_EQ(w.header().modes.size(), 3);
    w.state().setMode(MappingMode::masks);
    EXPECT_EQ(w.header().currentMode, 2);
    // Another window removes it: the first output, two modes, no stale names.
    r.controller->removeOutput(r.id(2));
    auto h = w.header();
    EXPECT_EQ(h.outputs, (QStringList{"Uno", "Due"}));
    EXPECT_EQ(h.currentOutput, 0);
    EXPECT_EQ(h.modes, (QStringList{"Proiettore", "Deformazione"}));
    EXPECT_EQ(h.currentMode, 1);
    EXPECT_EQ(h.modeWidth, 236);
    // A rename and an add elsewhere show at once.
    r.controller->updateOutput(r.id(1), [](OutputConfig& o) { o.name = "Destra"; });
    r.controller->addOutput();
    h = w.header();
    ASSERT_EQ(h.outputs.size(), 3);
    EXPECT_EQ(h.outputs[1], "Destra");
    EXPECT_EQ(h.currentOutput, 0);
    // Down to one output: remove is off.
    r.controller->removeOutput(r.id(2));
    r.controller->removeOutput(r.id(1));
    EXPECT_FALSE(w.header().removeEnabled);
    EXPECT_FALSE(child<QToolButton>(w, "mappingRemove")->isEnabled());
}

TEST(MappingWindowTest, AddAndRemoveButtons) {
    MappingWindowRig r;
    auto& w = r.open();
    w.show();
    EXPECT_FALSE(w.header().removeEnabled);
    // Adding also chooses the new output and goes to the projector mode, where its display is set;
    // the hint below confirms the change of mode.
    child<QToolButton>(w, "mappingAdd")->click();
    auto h = w.header();
    ASSERT_EQ(h.outputs.size(), 2);
    EXPECT_EQ(h.currentOutput, 1);
    EXPECT_TRUE(h.outputs[1].startsWith("Uscita "));
    EXPECT_EQ(w.state().mode(), MappingMode::projector);
    EXPECT_EQ(h.hint, "Ogni uscita è un proiettore: scegli il display e quale parte della tela dello show mostra.");
    // Remove acts on the chosen output, here the one just added, and the choice returns to the
    // first.
    child<QToolButton>(w, "mappingRemove")->click();
    h = w.header();
    EXPECT_EQ(h.outputs.size(), 1);
    EXPECT_EQ(h.currentOutput, 0);
}

TEST(MappingWindowTest, SwitchesActOnTheOutputEngineAndSettings) {
    MappingWindowRig r;
    auto& w = r.open();
    w.show();
    // The box starts checked, as a fresh output's mapping is active, so one click switches it off.
    // The change goes to the show's data and marks it dirty.
    child<QCheckBox>(w, "mappingActive")->click();
    EXPECT_FALSE(r.engine().outputs()[0].mapping.enabled);
    EXPECT_TRUE(r.controller->isDirty());
    child<QCheckBox>(w, "mappingGrid")->click();
    EXPECT_TRUE(r.engine().showTestPattern());
    // Set on the engine directly, past the window: the box has to follow the engine rather than
    // remember its own last click.
    r.engine().setShowTestPattern(false);  // from elsewhere
    EXPECT_FALSE(w.header().grid);
    child<QCheckBox>(w, "mappingAdvanced")->click();
    // This output has no masks, so the advanced switch itself brings both extra modes, masks and
    // surfaces.
    EXPECT_EQ(w.header().modes.size(), 4);
    EXPECT_EQ(w.header().modeWidth, 472);
    // The fallback given is false, so the check passes only if true was really stored under this
    // key.
    EXPECT_TRUE(r.fakes.settings.boolean(QStringLiteral("mappingShowAdvanced"), false));
    auto* masks = child<QPushButton>(w, "mappingMode_masks");
    masks->click();
    EXPECT_EQ(w.state().mode(), MappingMode::masks);
}

TEST(MappingWindowTest, WarningWhileTheOutputsAreOff) {
    MappingWindowRig r;
    auto& w = r.open();
    w.show();
    // The outputs are switched through the controller, not in the window, so the warning has to
    // follow in both directions while the window stays open.
    r.controller->setOutputVisible(false);
    EXPECT_TRUE(w.header().warning);
    r.controller->setOutputVisible(true);
    EXPECT_FALSE(w.header().warning);
}

// The two ways out differ in one thing: Fine switches the test pattern off as well, while any
// other close leaves it on. The references on the outputs go in both cases. Each block has its own
// rig, so nothing carries over from one to the other.
TEST(MappingWindowTest, FineAndOtherClosesTreatTestPatternAndReferencesApart) {
    {
        SCOPED_TRACE("Fine, by the Return key");
        MappingWindowRig r;
        auto& w = r.open();
        w.show();
        r.engine().setShowTestPattern(true);
        r.engine().setReferenceOnOutputs({r.id(0)});
        // The key is sent to the window itself, so no button needs the focus. sendEvent() delivers
        // before it returns, and the results can be checked at once.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
        // The rig counts a close when the window is left by Fine; the close box and the deletion
        // in the next block leave the count at 0.
        EXPECT_EQ(r.closes, 1);
        EXPECT_FALSE(r.engine().showTestPattern());
        EXPECT_TRUE(r.engine().referenceOnOutputs().empty());
    }
    {
        SCOPED_TRACE("close box: the grid stays, the references go");
        MappingWindowRig r;
        auto& w = r.open();
        w.show();
        r.engine().setShowTestPattern(true);
        r.engine().setReferenceOnOutputs({r.id(0)});
        w.close();
        EXPECT_TRUE(r.engine().showTestPattern());
        EXPECT_TRUE(r.engine().referenceOnOutputs().empty());
        // Set again after the close, because the rig still holds the window object. Its
        // destruction has to clear the references too, without relying on an earlier close.
        r.engine().setReferenceOnOutputs({r.id(0)});
        r.window.reset();  // the window deleted on close
        EXPECT_TRUE(r.engine().referenceOnOutputs().empty());
        EXPECT_EQ(r.closes, 0);
    }
}

TEST(MappingWindowTest, SectionsPlugInByMode) {
    MappingWindowRig r;
    auto& w = r.open();
    w.show();
    // The sections are made without a parent and handed to a window already on screen. The order
    // matters for the checks: isVisible() is true only when the ancestors are shown as well.
    auto* projector = new QLabel(QStringLiteral("P"));
    auto* corners = new QLabel(QStringLiteral("C"));
    auto* nudge = new QLabel(QStringLiteral("N"));
    auto* photo = new QLabel(QStringLiteral("R"));
    w.setModeSection(MappingMode::projector, projector);
    w.setModeSection(MappingMode::corners, corners);
    w.setNudgeSection(nudge);
    w.setReferenceSection(photo);
    // The window opens in corners mode, so a section plugged in for another mode must stay hidden
    // from the start. The nudge and reference sections belong to no mode.
    EXPECT_FALSE(projector->isVisible());
    EXPECT_TRUE(corners->isVisible());
    EXPECT_TRUE(nudge->isVisible());
    EXPECT_TRUE(photo->isVisible());
    w.state().setMode(MappingMode::projector);
    EXPECT_TRUE(projector->isVisible());
    EXPECT_FALSE(corners->isVisible());
    EXPECT_TRUE(nudge->isVisible());
    // Side sections sit in order: mode section, nudge, photo.
    QApplication::sendPostedEvents();
    QApplication::sendPostedEvents();
    // Each widget's own y is relative to its parent; mapping to the window gives positions that
    // can be compared.
    EXPECT_LT(projector->mapTo(&w, QPoint()).y(), nudge->mapTo(&w, QPoint()).y());
    EXPECT_LT(nudge->mapTo(&w, QPoint()).y(), photo->mapTo(&w, QPoint()).y());
    // Canvas overlays of the next sections take their mode's place.
    auto* surfaces = new QWidget;
    // Plugged in while another mode is current, so it must appear when its mode is chosen and hide
    // the corners overlay. Surfaces is an advanced mode, hence setShowAdvanced() first.
    w.canvas().setModeOverlay(MappingMode::surfaces, surfaces);
    w.state().setShowAdvanced(true);
    w.state().setMode(MappingMode::surfaces);
    EXPECT_TRUE(surfaces->isVisible());
    EXPECT_EQ(surfaces->size(), w.canvas().pictureRect().size().toSize());
    EXPECT_FALSE(w.canvas().modeOverlay(MappingMode::corners)->isVisible());
}

}  // namespace
}  // namespace zevor

namespace zevor {
namespace {

// The canvas hands out mode overlays by a general type; the tests need press(), move() and
// release() of this one. Call it after open(), and don't keep the reference longer than the
// window.
WarpOverlayView& cornersOverlay(MappingEditorWindow& w) {
    auto* v = dynamic_cast<WarpOverlayView*>(w.canvas().modeOverlay(MappingMode::corners));
    EXPECT_NE(v, nullptr);
    return *v;
}

TEST(MappingWindowTest, DragOnTheCanvasSelectsAtOnceAndFollowsThePointer) {
    MappingWindowRig r;
    auto& w = r.open();
    w.show();
    // Fixes the space for the picture, so the numbers don't depend on the window's layout. A 16:9
    // picture in 1000 × 600 is bound by the width: 1000 × 9 / 16 = 562.5 high.
    w.canvas().setOfferedSize(QSizeF(1000, 600));
    const QRectF pic = w.canvas().pictureRect();
    EXPECT_NEAR(pic.width(), 1000, 1e-6);
    EXPECT_NEAR(pic.height(), 562.5, 1e-6);
    auto& overlay = cornersOverlay(w);
    // A press beside corner 3 (bottom right) moves it under the pointer at once.
    const QSizeF size = overlay.pictureSize();
    EXPECT_EQ(size, pic.size());
    // Overlay coordinates start at the picture's own top left, so the bottom right corner is
    // simply its size.
    const QPointF corner = QPointF(size.width(), size.height());
    // The press is 10 left of and 8 above the handle and still takes it. The offset is not kept:
    // the corner jumps to the pointer, giving x = 990 / 1000 = 0.99 and y = 554.5 / 562.5, about
    // 0.986.
    ASSERT_TRUE(overlay.press(corner - QPointF(10, 8)));
    EXPECT_EQ(w.state().selectedCorner(), 2);
    const auto stored = r.engine().outputs()[0].mapping.corners[2];
    EXPECT_NEAR(stored.x, (size.width() - 10) / size.width(), 1e-9);
    EXPECT_NEAR(stored.y, (size.height() - 8) / size.height(), 1e-9);
    overlay.move(QPointF(size.width() / 2, size.height() / 2));
    // Stored corners are fractions of the picture. Half of a size divided by that size is exactly
    // 0.5, so an exact comparison is fine here.
    EXPECT_EQ(r.engine().outputs()[0].mapping.corners[2], (NormPoint{0.5, 0.5}));
    overlay.release();
    // Far from the three untouched corners and from the dragged one, now in the centre; a press
    // that takes no handle returns false.
    EXPECT_FALSE(overlay.press(QPointF(size.width() * 0.25, size.height() * 0.75)));  // no handle there
}

TEST(MappingWindowTest, DragOfAnOutputRemovedElsewhereIsHarmless) {
    MappingWindowRig r;
    r.editOutputs([](auto& o) { o.push_back(OutputConfig(QStringLiteral("Seconda"))); });
    auto& w = r.open();
    w.show();
    w.canvas().setOfferedSize(QSizeF(1000, 600));
    w.state().chooseOutput(r.id(1));
    auto& overlay = cornersOverlay(w);
    // Close enough to the top left handle to take it. The drag now belongs to the second output.
    ASSERT_TRUE(overlay.press(QPointF(2, 2)));
    const QUuid dragged = r.id(1);
    r.controller->removeOutput(dragged);  // another window, mid-drag
    // Copied after the removal, when the first output has become the current one; the orphaned
    // drag must not be passed on to it.
    const auto firstBefore = r.engine().outputs()[0].mapping;
    // The edits so far may have set the flag. With it cleared, a write by the following moves
    // would show up.
    r.controller->setIsDirty(false);
    overlay.move(QPointF(300, 200));
    overlay.move(QPointF(400, 250));
    overlay.release();
    EXPECT_EQ(r.engine().outputs()[0].mapping, firstBefore);
    EXPECT_FALSE(r.controller->isDirty());
    EXPECT_EQ(w.state().currentID(), r.id(0));
    EXPECT_EQ(w.header().currentOutput, 0);
    // A received show replacing every output in the middle of a drag.
    ASSERT_TRUE(overlay.press(QPointF(2, 2)));
    // The new output sits at index 0 as well, so a drag that went by position instead of identity
    // would move its corner.
    r.editOutputs([](auto& o) { o = {OutputConfig(QStringLiteral("Nuova"))}; });
    const auto fresh = r.engine().outputs()[0].mapping;
    overlay.move(QPointF(500, 300));
    EXPECT_EQ(r.engine().outputs()[0].mapping, fresh);
    EXPECT_EQ(w.header().outputs, QStringList{"Nuova"});
}

TEST(MappingWindowTest, DisplayOfZeroSizeNeverDividesByZero) {
    MappingWindowRig r;
    // The display is listed with size 0 × 0 and tied to the output before the window opens, so the
    // first geometry is already worked out from the empty size.
    const uint32_t id = displayIdForName(QStringLiteral("DP-1"));
    r.fakes.displays.set({{id, QStringLiteral("DP-1"), QSize(0, 0), true}});
    r.controller->setDisplay(id, r.id(0));
    auto& w = r.open();
    w.show();
    // Each side is raised to at least 1. The 1:1 shape that follows gives a square as high as the
    // offered 800 × 400 allows, 400 a side.
    EXPECT_EQ(w.state().outputSize(), QSize(1, 1));
    w.canvas().setOfferedSize(QSizeF(800, 400));
    const QRectF pic = w.canvas().pictureRect();
    EXPECT_TRUE(std::isfinite(pic.width()) && std::isfinite(pic.height()));
    EXPECT_NEAR(pic.width(), 400, 1e-6);  // a square picture
    auto& overlay = cornersOverlay(w);
    ASSERT_TRUE(overlay.press(QPointF(2, 2)));
    overlay.move(QPointF(100, 100));
    const auto c = r.engine().outputs()[0].mapping.corners[0];
    EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
    // The corner is at the pointer: 100 / 400 = 0.25.
    EXPECT_NEAR(c.x, 0.25, 1e-6);
}

}  // namespace
}  // namespace zevor

namespace zevor {
namespace {

TEST(MappingWindowTest, PictureShowsTheUnwarpedStageOnlyForAPolygonsSources) {
    MappingWindowRig r;
    auto& w = r.open();
    w.show();
    auto& st = w.state();
    // One combination of mode, warp kind and edited side, with what the canvas must show. Unwarped
    // needs all three at once: corners mode, a polygon and its sources. Each of the other rows
    // breaks at least one condition.
    struct Row {
        const char* what;
        MappingMode mode;
        WarpKind kind;
        bool editSource;
        bool unwarped;
    };
    const std::vector<Row> rows = {
        {"corner pin", MappingMode::corners, WarpKind::corners, true, false},
        {"mesh", MappingMode::corners, WarpKind::mesh, true, false},
        {"polygon, targets", MappingMode::corners, WarpKind::polygon, false, false},
        {"polygon, sources", MappingMode::corners, WarpKind::polygon, true, true},
        {"polygon, sources, in Proiettore", MappingMode::projector, WarpKind::polygon, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One window serves all rows, so each row sets everything anew. The kind and the side are
        // set in corners mode and the row's own mode comes last, which lets the last row carry a
        // polygon's sources into Proiettore.
        st.setMode(MappingMode::corners);
        st.warpEditing()->setKind(row.kind);
        st.setEditSource(row.editSource);
        st.setMode(row.mode);
        EXPECT_EQ(st.showingSource(), row.unwarped);
        // An empty pictureOutput() stands for the unwarped stage; otherwise it holds the id of the
        // output whose picture is shown.
        EXPECT_EQ(w.canvas().pictureOutput().has_value(), !row.unwarped);
        if (!row.unwarped) EXPECT_EQ(*w.canvas().pictureOutput(), r.id(0));
    }
}

}  // namespace
}  // namespace zevor

namespace zevor {
namespace {

TEST(HandleLook, DarkDiscWithAWhiteLabelOrAColouredDiscWithABlackOne) {
    const QColor orange(255, 148, 0);
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(128, 128, 128));
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&img);
            paintHandle(p, QPointF(20, 20), Handle{selected, QStringLiteral("3")}, orange);
        }
        // About 8.5 from the centre, so within the radius of 11. Unselected, black at 60 % leaves
        // 128 × 0.4, about 51, in the middle of the limits 30 and 70.
        const QColor fill = img.pixelColor(14, 26);  // inside the disc, off the label
        if (selected) {
            EXPECT_EQ(fill, orange);
        } else {
            EXPECT_LT(qGray(fill.rgb()), 70);  // black at 60 % over grey
            EXPECT_GT(qGray(fill.rgb()), 30);
        }
        EXPECT_EQ(img.pixelColor(20, 10), orange);  // the ring, 10 points up
        EXPECT_EQ(img.pixelColor(20, 4), QColor(128, 128, 128));  // outside the 22-point disc
        // Counts label pixels in an 11 × 11 square round the centre. The limits keep the disc out
        // of both counts: the dark fill has a grey value of about 51 and the orange about 161, so
        // what lies above 230 or below 20 comes from the digit.
        int white = 0, black = 0;
        for (int y = 15; y < 26; ++y)
            for (int x = 15; x < 26; ++x) {
                const QColor c = img.pixelColor(x, y);
                if (qGray(c.rgb()) > 230) ++white;
                if (qGray(c.rgb()) < 20) ++black;
            }
        EXPECT_EQ(white > 0, !selected) << "the label's colour";
        EXPECT_EQ(black > 0, selected);
    }
}

}  // namespace
}  // namespace zevor
