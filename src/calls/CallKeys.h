#pragma once
// The call links' secrets and addresses: the master token, the slot keys made
// from it, their check, and the computer's addresses offered in the links.

#include "platform/NetworkInterfaces.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zevor {
class SecureRandom;
}

namespace zevor::calls {

// Lower-case letters without i, l and o, then the digits 2 to 9: read and typed by people.
inline constexpr char kKeyAlphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
inline constexpr int kKeyAlphabetSize = 31;
inline constexpr int kKeyLength = 20;
// Mixed into every slot key; changing it invalidates every link ever given.
inline constexpr char kSlotKeyLabel[] = "kivo-zevor-call-slot-";

// HMAC-SHA256(master, label + slot) mapped onto the alphabet.
QString slotKey(int slot, const QString& master);
// Visits every position whatever the first difference; false for an empty
// master, a missing key or one not of 20 characters.
bool slotKeyMatches(const std::optional<QString>& key, int slot, const QString& master);

// A new master token from the system's secure generator (getrandom); throws
// when there is none rather than fall back to a predictable one.
QString makeToken();
// The same from `random`'s bytes: each draw of 8 bytes is used from its last
// byte back; bytes 248 to 255 are skipped so every character is equally likely.
QString makeToken(SecureRandom& random);

// The addresses offered in the links: up, not loopback, not link-local, each
// once; wired and wireless interfaces (en*, eth*, wl*) first, then by name.
QStringList callAddresses(const std::vector<InterfaceAddress>& interfaces);
QStringList localIPv4Addresses();

}  // namespace zevor::calls
