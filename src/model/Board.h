#pragma once
// The prize board: look and live game state of a board cue in one record, so
// the game travels with the cue (show file, playing clip, other machines).

#include "model/Json.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace zevor {

enum class BoardOfferState { hidden, pending, accepted, refused };
enum class BoardLayoutStyle { edges, plates };
enum class BoardEliminatedStyle { slide, dim, strike, hide };

inline constexpr json::EnumEntry<BoardOfferState> kBoardOfferStateTexts[] = {
    {BoardOfferState::hidden, "hidden"},
    {BoardOfferState::pending, "pending"},
    {BoardOfferState::accepted, "accepted"},
    {BoardOfferState::refused, "refused"},
};
inline constexpr json::EnumEntry<BoardLayoutStyle> kBoardLayoutStyleTexts[] = {
    {BoardLayoutStyle::edges, "edges"},
    {BoardLayoutStyle::plates, "plates"},
};
inline constexpr json::EnumEntry<BoardEliminatedStyle> kBoardEliminatedStyleTexts[] = {
    {BoardEliminatedStyle::slide, "slide"},
    {BoardEliminatedStyle::dim, "dim"},
    {BoardEliminatedStyle::strike, "strike"},
    {BoardEliminatedStyle::hide, "hide"},
};
inline constexpr BoardOfferState kAllBoardOfferStates[] = {BoardOfferState::hidden, BoardOfferState::pending,
                                                           BoardOfferState::accepted, BoardOfferState::refused};
inline constexpr BoardLayoutStyle kAllBoardLayoutStyles[] = {BoardLayoutStyle::edges, BoardLayoutStyle::plates};
inline constexpr BoardEliminatedStyle kAllBoardEliminatedStyles[] = {
    BoardEliminatedStyle::slide, BoardEliminatedStyle::dim, BoardEliminatedStyle::strike,
    BoardEliminatedStyle::hide};
QString rawValue(BoardOfferState s);
QString rawValue(BoardLayoutStyle s);
QString rawValue(BoardEliminatedStyle s);

// Cryptographically secure random numbers, injected so tests can deal boxes
// deterministically.
class SecureRandom {
public:
    virtual ~SecureRandom() = default;
    // Uniform over all 64-bit values.
    virtual uint64_t next() = 0;
};
// getrandom(2); shared, thread-safe.
SecureRandom& systemSecureRandom();
// Uniform in [0, bound) without modulo bias (rejection sampling); bound > 0.
uint64_t uniformBelow(SecureRandom& random, uint64_t bound);

struct BoardPrize {
    QUuid id = QUuid::createUuid();
    QString label;
    std::optional<QString> color;      // own plate colour; none = the board's
    std::optional<QString> soundPath;  // plays instead of the whoosh

    bool operator==(const BoardPrize&) const = default;
    static BoardPrize fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

struct BoardStep {
    QUuid prize;
    std::optional<int> box;  // from 1; none = eliminated directly

    bool operator==(const BoardStep&) const = default;
    static BoardStep fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

struct BoardSpec {
    QString title;
    std::vector<BoardPrize> prizes = samplePrizes();
    int columns = 2;
    QString fontName = QStringLiteral("Helvetica Neue");
    QString textColor = QStringLiteral("#FFFFFF");
    QString plateColor = QStringLiteral("#1E3A8A");
    double plateOpacity = 0.85;
    QString accentColor = QStringLiteral("#F59E0B");
    double plateWidth = 0.25;
    BoardLayoutStyle layoutStyle = BoardLayoutStyle::edges;
    bool compact = true;
    bool offerAtBottom = true;
    bool exitSound = true;
    double soundVolume = 0.8;
    BoardEliminatedStyle eliminatedStyle = BoardEliminatedStyle::slide;
    QString offerPendingColor = QStringLiteral("#B91C1C");
    QString offerAcceptedColor = QStringLiteral("#15803D");
    bool reveal = false;
    std::vector<BoardStep> history;  // oldest first; the undo list
    std::optional<QUuid> highlighted;
    std::vector<std::optional<QUuid>> boxes;  // entry n−1 is box n
    std::optional<int> revealing;  // box number from 1
    QString offerText;
    BoardOfferState offerState = BoardOfferState::hidden;

    bool operator==(const BoardSpec&) const = default;
    // The offer is one line on the board and goes to every linked machine:
    // longer texts are cut to this many characters.
    static constexpr qsizetype kMaxOfferText = 280;
    static QString cappedOfferText(const QString& text);
    // Every key optional; nothing else clamped or cross-checked; a longer
    // offer text is cut.
    static BoardSpec fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    // Sixteen money prizes, made once per run with fixed ids.
    static const std::vector<BoardPrize>& samplePrizes();

    std::set<QUuid> eliminated() const;
    std::vector<BoardPrize> remaining() const;
    std::set<int> openedBoxes() const;
    bool isAssigned() const;
    std::optional<BoardPrize> prize(const std::optional<QUuid>& id) const;
    std::optional<BoardPrize> prizeInBox(int box) const;

    // Deals the prizes into the boxes (Fisher–Yates); touches nothing else.
    void shuffleBoxes();
    void shuffleBoxes(SecureRandom& random);
};

}  // namespace zevor
