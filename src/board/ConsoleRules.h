#pragma once
// What the prize-board console shows, derived from the show and the engine on every redraw and
// never stored: which board, its grids, what is enabled and the lines of text. No widgets.

#include "control/PlaybackApi.h"
#include "model/Cue.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor::board {

// The board cue the console plays: the chosen one when it is still a board cue, otherwise the
// first on air, otherwise the first; none without board cues.
std::optional<QUuid> consoleCue(const std::vector<Cue>& boardCues, const std::optional<QUuid>& chosen,
                                const std::vector<ClipState>& clips);

// A clip of the cue is on the engine, also while it fades out.
bool isOnAir(const QUuid& cueID, const std::vector<ClipState>& clips);

// The prize grid, filled column by column.
struct PrizeGrid {
    int columns = 1;
    int rows = 1;
    int count = 0;
    static PrizeGrid of(const BoardSpec& spec);
    // The prize index shown at column c, row r; none past the last prize.
    std::optional<int> prizeAt(int column, int row) const;
    int columnOf(int index) const { return index / rows; }
    int rowOf(int index) const { return index % rows; }
};

// One box per prize, box 1 alone on a board without prizes.
int boxCount(const BoardSpec& spec);

bool offerShown(const BoardSpec& spec);
bool canShowOffer(const BoardSpec& spec);
bool canChooseOffer(const BoardSpec& spec);  // accept and refuse
bool canHideOffer(const BoardSpec& spec);
bool isBoxOpened(const BoardSpec& spec, int box);
bool isBoxEnabled(const BoardSpec& spec, int box);
bool isPrizeOut(const BoardSpec& spec, int index);
bool isPrizeHighlighted(const BoardSpec& spec, int index);
bool canUndo(const BoardSpec& spec);
bool canRestart(const BoardSpec& spec);

QString offerBadge(BoardOfferState state);
// The line under a box's number: its prize when opened or when contents are shown, else blank.
QString boxLine(const BoardSpec& spec, int box, bool showContents);
// The reveal banner's title and text.
QStringList bannerLines(const BoardSpec& spec);
QString prizeLabel(const BoardSpec& spec, int index, bool armed);
QString counterText(const BoardSpec& spec);
QString gridHint(const BoardSpec& spec);

}  // namespace zevor::board
