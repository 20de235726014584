/*
 * Pure functions turn a board's spec and the engine's clip list into what the console draws: the
 * cue to play, the grid layout, what is enabled and the text lines. Nothing is kept between calls,
 * so each answer is as fresh as the spec passed in. The offer, box and prize predicates are the
 * shared base: the other rules and the text functions build on them, so a change to one shifts
 * several answers.
 */
#include "board/ConsoleRules.h"

#include "board/Texts.h"

#include <algorithm>

namespace zevor::board {

bool isOnAir(const QUuid& cueID, const std::vector<ClipState>& clips) {
    return std::any_of(clips.begin(), clips.end(), [&](const ClipState& c) { return c.cue.id == cueID; });
}

std::optional<QUuid> consoleCue(const std::vector<Cue>& boardCues, const std::optional<QUuid>& chosen,
                                const std::vector<ClipState>& clips) {
    if (boardCues.empty()) return std::nullopt;
    // A chosen id whose cue has left the board list is ignored, and the choice falls through to
    // the clips.
    if (chosen && std::any_of(boardCues.begin(), boardCues.end(), [&](const Cue& c) { return c.id == *chosen; }))
        return chosen;
    // Board order decides when several boards are on air, not the order of the clips.
    for (const Cue& c : boardCues)
        if (isOnAir(c.id, clips)) return c.id;
    return boardCues.front().id;
}

PrizeGrid PrizeGrid::of(const BoardSpec& spec) {
    PrizeGrid g;
    g.count = int(spec.prizes.size());
    // Columns never exceed the prizes but stay at least 1, which keeps the division below defined
    // on an empty board.
    g.columns = spec.columns < 1 ? 1 : std::max(1, std::min(spec.columns, g.count));
    // Rounds up: 7 prizes in 3 columns give (7 + 2) / 3 = 3 rows.
    g.rows = std::max(1, (g.count + g.columns - 1) / g.columns);
    return g;
}

std::optional<int> PrizeGrid::prizeAt(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns || row >= rows) return std::nullopt;
    // Columns fill top to bottom. With 7 prizes in 3 rows, column 2 row 0 is index 6, and row 1
    // gives 7, which is past the end.
    const int index = column * rows + row;
    if (index >= count) return std::nullopt;
    return index;
}

int boxCount(const BoardSpec& spec) { return std::max<int>(1, int(spec.prizes.size())); }

bool offerShown(const BoardSpec& spec) {
    return spec.offerState == BoardOfferState::pending || spec.offerState == BoardOfferState::accepted;
}
// A refused offer counts as not shown, so it can be shown again; text of only spaces cannot.
bool canShowOffer(const BoardSpec& spec) { return !offerShown(spec) && !spec.offerText.trimmed().isEmpty(); }
bool canChooseOffer(const BoardSpec& spec) { return spec.offerState == BoardOfferState::pending; }
bool canHideOffer(const BoardSpec& spec) { return offerShown(spec); }

bool isBoxOpened(const BoardSpec& spec, int box) { return spec.openedBoxes().count(box) > 0; }

bool isBoxEnabled(const BoardSpec& spec, int box) {
    if (isBoxOpened(spec, box) || !spec.isAssigned()) return false;
    // While box 4 is being revealed, box 5 stays disabled.
    return !spec.revealing || *spec.revealing == box;
}

bool isPrizeOut(const BoardSpec& spec, int index) {
    if (index < 0 || index >= int(spec.prizes.size())) return false;
    return spec.eliminated().count(spec.prizes[size_t(index)].id) > 0;
}

bool isPrizeHighlighted(const BoardSpec& spec, int index) {
    if (index < 0 || index >= int(spec.prizes.size())) return false;
    return spec.highlighted && *spec.highlighted == spec.prizes[size_t(index)].id;
}

// An open reveal can be undone even with an empty history, whereas a restart needs history.
bool canUndo(const BoardSpec& spec) { return !spec.history.empty() || spec.revealing.has_value(); }
bool canRestart(const BoardSpec& spec) { return !spec.history.empty(); }

QString offerBadge(BoardOfferState state) {
    switch (state) {
    case BoardOfferState::hidden: return boardTexts::offerHidden;
    case BoardOfferState::pending: return boardTexts::offerPending;
    case BoardOfferState::accepted: return boardTexts::offerAccepted;
    case BoardOfferState::refused: return boardTexts::offerRefused;
    }
    return boardTexts::offerHidden;
}

QString boxLine(const BoardSpec& spec, int box, bool showContents) {
    // Returns before the prize lookup, so a closed box does not give away its contents.
    if (!isBoxOpened(spec, box) && !showContents) return QStringLiteral(" ");
    const auto prize = spec.prizeInBox(box);
    return prize ? prize->label : boardTexts::emptyBox;
}

QStringList bannerLines(const BoardSpec& spec) {
    if (!spec.revealing)
        return {boardTexts::noBoxOpen, spec.isAssigned() ? boardTexts::howToOpen : boardTexts::drawFirst};
    const auto prize = spec.prizeInBox(*spec.revealing);
    return {boardTexts::boxOpen(*spec.revealing), prize ? prize->label : boardTexts::unknownPrize};
}

QString prizeLabel(const BoardSpec& spec, int index, bool armed) {
    // Tested before the range check, so an armed entry shows the prompt whatever its index.
    if (armed) return boardTexts::pressAgain;
    if (index < 0 || index >= int(spec.prizes.size())) return {};
    return spec.prizes[size_t(index)].label;
}

QString counterText(const BoardSpec& spec) {
    return boardTexts::inPlay(int(spec.remaining().size()), int(spec.prizes.size()));
}

QString gridHint(const BoardSpec& spec) { return spec.reveal ? boardTexts::hintWithBoxes : boardTexts::hintWithoutBoxes; }

}  // namespace zevor::board
