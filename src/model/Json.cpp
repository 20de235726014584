/*
 * Decodes JSON into typed values with strict checks, and turns values back into JSON text.
 * Decoding errors go through fail(), which throws a DecodeError with the path of the offending
 * value, so a decoder either returns a checked value or doesn't return. ObjectReader checks the
 * object and its nesting depth once, on construction, before members are looked up through raw().
 * parse() converts the library's own exceptions to DecodeError too, so its callers have one type
 * to catch.
 */
#include "model/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace zevor {

// The base class is initialised before the members, so the message is built while both strings are
// still intact; only then are they moved. An empty path leaves out the quoted prefix.
DecodeError::DecodeError(std::string path, std::string problem)
    : std::runtime_error((path.empty() ? problem : "«" + path + "»: " + problem)),
      path_(std::move(path)), problem_(std::move(problem)) {}

QString DecodeError::description() const { return QString::fromUtf8(what()); }

namespace json {

// Gives "cue.name" for "cue" and "name", and just "name" at the top level, without a leading dot.
std::string joinPath(std::string_view parent, std::string_view key) {
    if (parent.empty()) return std::string(key);
    std::string s(parent);
    s += '.';
    s += key;
    return s;
}

std::string indexPath(std::string_view parent, size_t index) {
    std::string s(parent);
    s += '[';
    s += std::to_string(index);
    s += ']';
    return s;
}

const char* typeName(const Json& j) {
    // Signed and unsigned integers share one wording, since the difference is only how the library
    // stores them.
    switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "un valore vero/falso";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "un numero intero";
    case Json::value_t::number_float: return "un numero decimale";
    case Json::value_t::string: return "un testo";
    case Json::value_t::array: return "un elenco";
    case Json::value_t::object: return "un oggetto";
    default: return "un valore non valido";
    }
}

void fail(const std::string& path, const std::string& problem) { throw DecodeError(path, problem); }

bool Codec<bool>::decode(const Json& j, const std::string& path, int) {
    // Numbers are not converted: 0 and 1 fail here.
    if (!j.is_boolean()) fail(path, std::string("atteso vero o falso, trovato ") + typeName(j));
    return j.get<bool>();
}

namespace {

std::string outOfRange(const Json& j, int64_t lo, int64_t hi) {
    return "numero intero fuori intervallo: " + j.dump() + " (ammessi da " + std::to_string(lo) + " a " +
           std::to_string(hi) + ")";
}

// A real that is exactly an integer (2.0, or 1e20 for a literal beyond 64 bits).
bool isWholeReal(const Json& j) {
    const double d = j.get<double>();
    // The finite test is needed because infinity equals its own floor.
    return std::isfinite(d) && std::floor(d) == d;
}

}  // namespace

int64_t Codec<int64_t>::decode(const Json& j, const std::string& path, int) {
    constexpr int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
    // Unsigned first: is_number_integer() holds for unsigned values too, and 2^63 is no -2^63.
    if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        // Compared while still unsigned, since converting first would turn 2^63 into a negative
        // number.
        if (u > uint64_t(hi)) fail(path, outOfRange(j, lo, hi));
        return int64_t(u);
    }
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) {
        // A real that is exactly an integer (2.0) is accepted; 1.5 is not.
        if (!isWholeReal(j)) fail(path, "atteso un numero intero, trovato " + j.dump());
        const double d = j.get<double>();
        // The limit lies below 2^53, where a double still holds each integer exactly. Larger reals
        // may already have been rounded, so they are refused even though many would fit 64 bits.
        if (std::fabs(d) < 9.0e15) return int64_t(d);
        fail(path, outOfRange(j, lo, hi));
    }
    fail(path, std::string("atteso un numero intero, trovato ") + typeName(j));
}

int Codec<int>::decode(const Json& j, const std::string& path, int depth) {
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // This test and the next catch values that the 64-bit decoder would refuse with its own
    // limits, so that the message names the range of int instead.
    if (j.is_number_float() && isWholeReal(j) && std::fabs(j.get<double>()) >= 9.0e15) fail(path, outOfRange(j, lo, hi));
    if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(hi)) fail(path, outOfRange(j, lo, hi));
    int64_t v = Codec<int64_t>::decode(j, path, depth);
    // Catches what fits 64 bits but not int, such as -3000000000 or 3e9.
    if (v < lo || v > hi) fail(path, outOfRange(j, lo, hi));
    return int(v);
}

int64_t clampedInteger(const Json& j, const std::string& path, int64_t lo, int64_t hi) {
    if (j.is_number_integer()) return std::clamp(j.get<int64_t>(), lo, hi);
    if (j.is_number_unsigned()) {
        const uint64_t u = j.get<uint64_t>();
        return u > uint64_t(hi) ? hi : std::max(int64_t(u), lo);
    }
    if (j.is_number_float()) {
        if (!isWholeReal(j)) fail(path, "atteso un numero intero, trovato " + j.dump());
        const double d = j.get<double>();
        // Compared as reals: 2^63 itself is not below the int64 range's end.
        if (d <= double(lo)) return lo;
        if (d >= double(hi)) return hi;
        return std::clamp(int64_t(d), lo, hi);
    }
    fail(path, std::string("atteso un numero intero, trovato ") + typeName(j));
}

double Codec<double>::decode(const Json& j, const std::string& path, int) {
    // Whole numbers are accepted as well, so 2 decodes as 2.0.
    if (!j.is_number()) fail(path, std::string("atteso un numero, trovato ") + typeName(j));
    double d = j.get<double>();
    if (!std::isfinite(d)) fail(path, "numero non finito");
    return d;
}

QString Codec<QString>::decode(const Json& j, const std::string& path, int) {
    if (!j.is_string()) fail(path, std::string("atteso un testo, trovato ") + typeName(j));
    return QString::fromStdString(j.get_ref<const std::string&>());
}

std::string Codec<std::string>::decode(const Json& j, const std::string& path, int) {
    if (!j.is_string()) fail(path, std::string("atteso un testo, trovato ") + typeName(j));
    return j.get<std::string>();
}

QUuid Codec<QUuid>::decode(const Json& j, const std::string& path, int) {
    if (!j.is_string()) fail(path, std::string("atteso un identificativo, trovato ") + typeName(j));
    const auto& s = j.get_ref<const std::string&>();
    // Only the canonical 8-4-4-4-12 form, in either case.
    // Bytes beyond ASCII are no hex digits either way, so Latin-1 reads the same.
    QUuid id = s.size() == 36 ? QUuid::fromString(QLatin1StringView(s.data(), qsizetype(s.size()))) : QUuid();
    // isNull() is true both for text that could not be read and for the valid all-zero identifier,
    // so only the text itself tells them apart.
    if (id.isNull() && s != "00000000-0000-0000-0000-000000000000")
        fail(path, "identificativo non valido \"" + s + "\"");
    return id;
}

Json Codec<QUuid>::encode(const QUuid& v) {
    // Same text as uuidText(), written straight into one string.
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The string starts out full of dashes; the single steps of `at` between the groups leave the
    // ones at 8, 13, 18 and 23 in place.
    std::string s(36, '-');
    size_t at = 0;
    auto put = [&](uint64_t value, int digits) {
        // Writes the highest hex digit first and keeps leading zeros, so 0x0A3F with 4 digits
        // gives "0A3F".
        for (int i = digits - 1; i >= 0; --i) s[at++] = kHex[(value >> (4 * i)) & 0xF];
    };
    put(v.data1, 8);
    ++at;
    put(v.data2, 4);
    ++at;
    put(v.data3, 4);
    ++at;
    // The fourth group is two separate bytes, joined high byte first.
    put(uint64_t(v.data4[0]) << 8 | v.data4[1], 4);
    ++at;
    for (int i = 2; i < 8; ++i) put(v.data4[i], 2);
    return s;
}

// Copies plain ASCII directly and starts over with Qt's conversion at the first other character.
// Surrogates are above 0x80 too, so they also take that way.
std::string utf8(const QString& s) {
    const qsizetype n = s.size();
    const QChar* d = s.constData();
    std::string out;
    out.resize(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c >= 0x80) return s.toStdString();
        out[size_t(i)] = char(c);
    }
    return out;
}

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

ObjectReader::ObjectReader(const Json& j, std::string path, int depth)
    : j_(j), path_(std::move(path)), depth_(depth) {
    // The checks use path_, because the parameter has already been moved from. A depth equal to
    // kMaxDepth is still accepted.
    if (!j.is_object()) fail(path_, std::string("atteso un oggetto, trovato ") + typeName(j));
    if (depth > kMaxDepth) fail(path_, "annidamento troppo profondo");
}

const Json* ObjectReader::raw(const char* key) const {
    // One length count instead of one per key compared.
    auto it = j_.find(std::string_view(key));
    // A null member counts as absent, so callers, has() among them, can't tell the two apart.
    if (it == j_.end() || it->is_null()) return nullptr;
    return &*it;
}

bool ObjectReader::has(const char* key) const { return raw(key) != nullptr; }

DecodeError parseError(const nlohmann::detail::exception& e) {
    // The cast looks at the dynamic type, which is why parse() catches by reference. Only syntax
    // errors carry a byte position.
    if (const auto* syntax = dynamic_cast<const Json::parse_error*>(&e))
        return DecodeError("", "il testo non è JSON valido (posizione " + std::to_string(syntax->byte) + ")");
    // Out-of-range numbers such as 1E999 are not parse errors for nlohmann.
    return DecodeError("", "il testo contiene un numero fuori intervallo");
}

Json parse(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw parseError(e);
    }
}

std::string dumpPretty(const Json& j) {
    // Invalid UTF-8 is written as the replacement character instead of raising an exception, and
    // other non-ASCII text stays unescaped.
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

// An indent of -1 puts everything on one line; bad UTF-8 is handled as in dumpPretty().
std::string dumpCompact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace json
}  // namespace zevor
