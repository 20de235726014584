#pragma once
// The wire of the sync between computers: kinds, the JSON messages with strict codecs, the gate of
// a pending connection, the frame limits and the change-detection encoding of a show. Frames are
// the device links' (devicelink/Frames.h); the reader is the link core's offset reader.

#include "control/ShowCommand.h"
#include "devicelink/Frames.h"
#include "sync/OperatorRights.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <vector>

namespace zevor {
struct Cue;
struct ShowFile;
}  // namespace zevor

namespace zevor::sync {

enum class SyncKind : uint8_t {
    hello = 1,
    auth = 2,
    pair = 3,
    ping = 4,
    report = 5,
    operatorCommand = 6,
    welcome = 10,
    paired = 11,
    authResult = 12,
    show = 13,
    command = 14,
    pong = 15,
    denied = 16,
};

namespace SyncProtocol {
// The kind a byte names, or none.
std::optional<SyncKind> kind(uint8_t raw);
// hello, auth and pair: what a connection that has not authenticated may hand on.
bool beforeAuth(SyncKind kind);
bool beforeAuthRaw(uint8_t raw);
QByteArray frame(SyncKind kind, QByteArrayView payload);

// Length field limits: a pending connection, then an authenticated one (and a follower's own).
inline constexpr uint32_t kPendingLimit = 16384;
inline constexpr uint32_t kLinkedLimit = 64u * 1024 * 1024;
inline constexpr int kVersion = 1;
}  // namespace SyncProtocol

// Upper-case 36-character text.
QString syncUuidText(const QUuid& id);

struct SyncHello {
    QString name;
    int version = SyncProtocol::kVersion;
    std::optional<QString> role;  // "backup", "outputs" or "operator"

    static std::optional<SyncHello> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const SyncHello&) const = default;
};

struct SyncPing {
    double sent = 0;
    static std::optional<SyncPing> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const SyncPing&) const = default;
};

struct SyncPong {
    double sent = 0;
    double principal = 0;
    static std::optional<SyncPong> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const SyncPong&) const = default;
};

struct SyncReport {
    int64_t cues = 0;
    std::vector<QString> missing;
    double lagMs = 0;
    bool outputsOn = false;
    static std::optional<SyncReport> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const SyncReport&) const = default;
};

struct SyncCommandFrame {
    ShowCommand command;
    double time = 0;
    static std::optional<SyncCommandFrame> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const SyncCommandFrame&) const = default;
};

struct SyncShow {
    Json file;  // the show document's JSON object
    std::optional<QUuid> standby;
    std::optional<std::vector<QUuid>> outputs;
    std::optional<bool> outputsOn;
    std::optional<OperatorRights> rights;

    static std::optional<SyncShow> decode(QByteArrayView json);
    // Empty when the message holds a number that is not finite.
    QByteArray encoded() const;
    bool operator==(const SyncShow&) const = default;
};

struct SyncDenied {
    QString message;
    static std::optional<SyncDenied> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const SyncDenied&) const = default;
};

// True when every number in `j` is finite (a NaN would be written as null and read back as
// something else).
bool allFinite(const Json& j);
// Compact JSON with sorted keys; none when `j` holds a number that is not finite.
std::optional<QByteArray> compactSorted(const Json& j);
// The change-detection encoding of a show: its JSON, sorted keys, no whitespace; none when the
// show cannot be encoded.
std::optional<QByteArray> showData(const ShowFile& show);

// The same bytes as showData, with each cue's text kept while the cue stays equal: the principal
// encodes the whole show every tick, and most ticks change no cue.
class ShowEncoder {
public:
    std::optional<QByteArray> encode(ShowFile show);

private:
    struct Kept {
        std::unique_ptr<Cue> cue;
        std::string text;
        bool seen = false;
    };
    std::map<QUuid, Kept> cues_;
    qsizetype lastSize_ = 0;
};

}  // namespace zevor::sync
