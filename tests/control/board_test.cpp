// The prize-board game: the state machine of presses, reveals, undo and the
// offer, the sounds it plays, which board a move acts on, and what travels.
#include "ControllerRig.h"

#include "control/BoardGame.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

struct BoardRig : Rig {
    ShowController& start(std::vector<Cue> cues) {
        auto s = services();
        s.board = nullptr;  // the controller's own game
        controller = std::make_unique<ShowController>(s);
        controller->onCommand = [this](const ShowCommand& c) { sent.push_back(c); };
        {
            ShowController::MirrorScope quiet(*controller);
            controller->setCues(std::move(cues));
        }
        controller->setIsDirty(false);
        forget();
        return *controller;
    }
    const BoardSpec& board(int i = 0) const { return *at(i).board; }
    std::vector<std::string> sounds() const {
        std::vector<std::string> out;
        for (const auto& l : engine.calls)
            if (l.rfind("playEffect", 0) == 0) out.push_back(l);
        return out;
    }
};

// Four prizes; box n holds prize n.
Cue boardCue(const QString& number, bool reveal) {
    Cue c = Rig::cue(number, CueKind::board);
    BoardSpec b;
    b.prizes.resize(4);
    for (auto& p : b.prizes) p.id = QUuid::createUuid();
    for (const auto& p : b.prizes) b.boxes.push_back(p.id);
    b.reveal = reveal;
    c.board = b;
    return c;
}

}  // namespace

TEST(BoardGame, BoxModeStateMachineWithItsSounds) {
    BoardRig r;
    auto& c = r.start({boardCue("1", true)});
    r.engine.go(r.at(0));  // on air: eliminations are heard
    const auto prize = [&](int n) { return r.board().prizes[size_t(n - 1)].id; };

    struct Step {
        const char* what;
        std::function<void()> act;
        size_t history;
        std::optional<int> revealing;
        int sounds;  // played by this step
    };
    const std::vector<Step> steps = {
        {"press 2 opens box 2", [&] { c.boardPress(2); }, 0, 2, 0},
        {"press 3 while 2 is open: refused", [&] { c.boardPress(3); }, 0, 2, 0},
        {"press 2 again confirms", [&] { c.boardPress(2); }, 1, std::nullopt, 1},
        {"an opened box stays shut", [&] { c.boardPress(2); }, 1, std::nullopt, 0},
        {"confirm without a reveal", [&] { c.boardConfirmReveal(); }, 1, std::nullopt, 0},
        {"open box 3", [&] { c.boardOpenBox(3); }, 1, 3, 0},
        {"undo closes the box only", [&] { c.boardUndo(); }, 1, std::nullopt, 0},
        {"undo takes back the last step", [&] { c.boardUndo(); }, 0, std::nullopt, 0},
        {"undo on an empty history", [&] { c.boardUndo(); }, 0, std::nullopt, 0},
        {"open box 4", [&] { c.boardOpenBox(4); }, 0, 4, 0},
        {"its prize goes directly meanwhile", [&] { c.boardEliminate(prize(4)); }, 1, 4, 1},
        {"the confirmed reveal does not record it twice", [&] { c.boardConfirmReveal(); }, 1, std::nullopt, 0},
        {"a prize out directly cannot be revealed", [&] { c.boardOpenBox(4); }, 1, std::nullopt, 0},
        {"eliminating it again does nothing", [&] { c.boardEliminate(prize(4)); }, 1, std::nullopt, 0},
        {"reset", [&] { c.boardResetGame(); }, 0, std::nullopt, 0},
    };
    for (const auto& s : steps) {
        const size_t before = r.sounds().size();
        s.act();
        EXPECT_EQ(r.board().history.size(), s.history) << s.what;
        EXPECT_EQ(r.board().revealing, s.revealing) << s.what;
        EXPECT_EQ(int(r.sounds().size() - before), s.sounds) << s.what;
    }
    EXPECT_EQ(r.board().boxes.size(), 4u);  // reset keeps the deal
    EXPECT_TRUE(c.isDirty());
}

TEST(BoardGame, DirectModeHighlightAndOffer) {
    BoardRig r;
    auto& c = r.start({boardCue("1", false)});
    const auto p = r.board().prizes;
    c.boardHighlight(p[2].id);
    c.boardPress(1);
    c.boardPress(2);
    c.boardPress(3);  // the third of the list, the first two being out already
    EXPECT_EQ(r.board().history.back().prize, p[2].id);
    EXPECT_FALSE(r.board().highlighted);  // eliminating the highlighted prize clears it
    for (int n : {3, 0, 5}) c.boardPress(n);
    EXPECT_EQ(r.board().history.size(), 3u);
    c.boardHighlight(p[3].id);
    c.boardHighlight(p[3].id);
    EXPECT_FALSE(r.board().highlighted);
    c.boardHighlight(p[3].id);
    c.boardOpenBox(4);  // box 4's prize is in play: opening clears the highlight
    EXPECT_FALSE(r.board().highlighted);

    struct Row {
        const char* what;
        std::function<void()> act;
        BoardOfferState state;
    };
    const std::vector<Row> offer = {
        {"accept while hidden", [&] { c.boardOfferAccept(); }, BoardOfferState::hidden},
        {"blank text does not show", [&] { c.boardOfferText(QStringLiteral(" \t ")); c.boardOfferShow(); }, BoardOfferState::hidden},
        {"a line break counts as text", [&] { c.boardOfferText(QStringLiteral("\n")); c.boardOfferShow(); }, BoardOfferState::pending},
        {"accept", [&] { c.boardOfferAccept(); }, BoardOfferState::accepted},
        {"refuse after accepting", [&] { c.boardOfferRefuse(); }, BoardOfferState::accepted},
        {"hide", [&] { c.boardOfferHide(); }, BoardOfferState::hidden},
        {"show again, refuse", [&] { c.boardOfferShow(); c.boardOfferRefuse(); }, BoardOfferState::refused},
        {"hide keeps a refusal", [&] { c.boardOfferHide(); }, BoardOfferState::refused},
        {"text never moves the state", [&] { c.boardOfferText(QStringLiteral("300 €")); }, BoardOfferState::refused},
        {"reset hides it", [&] { c.boardResetGame(); }, BoardOfferState::hidden},
    };
    for (const auto& row : offer) {
        row.act();
        EXPECT_EQ(r.board().offerState, row.state) << row.what;
    }
    EXPECT_EQ(r.board().offerText, QStringLiteral("300 €"));
    EXPECT_TRUE(r.board().history.empty());
}

TEST(BoardGame, LongOfferTextIsCutBeforeItIsStoredOrSent) {
    BoardRig r;
    auto& c = r.start({boardCue("1", false)});
    const QString typed(5000, QLatin1Char('9'));
    const QString cut(BoardSpec::kMaxOfferText, QLatin1Char('9'));
    c.boardOfferText(typed);
    EXPECT_EQ(r.board().offerText, cut);
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_EQ(r.sent[0].text, cut);
    // A command from a linked machine goes the same way.
    ShowCommand received(ShowCommand::Action::boardOfferText);
    received.text = typed + QStringLiteral("0");
    c.boardOfferText(QStringLiteral("corto"));
    EXPECT_EQ(r.board().offerText, QStringLiteral("corto"));
    c.perform(received);
    EXPECT_EQ(r.board().offerText, cut);
}

TEST(BoardGame, ExitSoundsFollowTheAirTheMuteAndTheFiles) {
    BoardRig r;
    const QString own = r.dir.path() + QStringLiteral("/applauso.wav");
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    Cue b = boardCue("1", false);
    b.volume = 0.5;
    b.board->prizes[0].soundPath = own;
    b.board->prizes[1].soundPath = r.dir.path() + QStringLiteral("/cancellato.wav");
    auto& c = r.start({b});
    const auto whoosh = ShowController::whooshPath();
    ASSERT_TRUE(whoosh);

    c.boardPress(1);  // not on air: silent
    EXPECT_TRUE(r.sounds().empty());
    c.boardUndo();
    r.engine.go(r.at(0));
    c.boardPress(1);
    c.boardPress(2);  // its file is gone: the whoosh
    EXPECT_EQ(r.sounds(), (std::vector<std::string>{"playEffect " + own.toStdString() + " 0.4 1",
                                                    "playEffect " + whoosh->toStdString() + " 0.4 1"}));
    r.engine.clearCalls();
    c.updateBoard(r.at(0).id, [](BoardSpec& s) { s.exitSound = false; });
    c.boardPress(3);
    EXPECT_TRUE(r.sounds().empty());
    // The preview plays at the board's volume, off air and muted too.
    auto cues = c.cues();
    cues[0].muted = true;
    c.setCues(cues);
    c.boardPress(4);
    EXPECT_TRUE(r.sounds().empty());
    c.boardPreviewSound(std::nullopt, r.at(0).id);
    EXPECT_EQ(r.sounds(), std::vector<std::string>{"playEffect " + whoosh->toStdString() + " 0.8 1"});
}

TEST(BoardGame, MovesActOnTheActiveBoardAndTravelAsOneCommand) {
    BoardRig r;
    Cue video = Rig::cue("1", CueKind::video);
    auto& c = r.start({video, boardCue("2", false), boardCue("3", false)});
    r.engine.go(r.at(2));
    c.setBoardConsoleCueID(r.at(0).id);  // not a board: passed over
    c.boardPress(1);
    EXPECT_TRUE(r.board(1).history.empty());
    EXPECT_EQ(r.board(2).history.size(), 1u);
    // A press travels once; what it does is worked out on each machine.
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_EQ(r.sent[0].action, ShowCommand::Action::boardPress);
    EXPECT_FALSE(r.sent[0].cueID);

    c.setBoardConsoleCueID(r.at(1).id);
    c.boardResetGame();
    EXPECT_EQ(r.board(2).history.size(), 1u);

    // A board cue without a board gets the default one on reset; a press does nothing.
    auto cues = c.cues();
    cues[1].board.reset();
    c.setCues(cues);
    c.boardPress(1, r.at(1).id);
    EXPECT_FALSE(r.at(1).board);
    c.boardResetGame(r.at(1).id);
    ASSERT_TRUE(r.at(1).board);
    EXPECT_EQ(r.at(1).board->prizes.size(), 16u);
}

TEST(BoardGame, ShuffleIsShowStateNotACommand) {
    BoardRig r;
    auto& c = r.start({boardCue("1", true)});
    c.boardPress(1);
    c.boardPress(1);
    c.boardOfferText(QStringLiteral("Offerta"));
    c.boardOfferShow();
    r.sent.clear();
    const auto before = r.board().boxes;
    bool changed = false;
    for (int i = 0; i < 20 && !changed; ++i) {
        c.boardShuffle();
        changed = r.board().boxes != before;
    }
    EXPECT_TRUE(changed);
    EXPECT_TRUE(r.sent.empty());
    EXPECT_TRUE(r.board().history.empty());
    EXPECT_EQ(r.board().offerState, BoardOfferState::hidden);
    // The deal rides with the show that linked machines receive.
    EXPECT_EQ(c.currentShowFile().cues[0].board->boxes, r.board().boxes);
}

namespace {

// The game on a host of its own: a list, the clips on air and what it asked for.
struct ListHost final : BoardHost {
    std::vector<Cue> list;
    std::optional<QUuid> console;
    std::vector<ClipState> onAir;
    std::vector<std::string> asked;
    int changes = 0;
    const std::vector<Cue>& cues() const override { return list; }
    void changeCues(std::vector<Cue> cues) override {
        list = std::move(cues);
        ++changes;
    }
    std::optional<QUuid> consoleCueID() const override { return console; }
    std::vector<ClipState> clipStates() const override { return onAir; }
    void playEffect(const QString& path, double volume, const Cue& cue) override {
        asked.push_back("effect " + cue.number.toStdString() + " " + std::to_string(volume));
    }
    void eliminateMove(const QUuid& prizeID, const std::optional<QUuid>& cueID) override {
        asked.push_back("eliminate");
    }
    void openBoxMove(int box, const std::optional<QUuid>& cueID) override { asked.push_back("openBox " + std::to_string(box)); }
    void confirmRevealMove(const std::optional<QUuid>& cueID) override { asked.push_back("confirmReveal"); }
};

}  // namespace

// The game needs nothing of the controller but its host: which board a move
// acts on, presses routed back as moves, one list change per real change.
TEST(BoardGame, PlaysOnItsHostAlone) {
    ListHost host;
    host.list = {Rig::cue(QStringLiteral("1")), boardCue(QStringLiteral("2"), true), boardCue(QStringLiteral("3"), false)};
    BoardGame game(host);
    EXPECT_EQ(game.boardCues().size(), 2u);
    EXPECT_EQ(game.activeBoardID(), host.list[1].id);  // the first board
    ClipState clip;
    clip.cue = host.list[2];
    host.onAir = {clip};
    EXPECT_EQ(game.activeBoardID(), host.list[2].id);  // one on air
    host.console = host.list[1].id;
    EXPECT_EQ(game.activeBoardID(), host.list[1].id);  // the console's

    game.press(2, std::nullopt);  // box mode: a press opens the box…
    host.list[1].board->revealing = 2;
    game.press(2, std::nullopt);  // …and the same number again confirms it
    game.press(1, host.list[2].id);  // direct mode: a press eliminates
    EXPECT_EQ(host.asked, (std::vector<std::string>{"openBox 2", "confirmReveal", "eliminate"}));
    EXPECT_EQ(host.changes, 0);

    host.asked.clear();
    const QUuid prize = host.list[2].board->prizes[0].id;
    game.eliminate(prize, host.list[2].id);
    game.eliminate(prize, host.list[2].id);  // already out: no change, no sound
    EXPECT_EQ(host.changes, 1);
    EXPECT_EQ(host.list[2].board->history.size(), 1u);
    // On air with the exit sound: the whoosh, when there is one to play.
    EXPECT_EQ(host.asked.size(), BoardGame::whooshPath() && host.list[2].board->exitSound ? 1u : 0u);
    game.update(QUuid::createUuid(), [](BoardSpec& b) { b.reveal = true; });  // no such cue
    EXPECT_EQ(host.changes, 1);
}
