// The "Configura il palco" window offscreen on a controller with the
// recording engine: which page it opens on, how requests move it, the home
// page's summary, switch and cards, and the editor's way back.
#include "SetupRig.h"
#include "layout/setup/views/AddScreenSheet.h"
#include "layout/setup/views/SetupStyle.h"
#include "layout/setup/views/StageHome.h"
#include "layout/setup/views/StageSetupWindow.h"
#include "layout/setup/views/StageWizard.h"
#include "layout/views/ScreenLayoutPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zevor;
using Mode = StageWindowRules::Mode;

namespace {

// The window under test with a count of its requests to close. The rig is held by reference and
// must outlive this object. The callback captures this, so the object must stay where it was
// built; window is declared last and is therefore destroyed while the counter still exists.
struct Window {
    test::SetupRig& rig;
    int closes = 0;
    std::unique_ptr<StageSetupWindow> window;
    explicit Window(test::SetupRig& r) : rig(r) {
        window = std::make_unique<StageSetupWindow>(*rig.show, &rig.settings, [this] { ++closes; });
    }
    void show() {
        window->show();
        settle();
    }
    // One round of events can post others, such as those of a page change, so a single pass might
    // stop halfway. Static, so that a test can still call it after its Window is gone.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

}  // namespace

TEST(StageSetupWindow, ModeOnOpeningTable) {
    struct Case {
        const char* what;
        bool pendingImport;
        int screens, outputs;
        bool request;
        Mode mode;
        bool requestAfter, sheetOpen;
    };
    // The order of the rules: a pending import wins and leaves a request waiting; then a stage
    // with no screens and one output counts as a new show, opens the wizard and drops the request;
    // otherwise the home page opens, takes the request and shows the sheet. The third row has no
    // screens either, but its second output is enough to make it an existing stage.
    const Case cases[] = {
        {"new show", false, 0, 1, false, Mode::wizard, false, false},
        {"new show drops a request", false, 0, 1, true, Mode::wizard, false, false},
        {"no screens but two outputs", false, 0, 2, false, Mode::home, false, false},
        {"a stage", false, 1, 1, false, Mode::home, false, false},
        {"a stage and a request", false, 2, 2, true, Mode::home, false, true},
        {"a pending import", true, 0, 1, true, Mode::editor, true, false},
        {"a pending import on a stage", true, 1, 2, false, Mode::editor, false, false},
    };
    for (const auto& c : cases) {
        test::SetupRig rig;
        rig.withStage(c.screens, 1920, 1080, c.outputs);
        // The file does not exist: the pending path alone must choose the editor, whatever comes
        // of reading it.
        if (c.pendingImport) rig.show->setPendingLayoutImport(QStringLiteral("/nonexistent/stage.svg"));
        // Set before the window is built, so the rows test the choice made on opening and not the
        // reaction to a later change.
        rig.show->setAddScreenRequested(c.request);
        Window w(rig);
        w.show();
        EXPECT_EQ(w.window->mode(), c.mode) << c.what;
        EXPECT_EQ(rig.show->addScreenRequested(), c.requestAfter) << c.what;
        // Outside home mode there may be no home page to ask for its sheet, hence the test on
        // home() first.
        const bool sheet = w.window->home() && w.window->home()->sheet();
        EXPECT_EQ(sheet, c.sheetOpen) << c.what;
        EXPECT_FALSE(rig.show->isDirty()) << c.what;
    }
}

TEST(StageSetupWindow, ARequestWaitsForTheHomePageDuringTheWizard) {
    test::SetupRig rig;
    rig.withStage(0);
    Window w(rig);
    w.show();
    ASSERT_EQ(w.window->mode(), Mode::wizard);
    // Made after the wizard opened, this request is kept, unlike one that was already there when a
    // new show opened.
    rig.show->setAddScreenRequested(true);
    w.settle();
    EXPECT_EQ(w.window->mode(), Mode::wizard);
    EXPECT_TRUE(rig.show->addScreenRequested());

    // "Annulla" on the first page: home, which takes the request.
    QTest::keyClick(w.window->wizard(), Qt::Key_Escape);
    w.settle();
    ASSERT_EQ(w.window->mode(), Mode::home);
    EXPECT_FALSE(rig.show->addScreenRequested());
    ASSERT_TRUE(w.window->home()->sheet());
    // No screen was created, so the first suggested name is still free.
    EXPECT_EQ(w.window->home()->sheet()->nameField()->text(), QStringLiteral("Fondale"));
    EXPECT_TRUE(rig.engine.layout().screens.empty()) << "closing the wizard applied nothing";

    // A request on the home page opens the sheet at once (once).
    w.window->home()->sheet()->reject();
    // The home page lets go of a rejected sheet when events are processed; without this the next
    // check could still find it.
    w.settle();
    EXPECT_FALSE(w.window->home()->sheet());
    rig.show->setAddScreenRequested(true);
    w.settle();
    EXPECT_TRUE(w.window->home()->sheet());
    // The flag is cleared as the sheet opens. Left set, it would bring the sheet up again after it
    // is closed.
    EXPECT_FALSE(rig.show->addScreenRequested());
}

TEST(StageSetupWindow, TheWizardsFirstScreensBringTheHomePageBack) {
    test::SetupRig rig;
    rig.withStage(0);
    Window w(rig);
    w.show();
    auto* wizard = w.window->wizard();
    ASSERT_TRUE(wizard);
    // Building the rig and opening the window may have called the engine as well; the count below
    // must hold just what the wizard applies.
    rig.engine.clearCalls();
    // With one projector the combine page is skipped, so three steps lead from the screens to the
    // summary.
    for (int i = 0; i < 3; ++i) QTest::keyClick(wizard, Qt::Key_Return);
    ASSERT_EQ(wizard->model().step(), StageWizardModel::Step::summary);
    QTest::keyClick(wizard, Qt::Key_Return);
    // Sent before events are processed and after the first Return has already finished the wizard.
    // The widget must therefore outlive its own completion until the event loop runs, and must
    // ignore the key.
    QTest::keyClick(wizard, Qt::Key_Return);  // a second, quick Return
    EXPECT_EQ(w.window->mode(), Mode::home);
    w.settle();
    ASSERT_EQ(rig.engine.layout().screens.size(), 1u);
    EXPECT_EQ(rig.engine.layout().screens[0].name, QStringLiteral("Fondale"));
    // Applied once: one setLayout and one setOutputs of the stage setup.
    EXPECT_EQ(std::count_if(rig.engine.calls.begin(), rig.engine.calls.end(),
                            [](const std::string& c) { return c.rfind("setOutputs", 0) == 0; }),
              1)
        << "Return twice applies once";
    EXPECT_EQ(w.window->home()->summary(), QStringLiteral("1 schermo · 1 proiettore · tela 1920 × 1080 px"));
}

TEST(StageSetupWindow, ClosingTheWindowDuringTheWizardAppliesNothing) {
    test::SetupRig rig;
    rig.withStage(0);
    // Held by pointer so that the window can be destroyed in the middle of the test while the rig
    // is still there to be examined.
    auto w = std::make_unique<Window>(rig);
    w->show();
    auto* wizard = w->window->wizard();
    ASSERT_TRUE(wizard);
    wizard->model().changeProjectors(0, +1);
    // Two projectors bring in the combine page, so the summary takes four steps here and not
    // three.
    for (int i = 0; i < 4; ++i) wizard->goOn();
    ASSERT_EQ(wizard->model().step(), StageWizardModel::Step::summary);
    w->window->close();
    // Closing and destroying are both covered: neither may apply the plan that stands finished on
    // the summary page.
    w.reset();
    Window::settle();
    EXPECT_TRUE(rig.engine.layout().screens.empty());
    EXPECT_EQ(rig.engine.outputs().size(), 1u);
    EXPECT_FALSE(rig.show->isDirty());
}

TEST(StageSetupWindow, PendingImportOpensTheEditorAndItsBackActionReturnsHome) {
    test::SetupRig rig;
    rig.withStage(1);
    Window w(rig);
    w.show();
    ASSERT_EQ(w.window->mode(), Mode::home);

    // "Importa Photoshop o SVG": the panel's title is the Part's message; a cancel does nothing.
    w.window->home()->importPSD();
    // No path has been queued, so the panel answers as if cancelled; the request is recorded all
    // the same and its title can be read.
    ASSERT_EQ(rig.fakes.panels.asked().size(), 1u);
    EXPECT_EQ(rig.fakes.panels.asked()[0].title, QStringLiteral("Scegli il file Photoshop o SVG con le forme degli schermi"));
    EXPECT_EQ(w.window->mode(), Mode::home);

    rig.fakes.panels.queuePaths({QStringLiteral("/nonexistent/palco.psd")});
    w.window->home()->importPSD();
    w.settle();
    ASSERT_EQ(w.window->mode(), Mode::editor);
    // Taking the path clears it. If it stayed pending, the window would choose the editor again
    // the next time it opened.
    EXPECT_FALSE(rig.show->pendingLayoutImport()) << "the editor took the file";

    // The button is found by its object name, so renaming that object in the editor breaks this
    // test.
    auto* back = w.window->editor()->findChild<QPushButton*>(QStringLiteral("layoutBack"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->text().contains(QStringLiteral("Torna al palco")));
    back->click();
    w.settle();
    EXPECT_EQ(w.window->mode(), Mode::home);
}

TEST(StageHome, SummarySwitchAndButtons) {
    test::SetupRig rig;
    rig.withStage(0, 1920, 1080, 1);
    Window w(rig);
    w.window->setMode(Mode::home);
    w.show();
    // No screens and one output would open the wizard, so home is asked for again once the window
    // has been shown.
    w.window->setMode(Mode::home);
    w.settle();
    auto* home = w.window->home();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->summaryLabel()->text(), QStringLiteral("nessuno schermo · 1 proiettore · tela 1920 × 1080 px"));

    // The switch: layout and hint follow; the show is edited only by a real change.
    EXPECT_TRUE(home->blackSwitch()->isChecked());
    EXPECT_EQ(home->blackHintLabel()->text(), QStringLiteral("Si proietta solo dentro le forme degli schermi"));
    home->blackSwitch()->click();
    EXPECT_FALSE(rig.engine.layout().blackOutsideScreens);
    EXPECT_EQ(home->blackHintLabel()->text(), QStringLiteral("«Tutti gli schermi» riempie tutta la tela"));
    EXPECT_TRUE(rig.show->isDirty());
    // The flag is cleared by hand so that the next check sees the effect of the following update
    // alone. That update writes the value already there and must not count as an edit.
    rig.show->setIsDirty(false);
    rig.show->updateLayout([](ScreenLayout& l) { l.blackOutsideScreens = false; });
    EXPECT_FALSE(rig.show->isDirty());

    // A change elsewhere shows at once.
    rig.withStage(1, 3552, 1080, 2);
    // No events are processed in between: the label has to follow the change of layout directly.
    EXPECT_EQ(home->summaryLabel()->text(), QStringLiteral("1 schermo · 2 proiettori · tela 3552 × 1080 px"));

    home->guideButton()->click();
    EXPECT_EQ(rig.show->guideTopic(), GuideTopic::stage);
    EXPECT_TRUE(rig.show->guideVisible());

    home->doneButton()->click();
    // The callback just counts, so the page is still there after “done” and can receive Escape as
    // well.
    QTest::keyClick(home, Qt::Key_Escape);
    EXPECT_EQ(w.closes, 2);
}

TEST(StageHome, SummaryTable) {
    struct Case {
        int screens, outputs;
        double width, height;
        const char* text;
    };
    // Zero screens has its own word while zero projectors takes the plural. The last row shows
    // that sizes are cut and not rounded: 5107.8 becomes 5107.
    const Case cases[] = {
        {0, 0, 1920, 1080, "nessuno schermo · 0 proiettori · tela 1920 × 1080 px"},
        {1, 2, 3552, 1080, "1 schermo · 2 proiettori · tela 3552 × 1080 px"},
        {3, 1, 5107.8, 1998.2, "3 schermi · 1 proiettore · tela 5107 × 1998 px"},
    };
    for (const auto& c : cases) {
        ScreenLayout l;
        l.canvasWidth = c.width;
        l.canvasHeight = c.height;
        // Default screens are enough, since the expected texts depend on how many there are and
        // not on what they contain.
        l.screens.resize(size_t(c.screens));
        EXPECT_EQ(StageWindowRules::summary(l, size_t(c.outputs)), QString::fromUtf8(c.text));
    }
}

TEST(StageHome, TheFourCardsDoWhatTheySay) {
    test::SetupRig rig;
    rig.withStage(1);
    Window w(rig);
    w.show();
    ASSERT_EQ(w.window->mode(), Mode::home);
    ASSERT_EQ(w.window->home()->cards().size(), 4u);
    const QStringList titles = {QStringLiteral("Aggiungi schermo"), QStringLiteral("Configurazione guidata"),
                                QStringLiteral("Importa Photoshop o SVG"), QStringLiteral("Modifica a mano")};
    // The index of a card is used below as its meaning, so the order is fixed here first. The
    // third card is checked by name alone; its action is run through importPSD() in the test of
    // the pending import.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w.window->home()->cards()[size_t(i)]->accessibleName(), titles[i]);

    QTest::mouseClick(w.window->home()->cards()[0], Qt::LeftButton);
    w.settle();
    ASSERT_TRUE(w.window->home()->sheet());
    w.window->home()->sheet()->reject();
    w.settle();

    QTest::mouseClick(w.window->home()->cards()[1], Qt::LeftButton);
    w.settle();
    EXPECT_EQ(w.window->mode(), Mode::wizard);
    // On the wizard's first page Escape leads back home on a stage that already has screens too.
    // The cards are fetched anew after each change of mode, so no pointer to an earlier page is
    // used.
    QTest::keyClick(w.window->wizard(), Qt::Key_Escape);
    w.settle();
    EXPECT_EQ(w.window->mode(), Mode::home);

    QTest::mouseClick(w.window->home()->cards()[3], Qt::LeftButton);
    w.settle();
    EXPECT_EQ(w.window->mode(), Mode::editor);
}

// "Configurazione guidata" is wider than its card at the window's least width:
// it goes on two lines instead of ending in "…". The title is the white text
// under the symbol; the description is grey.
TEST(StageHome, ACardTitleWiderThanItsCardWraps) {
    test::SetupRig rig;
    rig.withStage(1);
    Window w(rig);
    w.window->resize(1000, 680);
    w.show();
    ASSERT_TRUE(w.window->home());
    const QFontMetricsF title(setupStyle::font(12, true));
    int wide = 0;
    for (QWidget* card : w.window->home()->cards()) {
        const QImage img = card->grab().toImage();
        int inked = 0;
        // Starts at 14 + 18 + 4 = 36, below the symbol, whose white pixels would otherwise be
        // counted as title.
        for (int y = 14 + 18 + 4; y < img.height(); ++y) {
            bool white = false;
            // The threshold keeps the grey description out. One white pixel is enough for a row,
            // so inked is the number of pixel rows touched by the title, not its area.
            for (int x = 14; x < img.width() - 14 && !white; ++x) white = qGray(img.pixel(x, y)) > 235;
            inked += white;
        }
        // The text has the card's width less 14 on either side. One line cannot ink more rows than
        // the font is high, while two lines must.
        const bool wider = title.horizontalAdvance(card->accessibleName()) > card->width() - 28;
        wide += wider;
        if (wider) {
            EXPECT_GT(inked, title.height()) << card->accessibleName().toStdString();
        } else {
            EXPECT_LE(inked, title.height()) << card->accessibleName().toStdString();
        }
    }
    // If no title were too wide at this size, the wrapping branch would never have run and the
    // test would prove nothing.
    EXPECT_GE(wide, 1);
}

TEST(StageHome, CardsAreAtLeast120HighAndShowAllOfTheirText) {
    test::SetupRig rig;
    rig.withStage(1);
    for (int width : {1000, 1600}) {
        Window w(rig);
        w.window->resize(width, 680);
        w.show();
        ASSERT_TRUE(w.window->home());
        // −1 stands for “no card seen yet”: the first card sets the height that the others are
        // compared with.
        int height = -1;
        for (QWidget* card : w.window->home()->cards()) {
            EXPECT_GE(card->height(), 120) << width;
            if (height >= 0) {
                EXPECT_EQ(card->height(), height) << "one height for the row";
            }
            height = card->height();
        }
        // At the narrowest window the longest text needs more than 120 points: the row grew.
        if (width == 1000) {
            EXPECT_GT(height, 120);
        }
    }
}
