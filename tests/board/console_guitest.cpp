// The console on the real controller and its game, offscreen: clicks, keys and typing.
#include "board/views/BoardConsoleView.h"
#include "control/ControllerRig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Labels count up in hundreds from 100, so prize 5 reads "500 €". The boxes take the prize ids in
// the same order, hence box n holds prize n and a test knows in advance which prize is behind a
// box. The boxes are filled even when reveal is false; a test that needs an undealt board clears
// them itself.
Cue boardCue(const QString& number, bool reveal, int prizes = 6) {
    Cue c = Rig::cue(number, CueKind::board);
    BoardSpec b;
    b.prizes.resize(size_t(prizes));
    int i = 0;
    for (auto& p : b.prizes) {
        p.id = QUuid::createUuid();
        p.label = QString::number(++i * 100) + QStringLiteral(" €");
    }
    for (const auto& p : b.prizes) b.boxes.push_back(p.id);
    b.reveal = reveal;
    c.board = b;
    return c;
}

// Puts a real BoardConsoleView on the rig's controller. As a member of the derived struct the view
// is destroyed before the base's members, so the controller it was built on outlives it.
struct ConsoleRig : Rig {
    std::unique_ptr<BoardConsoleView> view;

    BoardConsoleView& open(std::vector<Cue> cues) {
        auto s = services();
        s.board = nullptr;  // the controller's own game
        controller = std::make_unique<ShowController>(s);
        {
            // The cues are loaded in a scope of their own, closed before the view is built, so the
            // view starts on a finished cue list.
            ShowController::MirrorScope quiet(*controller);
            controller->setCues(std::move(cues));
        }
        view = std::make_unique<BoardConsoleView>(*controller);
        view->resize(700, 700);
        view->show();
        settle();
        return *view;
    }
    // Handles posted events, runs the tasks waiting on virtual time, then handles the events those
    // tasks posted in turn. It does not make an arm lapse: click() ends with settle(), and the
    // tests still find the box armed afterwards. To let seconds pass a test calls time.advance().
    void settle() {
        QApplication::processEvents();
        time.runPending();
        QApplication::processEvents();
    }
    // Matches the accessible name as well as the text because the text changes with the state:
    // "Premio 2" is still found while it reads "Di nuovo per eliminare". The first match wins,
    // hidden buttons included, and null means there is none.
    QPushButton* button(const QString& nameOrText) const {
        for (QPushButton* b : view->findChildren<QPushButton*>())
            if (b->accessibleName() == nameOrText || b->text() == nameOrText) return b;
        return nullptr;
    }
    // Needs the exact text on a label that would show inside the view, so one that stays in the
    // widget tree but is hidden counts as absent.
    QLabel* label(const QString& text) const {
        for (QLabel* l : view->findChildren<QLabel*>())
            if (l->text() == text && l->isVisibleTo(view.get())) return l;
        return nullptr;
    }
    // The enabled check matters because Qt drops a mouse click on a disabled button, which would
    // look like a click without effect. A failed ASSERT leaves this helper and not the calling
    // test, which goes on to its next line.
    void click(const QString& name) {
        QPushButton* b = button(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        ASSERT_TRUE(b->isEnabled()) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // The cue at this index must carry a board, as it is dereferenced unchecked.
    const BoardSpec& spec(int i = 0) const { return *at(i).board; }
};

}  // namespace

// The same view goes from the empty state to a board without being rebuilt, and picks the cue at
// index 1, skipping the plain cue before it.
TEST(BoardConsole, WithoutBoardCuesOnlyTheEmptyStateThenTheConsoleAtOnce) {
    ConsoleRig r;
    auto& view = r.open({Rig::cue("1")});
    EXPECT_FALSE(view.cueID());
    EXPECT_NE(r.label(QStringLiteral("Nessun tabellone")), nullptr);
    EXPECT_NE(r.label(QStringLiteral("In PROGRAMMA ▸ AGGIUNGI ▸ «Tabellone premi».")), nullptr);
    {
        ShowController::MirrorScope quiet(*r.controller);
        r.controller->setCues({Rig::cue("1"), boardCue("2", true)});
    }
    r.settle();
    EXPECT_EQ(view.cueID(), r.at(1).id);
    EXPECT_EQ(r.label(QStringLiteral("Nessun tabellone")), nullptr);
}

// Cue "1" plays with boxes and cue "2" without, so the buttons on show tell which board the
// console is playing.
TEST(BoardConsole, TwoBoardCuesShowThePickerAndChoosingSwitchesTheBoard) {
    ConsoleRig r;
    auto& view = r.open({boardCue("1", true), boardCue("2", false)});
    auto* picker = view.findChild<QComboBox*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisibleTo(&view));
    EXPECT_EQ(picker->count(), 2);
    EXPECT_EQ(view.cueID(), r.at(0).id);
    // The second on air: the console follows it while nothing was chosen.
    r.engine.go(r.at(1));
    r.settle();
    EXPECT_EQ(view.cueID(), r.at(1).id);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it by hand.
    picker->setCurrentIndex(0);
    emit picker->activated(0);
    r.settle();
    // The choice outranks the cue that was sent on air: the console goes back to the first board.
    EXPECT_EQ(r.controller->boardConsoleCueID(), r.at(0).id);
    EXPECT_EQ(view.cueID(), r.at(0).id);
    EXPECT_NE(r.button(QStringLiteral("Pacco 1")), nullptr);
}

TEST(BoardConsole, TheSafetyArmsABoxThenOpensItAndTheOpenBoxConfirmsOnOneClick) {
    ConsoleRig r;
    r.open({boardCue("1", true)});
    r.click(QStringLiteral("Pacco 5"));
    EXPECT_EQ(r.view->armed(), 5);
    EXPECT_FALSE(r.spec().revealing);
    // Two seconds are inside the three of the arm, so the next click confirms instead of arming
    // again.
    r.time.advance(2.0);
    r.click(QStringLiteral("Pacco 5"));
    EXPECT_EQ(r.spec().revealing, 5);
    EXPECT_NE(r.label(QStringLiteral("PACCO 5 APERTO")), nullptr);
    EXPECT_NE(r.label(QStringLiteral("500 €")), nullptr);
    for (int n : {1, 2, 3, 4, 6}) EXPECT_FALSE(r.button(QStringLiteral("Pacco %1").arg(n))->isEnabled()) << n;
    r.click(QStringLiteral("Pacco 5"));  // no second click needed on the open box
    EXPECT_FALSE(r.spec().revealing);
    // Box 5 holds prizes[4]: boxes count from 1, the prize vector from 0.
    EXPECT_EQ(r.spec().eliminated().count(r.spec().prizes[4].id), 1u);
    EXPECT_FALSE(r.button(QStringLiteral("Pacco 5"))->isEnabled());
    // An arm lapses after three seconds: the next click arms again.
    r.click(QStringLiteral("Pacco 2"));
    r.time.advance(4.0);
    r.settle();
    EXPECT_EQ(r.view->armed(), std::nullopt);
    r.click(QStringLiteral("Pacco 2"));
    EXPECT_EQ(r.view->armed(), 2);
    EXPECT_FALSE(r.spec().revealing);
}

TEST(BoardConsole, ReturnConfirmsAnOpenBoxButInTheOfferFieldOnlyShowsTheOffer) {
    ConsoleRig r;
    auto& view = r.open({boardCue("1", true)});
    // With the safety off a single click on box 3 opens it, without arming first.
    r.settings.setValue(QStringLiteral("boardConfirmTap"), false);
    r.settle();
    r.click(QStringLiteral("Pacco 3"));
    ASSERT_EQ(r.spec().revealing, 3);
    // Typing an offer while the box is open, then Return: the offer shows, nothing is eliminated.
    auto* field = view.findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Premio al centro"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("30.000"));
    r.settle();
    // The text reaches the board as it is typed. Return then changes the offer's state and leaves
    // the text and the open box alone.
    EXPECT_EQ(r.spec().offerText, QStringLiteral("30.000"));
    QTest::keyClick(field, Qt::Key_Return);
    r.settle();
    EXPECT_EQ(r.spec().offerState, BoardOfferState::pending);
    EXPECT_EQ(r.spec().revealing, 3);
    EXPECT_TRUE(r.spec().history.empty());
    // A second Return in the field, with the offer shown, still eliminates nothing.
    QTest::keyClick(field, Qt::Key_Return);
    r.settle();
    EXPECT_EQ(r.spec().revealing, 3);
    // Return to the console itself confirms the open box.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    r.settle();
    EXPECT_FALSE(r.spec().revealing);
    EXPECT_EQ(r.spec().history.size(), 1u);
}

// The cue's boxes are filled, yet with reveal false the console shows no box buttons and the
// prizes themselves take the clicks, under the same two-click safety.
TEST(BoardConsole, WithoutBoxesTheFirstClickAsksAgainAndTheSecondStrikesThePrize) {
    ConsoleRig r;
    r.open({boardCue("1", false, 4)});
    EXPECT_EQ(r.button(QStringLiteral("Pacco 1")), nullptr);
    r.click(QStringLiteral("Premio 2"));
    EXPECT_EQ(r.button(QStringLiteral("Premio 2"))->text(), QStringLiteral("Di nuovo per eliminare"));
    r.click(QStringLiteral("Premio 2"));
    QPushButton* prize = r.button(QStringLiteral("Premio 2"));
    EXPECT_EQ(prize->text(), QStringLiteral("200 €"));
    EXPECT_FALSE(prize->isEnabled());
    EXPECT_TRUE(prize->styleSheet().contains(QStringLiteral("line-through")));
    EXPECT_NE(r.label(QStringLiteral("in gioco 3 di 4")), nullptr);
    r.click(QStringLiteral("Evidenzia premio 3"));
    EXPECT_EQ(r.spec().highlighted, r.spec().prizes[2].id);
    // Undo takes the elimination back.
    r.click(QStringLiteral("Annulla ultimo"));
    // One undo is enough although a highlight came after the elimination: highlighting takes up no
    // undo step.
    EXPECT_TRUE(r.button(QStringLiteral("Premio 2"))->isEnabled());
}

TEST(BoardConsole, TheOfferButtonsFollowTheStateAndRestartAsksFirst) {
    ConsoleRig r;
    auto& view = r.open({boardCue("1", true)});
    EXPECT_FALSE(r.button(QStringLiteral("Mostra"))->isEnabled());
    auto* field = view.findChild<QLineEdit*>();
    field->setFocus();
    // Blanks alone do not count as an offer. The next keys are added after them, and the button
    // comes alive once there is a visible character.
    QTest::keyClicks(field, QStringLiteral("   "));
    r.settle();
    EXPECT_FALSE(r.button(QStringLiteral("Mostra"))->isEnabled());
    QTest::keyClicks(field, QStringLiteral("auto"));
    r.settle();
    r.click(QStringLiteral("Mostra"));
    EXPECT_NE(r.label(QStringLiteral("IN ATTESA")), nullptr);
    r.click(QStringLiteral("Accetta (verde)"));
    EXPECT_NE(r.label(QStringLiteral("ACCETTATO")), nullptr);
    EXPECT_FALSE(r.button(QStringLiteral("Accetta (verde)"))->isEnabled());
    EXPECT_FALSE(r.button(QStringLiteral("Rifiuta (scende)"))->isEnabled());
    r.click(QStringLiteral("Togli"));
    EXPECT_NE(r.label(QStringLiteral("NON MOSTRATO")), nullptr);
    // A game to restart: the confirmation answered "Annulla" keeps it, "Ricomincia" restarts.
    r.settings.setValue(QStringLiteral("boardConfirmTap"), false);
    r.click(QStringLiteral("Pacco 1"));
    r.click(QStringLiteral("Conferma: elimina dal tabellone"));
    ASSERT_EQ(r.spec().history.size(), 1u);
    // The answer is queued before the click that raises the alert. It is an index into the buttons
    // checked below: 1 is "Annulla", 0 is "Ricomincia".
    r.alerts.queueAnswer(1);
    r.click(QStringLiteral("Ricomincia…"));
    EXPECT_EQ(r.spec().history.size(), 1u);
    ASSERT_EQ(r.alerts.asked().size(), 1u);
    EXPECT_EQ(r.alerts.asked()[0].title, QStringLiteral("Ricominciare il gioco?"));
    EXPECT_EQ(r.alerts.asked()[0].buttons, (QStringList{QStringLiteral("Ricomincia"), QStringLiteral("Annulla")}));
    r.alerts.queueAnswer(0);
    r.click(QStringLiteral("Ricomincia…"));
    EXPECT_TRUE(r.spec().history.empty());
}

TEST(BoardConsole, UndealtBoxesAreDisabledAndTheDrawNeedsNoConfirmation) {
    ConsoleRig r;
    Cue c = boardCue("1", true, 3);
    // Without boxes the three prizes are undealt: the box buttons exist but stay disabled until
    // the draw.
    c.board->boxes.clear();
    auto& view = r.open({c});
    EXPECT_NE(r.label(QStringLiteral("da sorteggiare")), nullptr);
    EXPECT_NE(r.label(QStringLiteral("Prima sorteggia i pacchi (in basso) o assegnali a mano nelle proprietà.")), nullptr);
    for (int n = 1; n <= 3; ++n) EXPECT_FALSE(r.button(QStringLiteral("Pacco %1").arg(n))->isEnabled());
    r.click(QStringLiteral("Sorteggia i pacchi"));
    EXPECT_TRUE(r.spec().isAssigned());
    EXPECT_TRUE(r.alerts.asked().empty());
    EXPECT_NE(r.button(QStringLiteral("Sorteggia di nuovo…")), nullptr);
    // Contents on this console only: the boxes' lines show their prizes.
    auto* contents = [&] {
        for (QCheckBox* b : view.findChildren<QCheckBox*>())
            if (b->text() == QStringLiteral("Mostra il contenuto dei pacchi")) return b;
        // The cast gives both returns the type QCheckBox*, as a lambda with a deduced return type
        // requires.
        return static_cast<QCheckBox*>(nullptr);
    }();
    ASSERT_NE(contents, nullptr);
    contents->setChecked(true);
    r.settle();
    EXPECT_EQ(r.settings.boolean(QStringLiteral("boardShowContents"), false), true);
    // The draw decides which prize sits in box 1, so the check looks for the ending that the
    // labels share.
    const QString line = r.button(QStringLiteral("Pacco 1"))->text();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" €"))) << line.toStdString();
}
