#pragma once
// The JSON handshake messages every device link uses unchanged. Decoding is strict: a missing
// required key or a key of the wrong JSON type gives no message; unknown keys are ignored.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace zevor::devicelink {

// Server to client, the first frame on every accepted connection.
struct ScanWelcome {
    QString name;
    int version = 0;
    std::optional<QString> id;
    std::optional<QString> nonce;  // Base64 of 24 random bytes

    static std::optional<ScanWelcome> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const ScanWelcome&) const = default;
};

struct ScanAuth {
    QString deviceID;
    QString proof;
    QString nonce;

    static std::optional<ScanAuth> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const ScanAuth&) const = default;
};

struct ScanPair {
    QString deviceID;
    QString pin;  // empty: asks the server to show a PIN

    static std::optional<ScanPair> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const ScanPair&) const = default;
};

struct ScanPaired {
    QString key;  // Base64 of the 32-byte key

    static std::optional<ScanPaired> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const ScanPaired&) const = default;
};

struct ScanAuthResult {
    bool ok = false;
    std::optional<QString> proof;
    std::optional<QString> message;

    static std::optional<ScanAuthResult> decode(QByteArrayView json);
    QByteArray encoded() const;
    bool operator==(const ScanAuthResult&) const = default;
};

// A text that came from a peer, made fit to show and to log: control and bidirectional
// formatting characters removed, at most 64 characters.
QString cleanPeerText(const QString& text);
inline constexpr int kPeerTextLimit = 64;

}  // namespace zevor::devicelink
