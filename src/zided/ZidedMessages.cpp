/*
 * Converts the records of the tablet link between structs, JSON trees and message bytes. Incoming
 * bytes go through decodeRecord, which parses them and hands the tree to the type's fromJson; an
 * exception raised anywhere below, nested records included, makes the whole result empty. Outgoing
 * records go through toJson and then devicelink::writeMessage. The key names are spelled once in
 * fromJson and once in toJson, so a change has to be made in both.
 */
#include "zided/ZidedMessages.h"

#include "devicelink/JsonMessage.h"

#include <QHash>

namespace zevor::zided {

namespace {

// One table serves reading and writing. The words also end up in the stored roles setting, so
// changing one makes roles saved earlier unreadable.
constexpr json::EnumEntry<ZidedRole::Kind> kRoleKinds[] = {
    {ZidedRole::Kind::waiting, "waiting"},
    {ZidedRole::Kind::board, "board"},
    {ZidedRole::Kind::show, "show"},
};

using A = ZidedCommand::Action;
// An action can be read from a tablet only if its word has a row here.
constexpr json::EnumEntry<A> kActions[] = {
    {A::boardBox, "boardBox"},
    {A::boardConfirm, "boardConfirm"},
    {A::boardUndo, "boardUndo"},
    {A::boardPrize, "boardPrize"},
    {A::boardOfferText, "boardOfferText"},
    {A::boardOfferShow, "boardOfferShow"},
    {A::boardOfferAccept, "boardOfferAccept"},
    {A::boardOfferRefuse, "boardOfferRefuse"},
    {A::boardOfferHide, "boardOfferHide"},
    {A::boardOnAir, "boardOnAir"},
    {A::boardOffAir, "boardOffAir"},
    {A::go, "go"},
    {A::stop, "stop"},
    {A::next, "next"},
    {A::previous, "previous"},
};

// One record from its bytes: none for anything that is not exactly the record.
template <class T> std::optional<T> decodeRecord(QByteArrayView bytes) {
    // A view need not end in a zero byte, so the length is passed explicitly. The record is the
    // root of its message, which is why the path is empty and the depth 0.
    try {
        return T::fromJson(json::parse(std::string_view(bytes.data(), size_t(bytes.size()))), "", 0);
    } catch (const DecodeError&) {
        // Both exception families are caught because the server decodes inside a queued call on
        // its own thread, where nothing else would catch them.
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// ---- hello -------------------------------------------------------------------------

ZidedHello ZidedHello::fromJson(const Json& j, const std::string& path, int depth) {
    const json::ObjectReader r(j, path, depth);
    // The braces fill the members in declaration order and are evaluated left to right, so this
    // list must follow the order in the struct.
    return {r.required<QString>("device"), r.required<QString>("model"), r.required<int64_t>("version")};
}

Json ZidedHello::toJson() const {
    json::ObjectWriter w;
    w.put("device", device).put("model", model).put("version", version);
    return w.take();
}

// ---- role --------------------------------------------------------------------------

ZidedRole ZidedRole::fromJson(const Json& j, const std::string& path, int depth) {
    const json::ObjectReader r(j, path, depth);
    // The two keys are read independently: a board role without a cue still decodes, and the
    // server's boardCue then finds nothing for it.
    return {r.requiredEnum("kind", kRoleKinds), r.maybe<QUuid>("cueID")};
}

Json ZidedRole::toJson() const {
    json::ObjectWriter w;
    // A waiting role is therefore written with its kind alone.
    w.putEnum("kind", kRoleKinds, kind).putIf("cueID", cueID);
    return w.take();
}

size_t qHash(const ZidedRole& role, size_t seed) {
    // has_value is hashed beside the value because an absent cue and a null QUuid compare unequal,
    // yet value_or turns both into the same id.
    return qHashMulti(seed, int(role.kind), role.cueID.has_value(), role.cueID.value_or(QUuid()));
}

// ---- prize, box, board ---------------------------------------------------------------

ZidedPrize ZidedPrize::fromJson(const Json& j, const std::string& path, int depth) {
    const json::ObjectReader r(j, path, depth);
    // The colour is taken as text; its format is not checked here.
    return {r.required<QUuid>("id"), r.required<QString>("label"), r.required<QString>("color"),
            r.required<bool>("eliminated")};
}

Json ZidedPrize::toJson() const {
    json::ObjectWriter w;
    w.put("id", id).put("label", label).put("color", color).put("eliminated", eliminated);
    return w.take();
}

ZidedBox ZidedBox::fromJson(const Json& j, const std::string& path, int depth) {
    const json::ObjectReader r(j, path, depth);
    return {r.required<int64_t>("number"), r.required<bool>("opened"), r.maybe<QString>("label")};
}

Json ZidedBox::toJson() const {
    json::ObjectWriter w;
    w.put("number", number).put("opened", opened).putIf("label", label);
    return w.take();
}

ZidedBoard ZidedBoard::fromJson(const Json& j, const std::string& path, int depth) {
    const json::ObjectReader r(j, path, depth);
    // Filled by name rather than by position, since neighbouring members share a type and a slip
    // in a braced list would swap them unnoticed.
    ZidedBoard b;
    b.title = r.required<QString>("title");
    b.onAir = r.required<bool>("onAir");
    b.reveal = r.required<bool>("reveal");
    b.assigned = r.required<bool>("assigned");
    b.columns = r.required<int64_t>("columns");
    // One bad prize or box throws out of the whole board, so no partly read list is returned.
    b.prizes = r.required<std::vector<ZidedPrize>>("prizes");
    b.boxes = r.required<std::vector<ZidedBox>>("boxes");
    b.revealing = r.maybe<int64_t>("revealing");
    b.revealingLabel = r.maybe<QString>("revealingLabel");
    b.canUndo = r.required<bool>("canUndo");
    b.offerText = r.required<QString>("offerText");
    // Plain text rather than an enum: a word the server would not send still decodes.
    b.offerState = r.required<QString>("offerState");
    b.offerPendingColor = r.required<QString>("offerPendingColor");
    b.offerAcceptedColor = r.required<QString>("offerAcceptedColor");
    return b;
}

Json ZidedBoard::toJson() const {
    json::ObjectWriter w;
    w.put("title", title).put("onAir", onAir).put("reveal", reveal).put("assigned", assigned);
    w.put("columns", columns).put("prizes", prizes).put("boxes", boxes);
    // These are written independently, so a box number can go out without a label when no prize
    // was found in that box.
    w.putIf("revealing", revealing).putIf("revealingLabel", revealingLabel);
    w.put("canUndo", canUndo).put("offerText", offerText).put("offerState", offerState);
    w.put("offerPendingColor", offerPendingColor).put("offerAcceptedColor", offerAcceptedColor);
    return w.take();
}

// ---- show, state -----------------------------------------------------------------------

ZidedShow ZidedShow::fromJson(const Json& j, const std::string& path, int depth) {
    const json::ObjectReader r(j, path, depth);
    // onAir is required, so nothing on air has to be written as an empty list, while standby may
    // simply be absent.
    return {r.maybe<QString>("standby"), r.required<std::vector<QString>>("onAir")};
}

Json ZidedShow::toJson() const {
    json::ObjectWriter w;
    w.putIf("standby", standby).put("onAir", onAir);
    return w.take();
}

ZidedState ZidedState::fromJson(const Json& j, const std::string& path, int depth) {
    const json::ObjectReader r(j, path, depth);
    // The role is not checked against board and show here; it is the server's makeState that fills
    // the part that fits the role.
    return {r.required<QString>("dorbel"), r.required<QString>("showName"), r.required<ZidedRole>("role"),
            r.required<bool>("missing"),  r.maybe<ZidedBoard>("board"),     r.maybe<ZidedShow>("show")};
}

Json ZidedState::toJson() const {
    json::ObjectWriter w;
    w.put("dorbel", dorbel).put("showName", showName).put("role", role).put("missing", missing);
    w.putIf("board", board).putIf("show", show);
    return w.take();
}

// ---- command ---------------------------------------------------------------------------

ZidedCommand ZidedCommand::fromJson(const Json& j, const std::string& path, int depth) {
    const json::ObjectReader r(j, path, depth);
    // The arguments are optional for each action, so a boardBox without a number still decodes.
    // The server's perform checks that the argument it needs is there.
    return {r.requiredEnum("action", kActions), r.maybe<int64_t>("number"), r.maybe<QUuid>("prizeID"),
            r.maybe<QString>("text")};
}

Json ZidedCommand::toJson() const {
    json::ObjectWriter w;
    w.putEnum("action", kActions, action).putIf("number", number).putIf("prizeID", prizeID).putIf("text", text);
    return w.take();
}

// ---- bytes -----------------------------------------------------------------------------

#define ZIDED_BYTES(T)                                                                           \
    std::optional<T> T::decode(QByteArrayView bytes) { return decodeRecord<T>(bytes); }          \
    QByteArray T::encoded() const { return devicelink::writeMessage(toJson()); }

// Each use defines decode and encoded for one type, so a new record needs both declarations in its
// struct and one line here.
ZIDED_BYTES(ZidedHello)
ZIDED_BYTES(ZidedRole)
ZIDED_BYTES(ZidedPrize)
ZIDED_BYTES(ZidedBox)
ZIDED_BYTES(ZidedBoard)
ZIDED_BYTES(ZidedShow)
// ZidedState reads and writes its text itself (ZidedStateRead.cpp, ZidedStateText.cpp).
ZIDED_BYTES(ZidedCommand)

#undef ZIDED_BYTES

}  // namespace zevor::zided
