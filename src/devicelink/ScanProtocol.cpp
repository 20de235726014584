/*
 * Converts between the bytes of scan frames and typed values. Incoming frames enter through
 * scanDispatch, which checks the kind, applies the authentication gate and then picks the decoder;
 * a failure at any of these steps yields no event. Hello, camera status and camera command are
 * JSON messages, while meshes, poses and shots have fixed binary layouts built on the
 * little-endian helpers. The encoders write fields in the order the decoders read them, so a
 * layout change has to be made on both sides.
 */
#include "devicelink/ScanProtocol.h"

#include "devicelink/JsonMessage.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zevor::devicelink {

namespace {

uint32_t readU32(const char* p) {
    // Read as unsigned char because a signed char of 0x80 or more would sign-extend over the
    // higher bytes. Joining single bytes also works at unaligned addresses and on any host byte
    // order: 01 02 00 00 gives 513.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

float readF32(const char* p) {
    const uint32_t bits = readU32(p);
    float f;
    // Copying the bits avoids an aliasing violation and keeps the exact pattern, NaN and infinity
    // included; 00 00 80 3F becomes 1.0.
    std::memcpy(&f, &bits, 4);
    return f;
}

void putU32(QByteArray& out, uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(b, 4);
}

void putF32(QByteArray& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putU32(out, bits);
}

Matrix4 readMatrix(const char* p) {
    Matrix4 m;
    // The wire order is the array order, so the fourth column starts at index 12, which is byte
    // 48.
    for (int i = 0; i < 16; ++i) m[size_t(i)] = readF32(p + 4 * i);
    return m;
}

// Decoding and encoding share this table, so a new action needs its entry here to work in either
// direction.
constexpr json::EnumEntry<ScanCameraCommand::Action> kActions[] = {
    {ScanCameraCommand::Action::start, "start"}, {ScanCameraCommand::Action::stop, "stop"},
    {ScanCameraCommand::Action::lock, "lock"},   {ScanCameraCommand::Action::unlock, "unlock"},
    {ScanCameraCommand::Action::shot, "shot"},
};

}  // namespace

std::optional<ScanKind> scanKind(uint8_t raw) {
    // Numbers 0, 9 and those above 15 have no enumerator; refusing them here means later switches
    // only meet declared kinds.
    if ((raw >= 1 && raw <= 8) || (raw >= 10 && raw <= 15)) return ScanKind(raw);
    return std::nullopt;
}

const char* scanKindName(ScanKind kind) {
    switch (kind) {
    case ScanKind::hello: return "hello";
    case ScanKind::mesh: return "mesh";
    case ScanKind::removeMesh: return "removeMesh";
    case ScanKind::pose: return "pose";
    case ScanKind::clear: return "clear";
    case ScanKind::cameraPreview: return "cameraPreview";
    case ScanKind::cameraShot: return "cameraShot";
    case ScanKind::cameraStatus: return "cameraStatus";
    case ScanKind::welcome: return "welcome";
    case ScanKind::camera: return "camera";
    case ScanKind::auth: return "auth";
    case ScanKind::pair: return "pair";
    case ScanKind::paired: return "paired";
    case ScanKind::authResult: return "authResult";
    }
    return "";
}

bool scanBeforeAuth(ScanKind kind) {
    return kind == ScanKind::hello || kind == ScanKind::auth || kind == ScanKind::pair;
}

bool scanFromMac(ScanKind kind) {
    return kind == ScanKind::welcome || kind == ScanKind::camera || kind == ScanKind::paired ||
           kind == ScanKind::authResult;
}

std::optional<ScanHello> ScanHello::decode(QByteArrayView bytes) {
    return readMessage<ScanHello>(bytes, [](const json::ObjectReader& r) {
        // The values fill the struct by position, so their order must follow the field order of
        // ScanHello. The last one may be missing, which stays distinct from false.
        return ScanHello{r.required<QString>("device"), r.required<QString>("model"), r.required<bool>("hasLiDAR"),
                         r.required<int>("version"), r.maybe<bool>("calibrationCamera")};
    });
}

QByteArray ScanHello::encoded() const {
    json::ObjectWriter w;
    w.put("device", device).put("model", model).put("hasLiDAR", hasLiDAR).put("version", version);
    w.putIf("calibrationCamera", calibrationCamera);
    return writeMessage(w.take());
}

std::optional<ScanCameraStatus> ScanCameraStatus::decode(QByteArrayView bytes) {
    return readMessage<ScanCameraStatus>(bytes, [](const json::ObjectReader& r) {
        return ScanCameraStatus{r.required<bool>("active"), r.required<bool>("locked"), r.maybe<QString>("message")};
    });
}

QByteArray ScanCameraStatus::encoded() const {
    json::ObjectWriter w;
    w.put("active", active).put("locked", locked).putIf("message", message);
    return writeMessage(w.take());
}

std::optional<ScanCameraCommand> ScanCameraCommand::decode(QByteArrayView bytes) {
    return readMessage<ScanCameraCommand>(bytes, [](const json::ObjectReader& r) {
        const auto action = r.requiredEnum("action", kActions);
        const auto id = r.required<int64_t>("id");
        // The id is read as 64 bits and checked before narrowing; otherwise 4294967296 would
        // silently become 0 and -1 would become 4294967295.
        if (id < 0 || id > int64_t(std::numeric_limits<uint32_t>::max())) json::fail(r.pathOf("id"), "fuori intervallo");
        return ScanCameraCommand{action, uint32_t(id)};
    });
}

QByteArray ScanCameraCommand::encoded() const {
    json::ObjectWriter w;
    w.putEnum("action", kActions, action).put("id", int64_t(id));
    return writeMessage(w.take());
}

ScanMeshPacket ScanMeshPacket::decode(QByteArrayView bytes) {
    // The header is 16 bytes of id, 64 of matrix and two 4-byte counts. Everything up to offset 88
    // can be read once this test passes.
    if (bytes.size() < kHeaderSize)
        throw BadPayload("meno di 88 byte (" + std::to_string(bytes.size()) + ")");
    const char* p = bytes.data();
    ScanMeshPacket packet;
    // The view holds exactly 16 bytes here, so the optional is always filled.
    packet.id = *uuidFromScanData(bytes.first(16));
    packet.transform = readMatrix(p + 16);
    const uint32_t v = readU32(p + 80), i = readU32(p + 84);
    // The caps bound each count on its own. A mesh at both caps would take 96,000,088 bytes, so
    // for a tablet's frames kScanFrameLimit is the tighter bound.
    if (v > kMaxVertices) throw BadPayload("troppi vertici (" + std::to_string(v) + ")");
    if (i > kMaxIndices) throw BadPayload("troppi indici (" + std::to_string(i) + ")");
    // Three indices make one triangle, so a remainder would leave an incomplete one.
    if (i % 3 != 0) throw BadPayload("indici non multipli di 3 (" + std::to_string(i) + ")");
    // Three vertices and three indices need 88 + 36 + 12 = 136 bytes. The exact match keeps the
    // reads below inside the payload and refuses trailing bytes.
    const uint64_t expected = uint64_t(kHeaderSize) + 12 * uint64_t(v) + 4 * uint64_t(i);
    if (uint64_t(bytes.size()) != expected)
        throw BadPayload("lunghezza " + std::to_string(bytes.size()) + " invece di " + std::to_string(expected));
    for (float f : packet.transform)
        if (!std::isfinite(f)) throw BadPayload("trasformazione non finita");
    // Sized only after the length matched, so a small frame cannot claim a large count and force a
    // large allocation.
    packet.vertices.resize(v);
    const char* at = p + kHeaderSize;
    for (uint32_t k = 0; k < v; ++k, at += 12) {
        auto& vertex = packet.vertices[k];
        vertex = {readF32(at), readF32(at + 4), readF32(at + 8)};
        if (!std::isfinite(vertex[0]) || !std::isfinite(vertex[1]) || !std::isfinite(vertex[2]))
            throw BadPayload("vertice " + std::to_string(k) + " non finito");
    }
    packet.indices.resize(i);
    // The cursor continues from the vertex loop, which left it on the first index.
    for (uint32_t k = 0; k < i; ++k, at += 4) {
        const uint32_t index = readU32(at);
        // With three vertices the valid indices are 0 to 2; with none, the mesh must have no
        // indices either.
        if (index >= v) throw BadPayload("indice " + std::to_string(index) + " oltre i vertici");
        packet.indices[k] = index;
    }
    return packet;
}

QByteArray ScanMeshPacket::encoded() const {
    const uint64_t size = uint64_t(kHeaderSize) + 12 * uint64_t(vertices.size()) + 4 * uint64_t(indices.size());
    QByteArray out;
    // Reserving the full size avoids regrowing the buffer during the many four-byte appends.
    out.reserve(qsizetype(size));
    out.append(scanData(id));
    for (float f : transform) putF32(out, f);
    putU32(out, uint32_t(vertices.size()));
    putU32(out, uint32_t(indices.size()));
    for (const auto& vertex : vertices)
        for (float f : vertex) putF32(out, f);
    for (uint32_t index : indices) putU32(out, index);
    return out;
}

std::optional<QUuid> uuidFromScanData(QByteArrayView bytes) {
    if (bytes.size() != 16) return std::nullopt;
    return QUuid::fromRfc4122(bytes);
}

QByteArray scanData(const QUuid& id) { return id.toRfc4122(); }

std::optional<Matrix4> parsePose(QByteArrayView bytes) {
    if (bytes.size() != 64) return std::nullopt;
    return readMatrix(bytes.data());
}

QByteArray poseData(const Matrix4& m) {
    QByteArray out;
    out.reserve(64);
    for (float f : m) putF32(out, f);
    return out;
}

std::optional<ScanCameraShot> parseCameraShot(QByteArrayView bytes) {
    if (bytes.size() < 5) return std::nullopt;
    // The picture bytes are copied, so the shot does not depend on the frame's buffer: a 9-byte
    // payload gives the id and five bytes of picture.
    return ScanCameraShot{readU32(bytes.data()), QByteArray(bytes.data() + 4, bytes.size() - 4)};
}

std::optional<ScanEvent> scanDispatch(uint8_t rawKind, const QByteArray& payload, bool authenticated) {
    const auto kind = scanKind(rawKind);
    if (!kind) return std::nullopt;
    // Hello, auth and pair still decode after authentication; this test only holds other kinds
    // back before it.
    if (!authenticated && !scanBeforeAuth(*kind)) return std::nullopt;
    if (authenticated && scanFromMac(*kind)) return std::nullopt;
    switch (*kind) {
    case ScanKind::hello:
        if (auto hello = ScanHello::decode(payload)) {
            // Device and model are text chosen by the peer, so they pass through cleanPeerText
            // before any receiver sees them.
            hello->device = cleanPeerText(hello->device);
            hello->model = cleanPeerText(hello->model);
            return scanevent::Hello{std::move(*hello)};
        }
        return std::nullopt;
    case ScanKind::mesh:
        // The mesh decoder reports failure by exception, unlike the others used here; catching it
        // makes a bad mesh cost one frame, and its message is discarded.
        try {
            return scanevent::Mesh{ScanMeshPacket::decode(payload)};
        } catch (const BadPayload&) {
            return std::nullopt;
        }
    case ScanKind::removeMesh:
        if (auto id = uuidFromScanData(payload)) return scanevent::Remove{*id};
        return std::nullopt;
    case ScanKind::pose:
        if (auto m = parsePose(payload)) return scanevent::Pose{*m};
        return std::nullopt;
    // Any payload sent with a clear is ignored.
    case ScanKind::clear: return scanevent::Clear{};
    // The picture is not inspected, so even an empty payload produces an event.
    case ScanKind::cameraPreview: return scanevent::CameraPreview{payload};
    case ScanKind::cameraShot:
        if (auto shot = parseCameraShot(payload)) return scanevent::CameraShot{std::move(*shot)};
        return std::nullopt;
    case ScanKind::cameraStatus:
        if (auto status = ScanCameraStatus::decode(payload)) {
            if (status->message) status->message = cleanPeerText(*status->message);
            return scanevent::CameraStatus{std::move(*status)};
        }
        return std::nullopt;
    case ScanKind::auth:
        if (auto auth = ScanAuth::decode(payload)) return scanevent::Auth{std::move(*auth)};
        return std::nullopt;
    case ScanKind::pair:
        if (auto pair = ScanPair::decode(payload)) return scanevent::Pair{std::move(*pair)};
        return std::nullopt;
    // The two tests above already drop these kinds; the cases keep the switch complete.
    case ScanKind::welcome:
    case ScanKind::camera:
    case ScanKind::paired:
    case ScanKind::authResult: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace zevor::devicelink
