/*
 * Converts the handshake structs to and from JSON and cleans text received from peers. Each
 * decode() hands readMessage() a lambda that picks the keys by name, so failures come back as an
 * empty optional; each encoded() writes the same keys through an ObjectWriter and writeMessage().
 * A key added to one direction has to be added to the other.
 */
#include "devicelink/Messages.h"

#include "devicelink/JsonMessage.h"

namespace zevor::devicelink {

std::optional<ScanWelcome> ScanWelcome::decode(QByteArrayView bytes) {
    return readMessage<ScanWelcome>(bytes, [](const json::ObjectReader& r) {
        return ScanWelcome{r.required<QString>("name"), r.required<int>("version"), r.maybe<QString>("id"),
                           r.maybe<QString>("nonce")};
    });
}

QByteArray ScanWelcome::encoded() const {
    json::ObjectWriter w;
    w.put("name", name).put("version", version).putIf("id", id).putIf("nonce", nonce);
    return writeMessage(w.take());
}

std::optional<ScanAuth> ScanAuth::decode(QByteArrayView bytes) {
    return readMessage<ScanAuth>(bytes, [](const json::ObjectReader& r) {
        // The values fill the struct by position, so they must follow the declaration order in the
        // header. All three are strings, and a swap would still compile.
        return ScanAuth{r.required<QString>("deviceID"), r.required<QString>("proof"), r.required<QString>("nonce")};
    });
}

QByteArray ScanAuth::encoded() const {
    json::ObjectWriter w;
    w.put("deviceID", deviceID).put("proof", proof).put("nonce", nonce);
    return writeMessage(w.take());
}

std::optional<ScanPair> ScanPair::decode(QByteArrayView bytes) {
    return readMessage<ScanPair>(bytes, [](const json::ObjectReader& r) {
        // The pin key must be present even when its text is empty, as in a request to show a PIN.
        return ScanPair{r.required<QString>("deviceID"), r.required<QString>("pin")};
    });
}

QByteArray ScanPair::encoded() const {
    json::ObjectWriter w;
    w.put("deviceID", deviceID).put("pin", pin);
    return writeMessage(w.take());
}

std::optional<ScanPaired> ScanPaired::decode(QByteArrayView bytes) {
    return readMessage<ScanPaired>(bytes,
                                   [](const json::ObjectReader& r) { return ScanPaired{r.required<QString>("key")}; });
}

QByteArray ScanPaired::encoded() const {
    json::ObjectWriter w;
    w.put("key", key);
    return writeMessage(w.take());
}

std::optional<ScanAuthResult> ScanAuthResult::decode(QByteArrayView bytes) {
    return readMessage<ScanAuthResult>(bytes, [](const json::ObjectReader& r) {
        return ScanAuthResult{r.required<bool>("ok"), r.maybe<QString>("proof"), r.maybe<QString>("message")};
    });
}

QByteArray ScanAuthResult::encoded() const {
    json::ObjectWriter w;
    w.put("ok", ok).putIf("proof", proof).putIf("message", message);
    return writeMessage(w.take());
}

// Walks the text by code point and copies the ones it keeps, stopping once the limit is reached.
QString cleanPeerText(const QString& text) {
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), kPeerTextLimit));
    // Counts kept code points, not UTF-16 units: 64 emoji outside the basic plane take 128 units
    // and all stay, while removed characters use up nothing.
    int count = 0;
    for (auto it = text.cbegin(); it != text.cend() && count < kPeerTextLimit;) {
        char32_t c = it->unicode();
        const QChar* start = it;
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            it += 2;
        } else {
            ++it;
        }
        // For a high half followed by the letter a, only the half is skipped; the letter is
        // examined on the next turn.
        if (QChar::isSurrogate(c)) continue;  // a lone half
        const auto category = QChar::category(c);
        const bool control = category == QChar::Other_Control;
        // Embeddings, overrides, isolates and marks that reorder what follows.
        const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
                          c == 0x200F || c == 0x061C;
        if (control || bidi) continue;
        out.append(start, it - start);
        ++count;
    }
    return out;
}

}  // namespace zevor::devicelink
