/*
 * Decodes one OSC datagram. walkPacket and parsePacket both enter walk, which recurses through
 * bundles and hands each element that is no bundle to parseMessage. That finds the address, then
 * the type tags, then reads the arguments while a position moves through the bytes; a failure
 * drops the whole message but not its neighbours. Results reach the caller through a Visitor, and
 * parsePacket uses one that keeps only the messages. Calls share no state, so several threads may
 * parse at once.
 */
#include "remote/OscParser.h"

#include <QStringList>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zevor {

namespace {

template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

std::optional<double> finite(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// %g keeps six significant digits: a float 0.1 widened to double prints "0.1", and 1234567 prints
// "1.23457e+06".
QString formatG(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", d);
    return QString::fromLatin1(buf);
}

}  // namespace

// An int64 above 2^53 can lose its last digits here, 9007199254740993 becoming 9007199254740992,
// while text() prints it whole.
std::optional<double> OSCArgument::number() const {
    return std::visit(Overloaded{
                          [](int32_t i) -> std::optional<double> { return double(i); },
                          [](int64_t i) -> std::optional<double> { return double(i); },
                          [](float f) { return finite(f); },
                          [](double d) { return finite(d); },
                          [](bool b) -> std::optional<double> { return b ? 1.0 : 0.0; },
                          [](const QString& s) -> std::optional<double> {
                              bool ok = false;
                              const double d = s.toDouble(&ok);
                              if (!ok) return std::nullopt;
                              return finite(d);
                          },
                      },
                      value);
}

// The bool handler must stay: without it a bool would promote to int32_t and be written as "1"
// instead of "T".
QString OSCArgument::text() const {
    return std::visit(Overloaded{
                          [](int32_t i) { return QString::number(i); },
                          [](int64_t i) { return QString::number(i); },
                          [](float f) { return formatG(f); },
                          [](double d) { return formatG(d); },
                          [](bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); },
                          [](const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); },
                      },
                      value);
}

QString OSCMessage::description() const {
    QString out = address;
    for (const auto& a : arguments) out += QLatin1Char(' ') + a.text();
    return out;
}

bool OSCMessage::isPress() const {
    if (arguments.empty()) return true;
    const OSCArgument& first = arguments.front();
    // Text is handled before number(), which gives nothing for "off" and would make it a release.
    // So "off" presses, while "0" and "0.0" do not.
    if (const auto* s = std::get_if<QString>(&first.value)) {
        bool ok = false;
        const double d = s->toDouble(&ok);
        return !ok || d != 0;  // a text that is no number presses; "nan" is no number
    }
    const auto n = first.number();
    return n && *n != 0;  // a non-finite number presses nothing
}

namespace OSCParser {

namespace {

constexpr size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

uint64_t readUInt64(Bytes b, size_t at) { return (uint64_t(readUInt32(b, at)) << 32) | readUInt32(b, at + 4); }

// Index of the first zero byte at or after `from`, or none.
std::optional<size_t> zeroFrom(Bytes b, size_t from) {
    if (from >= b.size()) return std::nullopt;
    const void* z = std::memchr(b.data() + from, 0, b.size() - from);
    if (!z) return std::nullopt;
    return size_t(static_cast<const uint8_t*>(z) - b.data());
}

QString utf8(Bytes b, size_t from, size_t to) {
    return QString::fromUtf8(reinterpret_cast<const char*>(b.data() + from), qsizetype(to - from));
}

// Whether `need` bytes are there at `pos` (pos may lie past the end).
bool has(Bytes b, size_t pos, size_t need) { return pos <= b.size() && b.size() - pos >= need; }

MessageResult drop(const char* reason) { return {std::nullopt, QString::fromUtf8(reason)}; }

// Built in place in the reserved list.
template <class T> void append(std::vector<OSCArgument>& list, T&& value) {
    // Naming the type picks the exact alternative; the new element holds an int32 zero until
    // emplace replaces it.
    list.emplace_back().value.emplace<std::decay_t<T>>(std::forward<T>(value));
}

}  // namespace

uint32_t readUInt32(Bytes b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | uint32_t(b[at + 3]);
}

// Example: "/go", a zero, ",i", two zeros and a four-byte 1 make 12 bytes. The address ends at 3,
// the tags start at 4 and end at 6, and the argument is read at 8.
MessageResult parseMessage(Bytes b) {
    const auto addressEnd = zeroFrom(b, 0);
    if (!addressEnd) return drop("messaggio senza byte zero dopo l'indirizzo");
    if (b[0] != '/') return drop("l'indirizzo non comincia con «/»");
    OSCMessage m;
    m.address = utf8(b, 0, *addressEnd);

    const size_t tagStart = align4(*addressEnd + 1);
    // Gives none when the tags would start past the end, which also keeps b[tagStart] below from
    // being read there.
    const auto tagEnd = zeroFrom(b, tagStart);
    // No type tags: kept as a message without arguments.
    if (!tagEnd || b[tagStart] != ',') return {std::move(m), {}};

    size_t produced = 0;
    // No tag byte here is zero, since tagEnd is the first zero; strchr would otherwise match its
    // own terminator.
    for (size_t i = tagStart + 1; i < *tagEnd; ++i)
        if (std::strchr("ifdhsSTF", char(b[i]))) ++produced;
    m.arguments.reserve(produced);

    // May lie past the end, as with ",T" cut short of its padding; has() and zeroFrom() both cope
    // with that.
    size_t pos = align4(*tagEnd + 1);
    for (size_t i = tagStart + 1; i < *tagEnd; ++i) {
        const char tag = char(b[i]);
        switch (tag) {
        case 'i':
            if (!has(b, pos, 4)) return drop("argomento oltre la fine del messaggio");
            append(m.arguments, int32_t(readUInt32(b, pos)));
            pos += 4;
            break;
        case 'f':
            if (!has(b, pos, 4)) return drop("argomento oltre la fine del messaggio");
            append(m.arguments, std::bit_cast<float>(readUInt32(b, pos)));
            pos += 4;
            break;
        case 'd':
            if (!has(b, pos, 8)) return drop("argomento oltre la fine del messaggio");
            append(m.arguments, std::bit_cast<double>(readUInt64(b, pos)));
            pos += 8;
            break;
        case 'h':
            if (!has(b, pos, 8)) return drop("argomento oltre la fine del messaggio");
            append(m.arguments, int64_t(readUInt64(b, pos)));
            pos += 8;
            break;
        case 's':
        case 'S': {
            const auto end = zeroFrom(b, pos);
            if (!end) return drop("testo oltre la fine del messaggio");
            append(m.arguments, utf8(b, pos, *end));
            pos = align4(*end + 1);  // the last string's padding may be missing
            break;
        }
        case 'T': append(m.arguments, true); break;
        case 'F': append(m.arguments, false); break;
        // These take no bytes and add no argument: ",Ni" has the integer as its first argument,
        // and ",[ii]" gives a flat pair.
        case 'N':
        case 'I':
        case '[':
        case ']': break;
        // Skipped by their size: char, colour, MIDI message, time tag, blob.
        case 'c':
        case 'r':
        case 'm':
            if (!has(b, pos, 4)) return drop("argomento oltre la fine del messaggio");
            pos += 4;
            break;
        case 't':
            if (!has(b, pos, 8)) return drop("argomento oltre la fine del messaggio");
            pos += 8;
            break;
        case 'b': {
            if (!has(b, pos, 4)) return drop("argomento oltre la fine del messaggio");
            const size_t n = readUInt32(b, pos);
            if (!has(b, pos + 4, n)) return drop("dati binari oltre la fine del messaggio");
            // A 5-byte blob whose length stands at 8 ends at 17, and the next argument starts at
            // 20.
            pos = align4(pos + 4 + n);
            break;
        }
        // The size of an unsupported argument is not known, so what follows it cannot be found and
        // the whole message goes.
        default: {
            MessageResult r = drop("tipo di argomento non supportato: «");
            r.dropReason += QChar::fromLatin1(tag >= 0x20 && tag < 0x7f ? tag : '?') + QStringLiteral("»");
            return r;
        }
        }
    }
    return {std::move(m), {}};
}

namespace {

constexpr uint8_t kBundleHead[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};

void walk(Bytes b, Visitor& v, int depth) {
    const bool bundle = b.size() >= 8 && std::memcmp(b.data(), kBundleHead, 8) == 0;
    if (!bundle) {
        MessageResult r = parseMessage(b);
        if (r.message)
            v.message(std::move(*r.message), depth);
        else
            v.dropped(r.dropReason, depth);
        return;
    }
    // Bounds the recursion: depths 0 to 7 are opened, a bundle at depth 8 is reported and left
    // unread.
    if (depth >= kMaxBundleDepth) {
        v.dropped(QStringLiteral("bundle annidato oltre %1 livelli").arg(kMaxBundleDepth), depth);
        return;
    }
    if (b.size() < 16) {
        v.dropped(QStringLiteral("bundle senza etichetta di tempo"), depth);
        return;
    }
    // The refusals above come before this call, so that each bundleBegin has its bundleEnd.
    v.bundleBegin(readUInt64(b, 8), depth);
    size_t pos = 16;
    while (has(b, pos, 4)) {
        const size_t n = readUInt32(b, pos);
        // A zero length ends the bundle; whatever follows is not read.
        if (n == 0) break;
        if (!has(b, pos + 4, n)) {
            v.dropped(QStringLiteral("elemento del bundle oltre la fine del datagramma"), depth + 1);
            break;
        }
        // The subspan confines the element to its own bytes: a 12-byte one with its length at 16
        // covers 20 to 31, and the next length is read at 32.
        walk(b.subspan(pos + 4, n), v, depth + 1);
        pos += 4 + n;
    }
    v.bundleEnd(depth);
}

struct Collect final : Visitor {
    std::vector<OSCMessage> out;
    void message(OSCMessage&& m, int) override { out.push_back(std::move(m)); }
};

}  // namespace

void walkPacket(Bytes bytes, Visitor& visitor) { walk(bytes, visitor, 0); }

std::vector<OSCMessage> parsePacket(Bytes bytes) {
    Collect c;
    walk(bytes, c, 0);
    // A member is not moved implicitly on return, so without std::move the list would be copied.
    return std::move(c.out);
}

}  // namespace OSCParser

}  // namespace zevor
