/*
 * Sends mouse, key and drop events to the layout canvas and checks what they do to the editor's
 * state and to the show's layout. A gesture passes through the editor, which holds the tool, the
 * selection, the open rectangle or polygon and the start of a drag, and ends as a change to the
 * layout that the tests read back. Positions are in points of an 800 × 450 canvas while frames are
 * fractions of it, so the expected values divide by 800 and 450. The last two tests build the
 * whole page instead, to check keyboard focus and the tool bar.
 */
#include "control/ControllerRig.h"
#include "../editor/EditorRig.h"

#include "layout/views/LayoutCanvas.h"
#include "layout/views/ScreenLayoutPage.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;
using Tool = ScreenLayoutEditor::Tool;

namespace {

// A canvas 800 × 450 points for a 1920 × 1080 layout: drawn at (0, 0) full size.
struct CanvasRig : EditorRig {
    // The base part of the rig is built before this member and destroyed after it, so the editor
    // is there before the canvas is bound to it.
    LayoutCanvas canvas{*editor};
    CanvasRig() {
        // 800 × 450 has the same 16:9 shape as the layout, so there are no margins and a point
        // turns into a fraction by division alone: x 200 is 0.25. One point covers 2.4 layout
        // pixels.
        canvas.resize(800, 450);
        canvas.show();
    }

    // As in Qt's own events, buttons is what is held once the event has happened and button is the
    // one that changed. A press therefore has the left button in both, a release only in button,
    // and a move only in buttons. sendEvent returns after the canvas has handled the event, so the
    // tests can check the result on the next line.
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent e(type, at, canvas.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &e);
    }
    void press(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void moveTo(QPointF at) { send(QEvent::MouseMove, at, Qt::LeftButton, Qt::NoButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    void click(QPointF at) {
        press(at);
        release(at);
    }
    void drag(QPointF from, QPointF to, int steps = 4) {
        press(from);
        // The moves are evenly spaced and the last lands exactly on the end point, so the release
        // adds no movement of its own.
        for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * (double(i) / steps));
        release(to);
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&canvas, Qt::Key(k), m); }

    // A screen framed in canvas fractions; returns its id.
    QUuid add(NormRect frame, bool locked = false, bool enabled = true) {
        StageScreen s;
        // The name and the colour index come from the count before the screen is added: the first
        // is S1 with colour 0.
        s.name = QStringLiteral("S") + QString::number(layout().screens.size() + 1);
        s.frame = frame;
        s.locked = locked;
        s.enabled = enabled;
        s.colorIndex = int(layout().screens.size());
        show->updateLayout([&](ScreenLayout& l) { l.screens.push_back(s); });
        return s.id;
    }
};

// The far edges get a small tolerance because x + width may round just above 1. The near edges get
// none: a clamped frame must not start below 0.
void expectInside(const NormRect& f) {
    EXPECT_GE(f.x, 0);
    EXPECT_GE(f.y, 0);
    EXPECT_LE(f.x + f.width, 1 + 1e-12);
    EXPECT_LE(f.y + f.height, 1 + 1e-12);
}

}  // namespace

TEST(LayoutCanvas, FitsTheLayoutAspectCentred) {
    CanvasRig rig;
    rig.canvas.resize(1000, 450);
    // The height is the limit here: 450 × 16 / 9 = 800 wide, which leaves 200 points, 100 on each
    // side. At 800 × 600 the width is the limit, and 150 spare points make 75 above and below.
    EXPECT_EQ(rig.canvas.drawnRect(), QRectF(100, 0, 800, 450));
    rig.canvas.resize(800, 600);
    EXPECT_EQ(rig.canvas.drawnRect(), QRectF(0, 75, 800, 450));
}

TEST(LayoutCanvas, ClickOnEmptyCanvasClearsSelectionAndTakesFocus) {
    CanvasRig rig;
    rig.editor->setSelectedID(rig.add({0, 0, 0.25, 0.25}));
    // The screen covers 200 × 112.5 points in the top left corner, so this click is well clear of
    // it.
    rig.click({600, 300});
    EXPECT_FALSE(rig.editor->selectedID().has_value());
    EXPECT_TRUE(rig.editor->canvasFocused());
}

TEST(LayoutCanvas, RectangleDragMakesAScreenOnlyAboveSixPoints) {
    struct Case {
        QPointF from, to;
        bool makes;
    } cases[] = {
        {{100, 100}, {106, 200}, false},  // 6 points wide
        {{100, 100}, {200, 106}, false},  // 6 points high
        {{100, 100}, {107, 107}, true},
        {{300, 200}, {100, 50}, true},    // dragged up and left
    };
    for (const auto& c : cases) {
        CanvasRig rig;
        // With snapping on, a corner could jump to a nearby line and the exact positions below
        // would not hold.
        rig.editor->setSnap(false);
        rig.editor->setTool(Tool::rectangle);
        rig.press(c.from);
        rig.moveTo((c.from + c.to) / 2);
        // The open rectangle shows in the editor from the first move, before it is known whether
        // it will be large enough.
        EXPECT_TRUE(rig.editor->drawing().has_value());
        rig.moveTo(c.to);
        rig.release(c.to);
        EXPECT_FALSE(rig.editor->drawing().has_value());
        ASSERT_EQ(rig.layout().screens.size(), c.makes ? 1u : 0u) << c.to.x();
        if (!c.makes) {
            // A drag that is too small leaves the tool as it was, so the operator can try again.
            // Only a finished screen is selected and brings back the select tool.
            EXPECT_EQ(rig.editor->tool(), Tool::rectangle);
            continue;
        }
        const StageScreen& s = rig.layout().screens[0];
        // The smaller coordinate is the left edge whichever way the drag went: from 300 to 100
        // gives x = 100 / 800 = 0.125.
        EXPECT_NEAR(s.frame.x, std::min(c.from.x(), c.to.x()) / 800, 1e-12);
        EXPECT_NEAR(s.frame.height, std::abs(c.to.y() - c.from.y()) / 450, 1e-12);
        EXPECT_EQ(s.name, "Schermo 1");
        EXPECT_EQ(rig.editor->selectedID(), s.id);
        EXPECT_EQ(rig.editor->tool(), Tool::select);
    }
}

TEST(LayoutCanvas, RectangleEndingOutsideTheCanvasStaysInside) {
    CanvasRig rig;
    rig.editor->setTool(Tool::rectangle);
    // The end point is brought back to the canvas edge, so the frame runs from about 0.875 to 1
    // instead of going past it.
    rig.drag({700, 400}, {1200, 900});
    ASSERT_EQ(rig.layout().screens.size(), 1u);
    expectInside(rig.layout().screens[0].frame);
    EXPECT_NEAR(rig.layout().screens[0].frame.x + rig.layout().screens[0].frame.width, 1, 1e-12);
}

TEST(LayoutCanvas, RectangleCornersSnapToLines) {
    CanvasRig rig;
    rig.editor->setTool(Tool::rectangle);
    rig.drag({5, 4}, {397, 227});  // near 0,0 and the centre lines
    ASSERT_EQ(rig.layout().screens.size(), 1u);
    EXPECT_EQ(rig.layout().screens[0].frame, (NormRect{0, 0, 0.5, 0.5}));
}

TEST(LayoutCanvas, ShapeClicksAddPointsAndCloseNearTheFirst) {
    CanvasRig rig;
    rig.editor->setSnap(false);
    rig.editor->setTool(Tool::shape);
    rig.click({100, 100});
    rig.click({105, 103});  // near the first with one point: a new point
    EXPECT_EQ(rig.editor->polygon().size(), 2u);
    rig.click({300, 300});
    EXPECT_EQ(rig.editor->polygon().size(), 3u);
    EXPECT_TRUE(rig.layout().screens.empty());
    rig.click({104, 104});  // within 10 points of the first with three points: closes
    ASSERT_EQ(rig.layout().screens.size(), 1u);
    EXPECT_TRUE(rig.editor->polygon().empty());
    EXPECT_EQ(rig.editor->selectedID(), rig.layout().screens[0].id);
    EXPECT_EQ(rig.editor->tool(), Tool::select);
    ASSERT_TRUE(rig.layout().screens[0].shape.has_value());
    // The closing click adds no point of its own: it lands about 5.7 points from the first, closes
    // the outline and leaves three points, not four.
    EXPECT_EQ(rig.layout().screens[0].shape->size(), 3u);
}

TEST(LayoutCanvas, ShapeReturnClosesEscapeAndToolChangeDiscard) {
    CanvasRig rig;
    rig.editor->setTool(Tool::shape);
    for (QPointF p : {QPointF(100, 100), QPointF(300, 100), QPointF(200, 300)}) rig.click(p);
    rig.key(Qt::Key_Escape);
    EXPECT_TRUE(rig.editor->polygon().empty());
    // Escape drops the points but keeps the shape tool, so the next clicks begin a new outline
    // straight away.
    EXPECT_EQ(rig.editor->tool(), Tool::shape);
    for (QPointF p : {QPointF(100, 100), QPointF(300, 100)}) rig.click(p);
    rig.editor->setTool(Tool::rectangle);
    // The points are gone as soon as the tool changes, and coming back to the shape tool doesn't
    // bring them back: the three clicks that follow make one screen of their own.
    EXPECT_TRUE(rig.editor->polygon().empty());
    rig.editor->setTool(Tool::shape);
    for (QPointF p : {QPointF(100, 100), QPointF(300, 100), QPointF(200, 300)}) rig.click(p);
    rig.key(Qt::Key_Return);
    EXPECT_EQ(rig.layout().screens.size(), 1u);
}

TEST(LayoutCanvas, SecondClickOnOverlapSelectsTheScreenBelow) {
    CanvasRig rig;
    const QUuid below = rig.add({0, 0, 0.5, 0.5});
    const QUuid above = rig.add({0.25, 0.25, 0.5, 0.5});
    // In points, the lower screen covers 0 to 400 by 0 to 225 and the upper one 200 to 600 by
    // 112.5 to 337.5, so this point is inside both.
    const QPointF overlap(300, 150);
    rig.click(overlap);
    EXPECT_EQ(rig.editor->selectedID(), above);
    // A click on the screen already selected passes the selection to the one under it, otherwise a
    // covered screen would be hard to reach.
    rig.click(overlap);
    EXPECT_EQ(rig.editor->selectedID(), below);
    rig.click(overlap);  // the selected one is drawn on top and takes the click
    EXPECT_EQ(rig.editor->selectedID(), above);
    // Only the lower screen covers this point, so there is nothing to alternate with.
    rig.click({50, 50});
    EXPECT_EQ(rig.editor->selectedID(), below);
}

TEST(LayoutCanvas, MoveDragWritesEveryStepSnapsAndClamps) {
    CanvasRig rig;
    const QUuid id = rig.add({0.25, 0.25, 0.125, 0.125});
    rig.editor->setSnap(false);
    // The screen covers 200 to 300 by 112.5 to 168.75 points. The grab is 20 points in from its
    // left edge, and the move is measured from there, so the screen doesn't jump to the pointer.
    rig.press({220, 130});
    rig.moveTo({240, 130});
    EXPECT_NEAR(rig.layout().screen(id)->frame.x, 0.25 + 20.0 / 800, 1e-12);  // written during the drag
    EXPECT_EQ(rig.editor->selectedID(), id);
    EXPECT_TRUE(rig.editor->dragStart().has_value());
    rig.moveTo({2000, 130});
    rig.release({2000, 130});
    expectInside(rig.layout().screen(id)->frame);
    // The frame is moved back whole, not cut: 1 - 0.125 = 0.875 and the width stays.
    EXPECT_NEAR(rig.layout().screen(id)->frame.x, 0.875, 1e-12);
    EXPECT_FALSE(rig.editor->dragStart().has_value());

    rig.editor->setSnap(true);
    // The left edge is at 700 points and the grab 10 points inside it, at 710. Moving 695 to the
    // left puts the edge at 5.
    const QPointF at(rig.layout().screen(id)->frame.x * 800 + 10, 130);
    rig.drag(at, at - QPointF(695, 0));  // left edge 5 points off 0: snaps there
    EXPECT_EQ(rig.layout().screen(id)->frame.x, 0);
}

TEST(LayoutCanvas, LockedScreenIsSelectedAndDeletedButNeverMoved) {
    CanvasRig rig;
    // The second argument locks the screen.
    const QUuid id = rig.add({0.25, 0.25, 0.25, 0.25}, true);
    const NormRect before = rig.layout().screen(id)->frame;
    rig.click({250, 150});
    EXPECT_EQ(rig.editor->selectedID(), id);
    // A locked screen offers no handles even while selected, so it can't be resized either. The
    // drag and the arrow keys after this must leave the frame exactly equal, not just close.
    EXPECT_TRUE(rig.canvas.handles().empty());
    rig.drag({250, 150}, {400, 300});
    rig.key(Qt::Key_Left);
    rig.key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(rig.layout().screen(id)->frame, before);
    rig.key(Qt::Key_Delete);
    EXPECT_TRUE(rig.layout().screens.empty());
}

TEST(LayoutCanvas, ArrowKeysNudgeWithShiftFromTheEvent) {
    CanvasRig rig;
    const QUuid id = rig.add({0.25, 0.25, 0.25, 0.25});
    rig.click({250, 150});
    rig.key(Qt::Key_Right);
    rig.key(Qt::Key_Down, Qt::ShiftModifier);
    // The step is 1 pixel of the layout, 10 with Shift, not a point of the canvas. It is divided
    // by the layout's 1920 or 1080, so the size of the window makes no difference.
    EXPECT_NEAR(rig.layout().screen(id)->frame.x, 0.25 + 1.0 / 1920, 1e-12);
    EXPECT_NEAR(rig.layout().screen(id)->frame.y, 0.25 + 10.0 / 1080, 1e-12);
    rig.key(Qt::Key_Backspace);
    EXPECT_TRUE(rig.layout().screens.empty());
}

TEST(LayoutCanvas, ResizeSquareAndOutlineDots) {
    CanvasRig rig;
    rig.editor->setSnap(false);
    const QUuid id = rig.add({0.25, 0.25, 0.25, 0.25});
    rig.click({250, 150});
    auto handles = rig.canvas.handles();
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0].kind, LayoutCanvas::Handle::Kind::square);
    // The square sits on the bottom right corner: 0.5 × 800 = 400 and 0.5 × 450 = 225. The top
    // left corner stays fixed while it is dragged, so ending at x 500 gives a width of 0.625 -
    // 0.25 = 0.375.
    EXPECT_EQ(handles[0].center, QPointF(400, 225));
    rig.drag({400, 225}, {500, 300});
    EXPECT_NEAR(rig.layout().screen(id)->frame.width, 0.375, 1e-12);
    EXPECT_NEAR(rig.layout().screen(id)->frame.height, 300.0 / 450 - 0.25, 1e-12);
    // Above and left of the corner: the smallest size.
    rig.drag({500, 300}, {10, 10});
    // The width stops at 0.005, 4 points here, so a screen can't be turned inside out or shrink to
    // nothing.
    EXPECT_NEAR(rig.layout().screen(id)->frame.width, 0.005, 1e-12);
    EXPECT_NEAR(rig.layout().screen(id)->frame.x, 0.25, 1e-12);

    rig.show->updateScreen(id, [](StageScreen& s) {
        s.frame = {0.25, 0.25, 0.5, 0.5};
        // The points of a shape are fractions of its frame, not of the canvas. The third one,
        // (0.5, 1), is at (0.5, 0.75) on the canvas, which is (400, 337.5) in points.
        s.shape = std::vector<NormPoint>{{0, 0}, {1, 0}, {0.5, 1}};
    });
    // The list has to be read again because the variable is a copy from before the change. A shape
    // gives one handle for each point in place of the single square.
    handles = rig.canvas.handles();
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[2].center, QPointF(400, 337.5));
    rig.drag(handles[2].center, {400, 440});
    const auto outline = rig.layout().screen(id)->outline();
    // outline() gives canvas fractions, so the dragged point can be compared with the pointer
    // directly. It goes below the old bottom edge at 0.75, and the other points must not shift on
    // the canvas because of it.
    EXPECT_NEAR(outline[2].y, 440.0 / 450, 1e-12);
    EXPECT_NEAR(outline[0].x, 0.25, 1e-12);
}

TEST(LayoutCanvas, ZeroSizeCanvasNeverDividesByZero) {
    CanvasRig rig;
    // Turning a point into a fraction divides by the drawn size. With a size of 0 that would give
    // infinity or NaN, and such a frame must never reach the layout.
    rig.canvas.resize(0, 0);
    rig.editor->setTool(Tool::rectangle);
    rig.drag({0, 0}, {50, 50});
    EXPECT_TRUE(rig.layout().screens.empty());
    EXPECT_FALSE(rig.editor->drawing().has_value());
    rig.canvas.repaint();
}

TEST(LayoutCanvas, DropImportsTheFirstFileOnly) {
    CanvasRig rig;
    QMimeData mime;
    // Missing files: each import tried is one alert naming its file.
    mime.setUrls({QUrl::fromLocalFile("/nessuna/a.png"), QUrl::fromLocalFile("/nessuna/b.png"),
                  QUrl::fromLocalFile("/nessuna/c.png")});
    // The enter event is sent first, as in a real drag, where a widget that refuses it gets no
    // drop. Files are accepted and plain text, further down, is refused.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&rig.canvas, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&rig.canvas, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(rig.fakes.alerts.asked().size(), 1u);
    // One alert for three files shows that only the first was tried. The alert carries the file
    // name without its folder.
    EXPECT_EQ(rig.fakes.alerts.asked()[0].text, QStringLiteral("a.png"));

    QMimeData text;
    text.setText("niente");
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&rig.canvas, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST(LayoutCanvas, HoverFollowsThePointerAndLeaves) {
    CanvasRig rig;
    // 799.92 / 800 × 1920 is about 1919.8 and shows as 1919: the value is cut, not rounded, so it
    // doesn't reach 1920, one past the last pixel. No button is held, so this is a hover and not a
    // drag.
    rig.send(QEvent::MouseMove, {799.92, 225}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(rig.editor->pointerText(), QStringLiteral("1919, 540 px"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&rig.canvas, &leave);
    EXPECT_FALSE(rig.editor->pointerText().has_value());
}

TEST(LayoutPage, TypingInAFormFieldNeverReachesTheCanvas) {
    // Locals are destroyed in reverse order: the page goes before the show it refers to, and the
    // show before the engine and the settings whose addresses it was given.
    FakePlayback engine;
    MemorySettings settings;
    ControllerServices services;
    services.engine = &engine;
    services.settings = &settings;
    test::ServiceFakes fakes;
    ShowController show(fakes.fill(services));
    ScreenLayoutPage page(show, &settings);
    auto* field = new QLineEdit(QStringLiteral("Schermo"));
    page.form()->insertWidget(0, field);
    page.show();
    // The field can take the keyboard focus only in a window that is on the screen, so the test
    // waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    StageScreen s;
    s.frame = {0.25, 0.25, 0.25, 0.25};
    show.updateLayout([&](ScreenLayout& l) { l.screens.push_back(s); });
    // A selected screen and an open polygon give each key below something to spoil: Backspace and
    // Delete would remove the screen, Left would move it, and Escape would drop the point.
    page.editor().setSelectedID(s.id);
    page.editor().setTool(Tool::shape);
    page.editor().appendPolygonPoint({0.1, 0.1});
    page.activateWindow();
    field->setFocus();
    for (int k : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Escape}) QTest::keyClick(field, Qt::Key(k));
    EXPECT_EQ(engine.layout().screens.size(), 1u);
    EXPECT_EQ(engine.layout().screens[0].frame, s.frame);
    EXPECT_EQ(page.editor().polygon().size(), 1u);
    // Backspace took the last letter, which shows that the keys did reach the field. Delete had
    // nothing after the cursor to remove.
    EXPECT_EQ(field->text(), QStringLiteral("Scherm"));
}

TEST(LayoutPage, ToolBarFollowsTheEditor) {
    FakePlayback engine;
    ControllerServices services;
    services.engine = &engine;
    test::ServiceFakes fakes;
    ShowController show(fakes.fill(services));
    bool done = false;
    // The page works without settings. The last argument is called when the Fine button is
    // clicked.
    ScreenLayoutPage page(show, nullptr, {}, [&] { done = true; });
    page.show();
    // The buttons are found by object name, so layoutDone and tool.shape have to stay the same in
    // the page.
    auto* fine = page.findChild<QAbstractButton*>("layoutDone");
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(fine->text(), "Fine");
    fine->click();
    EXPECT_TRUE(done);
    EXPECT_FALSE(page.pointerText().has_value());
    page.findChild<QAbstractButton*>("tool.shape")->click();
    EXPECT_EQ(page.editor().tool(), Tool::shape);
    auto buttons = page.findChildren<QPushButton*>();
    QPushButton* close = nullptr;
    for (auto* b : buttons)
        if (b->text() == "Chiudi forma") close = b;
    ASSERT_NE(close, nullptr);
    // Choosing the shape tool isn't enough to show the close button: it appears with the first
    // point and stays disabled while one point is too few to close.
    EXPECT_FALSE(close->isVisible());
    // The point is added through the editor, not by a click, and no event loop runs before the
    // checks, so the page has to follow the editor's change at once.
    page.editor().appendPolygonPoint({0.1, 0.1});
    EXPECT_TRUE(close->isVisible());
    EXPECT_FALSE(close->isEnabled());
    EXPECT_EQ(page.hintText(), QStringLiteral("1 punti — clic sul primo punto o Invio per chiudere la forma, Esc per annullare."));
}
