#include "sync/SyncProtocol.h"

#include "devicelink/JsonMessage.h"
#include "model/ShowFile.h"

namespace zevor::sync {

using devicelink::readMessage;
using devicelink::writeMessage;

namespace SyncProtocol {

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

}  // namespace zevor::sync
