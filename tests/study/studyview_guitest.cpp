// The study window's content on the real controller, offscreen and without
// the 3D room: the bar, the "Palco" fields, the cards' fields, presets and
// sliders, and the show edited only when the study really changes.
#include "study/views/ProjectionStudyView.h"

#include "control/ControllerRig.h"
#include "programming/toolkit/Sections.h"
#include "shell/PanelButton.h"
#include "study/Texts.h"
#include "study/views/MeterField.h"
#include "study/views/ProjectorCard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::study;
using namespace zevor::test;

namespace {

// Drives a real ProjectionStudyView with clicks and key presses and checks what reaches the
// controller's study, the dirty flag and the inputs handed to the room. ViewRig prepares the show
// first and builds the view on top of it, and output() makes the named canvas regions that
// projectors can be bound to. An edit travels from a widget to the controller and back into the
// widgets, so the tests compare both ends. Where setup has already edited the show, the dirty flag
// is cleared before it is checked.
OutputConfig output(const char* name, NormRect region) {
    OutputConfig o{QString::fromUtf8(name)};
    o.region = region;
    return o;
}

// The view is built on the base class's controller. As a member of the derived struct it is
// destroyed before the base, so it cannot outlive that controller. The spare field belongs to the
// view through Qt's parent link and must not be deleted here.
struct ViewRig : Rig {
    std::unique_ptr<ProjectionStudyView> view;
    QLineEdit* other = nullptr;

    // The expected heights below rest on these numbers: a wall 10 m wide on a 1920×1080 canvas is
    // 10 × 1080 / 1920 = 5.625 m high, and its lower edge is at 0.5 m.
    explicit ViewRig(const char* locale = "it_IT", std::vector<OutputConfig> outputs = {}) {
        make();
        if (!outputs.empty()) engine.setOutputs(std::move(outputs));
        ScreenLayout layout = engine.layout();
        layout.canvasWidth = 1920;
        layout.canvasHeight = 1080;
        engine.setLayout(layout);
        ProjectionStudy s;
        s.wallWidth = 10;
        s.wallBottom = 0.5;
        controller->setProjection(s);
        // Cleared before the view exists, so a view that edited the show while being built would
        // leave the flag set.
        controller->setIsDirty(false);
        view = std::make_unique<ProjectionStudyView>(*controller);
        view->setLocale(QLocale(QString::fromLatin1(locale)));
        other = new QLineEdit(view.get());  // somewhere to move the focus to
        view->resize(1400, 860);
        view->show();
        QApplication::setActiveWindow(view.get());
        // Keyboard focus needs an active window, and type() depends on it. A gtest ASSERT cannot
        // be used in a constructor, hence EXPECT.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    const ProjectionStudy& study() const { return controller->projection(); }
    ProjectorCard* card(size_t i) const { return view->cards().at(i); }

    // Selecting the whole text makes the typed keys replace it. The edit then ends with Return or
    // by moving the focus to the spare field, and both must commit it.
    void type(QLineEdit* field, const QString& text, bool withReturn) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        if (withReturn)
            QTest::keyClick(field, Qt::Key_Return);
        else
            other->setFocus();
        QApplication::processEvents();
    }
    // Triggers the first action whose text matches exactly, without opening the menu. A missing
    // entry is a non-fatal failure, so the test goes on.
    static void choose(QToolButton* menuButton, const QString& entry) {
        for (QAction* a : menuButton->menu()->actions())
            if (a->text() == entry) return a->trigger();
        ADD_FAILURE() << "no menu entry " << entry.toStdString();
    }
};

}  // namespace

// The first projector is added by hand and has no output, then one is made for each of the two
// outputs: 1 + 2 = 3 cards, with Sinistra at index 1 and Destra at index 2. The later steps rely
// on that order.
TEST(ProjectionStudyViewGui, ProjectorsAddedSelectedViewedAndDeleted) {
    ViewRig r("it_IT", {output("Sinistra", {0, 0, 0.5, 1}), output("Destra", {0.5, 0, 0.5, 1})});
    QPushButton* fromProjector = r.view->viewButton("proiettore");
    EXPECT_FALSE(fromProjector->isVisibleTo(r.view.get()));
    EXPECT_TRUE(r.view->forEachOutputButton()->isEnabled());

    r.view->addButton()->click();
    ASSERT_EQ(r.view->cards().size(), 1u);
    EXPECT_EQ(r.card(0)->nameField()->text(), "Proiettore 1");
    EXPECT_TRUE(r.card(0)->selected());
    EXPECT_TRUE(fromProjector->isVisibleTo(r.view.get()));
    EXPECT_TRUE(r.controller->isDirty());
    EXPECT_FALSE(r.card(0)->placeFrontButton()->isVisibleTo(r.view.get()));  // no output bound

    r.view->forEachOutputButton()->click();
    ASSERT_EQ(r.view->cards().size(), 3u);
    EXPECT_EQ(r.card(2)->nameField()->text(), "Destra");
    EXPECT_TRUE(r.card(2)->selected());
    EXPECT_FALSE(r.card(0)->selected());
    EXPECT_FALSE(r.view->forEachOutputButton()->isEnabled());  // every output has its projector
    EXPECT_TRUE(r.card(2)->placeFrontButton()->isVisibleTo(r.view.get()));
    EXPECT_EQ(r.card(2)->outputPicker()->currentText(), "Destra");

    // A click on the card outside its controls selects it; the eye selects and asks for its view.
    QTest::mouseClick(r.card(0), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(r.card(0)->selected());
    r.card(1)->eyeButton()->click();
    EXPECT_TRUE(r.card(1)->selected());
    ASSERT_TRUE(std::holds_alternative<ProjectorView>(r.view->roomInputs().camera.view));
    EXPECT_EQ(std::get<ProjectorView>(r.view->roomInputs().camera.view).id, r.study().projectors[1].id);

    // Two presses of one view are two requests.
    r.view->viewButton("pubblico")->click();
    // Copied, because the next click replaces the request. The view asked for is the same both
    // times, so the token is what tells them apart.
    const QUuid first = r.view->roomInputs().camera.token;
    r.view->viewButton("pubblico")->click();
    EXPECT_NE(r.view->roomInputs().camera.token, first);
    EXPECT_TRUE(std::holds_alternative<AudienceView>(r.view->roomInputs().camera.view));

    // Deleting the selected projector clears the selection and the button goes.
    r.card(1)->trashButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(r.view->cards().size(), 2u);
    EXPECT_EQ(r.study().projectors.size(), 2u);
    EXPECT_FALSE(r.view->roomInputs().selection);
    EXPECT_FALSE(fromProjector->isVisibleTo(r.view.get()));
    EXPECT_TRUE(r.view->forEachOutputButton()->isEnabled());  // "Sinistra" is free again

    // The bar's toggles reach the room.
    r.view->beamsBox()->click();
    r.view->wallContentControl()->button(1)->click();
    EXPECT_FALSE(r.view->roomInputs().showBeams);
    EXPECT_TRUE(r.view->roomInputs().showShadows);
    EXPECT_EQ(r.view->roomInputs().content, WallContent::screens);
}

// Each row types one text into a fresh window and gives the value the study must then hold. A
// number is read in the window's locale, a number out of range is pulled to the nearest bound (9
// becomes 3, 500 becomes 300, 0 becomes 0.3), and a refused text leaves the earlier value, such as
// 10 for the width.
TEST(ProjectionStudyViewGui, TypedFieldsUnderBothLocales) {
    struct Case {
        const char* locale;
        const char* field;  // a "Palco" key, or card:KEY
        QString text;
        bool withReturn;
        double stored;
    };
    // 1e400 is written like a number but is too large for a double, so it must be refused and not
    // clamped to an upper bound.
    const Case cases[] = {
        {"it_IT", "wallWidth", "12,5", true, 12.5},
        {"it_IT", "wallWidth", "7,25", false, 7.25},
        {"en_US", "wallWidth", "12.5", false, 12.5},
        {"en_US", "wallWidth", "12,5", true, 10},  // not an English number
        {"it_IT", "wallWidth", "abc", true, 10},
        {"it_IT", "wallWidth", "1e400", true, 10},
        {"it_IT", "performerHeight", "9", true, 3},
        {"it_IT", "card:z", "500", true, 300},
        {"en_US", "card:z", "0", false, 0.3},
        {"en_US", "card:throwRatio", "0.9", true, 0.9},
        {"it_IT", "card:throwRatio", "0,9", false, 0.9},
        {"it_IT", "card:throwRatio", "1e400", true, 1.5},
        {"en_US", "card:lumens", "25000", true, 25000},
        {"it_IT", "card:lumens", "molti", true, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.field + " " + c.text.toStdString());
        ViewRig r(c.locale);
        r.view->addButton()->click();
        // Adding the projector has set the flag; without this reset the rows that must write
        // nothing would fail.
        r.controller->setIsDirty(false);
        const QString key = QString::fromLatin1(c.field);
        QLineEdit* field = nullptr;
        std::function<double()> stored;
        if (key == u"card:z") {
            field = r.card(0)->meter("z")->field();
            stored = [&r] { return r.study().projectors[0].z; };
        } else if (key == u"card:throwRatio") {
            field = r.card(0)->throwField();
            stored = [&r] { return r.study().projectors[0].throwRatio; };
        } else if (key == u"card:lumens") {
            field = r.card(0)->lumenField();
            stored = [&r] { return r.study().projectors[0].lumens; };
        } else {
            field = r.view->stageField(key)->field();
            stored = [&r, key] { return r.view->editor().stageValue(key); };
        }
        const double before = stored();
        r.type(field, c.text, c.withReturn);
        EXPECT_DOUBLE_EQ(stored(), c.stored);
        // The flag follows the stored value, not the typing: abc in a field holding 10 leaves 10,
        // so the show stays unedited.
        EXPECT_EQ(r.controller->isDirty(), c.stored != before);
        // The field is rewritten from the stored value even when the text was clamped or refused,
        // so a typed 500 turns into 300.
        EXPECT_EQ(field->text(), numberFieldText(stored(), key == u"card:lumens" ? 0 : 2, QLocale(c.locale)));
    }
}

TEST(ProjectionStudyViewGui, EditsFollowedByTheHeightTheRoomAndTheShow) {
    ViewRig r;
    // The exact height of 5.625 reads 5,62. With the width of 12 typed below it becomes 12 × 1080
    // / 1920 = 6.75.
    EXPECT_EQ(r.view->heightLabel()->text(), "5,62 m  (tela 1920×1080)");
    const int updates = r.view->roomUpdates();
    r.type(r.view->stageField("wallWidth")->field(), "12", true);
    EXPECT_EQ(r.view->heightLabel()->text(), "6,75 m  (tela 1920×1080)");
    EXPECT_EQ(r.view->roomUpdates(), updates + 1);  // one edit, one new room
    EXPECT_EQ(r.view->roomInputs().study.wallWidth, 12);

    // Typing the value it already has writes nothing.
    r.controller->setIsDirty(false);
    r.type(r.view->stageField("wallWidth")->field(), "12", true);
    EXPECT_FALSE(r.controller->isDirty());
    EXPECT_EQ(r.view->roomUpdates(), updates + 1);

    // A change of the study from elsewhere shows at once.
    ProjectionStudy s = r.study();
    s.wallBottom = 2;
    // Goes past the view's own editor, so the field can show the 2 only by following the
    // controller.
    r.controller->setProjection(s);
    EXPECT_EQ(r.view->stageField("wallBottom")->field()->text(), "2");

    // Steppers stop at the bounds and write nothing there.
    r.type(r.view->stageField("wallWidth")->field(), "199,8", true);
    r.view->stageField("wallWidth")->stepUp()->click();
    EXPECT_EQ(r.study().wallWidth, 200);
    r.controller->setIsDirty(false);
    r.view->stageField("wallWidth")->stepUp()->click();
    EXPECT_EQ(r.study().wallWidth, 200);
    EXPECT_FALSE(r.controller->isDirty());
}

// 1.1 is none of the four named gains, so the list gets a fifth entry for it. Picking 0.7 removes
// the need for that entry and the list is back to four.
TEST(ProjectionStudyViewGui, GainChoicesKeepAnUnnamedGain) {
    ViewRig r;
    ProjectionStudy s = r.study();
    s.screenGain = 1.1;
    r.controller->setProjection(s);
    QComboBox* gain = r.view->gainPicker();
    ASSERT_EQ(gain->count(), 5);
    EXPECT_EQ(gain->currentText(), "Guadagno 1,1");
    gain->setCurrentIndex(3);
    // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is sent by
    // hand.
    emit gain->activated(3);
    EXPECT_EQ(r.study().screenGain, 0.7);
    EXPECT_EQ(gain->count(), 4);
    EXPECT_EQ(gain->currentText(), texts::kGainWall);
}

// The single output covers the whole canvas, so the centre of its picture is the centre of the
// wall. Each step starts from the projector the previous one left.
TEST(ProjectionStudyViewGui, PresetsSlidersAndPlacements) {
    ViewRig r("it_IT", {output("Uscita 1", {0, 0, 1, 1})});
    r.view->forEachOutputButton()->click();
    ProjectorCard& card = *r.card(0);
    // Returns a copy of the projector as it is at the call, so no check reads an old value.
    auto projector = [&r] { return r.study().projectors[0]; };

    ViewRig::choose(card.throwMenu(), "Standard 1,2:1");
    EXPECT_EQ(projector().throwRatio, 1.2);
    EXPECT_EQ(card.throwField()->text(), "1,2");
    ViewRig::choose(card.lumenMenu(), "20000 lumen");
    EXPECT_EQ(projector().lumens, 20000);
    EXPECT_EQ(card.lumenField()->text(), "20000");
    ViewRig::choose(card.resolutionMenu(), "4K UHD 3840×2160");
    EXPECT_EQ(projector().pixelWidth, 3840);
    EXPECT_EQ(projector().pixelHeight, 2160);
    EXPECT_EQ(card.resolutionMenu()->text(), "3840×2160");

    // Sliders write as they move; the percentage rounds halves away from zero.
    card.shiftSlider(true)->setValue(-125);
    EXPECT_DOUBLE_EQ(projector().shiftV, -0.125);
    EXPECT_EQ(card.shiftText(true)->text(), "-13%");
    QTest::keyClick(card.shiftSlider(false), Qt::Key_End);
    EXPECT_DOUBLE_EQ(projector().shiftH, 0.5);
    EXPECT_EQ(card.shiftText(false)->text(), "50%");

    // "…a questa altezza" from high above stores a shift beyond the slider: shown as stored.
    r.type(card.meter("y")->field(), "60", true);
    card.placeHeightButton()->click();
    EXPECT_LT(projector().shiftV, -1);
    // The slider stops at its end while the text is made from the stored shift, so the handle's
    // position must not be written back into the study.
    EXPECT_EQ(card.shiftSlider(true)->value(), card.shiftSlider(true)->minimum());
    EXPECT_EQ(card.shiftText(true)->text(), percentText(projector().shiftV));
    card.placeFrontButton()->click();
    EXPECT_EQ(projector().shiftV, 0);
    EXPECT_EQ(projector().shiftH, 0);
    // With the lens level with the picture's centre at 3.3125 m, neither shift is needed.
    EXPECT_NEAR(projector().y, 3.3125, 1e-9);

    // The lines on the card are the editor's, and an absurd figure reads "—".
    r.type(card.lumenField(), "1e300", true);
    std::vector<QString> shown;
    for (QLabel* l : card.lineLabels()) shown.push_back(l->text());
    std::vector<QString> expected;
    for (const auto& line : r.view->editor().lines(projector())) expected.push_back(line.text);
    EXPECT_EQ(shown, expected);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_TRUE(shown[1].startsWith(texts::kNoFigure)) << shown[1].toStdString();

    // Choosing "Nessuna" unbinds: the placements go.
    card.outputPicker()->setCurrentIndex(0);
    emit card.outputPicker()->activated(0);
    EXPECT_FALSE(projector().outputID);
    EXPECT_FALSE(card.placeFrontButton()->isVisibleTo(r.view.get()));

    // The name is written on every keystroke.
    r.controller->setIsDirty(false);
    card.nameField()->setFocus();
    card.nameField()->selectAll();
    // No Return or change of focus follows, so the keys themselves must have written the name.
    QTest::keyClicks(card.nameField(), "Ab");
    EXPECT_EQ(projector().name, "Ab");
    EXPECT_TRUE(r.controller->isDirty());
}

// The figures go straight into the study, where the limits of the fields do not apply. They are
// finite doubles far outside the range of an int, and converting such a value to int is undefined
// in C++, so the card must show a dash instead.
TEST(ProjectionStudyViewGui, FiguresBeyondAnIntegerOfADamagedShowReadAsADash) {
    ViewRig r;
    ProjectionStudy s = r.study();
    ProjectorSpec p;
    p.name = QStringLiteral("Rotto");
    p.pixelWidth = 1e30;
    p.shiftV = 1e300;
    p.shiftH = -1e300;
    p.lumens = 1e308;
    s.projectors = {p};
    r.controller->setProjection(s);
    ASSERT_EQ(r.view->cards().size(), 1u);
    ProjectorCard& card = *r.card(0);
    // Width and height are judged separately: the width gives the dash and the height keeps its
    // 1080.
    EXPECT_EQ(card.resolutionMenu()->text(), QString(texts::kNoFigure) + QChar(0x00D7) + "1080");
    EXPECT_EQ(card.shiftText(true)->text(), texts::kNoFigure);
    EXPECT_EQ(card.shiftText(false)->text(), texts::kNoFigure);
    // Each slider goes to the end that matches the sign of its shift.
    EXPECT_EQ(card.shiftSlider(true)->value(), card.shiftSlider(true)->maximum());
    EXPECT_EQ(card.shiftSlider(false)->value(), card.shiftSlider(false)->minimum());
    ASSERT_GE(card.lineLabels().size(), 3u);
    EXPECT_TRUE(card.lineLabels()[1]->text().startsWith(texts::kNoFigure));
}
