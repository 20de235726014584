// The console's rules: which board it plays, the prize grid, what is enabled and its lines.
#include "board/ConsoleRules.h"
#include "board/Texts.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::board;

namespace {

// Sets just the number and a default board. The kind keeps its default, and the tests below still
// expect such a cue to count as a board cue. They tell cues apart by id, which comes from Cue
// itself.
Cue boardCue(const QString& number) {
    Cue c;
    c.number = number;
    c.board = BoardSpec{};
    return c;
}

// A clip playing the given cue. The clip has an id of its own, so a match with a board has to go
// through the cue's id.
ClipState clipOf(const Cue& cue, bool fadingOut = false) {
    ClipState s;
    s.clipID = QUuid::createUuid();
    s.cue = cue;
    s.fadingOut = fadingOut;
    return s;
}

// Replaces the default prizes with n of its own, labelled "1 €", "2 €" and so on. The column count
// is passed on as it is, zero and negatives included, so the grid has to correct it. No boxes are
// filled: with reveal switched on this is an undealt board.
BoardSpec withPrizes(int n, int columns = 2) {
    BoardSpec spec;
    spec.prizes.clear();
    for (int i = 0; i < n; ++i) {
        BoardPrize p;
        p.label = QString::number(i + 1) + QStringLiteral(" €");
        spec.prizes.push_back(p);
    }
    spec.columns = columns;
    return spec;
}

// Box n holds the prize at index n - 1, so box 2 shows "2 €".
BoardSpec dealt(int n) {
    BoardSpec spec = withPrizes(n);
    spec.reveal = true;
    for (const auto& p : spec.prizes) spec.boxes.push_back(p.id);
    return spec;
}

}  // namespace

TEST(ConsoleRules, TheBoardCueIsTheChosenThenTheFirstOnAirThenTheFirst) {
    const Cue a = boardCue("1"), b = boardCue("2");
    const std::vector<Cue> both{a, b};
    // With no board cues there is nothing to play, even if an id was chosen.
    EXPECT_EQ(consoleCue({}, a.id, {}), std::nullopt);
    EXPECT_EQ(consoleCue(both, std::nullopt, {}), a.id);
    EXPECT_EQ(consoleCue(both, b.id, {}), b.id);
    // Only the second on air: the console follows it, also while it fades out.
    EXPECT_EQ(consoleCue(both, std::nullopt, {clipOf(b)}), b.id);
    EXPECT_EQ(consoleCue(both, std::nullopt, {clipOf(b, true)}), b.id);
    // A chosen cue that is no longer a board cue falls back to the rule.
    EXPECT_EQ(consoleCue(both, QUuid::createUuid(), {clipOf(b)}), b.id);
    // The chosen cue is missing from the list, so the choice is ignored and the first one is
    // taken.
    EXPECT_EQ(consoleCue({a}, b.id, {}), a.id);
    EXPECT_TRUE(isOnAir(b.id, {clipOf(b, true)}));
    EXPECT_FALSE(isOnAir(a.id, {clipOf(b)}));
}

TEST(ConsoleRules, PrizesFillTheGridColumnByColumn) {
    struct Case {
        int prizes, columns, wantColumns, wantRows;
    };
    // Columns are held between 1 and the number of prizes, and rows are rounded up. Three prizes
    // in 5 columns use 3 columns and 1 row; 7 in 3 need 3 rows; 0 or -3 columns become 1. A board
    // without prizes still gives a grid of 1 by 1, so neither count drops to zero.
    for (const Case c : {Case{16, 2, 2, 8}, Case{3, 5, 3, 1}, Case{0, 2, 1, 1}, Case{5, 0, 1, 5}, Case{5, -3, 1, 5},
                         Case{7, 3, 3, 3}, Case{1, 1, 1, 1}}) {
        const PrizeGrid g = PrizeGrid::of(withPrizes(c.prizes, c.columns));
        EXPECT_EQ(g.columns, c.wantColumns) << c.prizes << " prizes in " << c.columns;
        EXPECT_EQ(g.rows, c.wantRows) << c.prizes << " prizes in " << c.columns;
    }
    // prizeAt takes the column, then the row, and the index is column * rows + row. With 8 rows,
    // column 1 and row 7 give 8 + 7 = 15. In reverse, prize 9 is in column 1, row 1.
    const PrizeGrid sixteen = PrizeGrid::of(withPrizes(16, 2));
    EXPECT_EQ(sixteen.prizeAt(0, 0), 0);
    EXPECT_EQ(sixteen.prizeAt(0, 7), 7);
    EXPECT_EQ(sixteen.prizeAt(1, 0), 8);
    EXPECT_EQ(sixteen.prizeAt(1, 7), 15);
    EXPECT_EQ(sixteen.columnOf(9), 1);
    EXPECT_EQ(sixteen.rowOf(9), 1);
    // Seven prizes in three columns of three: the last column holds one, then nothing.
    const PrizeGrid seven = PrizeGrid::of(withPrizes(7, 3));
    EXPECT_EQ(seven.prizeAt(2, 0), 6);
    // Column 2, row 1 would be index 7, one past the last of the seven prizes.
    EXPECT_EQ(seven.prizeAt(2, 1), std::nullopt);
    EXPECT_EQ(seven.prizeAt(3, 0), std::nullopt);
    // The box count does not fall below 1, even without prizes.
    EXPECT_EQ(boxCount(withPrizes(0)), 1);
    EXPECT_EQ(boxCount(withPrizes(16)), 16);
}

TEST(ConsoleRules, TheOfferButtonsFollowItsState) {
    struct Case {
        QString text;
        BoardOfferState state;
        bool show, choose, hide;
        QString badge;
    };
    // Showing needs a text that is not blank and an offer that is hidden or refused. Accepting or
    // refusing is possible while it is pending, and hiding while it is pending or accepted. The
    // badge follows the state alone, whatever the text.
    const Case cases[] = {
        {QStringLiteral("30.000 €"), BoardOfferState::hidden, true, false, false, boardTexts::offerHidden},
        {QStringLiteral("   "), BoardOfferState::hidden, false, false, false, boardTexts::offerHidden},
        {QStringLiteral(""), BoardOfferState::refused, false, false, false, boardTexts::offerRefused},
        {QStringLiteral("30.000 €"), BoardOfferState::refused, true, false, false, boardTexts::offerRefused},
        {QStringLiteral("30.000 €"), BoardOfferState::pending, false, true, true, boardTexts::offerPending},
        {QStringLiteral("30.000 €"), BoardOfferState::accepted, false, false, true, boardTexts::offerAccepted},
    };
    for (const Case& c : cases) {
        BoardSpec spec;
        spec.offerText = c.text;
        spec.offerState = c.state;
        EXPECT_EQ(canShowOffer(spec), c.show) << c.badge.toStdString();
        EXPECT_EQ(canChooseOffer(spec), c.choose) << c.badge.toStdString();
        EXPECT_EQ(canHideOffer(spec), c.hide) << c.badge.toStdString();
        EXPECT_EQ(offerBadge(c.state), c.badge);
    }
}

TEST(ConsoleRules, BoxesAreDisabledWhenOpenedUndealtOrWhileAnotherIsOpen) {
    BoardSpec spec = dealt(6);
    for (int box = 1; box <= 6; ++box) EXPECT_TRUE(isBoxEnabled(spec, box)) << box;
    spec.revealing = 5;
    EXPECT_TRUE(isBoxEnabled(spec, 5));  // a click on the open box confirms it
    for (int box : {1, 2, 3, 4, 6}) EXPECT_FALSE(isBoxEnabled(spec, box)) << box;
    // Plays the confirmation by hand: the open box is cleared and a step with its prize and box
    // number goes into the history.
    spec.revealing.reset();
    spec.history.push_back(BoardStep{spec.prizes[4].id, 5});
    EXPECT_FALSE(isBoxEnabled(spec, 5));
    EXPECT_TRUE(isBoxOpened(spec, 5));
    // Prizes are addressed from 0 and boxes from 1, so prize 4 is the one in box 5.
    EXPECT_TRUE(isPrizeOut(spec, 4));
    EXPECT_FALSE(isPrizeOut(spec, 3));
    // Reveal is on but the boxes are empty, so there is nothing to open.
    BoardSpec undealt = withPrizes(6);
    undealt.reveal = true;
    for (int box = 1; box <= 6; ++box) EXPECT_FALSE(isBoxEnabled(undealt, box)) << box;
}

TEST(ConsoleRules, UndoAndRestartNeedAHistoryOrAnOpenBox) {
    BoardSpec spec = dealt(4);
    EXPECT_FALSE(canUndo(spec));
    EXPECT_FALSE(canRestart(spec));
    // An open box alone can be undone, but a restart needs at least one step in the history.
    spec.revealing = 2;
    EXPECT_TRUE(canUndo(spec));
    EXPECT_FALSE(canRestart(spec));
    spec.revealing.reset();
    spec.history.push_back(BoardStep{spec.prizes[1].id, 2});
    EXPECT_TRUE(canUndo(spec));
    EXPECT_TRUE(canRestart(spec));
}

// The steps build on one board, so their order matters: box 2 is emptied while open, and later
// lines rely on it being empty.
TEST(ConsoleRules, LinesOfTheBannerBoxesAndPrizes) {
    BoardSpec spec = dealt(3);
    EXPECT_EQ(bannerLines(spec), (QStringList{boardTexts::noBoxOpen, boardTexts::howToOpen}));
    BoardSpec undealt = withPrizes(3);
    undealt.reveal = true;
    // The second line of the banner depends on the deal: an undealt board asks for the draw first.
    EXPECT_EQ(bannerLines(undealt), (QStringList{boardTexts::noBoxOpen, boardTexts::drawFirst}));
    spec.revealing = 2;
    EXPECT_EQ(bannerLines(spec), (QStringList{QStringLiteral("PACCO 2 APERTO"), QStringLiteral("2 €")}));
    spec.boxes[1].reset();  // a box without a prize
    // The banner shows "?" for an open box without a prize, where the box's own line, below, shows
    // a dash.
    EXPECT_EQ(bannerLines(spec), (QStringList{QStringLiteral("PACCO 2 APERTO"), QStringLiteral("?")}));
    // A box's line: blank until opened or shown on this console; "—" when it holds nothing.
    EXPECT_EQ(boxLine(spec, 1, false), QStringLiteral(" "));
    EXPECT_EQ(boxLine(spec, 1, true), QStringLiteral("1 €"));
    EXPECT_EQ(boxLine(spec, 2, true), QStringLiteral("—"));
    spec.revealing.reset();
    spec.history.push_back(BoardStep{spec.prizes[2].id, 3});
    // An opened box shows its prize even with the contents switched off.
    EXPECT_EQ(boxLine(spec, 3, false), QStringLiteral("3 €"));
    // Three prizes less the one in the history leave 2. The emptied box 2 does not lower the
    // count, as its prize is still in play.
    EXPECT_EQ(counterText(spec), QStringLiteral("in gioco 2 di 3"));
    EXPECT_EQ(counterText(withPrizes(0)), QStringLiteral("in gioco 0 di 0"));
    EXPECT_EQ(prizeLabel(spec, 0, false), QStringLiteral("1 €"));
    // The last argument says whether the prize is armed; if so, the request for a second click
    // replaces its label.
    EXPECT_EQ(prizeLabel(spec, 0, true), QStringLiteral("Di nuovo per eliminare"));
    // With boxes in play a click on a prize just highlights it. Without them it eliminates, and
    // highlighting has a button of its own.
    EXPECT_EQ(gridHint(spec), QStringLiteral("clic = evidenzia"));
    EXPECT_EQ(gridHint(withPrizes(3)), QStringLiteral("clic = elimina · ◎ = evidenzia"));
    // The highlight is stored as a prize id and looked up here by index.
    spec.highlighted = spec.prizes[1].id;
    EXPECT_TRUE(isPrizeHighlighted(spec, 1));
    EXPECT_FALSE(isPrizeHighlighted(spec, 0));
}
