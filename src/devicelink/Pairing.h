#pragma once
// The secrets of a device-link handshake: random bytes from getrandom(2), HMAC-SHA256 proofs,
// a comparison whose time does not depend on where two texts differ, the four-digit PIN and the
// Mac's server id.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace zevor {
class SettingsStore;
}

namespace zevor::devicelink {

namespace ScanPairing {

// `n` bytes of the system's secure random source, or none when it fails: nothing falls back to
// a weaker generator.
std::optional<QByteArray> randomData(int n);

// Base64 of HMAC-SHA256 over "label:nonce" with `key` (44 characters).
QString proof(QByteArrayView key, QByteArrayView label, const QString& nonce);

// True when the UTF-8 bytes of both texts are equal; after the length test, constant time.
bool same(const QString& a, const QString& b);

// A four-digit PIN ("0000" … "9999"), or none when the random source fails.
std::optional<QString> makePIN();

// Replaces the random source (tests): `fill` writes `size` bytes and returns false on failure.
// An empty function restores getrandom(2).
void setRandomSourceForTesting(std::function<bool(void* out, size_t size)> fill);

}  // namespace ScanPairing

// The setting that keeps the server id.
inline constexpr const char* kServerIDSetting = "scanServerID";

// The Mac's device-link id: read from "scanServerID", made (an upper-case UUID text) and stored
// there when absent. Every service of one run gets the same text.
QString serverID(SettingsStore& settings);

// Standard Base64 with padding, refused on any other character.
std::optional<QByteArray> decodeBase64Strict(const QString& text);

}  // namespace zevor::devicelink
