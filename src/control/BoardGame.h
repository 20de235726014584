#pragma once
// The prize-board game: each move changes the board of a board cue in the
// cue list, so it marks the show as edited, is saved with it, reaches the
// clip on air and travels to linked machines with the show. Moves run inside
// the controller's command path; the game sees the show only through its
// host.

#include "control/PlaybackApi.h"
#include "control/Services.h"
#include "model/Cue.h"

#include <functional>
#include <optional>
#include <vector>

namespace zevor {

// What the board game needs of the show.
class BoardHost {
public:
    virtual ~BoardHost() = default;
    virtual const std::vector<Cue>& cues() const = 0;
    // Replaces the cue list under the list's change rule.
    virtual void changeCues(std::vector<Cue> cues) = 0;
    // The board cue the operator's console shows, if any.
    virtual std::optional<QUuid> consoleCueID() const = 0;
    virtual std::vector<ClipState> clipStates() const = 0;
    virtual void playEffect(const QString& path, double volume, const Cue& cue) = 0;
    // The moves a pressed number turns into, each run as the operator's own
    // command (mirrored to linked machines).
    virtual void eliminateMove(const QUuid& prizeID, const std::optional<QUuid>& cueID) = 0;
    virtual void openBoxMove(int box, const std::optional<QUuid>& cueID) = 0;
    virtual void confirmRevealMove(const std::optional<QUuid>& cueID) = 0;
};

class BoardGame final : public BoardGameService {
public:
    explicit BoardGame(BoardHost& host) : host_(host) {}

    void eliminate(const QUuid& prizeID, const std::optional<QUuid>& cueID) override;
    void openBox(int box, const std::optional<QUuid>& cueID) override;
    void confirmReveal(const std::optional<QUuid>& cueID) override;
    void press(int number, const std::optional<QUuid>& cueID) override;
    void highlight(const std::optional<QUuid>& prizeID, const std::optional<QUuid>& cueID) override;
    void undo(const std::optional<QUuid>& cueID) override;
    void offerText(const QString& text, const std::optional<QUuid>& cueID) override;
    void offerShow(const std::optional<QUuid>& cueID) override;
    void offerAccept(const std::optional<QUuid>& cueID) override;
    void offerRefuse(const std::optional<QUuid>& cueID) override;
    void offerHide(const std::optional<QUuid>& cueID) override;
    void resetGame(const std::optional<QUuid>& cueID) override;

    // The board cues of the list, in order.
    std::vector<Cue> boardCues() const;
    // The board the moves act on: the console's, else one on air, else the first.
    std::optional<QUuid> activeBoardID() const;
    // Changes the board of a top-level cue (the default board when it has none).
    void update(const QUuid& cueID, const std::function<void(BoardSpec&)>& change);
    // A new deal of the boxes (show state, not a move).
    void shuffle(const std::optional<QUuid>& cueID);
    // A prize's sound (or the whoosh) while its board is on air and not muted.
    void playExitSound(const std::optional<QUuid>& cueID, const QUuid& prizeID);
    void previewSound(const std::optional<QUuid>& prizeID, const QUuid& cueID);
    // The whoosh sound file, when there is one.
    static std::optional<QString> whooshPath();

private:
    std::optional<QUuid> target(const std::optional<QUuid>& cueID) const;
    std::optional<size_t> indexOf(const QUuid& id) const;
    BoardHost& host_;
};

}  // namespace zevor
