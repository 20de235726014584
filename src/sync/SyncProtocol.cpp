/*
 * Turns the sync messages into bytes and back, and gives a show one canonical byte form. Each
 * message pairs a static decode, which goes through readMessage and yields an optional, with an
 * encoded that builds the object again. Messages with floating-point content leave through
 * finiteMessage, so one bad number empties the whole payload instead of altering a field.
 * allFinite is the shared gate for that and for compactSorted. ShowEncoder alone keeps state
 * between calls: it splices kept cue texts into a fresh dump of the rest of the show.
 */
#include "sync/SyncProtocol.h"

#include "devicelink/JsonMessage.h"
#include "model/Cue.h"
#include "model/ShowFile.h"

#include <algorithm>

namespace zevor::sync {

using devicelink::readMessage;
using devicelink::writeMessage;

namespace SyncProtocol {

// The cases repeat the values of SyncKind, which has a gap from 7 to 9: 8 gives none, 10 gives
// welcome. A kind added to the enum must be added here too, or its byte is still answered with
// none.
std::optional<SyncKind> kind(uint8_t raw) {
    switch (raw) {
    case 1: case 2: case 3: case 4: case 5: case 6:
    case 10: case 11: case 12: case 13: case 14: case 15: case 16:
        return SyncKind(raw);
    default:
        return std::nullopt;
    }
}

bool beforeAuth(SyncKind k) { return k == SyncKind::hello || k == SyncKind::auth || k == SyncKind::pair; }

bool beforeAuthRaw(uint8_t raw) {
    const auto k = kind(raw);
    // An unknown byte is refused: the empty optional ends the test before it is dereferenced.
    return k && beforeAuth(*k);
}

QByteArray frame(SyncKind k, QByteArrayView payload) { return devicelink::frame(uint8_t(k), payload); }

}  // namespace SyncProtocol

QString syncUuidText(const QUuid& id) { return json::uuidText(id); }

namespace {

// Every message is one object; a NaN anywhere leaves the payload empty, which every reader drops.
QByteArray finiteMessage(const Json& j) {
    if (!allFinite(j)) return {};
    return writeMessage(j);
}

}  // namespace

std::optional<SyncHello> SyncHello::decode(QByteArrayView bytes) {
    return readMessage<SyncHello>(bytes, [](const json::ObjectReader& r) {
        return SyncHello{r.required<QString>("name"), r.required<int>("version"), r.maybe<QString>("role")};
    });
}

QByteArray SyncHello::encoded() const {
    json::ObjectWriter w;
    w.put("name", name).put("version", version).putIf("role", role);
    // Text and an int cannot hold a NaN, so the finite check is not needed here.
    return writeMessage(w.take());
}

std::optional<SyncPing> SyncPing::decode(QByteArrayView bytes) {
    return readMessage<SyncPing>(bytes, [](const json::ObjectReader& r) { return SyncPing{r.required<double>("sent")}; });
}

QByteArray SyncPing::encoded() const {
    Json j = Json::object();
    j["sent"] = sent;
    return finiteMessage(j);
}

std::optional<SyncPong> SyncPong::decode(QByteArrayView bytes) {
    return readMessage<SyncPong>(bytes, [](const json::ObjectReader& r) {
        return SyncPong{r.required<double>("sent"), r.required<double>("principal")};
    });
}

QByteArray SyncPong::encoded() const {
    Json j = Json::object();
    j["sent"] = sent;
    j["principal"] = principal;
    return finiteMessage(j);
}

std::optional<SyncReport> SyncReport::decode(QByteArrayView bytes) {
    return readMessage<SyncReport>(bytes, [](const json::ObjectReader& r) {
        return SyncReport{r.required<int64_t>("cues"), r.required<std::vector<QString>>("missing"),
                          r.required<double>("lagMs"), r.required<bool>("outputsOn")};
    });
}

QByteArray SyncReport::encoded() const {
    Json j = Json::object();
    j["cues"] = cues;
    j["missing"] = json::encode(missing);
    j["lagMs"] = lagMs;
    j["outputsOn"] = outputsOn;
    return finiteMessage(j);
}

std::optional<SyncCommandFrame> SyncCommandFrame::decode(QByteArrayView bytes) {
    return readMessage<SyncCommandFrame>(bytes, [](const json::ObjectReader& r) {
        const Json* c = r.raw("command");
        // The dereference below relies on json::fail not returning. The command is read by its own
        // parser, which gets the path and a depth one deeper, so errors name the right place and
        // nesting goes on counting from the outer message.
        if (!c) json::fail(r.pathOf("command"), "manca");
        return SyncCommandFrame{ShowCommand::fromJson(*c, r.pathOf("command"), r.depth() + 1), r.required<double>("time")};
    });
}

QByteArray SyncCommandFrame::encoded() const {
    // The command's own writer turns a NaN into 0; a command that is not finite goes out empty.
    if (!command.hasFiniteValues()) return {};
    Json j = Json::object();
    j["command"] = command.toJson();
    j["time"] = time;
    return finiteMessage(j);
}

std::optional<SyncShow> SyncShow::decode(QByteArrayView bytes) {
    return readMessage<SyncShow>(bytes, [](const json::ObjectReader& r) {
        const Json* file = r.raw("file");
        if (!file) json::fail(r.pathOf("file"), "manca");
        // Only the outer shape of the file is checked; its content stays raw JSON, and whoever
        // applies the show has to parse it.
        if (!file->is_object()) json::fail(r.pathOf("file"), "atteso un oggetto");
        SyncShow s;
        s.file = *file;
        s.standby = r.maybe<QUuid>("standby");
        s.outputs = r.maybe<std::vector<QUuid>>("outputs");
        s.outputsOn = r.maybe<bool>("outputsOn");
        if (const Json* rights = r.raw("rights")) s.rights = OperatorRights::fromJson(*rights, r.pathOf("rights"));
        return s;
    });
}

QByteArray SyncShow::encoded() const {
    Json j = Json::object();
    j["file"] = file;
    // An unset optional is left out altogether, so an empty output list or a false outputsOn still
    // travels and differs from a value that was not sent.
    if (standby) j["standby"] = json::encode(*standby);
    if (outputs) j["outputs"] = json::encode(*outputs);
    if (outputsOn) j["outputsOn"] = *outputsOn;
    if (rights) j["rights"] = rights->toJson();
    return finiteMessage(j);
}

std::optional<SyncDenied> SyncDenied::decode(QByteArrayView bytes) {
    return readMessage<SyncDenied>(bytes,
                                   [](const json::ObjectReader& r) { return SyncDenied{r.required<QString>("message")}; });
}

QByteArray SyncDenied::encoded() const {
    json::ObjectWriter w;
    w.put("message", message);
    return writeMessage(w.take());
}

// Walks arrays and objects recursively and stops at the first bad number: {"a":[1,NaN]} gives
// false. Integers, text, booleans, null and empty containers pass.
bool allFinite(const Json& j) {
    switch (j.type()) {
    case Json::value_t::number_float:
        return std::isfinite(j.get_ref<const Json::number_float_t&>());
    case Json::value_t::array:
    case Json::value_t::object:
        for (const auto& e : j)
            if (!allFinite(e)) return false;
        return true;
    default:
        return true;
    }
}

std::optional<QByteArray> compactSorted(const Json& j) {
    if (!allFinite(j)) return std::nullopt;
    // nlohmann::json keeps object keys sorted.
    return QByteArray::fromStdString(json::dumpCompact(j));
}

std::optional<QByteArray> showData(const ShowFile& show) { return compactSorted(show.toJson()); }

// Takes the show by value because its cues are moved out and may end up in cues_. A none result
// can come halfway through the cues; the entries updated by then still pair a cue with its own
// text, so the next call can go on from them.
std::optional<QByteArray> ShowEncoder::encode(ShowFile show) {
    std::vector<Cue> cues = std::move(show.cues);
    show.cues.clear();
    // The cue list is empty at this point, so toJson spends no time on cues; the marker then takes
    // the place of the array.
    Json top = show.toJson();
    // A string no text of the show can dump to: a backslash in a text is written doubled.
    static constexpr const char* kMark = "\x01" "cues" "\x01";
    top["cues"] = kMark;
    auto rest = compactSorted(top);
    if (!rest) return std::nullopt;
    // With its key: a quote that is not escaped is always the document's own.
    const QByteArray mark = "\"cues\":" + QByteArray::fromStdString(Json(kMark).dump());
    qsizetype at = rest->indexOf(mark);
    // 7 is the length of the key with its quotes and colon. It moves `at` from the key to the
    // marker, so the key stays in the part copied first.
    if (at >= 0) at += 7;
    if (at < 0) return std::nullopt;

    // The loop below marks the entries it meets, and what is still unmarked at the end is dropped.
    for (auto& [id, kept] : cues_) kept.seen = false;
    QByteArray out;
    out.reserve(std::max(lastSize_, rest->size()));
    out.append(rest->constData(), at).append('[');
    bool first = true;
    for (Cue& c : cues) {
        // Two cues with one id (a damaged show) share an entry: each is compared, the text is
        // copied out at once.
        Kept& kept = cues_[c.id];
        // A null cue is a new entry, or one whose first encoding failed on a number that is not
        // finite.
        if (!kept.cue || !(*kept.cue == c)) {
            const Json j = c.toJson();
            if (!allFinite(j)) return std::nullopt;
            kept.text = json::dumpCompact(j);
            kept.cue = std::make_unique<Cue>(std::move(c));
        }
        kept.seen = true;
        if (!first) out.append(',');
        first = false;
        out.append(kept.text.data(), qsizetype(kept.text.size()));
    }
    // `mark` includes the 7 key bytes that `at` has already passed, so they come off again. The
    // marker dumps to 18 bytes and `mark` is 25: with the key at 100, `at` is 107 and the text
    // resumes at 125.
    const qsizetype after = at + mark.size() - 7;
    out.append(']').append(rest->constData() + after, rest->size() - after);
    lastSize_ = out.size();
    // Cues gone from the show are not kept.
    std::erase_if(cues_, [](const auto& e) { return !e.second.seen; });
    return out;
}

}  // namespace zevor::sync
