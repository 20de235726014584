/*
 * Derives the keys of the guest links from one master token, makes new tokens and lists the
 * addresses for reaching this machine. Slot keys are not stored here but recomputed for each
 * check, so replacing the master token replaces them too.
 */
#include "calls/CallKeys.h"

#include "model/Board.h"

#include <QMessageAuthenticationCode>

#include <algorithm>

namespace zevor::calls {

QString slotKey(int slot, const QString& master) {
    const QByteArray message = QByteArray(kSlotKeyLabel) + QByteArray::number(slot);
    const QByteArray code =
        QMessageAuthenticationCode::hash(message, master.toUtf8(), QCryptographicHash::Sha256);
    QString out;
    out.reserve(kKeyLength);
    // Uses one code byte per character, so kKeyLength must not exceed the 32 bytes of SHA-256.
    for (int i = 0; i < kKeyLength; ++i)
        out += QLatin1Char(kKeyAlphabet[uint8_t(code[i]) % kKeyAlphabetSize]);
    return out;
}

bool slotKeyMatches(const std::optional<QString>& key, int slot, const QString& master) {
    // An empty master matches no key, and the length test keeps the indexes below in range.
    if (master.isEmpty() || !key || key->size() != kKeyLength) return false;
    const QString expected = slotKey(slot, master);
    char16_t difference = 0;
    // Collects the differences without stopping early, so the time taken does not show where a
    // wrong key first differs.
    for (int i = 0; i < kKeyLength; ++i) difference |= char16_t(key->at(i).unicode() ^ expected.at(i).unicode());
    return difference == 0;
}

QString makeToken() { return makeToken(systemSecureRandom()); }

QString makeToken(SecureRandom& random) {
    QString out;
    out.reserve(kKeyLength);
    std::vector<uint8_t> bytes;
    auto draw = [&] {
        bytes.clear();
        while (bytes.size() < size_t(kKeyLength)) {
            const uint64_t v = random.next();
            for (int i = 0; i < 8 && bytes.size() < size_t(kKeyLength); ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        }
    };
    draw();
    // Rejected bytes add no character, so one draw may not suffice and another follows.
    while (out.size() < kKeyLength) {
        if (bytes.empty()) draw();
        const uint8_t b = bytes.back();
        bytes.pop_back();
        // 248 = 8 × 31: the bytes above would favour the first characters.
        if (b <= 247) out += QLatin1Char(kKeyAlphabet[b % kKeyAlphabetSize]);
    }
    return out;
}

QStringList callAddresses(const std::vector<InterfaceAddress>& interfaces) {
    std::vector<std::pair<QString, QString>> kept;
    for (const auto& i : interfaces) {
        if (!i.up || i.loopback) continue;
        if (i.address.startsWith(QLatin1String("169.254."))) continue;
        // An address seen on several interfaces stays only with the first.
        if (std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.second == i.address; })) continue;
        kept.emplace_back(i.interfaceName, i.address);
    }
    auto preferred = [](const QString& name) {
        return name.startsWith(QLatin1String("en")) || name.startsWith(QLatin1String("eth")) ||
               name.startsWith(QLatin1String("wl"));
    };
    // Wired and wireless names come first, then by name: docker0, eth0, en1 become en1, eth0,
    // docker0. The stable sort keeps the given order of addresses on one interface.
    std::stable_sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
        const bool pa = preferred(a.first), pb = preferred(b.first);
        if (pa != pb) return pa;
        return a.first < b.first;
    });
    QStringList out;
    for (const auto& k : kept) out << k.second;
    return out;
}

QStringList localIPv4Addresses() { return callAddresses(ipv4InterfaceAddresses()); }

}  // namespace zevor::calls
