// The add-screen sheet on a controller with the recording engine: the
// proposed name, the stepper's ends, the rows that apply, the keys and the
// refusal of a stage beyond the canvas limit.
#include "SetupRig.h"
#include "layout/setup/views/AddScreenSheet.h"

#include <QApplication>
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
using Combine = StageSetupPlan::Combine;

namespace {

// Names in layout order, handed to the sheet as the ones already in use.
std::vector<QString> screenNames(const ScreenLayout& l) {
    std::vector<QString> v;
    for (const auto& s : l.screens) v.push_back(s.name);
    return v;
}

}  // namespace

TEST(AddScreenSheet, OpensWithAFreeNameAndTheInitialCanvas) {
    test::SetupRig rig;
    rig.withStage(1);
    // The names in use are passed by the caller. With “Fondale” among them the sheet proposes the
    // next suggestion, so the Add button can be enabled before anything is typed.
    AddScreenSheet sheet(*rig.show, {QStringLiteral("Fondale")});
    EXPECT_EQ(sheet.width(), AddScreenSheet::kWidth);
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.nameField()->text(), QStringLiteral("LED centrale"));
    EXPECT_EQ(sheet.countLabel()->text(), QStringLiteral("1"));
    EXPECT_EQ(sheet.iconCount(), 1);
    // The sheet has not been shown, so isVisible() would be false for every row; isVisibleTo()
    // tells whether the row would appear together with the sheet.
    EXPECT_FALSE(sheet.pickerRow()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.overlapRow()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.overlapLabel()->text(), QStringLiteral("15 %"));
    EXPECT_TRUE(sheet.addButton()->isEnabled());
    EXPECT_TRUE(sheet.addButton()->isDefault());
    ASSERT_EQ(sheet.namesMenu()->actions().size(), 8);
    EXPECT_EQ(sheet.namesMenu()->actions()[7]->text(), QStringLiteral("Sipario"));
}

TEST(AddScreenSheet, StepperStopsAtItsEndsAndTheIconsFollow) {
    test::SetupRig rig;
    AddScreenSheet sheet(*rig.show, {});
    EXPECT_FALSE(sheet.minusButton()->isEnabled());
    // click() does nothing on a disabled button, so the count must stay at 1.
    sheet.minusButton()->click();
    EXPECT_EQ(sheet.form().canvas.projectors, 1);
    // From 1, seven clicks reach 8 and the other three fall on a disabled button. The two minus
    // clicks further down then give 6.
    for (int i = 0; i < 10; ++i) sheet.plusButton()->click();
    EXPECT_EQ(sheet.form().canvas.projectors, 8);
    EXPECT_EQ(sheet.countLabel()->text(), QStringLiteral("8"));
    EXPECT_EQ(sheet.iconCount(), 8);
    EXPECT_FALSE(sheet.plusButton()->isEnabled());
    EXPECT_TRUE(sheet.minusButton()->isEnabled());
    sheet.minusButton()->click();
    sheet.minusButton()->click();
    EXPECT_EQ(sheet.iconCount(), 6);
    EXPECT_TRUE(sheet.plusButton()->isEnabled());
}

TEST(AddScreenSheet, PickerAndOverlapRowShowOnlyWhenTheyApplyAndKeepTheirValues) {
    test::SetupRig rig;
    AddScreenSheet sheet(*rig.show, {});
    sheet.plusButton()->click();
    EXPECT_TRUE(sheet.pickerRow()->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.overlapRow()->isVisibleTo(&sheet));
    // A value other than the initial 15, so that the last check can tell a kept overlap from one
    // set back to its default.
    sheet.overlapSlider()->setValue(27);
    EXPECT_EQ(sheet.overlapLabel()->text(), QStringLiteral("27 %"));

    sheet.picker()->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt sends for a user's choice, so the test
    // emits it for the sheet to react.
    emit sheet.picker()->activated(2);
    EXPECT_EQ(sheet.form().canvas.combine, Combine::stacked);
    EXPECT_TRUE(sheet.pickerRow()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.overlapRow()->isVisibleTo(&sheet));

    // With one projector there is nothing to combine and the picker goes too. The overlap has now
    // been hidden for two reasons, stacking and a single projector, and must survive both.
    sheet.minusButton()->click();
    EXPECT_FALSE(sheet.pickerRow()->isVisibleTo(&sheet));
    sheet.plusButton()->click();
    sheet.setCombine(Combine::horizontal);
    EXPECT_TRUE(sheet.overlapRow()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.overlapSlider()->value(), 27) << "the hidden overlap came back";
}

TEST(AddScreenSheet, EscapeCancelsAndReturnAddsTheTrimmedName) {
    {
        test::SetupRig rig;
        rig.withStage(1);
        AddScreenSheet sheet(*rig.show, screenNames(rig.engine.layout()));
        // Shown this time, because the checks on isVisible() would mean nothing for a sheet that
        // was never on screen.
        sheet.show();
        QTest::keyClick(sheet.nameField(), Qt::Key_Escape);
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(rig.engine.layout().screens.size(), 1u) << "Esc adds nothing";
        // Opening the sheet and cancelling it must leave the show unedited, or the user would be
        // asked to save nothing.
        EXPECT_FALSE(rig.show->isDirty());
    }
    {
        test::SetupRig rig;
        rig.withStage(1);
        AddScreenSheet sheet(*rig.show, screenNames(rig.engine.layout()));
        sheet.show();
        // The field opens with a proposed name, which has to go before typing or the two would be
        // joined.
        sheet.nameField()->clear();
        QTest::keyClicks(sheet.nameField(), QStringLiteral(" \tPalco  "));
        sheet.plusButton()->click();
        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        ASSERT_EQ(rig.engine.layout().screens.size(), 2u);
        EXPECT_EQ(rig.engine.layout().screens[1].name, QStringLiteral("Palco"));
        // The stage had one output and the new screen brings two. New outputs go after the old
        // ones, so index 1 is the left projector of Palco.
        ASSERT_EQ(rig.engine.outputs().size(), 3u);
        EXPECT_EQ(rig.engine.outputs()[1].name, QStringLiteral("Palco — sinistra"));
        EXPECT_TRUE(rig.show->isDirty());
    }
}

TEST(AddScreenSheet, ABlankNameKeepsAddDisabledAndReturnDoesNothing) {
    test::SetupRig rig;
    rig.withStage(1);
    AddScreenSheet sheet(*rig.show, {});
    sheet.show();
    sheet.nameField()->clear();
    // Spaces and a tab are not an empty string: the check has to look at the trimmed name, the
    // same one that would be added.
    QTest::keyClicks(sheet.nameField(), QStringLiteral("  \t "));
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    // Return must not get round the disabled button, neither adding a screen nor closing the
    // sheet.
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(rig.engine.layout().screens.size(), 1u);

    // A suggested name replaces what was typed.
    sheet.namesMenu()->actions()[4]->trigger();
    EXPECT_EQ(sheet.nameField()->text(), QStringLiteral("Proscenio"));
    EXPECT_TRUE(sheet.addButton()->isEnabled());
}

TEST(AddScreenSheet, AStageBeyondTheCanvasLimitIsShownAndCannotBeAdded) {
    test::SetupRig rig;
    rig.withStage(1, 4000, 1080);
    AddScreenSheet sheet(*rig.show, {QStringLiteral("S1")});
    sheet.show();
    // Eight projectors side by side are 8 × 1920 − 7 × 288 = 13344 px wide. The new screen goes
    // beside the 4000 px already there, which makes 17344, above the limit of 16384.
    for (int i = 0; i < 7; ++i) sheet.plusButton()->click();
    EXPECT_TRUE(sheet.problemLabel()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.problemLabel()->text(),
              QStringLiteral("La tela verrebbe di 17344 × 1080 px: al massimo 16384 per lato. Usa meno proiettori "
                             "affiancati o una risoluzione più bassa."));
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    // The sheet grew for the text: all of its lines are on show.
    QApplication::processEvents();
    // The message wraps, so its height depends on its width. The label must be at least as high as
    // heightForWidth() asks, and the button below must still end inside the sheet.
    EXPECT_GE(sheet.problemLabel()->height(), sheet.problemLabel()->heightForWidth(sheet.problemLabel()->width()));
    EXPECT_GE(sheet.problemLabel()->geometry().bottom(), 0);
    EXPECT_LE(sheet.addButton()->geometry().bottom(), sheet.height());
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    // Called directly, past the button and the key: add() makes the check itself and reports the
    // refusal by returning false.
    EXPECT_FALSE(sheet.add());
    EXPECT_EQ(rig.engine.layout().screens.size(), 1u);

    // Stacked, the same eight projectors fit.
    sheet.setCombine(Combine::stacked);
    // Changing the way of combining runs the check again; the message and the lock on the button
    // go together.
    EXPECT_FALSE(sheet.problemLabel()->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.addButton()->isEnabled());
}
