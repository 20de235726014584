/*
 * Defines the value types that travel between the tablets and the computer, each convertible to
 * bytes and to a JSON tree. A tablet introduces itself with ZidedHello and later sends
 * ZidedCommand; the server answers with ZidedState, which nests the role and, depending on it, a
 * board or a show. ZidedRole is also what the server stores for each device. Equality is defaulted
 * throughout, and the server relies on it to skip unchanged states, so a new field is compared
 * automatically but must be added by hand to fromJson and toJson.
 */
#pragma once
// The JSON records of the control-room tablet link. Reading is strict: a required key missing,
// null or of another type fails the whole record; optional keys may be missing or null; nothing
// has a default and nothing is clamped. Written compact, optional keys left out when empty.

#include "model/Json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace zevor::zided {

struct ZidedHello {
    QString device;
    QString model;
    int64_t version = 0;

    static std::optional<ZidedHello> decode(QByteArrayView json);
    QByteArray encoded() const;
    static ZidedHello fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
    bool operator==(const ZidedHello&) const = default;
};

// The factories below give a cue to a board role only; decoding does not enforce that pairing.
struct ZidedRole {
    enum class Kind { waiting, board, show };
    Kind kind = Kind::waiting;
    std::optional<QUuid> cueID;

    // The member defaults already mean waiting without a cue, which is also the role of a device
    // that has no stored entry.
    static ZidedRole waiting() { return {}; }
    static ZidedRole show() { return {Kind::show, std::nullopt}; }
    static ZidedRole board(const QUuid& cue) { return {Kind::board, cue}; }

    static std::optional<ZidedRole> decode(QByteArrayView json);
    QByteArray encoded() const;
    static ZidedRole fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
    bool operator==(const ZidedRole&) const = default;
};

// Has to take in the same members as operator==, so that equal roles hash alike.
size_t qHash(const ZidedRole& role, size_t seed = 0);

// When the server builds it, color is already resolved: the prize's own colour or else the board's
// plate colour.
struct ZidedPrize {
    QUuid id;
    QString label;
    QString color;
    bool eliminated = false;

    static std::optional<ZidedPrize> decode(QByteArrayView json);
    QByteArray encoded() const;
    static ZidedPrize fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
    bool operator==(const ZidedPrize&) const = default;
};

// The server fills label only for an opened box, so a closed one does not give away its prize.
struct ZidedBox {
    int64_t number = 0;
    bool opened = false;
    std::optional<QString> label;

    static std::optional<ZidedBox> decode(QByteArrayView json);
    QByteArray encoded() const;
    static ZidedBox fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
    bool operator==(const ZidedBox&) const = default;
};

struct ZidedBoard {
    QString title;
    bool onAir = false;
    bool reveal = false;
    bool assigned = false;
    // The server sends at least 1, but decoding accepts whatever integer arrives.
    int64_t columns = 1;
    std::vector<ZidedPrize> prizes;
    std::vector<ZidedBox> boxes;
    // Number of the box being revealed, counted from 1 like the boxes; empty when no reveal is in
    // progress.
    std::optional<int64_t> revealing;
    std::optional<QString> revealingLabel;
    bool canUndo = false;
    QString offerText;
    // The server writes hidden, pending, accepted or refused.
    QString offerState;
    QString offerPendingColor;
    QString offerAcceptedColor;

    static std::optional<ZidedBoard> decode(QByteArrayView json);
    QByteArray encoded() const;
    static ZidedBoard fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
    bool operator==(const ZidedBoard&) const = default;
};

// The server composes each entry as the cue's number, a space and its display name.
struct ZidedShow {
    std::optional<QString> standby;
    std::vector<QString> onAir;

    static std::optional<ZidedShow> decode(QByteArrayView json);
    QByteArray encoded() const;
    static ZidedShow fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
    bool operator==(const ZidedShow&) const = default;
};

// board is set for a board role whose cue was found, show for a show role. missing is true only
// when a board role leads to no board cue.
struct ZidedState {
    QString dorbel;
    QString showName;
    ZidedRole role;
    bool missing = false;
    std::optional<ZidedBoard> board;
    std::optional<ZidedShow> show;

    static std::optional<ZidedState> decode(QByteArrayView json);
    QByteArray encoded() const;
    static ZidedState fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
    bool operator==(const ZidedState&) const = default;
};

// number belongs to boardBox, prizeID to boardPrize and text to boardOfferText; the other actions
// carry no argument that the server reads.
struct ZidedCommand {
    enum class Action {
        boardBox,
        boardConfirm,
        boardUndo,
        boardPrize,
        boardOfferText,
        boardOfferShow,
        boardOfferAccept,
        boardOfferRefuse,
        boardOfferHide,
        boardOnAir,
        boardOffAir,
        go,
        stop,
        next,
        previous,
    };
    Action action = Action::go;
    std::optional<int64_t> number;
    std::optional<QUuid> prizeID;
    std::optional<QString> text;

    static std::optional<ZidedCommand> decode(QByteArrayView json);
    QByteArray encoded() const;
    static ZidedCommand fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
    bool operator==(const ZidedCommand&) const = default;
};

}  // namespace zevor::zided
