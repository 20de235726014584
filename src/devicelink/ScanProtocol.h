#pragma once
// The scan tablet's side of the device link: its message kinds, the payloads (JSON messages and
// binary forms) and the decoding of one frame into a ScanEvent, behind the gate of the handshake.

#include "devicelink/Messages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace zevor::devicelink {

enum class ScanKind : uint8_t {
    hello = 1,
    mesh = 2,
    removeMesh = 3,
    pose = 4,
    clear = 5,
    cameraPreview = 6,
    cameraShot = 7,
    cameraStatus = 8,
    welcome = 10,
    camera = 11,
    auth = 12,
    pair = 13,
    paired = 14,
    authResult = 15,
};

// Frame limit once a tablet has authenticated.
inline constexpr uint32_t kScanFrameLimit = 16777216;
inline constexpr int kScanVersion = 2;

std::optional<ScanKind> scanKind(uint8_t raw);
// The case name ("hello", "authResult", …).
const char* scanKindName(ScanKind kind);
// Hello, auth and pair: the kinds that pass before authentication.
bool scanBeforeAuth(ScanKind kind);
// The Mac's own kinds, dropped when a tablet sends them.
bool scanFromMac(ScanKind kind);

// A binary payload that fails its checks; what() is an Italian description.
class BadPayload : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Matrix4 = std::array<float, 16>;  // column by column

struct ScanHello {
    QString device;
    QString model;
    bool hasLiDAR = false;
    int version = 0;
    std::optional<bool> calibrationCamera;

    static std::optional<ScanHello> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const ScanHello&) const = default;
};

struct ScanCameraStatus {
    bool active = false;
    bool locked = false;
    std::optional<QString> message;

    static std::optional<ScanCameraStatus> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const ScanCameraStatus&) const = default;
};

struct ScanCameraCommand {
    enum class Action { start, stop, lock, unlock, shot };
    Action action = Action::start;
    uint32_t id = 0;  // the request number with shot, else 0

    static std::optional<ScanCameraCommand> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const ScanCameraCommand&) const = default;
};

struct ScanMeshPacket {
    QUuid id;
    Matrix4 transform{};
    std::vector<std::array<float, 3>> vertices;
    std::vector<uint32_t> indices;

    static constexpr uint32_t kMaxVertices = 4000000;
    static constexpr uint32_t kMaxIndices = 12000000;
    static constexpr qsizetype kHeaderSize = 88;

    // Throws BadPayload.
    static ScanMeshPacket decode(QByteArrayView bytes);
    QByteArray encoded() const;
    bool operator==(const ScanMeshPacket&) const = default;
};

// The 16 bytes of a UUID in the order of its text form; none unless exactly 16 bytes.
std::optional<QUuid> uuidFromScanData(QByteArrayView bytes);
QByteArray scanData(const QUuid& id);
// Exactly 64 bytes of 16 little-endian floats, column by column.
std::optional<Matrix4> parsePose(QByteArrayView bytes);
QByteArray poseData(const Matrix4& m);

struct ScanCameraShot {
    uint32_t id = 0;
    QByteArray jpeg;
    bool operator==(const ScanCameraShot&) const = default;
};
// Request id (little-endian) and at least one JPEG byte.
std::optional<ScanCameraShot> parseCameraShot(QByteArrayView bytes);

namespace scanevent {
struct Hello { ScanHello hello; };
struct Mesh { ScanMeshPacket packet; };
struct Remove { QUuid id; };
struct Pose { Matrix4 pose; };
struct CameraPreview { QByteArray picture; };
struct CameraShot { ScanCameraShot shot; };
struct CameraStatus { ScanCameraStatus status; };
struct Auth { ScanAuth auth; };
struct Pair { ScanPair pair; };
struct Closed { std::optional<QString> reason; };
struct Clear {};
}  // namespace scanevent

using ScanEvent = std::variant<scanevent::Hello, scanevent::Mesh, scanevent::Remove, scanevent::Pose,
                               scanevent::CameraPreview, scanevent::CameraShot, scanevent::CameraStatus,
                               scanevent::Auth, scanevent::Pair, scanevent::Closed, scanevent::Clear>;

// One frame of a tablet: its event, or none when the frame is dropped (no kind, a kind the gate
// holds back, a payload that does not decode).
std::optional<ScanEvent> scanDispatch(uint8_t rawKind, const QByteArray& payload, bool authenticated);

namespace scanTexts {
inline const QString invalidData = QStringLiteral("L'iPad ha mandato dati non validi.");
inline const QString lostPrefix = QStringLiteral("Collegamento con l'iPad perso: ");
}  // namespace scanTexts

}  // namespace zevor::devicelink
