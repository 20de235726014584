#pragma once
// The prize-board game: each move changes the board of a board cue in the
// cue list, so it marks the show as edited, is saved with it, reaches the
// clip on air and travels to linked machines with the show. Moves run inside
// the controller's command path.

#include "control/Services.h"

namespace zevor {

class ShowController;

class BoardGame final : public BoardGameService {
public:
    explicit BoardGame(ShowController& controller) : c_(controller) {}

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

private:
    std::optional<QUuid> target(const std::optional<QUuid>& cueID) const;
    ShowController& c_;
};

}  // namespace zevor
