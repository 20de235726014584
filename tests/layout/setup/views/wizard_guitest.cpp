// The guided setup's pages offscreen: the keys on every page, the screens
// page's limits, the combine cards, the free size fields, the display
// pickers and the summary with its checks.
#include "support/TwoDisplays.h"
#include "SetupRig.h"
#include "layout/setup/views/ChoiceCard.h"
#include "layout/setup/views/StageWizard.h"
#include "platform/qt/QtDisplays.h"
#include "layout/views/StagePreview.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zevor;
using Step = StageWizardModel::Step;
using Combine = StageSetupPlan::Combine;

namespace {

// The wizard on its own, without the setup window around it. The callback just counts, so the
// wizard stays alive after asking to close and can be examined. wizard is declared last and so is
// destroyed before the show it refers to.
struct Rig {
    test::SetupRig rig;
    int closes = 0;
    std::unique_ptr<StageWizard> wizard;
    Rig() {
        // No screens, so the wizard starts from an empty stage.
        rig.withStage(0);
        wizard = std::make_unique<StageWizard>(*rig.show, [this] { ++closes; });
        wizard->resize(1100, 700);
        wizard->show();
        QApplication::processEvents();
    }
    // Presses a key and lets the page change finish. Without focus inside the wizard, the wizard
    // itself gets the key.
    void key(Qt::Key k) {
        // The key reaches the focused control first, as a person's would.
        QWidget* to = QApplication::focusWidget() && wizard->isAncestorOf(QApplication::focusWidget())
                          ? QApplication::focusWidget()
                          : wizard.get();
        QTest::keyClick(to, k);
        QApplication::processEvents();
    }
    Step step() const { return wizard->model().step(); }
};

// A display of 1920 × 1080; just its id, name and role as main display vary between the tests.
ScreenInfo display(uint32_t id, const char* name, bool main = false) {
    return ScreenInfo{id, QString::fromUtf8(name), QSize(1920, 1080), main};
}

}  // namespace

TEST(StageWizard, ReturnGoesOnAndEscapeGoesBackOnEveryPage) {
    Rig r;
    // A changed plan does not hold the wizard back: leaving from the first page asks for no
    // confirmation and closes at once.
    r.wizard->model().changeProjectors(0, +1);
    r.wizard->goBack();  // nothing to go back to: closes
    EXPECT_EQ(r.closes, 1);

    Rig s;
    // The second projector makes all five steps appear; with one, the combine page would be left
    // out and the table below would not match.
    s.wizard->screenRows()[0].plus->click();
    QApplication::processEvents();
    const Step order[] = {Step::screens, Step::combine, Step::resolution, Step::displays, Step::summary};
    const char* progress[] = {"Passo 1 di 5", "Passo 2 di 5", "Passo 3 di 5", "Passo 4 di 5", "Passo 5 di 5"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.step(), order[i]);
        EXPECT_EQ(s.wizard->progressLabel()->text(), QString::fromLatin1(progress[i]));
        EXPECT_EQ(s.wizard->backButton()->text(), i == 0 ? QStringLiteral("Annulla") : QStringLiteral("Indietro"));
        // The last page swaps the button for going on with the one that creates, so the two are
        // never visible together here.
        EXPECT_EQ(s.wizard->nextButton()->isVisibleTo(s.wizard.get()), i < 4);
        EXPECT_EQ(s.wizard->createButton()->isVisibleTo(s.wizard.get()), i == 4);
        if (i < 4) s.key(Qt::Key_Return);
    }
    // Back through the same pages in reverse, the combine page included. The close count is looked
    // at afterwards, since no step on the way may ask to close.
    for (int i = 4; i > 0; --i) {
        s.key(Qt::Key_Escape);
        EXPECT_EQ(s.step(), order[i - 1]);
    }
    EXPECT_EQ(s.closes, 0);
    s.key(Qt::Key_Escape);
    EXPECT_EQ(s.closes, 1) << "Escape on the first page is Annulla";
    EXPECT_TRUE(s.rig.engine.layout().screens.empty());
}

TEST(StageWizard, ScreensPageRowsAndTheSixteenProjectorCap) {
    Rig r;
    ASSERT_EQ(r.wizard->screenRows().size(), 1u);
    // One projector is the least a screen can have, and the last screen left cannot be removed.
    EXPECT_FALSE(r.wizard->screenRows()[0].minus->isEnabled());
    EXPECT_FALSE(r.wizard->screenRows()[0].remove->isEnabled());
    EXPECT_EQ(r.wizard->countLabel()->text(), QStringLiteral("1 schermo · 1 proiettore in tutto"));

    r.wizard->addScreenButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(r.wizard->screenRows().size(), 2u);
    EXPECT_EQ(r.wizard->screenRows()[1].name->text(), QStringLiteral("LED centrale"));
    EXPECT_TRUE(r.wizard->screenRows()[0].remove->isEnabled());
    // Two screens start with one projector each, and 14 more make 16. The rows are fetched again
    // for each click, because a change may rebuild them and leave an old pointer dangling.
    for (int i = 0; i < 14; ++i) {
        r.wizard->screenRows()[1].plus->click();
        QApplication::processEvents();
    }
    EXPECT_EQ(r.wizard->countLabel()->text(), QStringLiteral("2 schermi · 16 proiettori in tutto"));
    // The cap is on the total: the first screen has a single projector and still cannot grow.
    // Adding a screen is locked as well, since it would bring a projector of its own.
    EXPECT_FALSE(r.wizard->screenRows()[0].plus->isEnabled());
    EXPECT_FALSE(r.wizard->screenRows()[1].plus->isEnabled());
    EXPECT_FALSE(r.wizard->addScreenButton()->isEnabled());
    r.wizard->screenRows()[1].minus->click();
    QApplication::processEvents();
    EXPECT_TRUE(r.wizard->screenRows()[0].plus->isEnabled());
    EXPECT_TRUE(r.wizard->addScreenButton()->isEnabled());

    // "Nomi" replaces what was typed.
    QLineEdit* name = r.wizard->screenRows()[0].name;
    name->clear();
    QTest::keyClicks(name, QStringLiteral("xyz"));
    r.wizard->screenRows()[0].names->menu()->actions()[7]->trigger();
    EXPECT_EQ(name->text(), QStringLiteral("Sipario"));
    // The chosen name must reach the plan as well as the field, because the stage is built from
    // the plan.
    EXPECT_EQ(r.wizard->model().plan().canvases[0].name, QStringLiteral("Sipario"));

    // A blank name shows the check and keeps Return on the page.
    name->clear();
    QTest::keyClicks(name, QStringLiteral("   "));
    EXPECT_FALSE(r.wizard->nextButton()->isEnabled());
    EXPECT_EQ(r.wizard->problemLabel()->text(), QStringLiteral("Dai un nome a ogni schermo"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(r.step(), Step::screens);

    // Removing the unnamed row removes the reason for the message; the check looks at the screens
    // that are left.
    r.wizard->screenRows()[0].remove->click();
    QApplication::processEvents();
    ASSERT_EQ(r.wizard->screenRows().size(), 1u);
    EXPECT_FALSE(r.wizard->problemLabel()->isVisibleTo(r.wizard.get()));
}

TEST(StageWizard, CombineCardsHideTheSliderWhenStacked) {
    Rig r;
    r.wizard->model().changeProjectors(0, +1);
    r.wizard->model().addCanvas();  // one projector: no card for it
    // One screen with two projectors is enough to bring in this page, on which the
    // single-projector screen gets no card.
    r.wizard->goOn();
    ASSERT_EQ(r.step(), Step::combine);
    ASSERT_EQ(r.wizard->combineCards().size(), 1u);
    // A copy of the card's pointers, good until the page is rebuilt. It is therefore fetched again
    // after each click on a way of combining.
    auto card = r.wizard->combineCards()[0];
    ASSERT_EQ(card.cards.size(), 3u);
    EXPECT_TRUE(card.cards[0]->selected());
    ASSERT_TRUE(card.overlap);
    // Zero is a valid overlap with its own note, because there is then no shared band to blend.
    card.overlap->setValue(0);
    EXPECT_EQ(card.overlapText->text(), QStringLiteral("0 %"));
    EXPECT_TRUE(card.note->text().startsWith(QStringLiteral("Senza sovrapposizione")));
    card.overlap->setValue(22);
    EXPECT_TRUE(card.note->text().startsWith(QStringLiteral("La zona sovrapposta")));

    QTest::mouseClick(card.cards[2], Qt::LeftButton);
    QApplication::processEvents();
    card = r.wizard->combineCards()[0];
    EXPECT_TRUE(card.cards[2]->selected());
    EXPECT_FALSE(card.cards[0]->selected());
    // The slider is absent here, not just hidden, so code that reads it must test for null first.
    EXPECT_EQ(card.overlap, nullptr);

    QTest::mouseClick(card.cards[0], Qt::LeftButton);
    QApplication::processEvents();
    card = r.wizard->combineCards()[0];
    ASSERT_TRUE(card.overlap);
    // The slider was created anew, so the 22 must have been kept elsewhere while the projectors
    // were stacked.
    EXPECT_EQ(card.overlap->value(), 22) << "the overlap came back";
}

TEST(StageWizard, FreeSizeFieldsRefuseWhatIsNotAWholeNumberInRange) {
    Rig r;
    r.wizard->goOn();
    ASSERT_EQ(r.step(), Step::resolution);
    // Six presets and, at index 6, the card for a free size.
    ASSERT_EQ(r.wizard->resolutionCards().size(), 7u);
    EXPECT_TRUE(r.wizard->resolutionCards()[0]->selected());
    // The fields do not exist until the custom card is chosen, and then start from the size in
    // force, so choosing the card alone changes nothing.
    EXPECT_EQ(r.wizard->widthField(), nullptr);
    QTest::mouseClick(r.wizard->resolutionCards()[6], Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(r.wizard->widthField());
    EXPECT_EQ(r.wizard->widthField()->text(), QStringLiteral("1920"));
    EXPECT_EQ(r.wizard->heightField()->text(), QStringLiteral("1080"));
    EXPECT_FALSE(r.wizard->resolutionCards()[0]->selected()) << "no preset while the custom card is chosen";

    // 15 and 16385 lie one outside either end of the range. The empty string types nothing and
    // tests the cleared field.
    for (const char* bad : {"0", "-5", "15", "16385", "abc", ""}) {
        r.wizard->widthField()->clear();
        QTest::keyClicks(r.wizard->widthField(), QString::fromLatin1(bad));
        EXPECT_EQ(r.wizard->problemLabel()->text(), QStringLiteral("Larghezza e altezza: numeri interi da 16 a 16384"))
            << bad;
        EXPECT_FALSE(r.wizard->nextButton()->isEnabled()) << bad;
        QTest::keyClick(r.wizard->widthField(), Qt::Key_Return);
        EXPECT_EQ(r.step(), Step::resolution) << bad;
        // The keys arrive one at a time, and typing 16385 passes through 16, 163 and 1638, which
        // are valid. The plan may have followed them, so the test asks for a value in range and
        // not for the former 1920.
        const double w = r.wizard->model().plan().projectorWidth;
        EXPECT_TRUE(w >= 16 && w <= 16384) << "nothing degenerate reached the plan: " << w;
    }
    r.wizard->widthField()->clear();
    QTest::keyClicks(r.wizard->widthField(), QStringLiteral("2560"));
    EXPECT_TRUE(r.wizard->nextButton()->isEnabled());
    EXPECT_EQ(r.wizard->model().plan().projectorWidth, 2560);
    // After all the refusals a valid number must free Return again, with the focus still in the
    // field.
    QTest::keyClick(r.wizard->widthField(), Qt::Key_Return);
    EXPECT_EQ(r.step(), Step::displays);
}

TEST(StageWizard, ResolutionCardsFillAsManyColumnsAsFit) {
    Rig r;
    r.wizard->goOn();
    ASSERT_EQ(r.step(), Step::resolution);
    struct Case {
        int width;
        int columns;
    };
    // The page is the width less 120 points of margins (and the scroll bar), at most 980.
    for (const Case c : {Case{1100, 4}, Case{900, 3}, Case{1600, 4}, Case{700, 2}, Case{420, 1}}) {
        r.wizard->resize(c.width, 700);
        QApplication::processEvents();
        EXPECT_EQ(r.wizard->resolutionColumns(), c.columns) << c.width;
        const auto& cards = r.wizard->resolutionCards();
        ASSERT_EQ(cards.size(), 7u);
        int inFirstRow = 0;
        // The cards on the first row share the y of the first one. This checks the real layout
        // against the number the wizard reports.
        for (const auto* card : cards) inFirstRow += card->y() == cards[0]->y() ? 1 : 0;
        EXPECT_EQ(inFirstRow, c.columns) << c.width;
        EXPECT_GE(cards[0]->width(), 220) << c.width;
    }
}

TEST(StageWizard, DisplayPickersDefaultsNoteAndRefresh) {
    Rig r;
    r.rig.show->setScreens({display(1, "eDP-1", true), display(10, "HDMI-1"), display(11, "HDMI-2")});
    for (int i = 0; i < 2; ++i) r.wizard->model().changeProjectors(0, +1);
    // Three projectors bring in the combine page, so the displays are the fourth step.
    for (int i = 0; i < 3; ++i) r.wizard->goOn();
    ASSERT_EQ(r.step(), Step::displays);
    ASSERT_EQ(r.wizard->displayPickers().size(), 3u);
    const auto* first = r.wizard->displayPickers()[0];
    // Three displays and, ahead of them, the entry for a window, so display n stands at index n +
    // 1 counting from zero.
    ASSERT_EQ(first->count(), 4);
    EXPECT_EQ(first->itemText(0), QStringLiteral("In finestra (prove)"));
    EXPECT_EQ(first->itemText(1), QStringLiteral("eDP-1 — 1920×1080 (principale)"));
    EXPECT_EQ(r.wizard->displayPickers()[0]->currentText(), QStringLiteral("HDMI-1 — 1920×1080"));
    EXPECT_EQ(r.wizard->displayPickers()[1]->currentText(), QStringLiteral("HDMI-2 — 1920×1080"));
    // The external displays are handed out in order. The main one is left to the user, so the
    // third projector gets a window although a display is still free.
    EXPECT_EQ(r.wizard->displayPickers()[2]->currentText(), QStringLiteral("In finestra (prove)"));
    EXPECT_EQ(r.wizard->displaysNote(), nullptr);

    // A pick goes to the plan.
    auto* third = r.wizard->displayPickers()[2];
    third->setCurrentIndex(1);
    // setCurrentIndex() alone does not emit activated(), the signal of a user's choice, so the
    // test sends it. Index 1 is the main display: it is not given by default but may be picked.
    emit third->activated(1);
    EXPECT_EQ(r.wizard->model().display(2), 1u);

    // A new display is listed everywhere, given to nobody.
    r.rig.show->setScreens({display(1, "eDP-1", true), display(10, "HDMI-1"), display(11, "HDMI-2"), display(12, "DP-1")});
    QApplication::processEvents();
    ASSERT_EQ(r.wizard->displayPickers().size(), 3u);
    EXPECT_EQ(r.wizard->displayPickers()[0]->count(), 5);
    EXPECT_EQ(r.wizard->model().plan().displays, (std::vector<std::optional<uint32_t>>{10u, 11u, 1u}));

    // The main display alone: the note.
    r.rig.show->setScreens({display(1, "eDP-1", true)});
    QApplication::processEvents();
    ASSERT_TRUE(r.wizard->displaysNote());
    EXPECT_TRUE(r.wizard->displaysNote()->text().contains(
        QStringLiteral("Ora c'è collegato solo lo schermo del computer: i proiettori si apriranno in finestra.")));
    // Its "info.circle" is drawn, not a character the font may lack.
    auto* sign = r.wizard->findChild<QLabel*>(QStringLiteral("wizardDisplaysNoteSymbol"));
    ASSERT_NE(sign, nullptr);
    const QImage drawn = sign->pixmap().toImage();
    ASSERT_FALSE(drawn.isNull());
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) inked += qAlpha(drawn.pixel(x, y)) > 128;
    EXPECT_GT(inked, 10);
}

TEST(StageWizard, SummaryLinesWarningAndTheCanvasCheck) {
    {
        Rig r;
        r.wizard->model().changeProjectors(0, +1);
        for (int i = 0; i < 4; ++i) r.wizard->goOn();
        ASSERT_EQ(r.step(), Step::summary);
        ASSERT_EQ(r.wizard->summaryLines().size(), 1u);
        // The label's text carries markup for the bold name; the plainText property holds the same
        // line without it and can be compared whole.
        EXPECT_EQ(r.wizard->summaryLines()[0]->property("plainText").toString(),
                  QStringLiteral("Fondale — 2 proiettori affiancati, sovrapposizione 15 % · 3552 × 1080 px"));
        EXPECT_TRUE(r.wizard->summaryLines()[0]->text().startsWith(QStringLiteral("<b>Fondale</b>")));
        EXPECT_EQ(r.wizard->summaryPreview()->height(), 300);
        EXPECT_FALSE(r.wizard->warningLabel()->isVisibleTo(r.wizard.get())) << "empty stage, one output";
        // A stage that gains a screen meanwhile shows the warning.
        r.rig.withStage(1);
        EXPECT_TRUE(r.wizard->warningLabel()->isVisibleTo(r.wizard.get()));
    }
    {
        // 16 projectors of 4K side by side pass the canvas limit.
        Rig r;
        // One projector is there from the start, and 15 more reach the cap of 16.
        for (int i = 0; i < 15; ++i) r.wizard->model().changeProjectors(0, +1);
        r.wizard->goOn();
        r.wizard->goOn();
        // Preset 2 is 3840 × 2160. Side by side with 15 % overlap the width is 16 × 3840 − 15 ×
        // 576 = 52800. Going on is still possible afterwards; it is the summary that refuses.
        r.wizard->model().choosePreset(2);
        r.wizard->goOn();
        r.wizard->goOn();
        ASSERT_EQ(r.step(), Step::summary);
        EXPECT_TRUE(r.wizard->problemLabel()->text().startsWith(QStringLiteral("La tela verrebbe di 52800 × 2160 px")));
        EXPECT_FALSE(r.wizard->createButton()->isEnabled());
        r.key(Qt::Key_Return);
        // Called directly as well, past the disabled button: create() must refuse by itself,
        // neither closing the wizard nor touching the show.
        r.wizard->create();
        EXPECT_EQ(r.closes, 0);
        EXPECT_TRUE(r.rig.engine.layout().screens.empty());
        EXPECT_FALSE(r.rig.show->isDirty());
    }
}

namespace {


}  // namespace

TEST(StageWizard, TheSystemsTwoDisplaysAreOfferedAndTheExternalOneIsGivenFirst) {
    // The part below needs a system with exactly the two displays it names, and is skipped here
    // when ranWithTwoDisplays() answers true.
    if (zevor::test::ranWithTwoDisplays()) return;
    QtDisplayList system;
    Rig r;
    // The system's own list goes into the rig's fake, and refreshScreens() makes the show read it.
    // This joins the real names and sizes to the wizard, where the tests above use made-up ones.
    r.rig.fakes.displays.set(system.screens());
    r.rig.show->refreshScreens();
    ASSERT_EQ(r.rig.show->screens().size(), 2u);
    r.wizard->screenRows()[0].plus->click();
    QApplication::processEvents();
    r.wizard->screenRows()[0].plus->click();
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) r.key(Qt::Key_Return);
    ASSERT_EQ(r.step(), Step::displays);
    ASSERT_EQ(r.wizard->displayPickers().size(), 3u);
    const auto* first = r.wizard->displayPickers()[0];
    ASSERT_EQ(first->count(), 3);
    EXPECT_EQ(first->itemText(1), QStringLiteral("DP-1 — 1920×1080 (principale)"));
    EXPECT_EQ(first->itemText(2), QStringLiteral("HDMI-1 — 1280×800"));
    EXPECT_EQ(first->currentText(), QStringLiteral("HDMI-1 — 1280×800"));
    // With one external display the second projector gets a window and not the main display, which
    // would cover the user's own screen.
    EXPECT_EQ(r.wizard->displayPickers()[1]->currentText(), QStringLiteral("In finestra (prove)"));
    EXPECT_EQ(r.wizard->displaysNote(), nullptr) << "an external display is connected";

    // Created: the first projector goes full screen on HDMI-1, named after it.
    r.key(Qt::Key_Return);
    r.key(Qt::Key_Return);
    ASSERT_EQ(r.closes, 1);
    const auto& outs = r.rig.engine.outputs();
    // Three outputs in all: the one the empty stage began with has been replaced, not kept beside
    // the new ones.
    ASSERT_EQ(outs.size(), 3u);
    // The id is worked out from the display's name, so the output can be matched with the same
    // connector through that name.
    EXPECT_EQ(outs[0].displayID, displayIdForName(QStringLiteral("HDMI-1")));
    EXPECT_EQ(outs[0].displayName, QStringLiteral("HDMI-1"));
    EXPECT_FALSE(outs[0].windowed);
    EXPECT_TRUE(outs[1].windowed);
}
