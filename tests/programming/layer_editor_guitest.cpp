// The layer editor sheet on a controller of fakes: the form per cue, drags
// and resizes on the canvases with explicit mouse events, picking elements by
// their outlines, the element list, the property rows, the pickers and the
// percent fields, Return in a field, the missing cue and the on-air badge.
#include "GridRig.h"

#include "shell/HeaderBar.h"
#include "shell/PanelButton.h"
#include "programming/LayerEditor.h"
#include "programming/LayerSections.h"
#include "programming/PayloadSections.h"
#include "programming/RectCanvas.h"
#include "programming/StillThumbnails.h"
#include "programming/toolkit/Sections.h"
#include "programming/toolkit/SymbolButton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <QKeyEvent>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;
using LayerEdit::RectField;

namespace {

class FakeLiveInputs final : public QObject, public LiveInputsService {
    Q_OBJECT
public:
    std::vector<SourceName> video, audio;
    // Answers with the id itself, and with an empty string when there is no id, so the fake needs
    // no table of names.
    QString name(const std::optional<QString>& id) const override { return id.value_or(QString()); }
    std::vector<SourceName> videoSourceNames() const override { return video; }
    std::vector<SourceName> audioSourceNames() const override { return audio; }

signals:
    void sourcesChanged();
};

// Lets the editor catch up with a change. Handling one event can post others, hence three rounds.
// processEvents() leaves deleteLater() objects alone, so their deletion is sent explicitly. A
// widget pointer taken before pump() may therefore be gone after it, which is why the tests ask
// the editor for its sections again.
void pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Sends one left-button event straight to the widget, without the window system's pointer.
// `buttons` is the state after the event, as Qt defines it: LeftButton for a press or a move,
// NoButton for a release. The delivery is synchronous, so its effects can be checked on return
// unless they were posted.
void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void click(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Follows the order Qt uses for a real double click: the first press and release arrive as an
// ordinary click, and the second press is replaced by MouseButtonDblClick.
void doubleClick(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
    mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Press and release go to the widget given, whether or not its window is active. `text` is what an
// input widget inserts, so a key sent without it, such as Return in a one-line field, carries a
// key code alone.
void key(QWidget* w, int k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// Qt's key codes for Latin letters and digits equal the upper-case character, so "a" goes out as
// Key_A with the text "a". Any other character goes out as Key_Minus with its own text, which
// suits the "-5" typed into the percent fields.
void type(QWidget* w, const QString& text) {
    for (QChar ch : text) key(w, ch.isDigit() || ch.isLetter() ? ch.toUpper().unicode() : Qt::Key_Minus, QString(ch));
}

// Press at `from`, move by `by` in two steps, release.
void drag(QWidget* w, QPointF from, QPointF by) {
    // Both moves are measured from `from`, not from each other: a drag of 80 points passes through
    // 40 and ends at 80. The release repeats the last position and so adds no distance.
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, from + by / 2, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, from + by, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, from + by, Qt::NoButton);
}

// A show with one cue and the editor open on it. Members are destroyed in reverse order and before
// the base, so the editor goes before the live inputs and before GridRig, which holds the
// controller it works on.
struct EditorRig : GridRig {
    FakeLiveInputs live;
    std::unique_ptr<LayerEditor> editor;

    // Replaces the rig's controller with one that also knows the file panels and the fake live
    // inputs. Anything connected to the controller must be connected after this, since the
    // assignment destroys the previous one.
    EditorRig() {
        auto s = rig.services();
        s.filePanels = &panels;
        s.liveInputs = &live;
        rig.controller = std::make_unique<ShowController>(s);
    }
    // Makes `cue` the whole show, marks it as the one being edited and builds the sheet at a fixed
    // size, so that canvas geometry does not depend on the desktop. The id set here is what the
    // tests read to tell whether the sheet is still open. Layout and outputs must be set on the
    // engine beforehand if the first form is to show them. The returned reference lasts until the
    // next open().
    LayerEditor& open(const Cue& cue) {
        setCues({cue});
        c().setLayerEditorCueID(cue.id);
        editor = std::make_unique<LayerEditor>(c(), cue.id);
        editor->resize(1200, 760);
        editor->show();
        pump();
        return *editor;
    }
    // A copy of the cue as the show holds it now, not as it was passed to open(). The lookup is
    // dereferenced unchecked, so this must not be called once the cue has been removed from the
    // show.
    Cue cue() { return *c().findCue(editor->cueID()); }
    // Refreshes `stored` and returns a reference into it, so the element outlives the temporary
    // copy made by cue(). The next call replaces that copy: don't hold a reference across two
    // calls. An index out of range throws.
    const Cue& el(size_t i) { return stored = cue(), stored.elements.at(i); }
    Cue stored;
};

// Builds solid-colour elements named E1, E2 and so on in list order, which is also back to front.
// The canvas tests recognise an element by these names on its handles. An empty list gives a
// composition without elements.
Cue composition(std::initializer_list<NormRect> frames) {
    Cue c;
    c.kind = CueKind::composition;
    c.number = "4";
    int i = 0;
    for (const NormRect& f : frames) {
        Cue e = LayerEdit::generatorElement(GeneratorStyle::solid);
        e.name = QStringLiteral("E%1").arg(++i);
        e.frame = f;
        c.elements.push_back(e);
    }
    return c;
}

// Text and generator cues get their payload here because it is optional in Cue and several tests
// write through it directly, as in `gen.generator->style`. The number "1" shows up again in the
// expected titles.
Cue kind(CueKind k) {
    Cue c;
    c.kind = k;
    c.number = "1";
    if (k == CueKind::text) c.text = TextStyle{};
    if (k == CueKind::generator) c.generator = GeneratorSpec{};
    return c;
}

// Compares the four values separately so that a failure names the one that is off. The tolerance
// depends on the canvas: 1e-9 where its size is set exactly, 0.003 where the editor's layout
// decides it.
void expectNear(const NormRect& got, const NormRect& want, double tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.width, want.width, tol) << what;
    EXPECT_NEAR(got.height, want.height, tol) << what;
}

}  // namespace

TEST(LayerCanvasDrag, RectangleAndCornersFollowTheRules) {
    // A canvas of exactly 800 × 450 points, so a tenth of it is 80 points.
    struct Case {
        const char* what;
        NormRect start;
        QPointF grab;  // normalised point pressed
        QPointF by;    // normalised drag
        std::optional<double> aspect;
        NormRect want;
    };
    // The limits in numbers. Moved by 0.5 from 0.5, a 0.3 wide rectangle stops at 1 - 0.3 = 0.7. A
    // top left corner dragged past the fixed one at 0.6 leaves the smallest size, 0.03, and so
    // stands at 0.57. Held at the left edge, the right side stays at 0.6, so the width becomes
    // 0.6. With aspect 1 the width 0.5 + 0.2 = 0.7 also sets the height, and the vertical drag of
    // -0.3 has no effect.
    const std::vector<Case> cases{
        {"move", {0.8, 0.1, 0.2, 0.3}, {0.9, 0.25}, {-0.5, 0}, {}, {0.3, 0.1, 0.2, 0.3}},
        {"move held inside", {0.5, 0.5, 0.3, 0.3}, {0.6, 0.6}, {0.5, 0.5}, {}, {0.7, 0.7, 0.3, 0.3}},
        {"bottom right", {0.2, 0.2, 0.4, 0.4}, {0.6, 0.6}, {0.1, 0.05}, {}, {0.2, 0.2, 0.5, 0.45}},
        {"top left past the opposite corner", {0.2, 0.2, 0.4, 0.4}, {0.2, 0.2}, {0.5, 0.5}, {}, {0.57, 0.57, 0.03, 0.03}},
        {"top left held at the edge", {0.2, 0.2, 0.4, 0.4}, {0.2, 0.2}, {-0.5, 0}, {}, {0, 0.2, 0.6, 0.4}},
        {"top right", {0.2, 0.2, 0.4, 0.4}, {0.6, 0.2}, {0.1, -0.1}, {}, {0.2, 0.1, 0.5, 0.5}},
        {"bottom left", {0.2, 0.2, 0.4, 0.4}, {0.2, 0.6}, {-0.1, 0.1}, {}, {0.1, 0.2, 0.5, 0.5}},
        {"square aspect", {0, 0, 0.5, 0.5}, {0.5, 0.5}, {0.2, -0.3}, 1.0, {0, 0, 0.7, 0.7}},
    };
    for (const auto& c : cases) {
        RectCanvas canvas(nullptr);
        canvas.resize(800, 450);
        canvas.show();
        pump();
        // The normalised drag is turned into points below by multiplying by 800 and 450. That is
        // right only if the drawing area fills the widget from its origin, so the case stops here
        // otherwise.
        ASSERT_EQ(canvas.canvasRect(), QRectF(0, 0, 800, 450));
        canvas.setHandles(RectCanvas::Handles{c.start, "x", Qt::red, c.aspect});
        std::vector<NormRect> written;
        canvas.onRect = [&](const NormRect& r) { written.push_back(r); };
        drag(&canvas, canvas.pointAt(c.grab.x(), c.grab.y()), QPointF(c.by.x() * 800, c.by.y() * 450));
        // One write from the press and one from each of the two moves in drag(); the release
        // writes nothing.
        ASSERT_EQ(written.size(), 3u) << c.what << ": the press and each move write";
        expectNear(written.back(), c.want, 1e-9, c.what);
        // onRect merely records here and hands nothing back, so this shows that the canvas moves
        // its own handles during a drag instead of waiting for its owner to set them.
        expectNear(canvas.handles()->rect, c.want, 1e-9, c.what);
    }
}

TEST(LayerCanvasDrag, ADragInTheEditorWritesTheCueAtEveryStep) {
    EditorRig r;
    Cue video = kind(CueKind::video);
    video.frame = {0.1, 0.1, 0.4, 0.4};
    auto& e = r.open(video);
    RectCanvas* canvas = e.canvas();
    const QRectF area = canvas->canvasRect();
    ASSERT_GT(area.width(), 100);
    std::vector<NormRect> seen;
    // Collects the stored frame at each change of the show. The press leaves the frame as it was
    // and must not count, so the first move has to bring the size to exactly 1.
    QObject::connect(&r.c(), &ShowController::cuesChanged, [&] { seen.push_back(r.cue().frame); });
    // The point lies well inside the frame, which spans 0.1 to 0.5 both ways, so the drag moves
    // the rectangle instead of pulling a corner.
    const QPointF from = canvas->pointAt(0.3, 0.3);
    mouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(canvas, QEvent::MouseMove, from + QPointF(area.width() * 0.1, 0), Qt::LeftButton);
    ASSERT_EQ(seen.size(), 1u) << "the first step reaches the show before the release";
    mouse(canvas, QEvent::MouseMove, from + QPointF(area.width() * 0.2, area.height() * 0.1), Qt::LeftButton);
    mouse(canvas, QEvent::MouseButtonRelease, from + QPointF(area.width() * 0.2, area.height() * 0.1), Qt::NoButton);
    ASSERT_EQ(seen.size(), 2u);
    // The first move is a tenth of the canvas to the right: x goes from 0.1 to 0.2 and y stays.
    // The second is measured from the press as well, so the end is 0.1 + 0.2 = 0.3 across and 0.1
    // + 0.1 = 0.2 down.
    expectNear(seen[0], {0.2, 0.1, 0.4, 0.4}, 0.003, "first step");
    expectNear(r.cue().frame, {0.3, 0.2, 0.4, 0.4}, 0.003, "end");
    EXPECT_EQ(r.c().layerEditorCueID(), video.id);
}

TEST(LayerCanvasPick, AClickOnAnOutlineSelectsTheLaterElement) {
    EditorRig r;
    // E1 and E2 overlap in the middle; E3 (in front) carries the handles first.
    auto& e = r.open(composition({{0, 0, 0.6, 0.6}, {0.4, 0.4, 0.6, 0.6}, {0.8, 0, 0.2, 0.2}}));
    // Snapshot of the ids and of the whole cue. It is compared again after the clicks, and its ids
    // stay usable after an element has been removed from the show.
    const Cue c = r.cue();
    EXPECT_EQ(e.currentElementID(), c.elements[2].id);
    // The current element carries the handles and the others are outlines, so three elements give
    // two. Before anything is picked, the last element is the current one.
    EXPECT_EQ(e.canvas()->outlines().size(), 2u);
    EXPECT_EQ(e.canvas()->handles()->label, "E3");

    RectCanvas* canvas = e.canvas();
    // Hides the file's click() on purpose: this one presses at a normalised point of the canvas,
    // not at the widget's centre.
    const auto click = [&](double x, double y) {
        mouse(canvas, QEvent::MouseButtonPress, canvas->pointAt(x, y), Qt::LeftButton);
        mouse(canvas, QEvent::MouseButtonRelease, canvas->pointAt(x, y), Qt::NoButton);
        pump();
    };
    // The point is in both E1, which reaches 0.6, and E2, which starts at 0.4. E3 begins at x =
    // 0.8 and is not involved.
    click(0.5, 0.5);
    EXPECT_EQ(e.currentElementID(), c.elements[1].id) << "the later element takes the overlap";
    EXPECT_EQ(e.canvas()->handles()->label, "E2");
    click(0.1, 0.1);
    EXPECT_EQ(e.currentElementID(), c.elements[0].id);
    EXPECT_EQ(r.cue(), c) << "picking changes no cue";

    // Removing the selected element brings back the frontmost.
    r.c().update(c.id, [](Cue& x) { x.elements.erase(x.elements.begin()); });
    pump();
    // The index refers to the snapshot: E3 is now second in the show, but its id is unchanged.
    EXPECT_EQ(e.currentElementID(), c.elements[2].id);
}

TEST(LayerEditorSheet, TheFormFollowsTheCue) {
    struct Case {
        const char* what;
        Cue cue;
        // Whether the stage layout has a screen. The "Schermi" section is expected only in the
        // cases where this is true.
        bool screens;
        QStringList want;
    };
    const QString frame = "Posizione sullo schermo (%)", crop = "Ritaglio della sorgente (%)";
    const std::vector<Case> cases{
        {"video", kind(CueKind::video), false, {"Layer", frame, crop, "Mapping"}},
        {"video with screens", kind(CueKind::video), true, {"Layer", frame, crop, "Mapping", "Schermi"}},
        {"text", kind(CueKind::text), false, {"Layer", "Testo", frame, "Mapping"}},
        {"generator", kind(CueKind::generator), false, {"Layer", "Generatore", frame, "Mapping"}},
        {"empty composition", composition({}), true,
         {"Elementi (l'ultimo è davanti)", "Aggiungi un elemento alla composizione.", "Mapping", "Schermi", "Composizione"}},
        {"composition", composition({{0, 0, 1, 1}}), false,
         {"Elementi (l'ultimo è davanti)", "Elemento", "Generatore", frame, "Mapping", "Composizione"}},
    };
    for (const auto& c : cases) {
        EditorRig r;
        ScreenLayout layout;
        if (c.screens) layout.screens.push_back(StageScreen{});
        // Set before open(), so the form is first built with the screens already known.
        r.rig.engine.setLayout(layout);
        auto& e = r.open(c.cue);
        // The lists are compared in order, so a section that moves within the form fails here as
        // well as one that is absent.
        EXPECT_EQ(e.formSections(), c.want) << c.what;
        EXPECT_EQ(e.title()->text(), "Cue " + c.cue.number + " · " + c.cue.displayName()) << c.what;
    }
}

TEST(LayerEditorSheet, CropModeShowsTheSourceOrTheNote) {
    EditorRig r;
    Cue video = kind(CueKind::video);
    video.crop = {0.2, 0.1, 0.5, 0.5};
    auto& e = r.open(video);
    e.modePicker()->button(1)->click();
    pump();
    EXPECT_EQ(e.mode(), LayerEdit::CanvasMode::crop);
    EXPECT_FALSE(e.cropRow()->isHidden());
    EXPECT_TRUE(e.cropNote()->isHidden());
    ASSERT_TRUE(e.canvas()->handles());
    EXPECT_EQ(e.canvas()->handles()->label, "Inquadratura");
    EXPECT_EQ(e.canvas()->handles()->rect, video.crop);
    ASSERT_TRUE(e.canvas()->handles()->aspect) << "16:9 is kept while the box is ticked";
    // The handles' aspect is in normalised units: 16:9 divided by the source's own ratio. With the
    // source taken as 16:9 that gives 1, while a 4:3 picture gives 4/3, as the picture test at the
    // end checks.
    EXPECT_DOUBLE_EQ(*e.canvas()->handles()->aspect, 1.0) << "an unknown source is 16:9";
    e.setLockAspect(false);
    pump();
    EXPECT_FALSE(e.canvas()->handles()->aspect);
    // Resets the crop alone; the frame is compared below to show that the placement on screen
    // survives.
    e.wholeSourceButton()->click();
    pump();
    EXPECT_EQ(r.cue().crop, NormRect::full());
    EXPECT_EQ(r.cue().frame, video.frame);

    // A text cue has no source to crop, so crop mode shows the note and leaves the position
    // handles, labelled with the cue's display name.
    EditorRig t;
    auto& te = t.open(kind(CueKind::text));
    te.setMode(LayerEdit::CanvasMode::crop);
    pump();
    EXPECT_FALSE(te.cropNote()->isHidden());
    EXPECT_TRUE(te.cropRow()->isHidden());
    EXPECT_EQ(te.canvas()->handles()->label, kind(CueKind::text).displayName()) << "the position canvas stays";
}

TEST(LayerEditorSheet, MissingCueOnAirBadgeAndClosing) {
    EditorRig r;
    Cue video = kind(CueKind::video);
    auto& e = r.open(video);
    EXPECT_TRUE(e.onAirBadge()->isHidden());
    // The cue is started on the engine directly, not through the sheet, so the badge has to follow
    // the engine's state by itself.
    r.rig.engine.go(video);
    pump();
    EXPECT_FALSE(e.onAirBadge()->isHidden()) << "shown without reopening";
    r.rig.engine.stopAll();
    pump();
    EXPECT_TRUE(e.onAirBadge()->isHidden());

    // The cue disappears while its sheet is open. From here on r.cue() must not be called, as it
    // would find nothing to dereference.
    r.setCues({});
    pump();
    EXPECT_TRUE(e.showsMissingCue());
    auto* close = e.findChild<PanelButton*>("close");
    ASSERT_TRUE(close);
    close->click();
    // Closing shows as the cleared id in the controller. The widget belongs to the rig and still
    // exists at this point.
    EXPECT_FALSE(r.c().layerEditorCueID());

    // Return outside a field is "Fine".
    EditorRig s;
    auto& se = s.open(kind(CueKind::image));
    se.doneButton()->setFocus();
    key(se.doneButton(), Qt::Key_Return);
    EXPECT_FALSE(s.c().layerEditorCueID());
}

TEST(LayerLayoutFields, ReturnCommitsClampedPercentsAndKeepsTheSheetOpen) {
    struct Case {
        RectField field;
        bool crop;
        QString typed;
        NormRect start, want;
    };
    // Typed values are percents. A width of 150 becomes 1, and x drops from 0.3 to 0 so that it
    // fits. A height of 1 rises to the least size, 0.02. An x of 90 stops at 1 - 0.3 = 0.7. In the
    // crop case, committing y = 10 also brings the other stored values into range: x from 1.5 to 0
    // and width from 3 to 1.
    const std::vector<Case> cases{
        {RectField::width, false, "150", {0.3, 0, 0.5, 0.5}, {0, 0, 1, 0.5}},
        {RectField::height, false, "1", {0, 0, 0.5, 0.5}, {0, 0, 0.5, 0.02}},
        {RectField::x, false, "90", {0, 0, 0.3, 0.3}, {0.7, 0, 0.3, 0.3}},
        {RectField::x, false, "-5", {0.2, 0, 0.3, 0.3}, {0, 0, 0.3, 0.3}},
        {RectField::width, false, "-5", {0.2, 0, 0.3, 0.3}, {0.2, 0, 0.02, 0.3}},
        {RectField::y, true, "10", {1.5, -0.5, 3, 0.5}, {0, 0.1, 1, 0.5}},
        {RectField::x, false, "abc", {0.2, 0, 0.3, 0.3}, {0.2, 0, 0.3, 0.3}},
    };
    for (const auto& c : cases) {
        EditorRig r;
        Cue video = kind(CueKind::video);
        (c.crop ? video.crop : video.frame) = c.start;
        auto& e = r.open(video);
        CommitField* f = c.crop ? e.layout()->cropField(c.field) : e.layout()->frameField(c.field);
        ASSERT_TRUE(f);
        f->setFocus();
        // Without this the digits would be added to the number already in the field instead of
        // replacing it.
        f->selectAll();
        type(f, c.typed);
        key(f, Qt::Key_Return);
        pump();
        const Cue now = r.cue();
        expectNear(c.crop ? now.crop : now.frame, c.want, 1e-9, c.typed.toStdString());
        EXPECT_EQ(r.c().layerEditorCueID(), video.id) << "Return in a field does not close the sheet";
        if (c.typed == "abc") EXPECT_EQ(f->text(), "20") << "an unreadable text puts the stored value back";
    }
}

TEST(LayerLayoutFields, QuickPositionsSetTheFrameExactly) {
    EditorRig r;
    Cue image = kind(CueKind::image);
    image.crop = {0.1, 0.1, 0.5, 0.5};
    auto& e = r.open(image);
    const auto actions = e.layout()->quickPositions()->menu()->actions();
    ASSERT_EQ(actions.size(), 12);
    // The entry is triggered by index, so its label is checked first: a reordered menu fails here
    // and not as a puzzling wrong frame.
    EXPECT_EQ(actions[4]->text(), "PiP in basso a destra");
    actions[4]->trigger();
    pump();
    // Compared exactly, as the position must not pass through the rounded percent text of the
    // fields. The edge lands at 0.66 + 0.3 = 0.96, which leaves a margin of 0.04.
    EXPECT_EQ(r.cue().frame, (NormRect{0.66, 0.66, 0.3, 0.3}));
    EXPECT_EQ(r.cue().crop, image.crop);
    EXPECT_EQ(e.layout()->frameField(RectField::x)->text(), "66");
    ASSERT_TRUE(e.layout()->wholeSource());
    EXPECT_TRUE(e.layout()->wholeSource()->isEnabled());
    r.c().update(image.id, [](Cue& c) { c.crop = {0.00005, 0, 1, 0.99995}; });
    pump();
    // A crop that is 0.00005 off the full source counts as whole, so there is nothing left to
    // reset. The earlier crop of 0.5 by 0.5 kept the button enabled.
    EXPECT_FALSE(e.layout()->wholeSource()->isEnabled());
}

TEST(LayerElementListView, AddMoveRemoveAndSelect) {
    EditorRig r;
    auto& e = r.open(composition({}));
    QMenu* menu = e.elementList()->addButton()->menu();
    // The menu is not really popped up, so the signal that goes with opening it is sent by hand
    // before its entries are read.
    emit menu->aboutToShow();
    QAction* text = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Testo") text = a;
    ASSERT_TRUE(text);
    text->trigger();
    pump();
    ASSERT_EQ(r.cue().elements.size(), 1u);
    EXPECT_EQ(r.el(0).frame, (NormRect{0.05, 0.72, 0.9, 0.2}));
    EXPECT_EQ(e.selectedElementID(), r.el(0).id);

    // Four generated pictures fill the grid after the text.
    for (int i = 0; i < 2; ++i) {
        menu = e.elementList()->addButton()->menu();  // a new selection builds a new form
        emit menu->aboutToShow();
        QMenu* gen = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "Generatore") gen = a->menu();
        ASSERT_TRUE(gen);
        ASSERT_EQ(gen->actions().size(), 5);
        gen->actions()[2]->trigger();
        pump();
    }
    ASSERT_EQ(r.cue().elements.size(), 3u);
    // Generated elements take quarter cells by their index in the list, left to right and then
    // down: index 1 gets the top right cell and index 2 the bottom left. The text at index 0 has
    // its own frame but still counts.
    EXPECT_EQ(r.el(1).frame, (NormRect{0.5, 0, 0.5, 0.5}));
    EXPECT_EQ(r.el(2).frame, (NormRect{0, 0.5, 0.5, 0.5}));
    EXPECT_EQ(r.el(2).generator->style, GeneratorStyle::bars);

    const auto rows = e.elementList()->rowWidgets();
    ASSERT_EQ(rows.size(), 3u);
    // Rows follow the element order, first at the top. The first cannot go further up and the last
    // cannot go further down.
    EXPECT_FALSE(rows[0]->findChild<QAbstractButton*>("up")->isEnabled());
    EXPECT_TRUE(rows[0]->findChild<QAbstractButton*>("down")->isEnabled());
    EXPECT_FALSE(rows[2]->findChild<QAbstractButton*>("down")->isEnabled());

    // A click on a row selects it; moving keeps the selection on the element.
    const QUuid second = r.el(1).id;
    auto* name = rows[1]->findChild<QLabel*>("name");
    // The click goes to the label inside the row, so the row must react to presses on its child
    // and not just on its bare area.
    click(name);
    pump();
    EXPECT_EQ(e.currentElementID(), second);
    // The rows are fetched again after each change instead of reusing `rows`, since pump() also
    // carries out deferred deletions.
    e.elementList()->rowWidgets()[1]->findChild<QAbstractButton*>("up")->click();
    pump();
    EXPECT_EQ(r.el(0).id, second);
    EXPECT_EQ(e.currentElementID(), second);
    e.elementList()->rowWidgets()[0]->findChild<QAbstractButton*>("remove")->click();
    pump();
    EXPECT_EQ(r.cue().elements.size(), 2u);
    EXPECT_EQ(e.currentElementID(), r.el(1).id) << "the frontmost is current once the selected one is gone";

    // Files: kinds the controller knows, one after the other through the grid.
    QTemporaryDir media;
    // Neither file is written to disk: the kind is told from the name alone.
    const QString a = media.path() + "/a.png", b = media.path() + "/b.txt";
    r.panels.queuePaths({a, b});
    e.elementList()->addFiles();
    pump();
    ASSERT_EQ(r.cue().elements.size(), 3u) << "the file of no known kind is skipped";
    EXPECT_EQ(r.el(2).kind, CueKind::image);
    // The cell comes from the number of elements, not from what is free. Two remain, so the new
    // one has index 2 and gets the bottom left cell, although the remaining generator already
    // stands there.
    EXPECT_EQ(r.el(2).frame, (NormRect{0, 0.5, 0.5, 0.5}));
}

TEST(LayerElementProperties, RowsPerKindAndHeader) {
    struct Case {
        Cue cue;
        QString header;
        QStringList rows;
    };
    // The composition itself has no file or speed. Its single video element is the current one, so
    // the form shows the same rows as a video cue, under the header "Elemento".
    Cue comp = composition({});
    comp.elements.push_back(LayerEdit::newElement(CueKind::video));
    const std::vector<Case> cases{
        {kind(CueKind::video), "Layer",
         {"Nome", "File", "Adattamento", "Velocità", "A fine media", "In (s)", "Out (s, 0 = fine)", "Volume"}},
        {comp, "Elemento",
         {"Nome", "File", "Adattamento", "Velocità", "A fine media", "In (s)", "Out (s, 0 = fine)", "Volume"}},
        {kind(CueKind::image), "Layer", {"Nome", "File", "Adattamento"}},
        {kind(CueKind::live), "Layer", {"Nome", "", "Adattamento", "Volume"}},
        {kind(CueKind::text), "Layer", {"Nome"}},
        {kind(CueKind::generator), "Layer", {"Nome"}},
        {kind(CueKind::blackout), "Layer", {"Nome", "Adattamento"}},
    };
    for (const auto& c : cases) {
        EditorRig r;
        auto& e = r.open(c.cue);
        ASSERT_TRUE(e.properties());
        EXPECT_EQ(e.properties()->form()->header()->title(), c.header);
        EXPECT_EQ(e.properties()->rowTitles(), c.rows) << c.cue.displayName().toStdString();
        // Ties the number of rows really in the form to the list of titles. The live case has a
        // row with an empty title, which counts too.
        EXPECT_EQ(e.properties()->form()->rowCount(), c.rows.size());
    }
}

TEST(LayerElementProperties, NameSpeedAndGeneratorEdits) {
    EditorRig r;
    Cue video = kind(CueKind::video);
    auto& e = r.open(video);
    auto* p = e.properties();
    // With no name set, the field stays empty and shows the display name as a hint, so the
    // automatic name is not stored by mistake.
    EXPECT_EQ(p->nameField()->placeholderText(), video.displayName());
    p->nameField()->setFocus();
    type(p->nameField(), "Apertura");
    key(p->nameField(), Qt::Key_Return);
    pump();
    EXPECT_EQ(r.cue().name, "Apertura");
    EXPECT_TRUE(r.c().layerEditorCueID());
    EXPECT_EQ(e.title()->text(), "Cue 1 · Apertura");

    e.properties()->speedSlider()->setValue(21);
    pump();
    // One slider step is 0.05 of the speed: 21 × 0.05 = 1.05, shown as 105%. Normal speed is
    // therefore step 20.
    EXPECT_DOUBLE_EQ(r.cue().speed, 1.05);
    EXPECT_EQ(e.properties()->speedValue()->text(), "105%");
    doubleClick(e.properties()->speedValue());
    pump();
    EXPECT_DOUBLE_EQ(r.cue().speed, 1.0);
    EXPECT_EQ(e.properties()->speedValue()->text(), "100%");

    EditorRig g;
    Cue gen = kind(CueKind::generator);
    gen.generator->style = GeneratorStyle::grid;
    gen.generator->color2 = "#112233";
    gen.generator->divisions = 64;
    auto& ge = g.open(gen);
    auto* section = ge.properties()->generator();
    ASSERT_TRUE(section);
    EXPECT_EQ(section->visibleLabels(), (QStringList{"Tipo", "Linee / riquadri", "Fondo", "Riquadri in larghezza: 64"}));
    EXPECT_EQ(section->divisions()->maximum(), 64);
    EXPECT_EQ(section->divisions()->minimum(), 2);
    section->style()->setCurrentIndex(0);
    // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the test
    // sends it. The picker tests below do the same.
    emit section->style()->activated(0);
    pump();
    section = ge.properties()->generator();
    EXPECT_EQ(section->visibleLabels(), (QStringList{"Tipo", "Colore"}));
    EXPECT_EQ(g.cue().generator->style, GeneratorStyle::solid);
    EXPECT_EQ(g.cue().generator->color2, "#112233") << "switching style keeps the colours";
    EXPECT_EQ(g.cue().generator->divisions, 64);
}

// The element's own text is edited, not the composition's nor another element's;
// an element without a text shows the default one and its first edit stores it whole.
TEST(LayerElementProperties, TheTextStyleSectionEditsTheCurrentElementsText) {
    EditorRig r;
    Cue comp = composition({});
    Cue styled = LayerEdit::textElement();
    styled.text->content = "Benvenuti";
    styled.text->fontName = "Georgia";
    styled.text->size = 12.5;
    styled.text->bold = false;
    styled.text->align = TextAlign::left;
    Cue bare = LayerEdit::newElement(CueKind::text);
    bare.text.reset();
    LayerEdit::addElement(comp, styled);
    LayerEdit::addElement(comp, bare);
    auto& e = r.open(comp);

    // Without this the last element added, `bare`, would be the current one.
    e.select(styled.id);
    pump();
    EXPECT_EQ(e.formSections().mid(0, 3), (QStringList{"Elementi (l'ultimo è davanti)", "Elemento", "Testo"}));
    EXPECT_EQ(e.properties()->rowTitles(), QStringList{"Nome"});
    TextStyleSection* s = e.properties()->textStyle();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->style(), *styled.text);
    EXPECT_EQ(s->content()->toPlainText(), "Benvenuti");
    EXPECT_EQ(s->font()->currentText(), "Georgia");
    // The label shows whole percents, while the stored size keeps its 12.5, as the style
    // comparison above shows.
    EXPECT_EQ(s->sizeValue()->text(), "12%");
    EXPECT_FALSE(s->bold()->isChecked());

    s->italic()->click();
    // No pump() between the two clicks: the second edit must start from the style that already has
    // italic, or it would undo the first.
    s->alignButton(2)->click();
    pump();
    s = e.properties()->textStyle();
    TextStyle want = *styled.text;
    want.italic = true;
    want.align = TextAlign::right;
    EXPECT_EQ(r.el(0).text, want);
    EXPECT_FALSE(r.el(1).text) << "the other element keeps having no text";
    EXPECT_FALSE(r.cue().text) << "the composition itself has no text";
    EXPECT_TRUE(s->italic()->isChecked()) << "the section shows what was stored";

    // Typing: every change lands; Return is a new line and leaves the sheet open.
    s->content()->setFocus();
    s->content()->selectAll();
    type(s->content(), "Sala");
    // The editor takes the carriage return as a new paragraph, which its plain text gives back as
    // "\n".
    key(s->content(), Qt::Key_Return, "\r");
    type(s->content(), "A");
    pump();
    EXPECT_EQ(r.el(0).text->content, "Sala\nA");
    EXPECT_TRUE(r.c().layerEditorCueID()) << "Return in the text closed the sheet";
    EXPECT_EQ(e.properties()->textStyle()->content()->toPlainText(), "Sala\nA");

    e.select(bare.id);
    pump();
    s = e.properties()->textStyle();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->style(), TextStyle{});
    EXPECT_EQ(s->content()->toPlainText(), "Testo");
    // Eight rows while the background is off; ticking it adds two, hence the ten below.
    EXPECT_EQ(s->visibleRows(), 8);
    s->background()->click();
    pump();
    TextStyle boxed;
    boxed.background = true;
    // Everything except the background equals the default style, so the edit stored the full style
    // that was on display and not just the changed flag.
    EXPECT_EQ(r.el(1).text, boxed);
    EXPECT_EQ(e.properties()->textStyle()->visibleRows(), 10);
    EXPECT_EQ(r.el(0).text->content, "Sala\nA");
}

// A text cue opened in the editor has its words selected in the text editor, ready to be typed over.
TEST(LayerElementProperties, ATextCueOpensWithItsWordsSelected) {
    EditorRig r;
    Cue text = kind(CueKind::text);
    text.text->content = "Intervallo";
    auto& e = r.open(text);
    ASSERT_TRUE(e.properties()->textStyle());
    auto* content = e.properties()->textStyle()->content();
    // focusWidget() names the child that has or would get the keyboard, so the check holds even if
    // the test window is not active.
    EXPECT_EQ(e.focusWidget(), content);
    EXPECT_EQ(content->textCursor().selectedText(), "Intervallo");
    // No selectAll() here: "Fine" replaces the old words only if the editor opened with them
    // selected.
    type(content, "Fine");
    pump();
    EXPECT_EQ(r.cue().text->content, "Fine");
}

TEST(LayerPickersView, LiveSourcesKeepTheirStoredIds) {
    EditorRig r;
    r.live.video = {{"cam1", "Camera 1"}, {"ndi:Regia", "Regia"}};
    r.live.audio = {{"hw:1", "Scheda HDMI"}};
    Cue live = kind(CueKind::live);
    // Neither id is in the lists above. Each picker must add an entry for it at the end and select
    // that one, or the stored choice would look like another source.
    live.liveSourceID = "unplugged";
    live.liveAudioSourceID = "hw:gone";
    auto& e = r.open(live);
    auto items = [](QComboBox* b) {
        QStringList out;
        for (int i = 0; i < b->count(); ++i) out << b->itemText(i);
        return out;
    };
    QComboBox* video = e.properties()->videoPicker();
    QComboBox* audio = e.properties()->audioPicker();
    EXPECT_EQ(items(video), (QStringList{"Nessuna", "Camera 1", "Regia", "⚠︎ Non collegata"}));
    EXPECT_EQ(video->currentIndex(), 3);
    EXPECT_EQ(items(audio), (QStringList{"Nessuno", "Scheda HDMI", "⚠︎ Non collegata"}));
    EXPECT_EQ(audio->currentIndex(), 2) << "a stored audio id is never shown as \"Nessuno\"";

    video->setCurrentIndex(1);
    emit video->activated(1);
    pump();
    EXPECT_EQ(r.cue().liveSourceID, "cam1");
    EXPECT_EQ(r.cue().liveAudioSourceID, "hw:gone") << "the lists never rewrite the other id";
    audio = e.properties()->audioPicker();
    audio->setCurrentIndex(0);
    emit audio->activated(0);
    pump();
    // Choosing "Nessuno" clears the id altogether instead of storing an empty string.
    EXPECT_EQ(r.cue().liveAudioSourceID, std::nullopt);

    // A device plugged in again shows under its own name, without rewriting the cue.
    r.setCues({live});
    pump();
    r.live.video.push_back({"unplugged", "Camera 2"});
    const Cue before = r.cue();
    // Adding to the list was silent; this signal makes the picker read it again. The extra entry
    // for the missing device gives way to the real one, which is matched by id.
    emit r.live.sourcesChanged();
    pump();
    video = e.properties()->videoPicker();
    EXPECT_EQ(items(video), (QStringList{"Nessuna", "Camera 1", "Regia", "Camera 2"}));
    EXPECT_EQ(video->currentIndex(), 3);
    EXPECT_EQ(r.cue(), before);
}

TEST(LayerPickersView, SurfacesAndScreensKeepStoredIds) {
    EditorRig r;
    OutputConfig a("Sala"), b("Foyer");
    MappingSurface s;
    s.name = "Palco";
    a.mapping.surfaces = {s};
    // `a` holds a copy of the surface with the same id, so `s.id` can still be compared once the
    // choice has been stored.
    r.rig.engine.setOutputs({a, b});
    ScreenLayout layout;
    StageScreen one, two;
    one.name = "Uno";
    two.name = "Due";
    layout.screens = {one, two};
    r.rig.engine.setLayout(layout);
    Cue video = kind(CueKind::video);
    const QUuid gone = QUuid::createUuid();
    video.surfaceID = gone;
    auto& e = r.open(video);

    QComboBox* box = e.surfacePicker()->box();
    // The full screen entry, the one surface and the entry for the deleted id. "Foyer" has no
    // surfaces and adds nothing.
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), "Schermo intero (tutte le uscite)");
    EXPECT_EQ(box->itemText(1), "Sala · Palco");
    EXPECT_EQ(box->itemText(2), "⚠︎ Superficie eliminata");
    EXPECT_EQ(box->currentIndex(), 2);
    box->setCurrentIndex(1);
    emit box->activated(1);
    pump();
    EXPECT_EQ(r.cue().surfaceID, s.id);

    // This pointer is used across every pump() below, so the picker has to survive changes of the
    // cue and refresh itself in place.
    auto* screens = e.screensPicker();
    ASSERT_TRUE(screens);
    EXPECT_TRUE(screens->controlScreen()->isChecked());
    EXPECT_TRUE(screens->caption()->isHidden());
    ASSERT_EQ(screens->toggles().size(), 2u);
    screens->toggles()[1].second->click();
    pump();
    screens->toggles()[0].second->click();
    pump();
    // The ids are stored in the order they were ticked, not in layout order: the second screen was
    // clicked first.
    EXPECT_EQ(r.cue().screenIDs, (std::vector<QUuid>{two.id, one.id}));
    EXPECT_FALSE(screens->controlScreen()->isChecked());
    EXPECT_FALSE(screens->caption()->isHidden());
    screens->controlScreen()->click();
    pump();
    // An empty list is how the cue says "control screen": ticking that box drops both ids.
    EXPECT_TRUE(r.cue().screenIDs.empty());
    EXPECT_TRUE(screens->controlScreen()->isChecked());
}

TEST(LayerEditorPictures, ScreenshotsOfAnImageCueAndAThreeElementComposition) {
    // QPixmap and QImage don't create folders when saving, so the target must exist first.
    QDir().mkpath(QStringLiteral(ZEVOR_ARTEFACTS));
    EditorRig r;
    // A 4:3 picture: red left half, blue right half.
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 400; ++x) picture.setPixel(x, y, qRgb(220, 30, 30));
    const QString path = r.media.filePath("palco.png");
    ASSERT_TRUE(picture.save(path));
    // Declared before the editors that use it, so that it outlives both of them. It is shared by
    // the two rigs of this test.
    StillThumbnails stills(&r.rig.inlineWork);

    Cue image = kind(CueKind::image);
    image.filePath = path;
    image.frame = {0.1, 0.1, 0.6, 0.6};
    image.crop = {0.25, 0, 0.5, 0.5};
    r.setCues({image});
    // Built directly instead of through open(), which does not pass thumbnails. The controller's
    // editor id stays unset, as nothing here depends on closing.
    LayerEditor e(r.c(), image.id, &stills);
    e.resize(1200, 760);
    e.show();
    pump();
    const QImage placed = e.grab().toImage();
    EXPECT_TRUE(placed.save(QStringLiteral(ZEVOR_ARTEFACTS "/layer-editor-image.png")));
    // The picture stands in its frame once its thumbnail is read: red in its left half.
    const QPoint inFrame = e.canvas()->mapTo(&e, e.canvas()->pointAt(0.2, 0.6).toPoint());
    // The crop runs from 0.25 to 0.75 of the picture, so the colours meet at the middle of the
    // frame, x = 0.4. A point at 0.2 must be red: the source has 220 there and the blue half has
    // 0.
    EXPECT_GT(qRed(placed.pixel(inFrame)), 150) << QColor(placed.pixel(inFrame)).name().toStdString();
    e.setMode(LayerEdit::CanvasMode::crop);
    pump();
    EXPECT_NEAR(e.canvas()->aspect(), 4.0 / 3.0, 1e-9) << "the crop canvas takes the picture's shape";
    ASSERT_TRUE(e.canvas()->handles() && e.canvas()->handles()->aspect);
    // A crop that fills 16:9 from a 4:3 source is 4/3 as wide as it is high in normalised units:
    // (16/9) / (4/3).
    EXPECT_NEAR(*e.canvas()->handles()->aspect, (16.0 / 9.0) / (4.0 / 3.0), 1e-9);
    const QImage crop = e.grab().toImage();
    EXPECT_TRUE(crop.save(QStringLiteral(ZEVOR_ARTEFACTS "/layer-editor-image-crop.png")));
    // The whole source fills the canvas: red at its left, blue at its right.
    const QPoint left = e.canvas()->mapTo(&e, e.canvas()->pointAt(0.05, 0.9).toPoint());
    const QPoint right = e.canvas()->mapTo(&e, e.canvas()->pointAt(0.95, 0.9).toPoint());
    // Both points lie at 0.9 down, below the crop that ends at 0.5, so they are darkened. The
    // threshold is lower than for the placed picture but still tells the colours apart, as each
    // half has little or none of the other's.
    EXPECT_GT(qRed(crop.pixel(left)), 60) << "shaded red";
    EXPECT_GT(qBlue(crop.pixel(right)), 60) << "shaded blue";

    EditorRig c;
    Cue comp = composition({});
    Cue still = LayerEdit::fileElement(CueKind::image, path);
    Cue text = LayerEdit::textElement();
    text.text->content = QStringLiteral("Benvenuti");
    Cue bars = LayerEdit::generatorElement(GeneratorStyle::bars);
    LayerEdit::addElement(comp, still);
    LayerEdit::addElement(comp, bars);
    LayerEdit::addElement(comp, text);
    c.setCues({comp});
    LayerEditor ce(c.c(), comp.id, &stills);
    ce.resize(1200, 760);
    ce.show();
    pump();
    // The text was added last, so it is in front and carries the handles; the picture and the bars
    // are the two outlines.
    EXPECT_EQ(ce.canvas()->outlines().size(), 2u);
    EXPECT_TRUE(ce.grab().save(QStringLiteral(ZEVOR_ARTEFACTS "/layer-editor-composition.png")));
}

#include "layer_editor_guitest.moc"
