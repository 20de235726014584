#pragma once
// Reading and writing the show document's JSON.
//
// Every record reads itself through ObjectReader, so its rules (required,
// optional, defaulted, lenient) stand visibly in its fromJson(). A failed read
// throws DecodeError with an Italian description naming the path of the bad
// value; the show file reader turns that into the message the operator sees.
//
// Writing: nlohmann::json keeps object keys sorted, optional values without a
// value are left out, NaN and infinities are never written (they become 0, so a
// saved file can always be read back).

#include <QString>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zevor {

using Json = nlohmann::json;

class DecodeError : public std::runtime_error {
public:
    // `path` is like "cues[3].elements[0].layer"; `what` an Italian phrase such
    // as "manca" or "atteso un numero intero".
    DecodeError(std::string path, std::string problem);
    const std::string& path() const { return path_; }
    const std::string& problem() const { return problem_; }
    // "«cues[3].layer»: atteso un numero intero"
    QString description() const;

private:
    std::string path_;
    std::string problem_;
};

namespace json {

// Nesting deeper than this (compositions inside compositions…) is refused
// instead of recursing without bound.
inline constexpr int kMaxDepth = 64;

std::string joinPath(std::string_view parent, std::string_view key);
std::string indexPath(std::string_view parent, size_t index);
const char* typeName(const Json& j);

[[noreturn]] void fail(const std::string& path, const std::string& problem);

// Any JSON integer however large (beyond 64 bits the parser holds it as a
// real), held to lo … hi; for fields whose out-of-range values are clamped
// instead of failing the file. A value that is not an integer is an error.
int64_t clampedInteger(const Json& j, const std::string& path, int64_t lo, int64_t hi);

// A finite double, or 0 for NaN / infinities.
inline double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// ---- decoding of single values -------------------------------------------------

template <class T> struct Codec;  // specialised below and by records

template <class T>
concept HasFromJson = requires(const Json& j, const std::string& p, int d) {
    { T::fromJson(j, p, d) } -> std::same_as<T>;
};

template <class T>
concept HasToJson = requires(const T& t) {
    { t.toJson() } -> std::same_as<Json>;
};

template <class T> T decode(const Json& j, const std::string& path, int depth = 0);
template <class T> Json encode(const T& v);

template <> struct Codec<bool> {
    static bool decode(const Json& j, const std::string& path, int);
    static Json encode(bool v) { return v; }
};
template <> struct Codec<int> {
    static int decode(const Json& j, const std::string& path, int);
    static Json encode(int v) { return v; }
};
template <> struct Codec<int64_t> {
    static int64_t decode(const Json& j, const std::string& path, int);
    static Json encode(int64_t v) { return v; }
};
template <> struct Codec<double> {
    static double decode(const Json& j, const std::string& path, int);
    static Json encode(double v) { return finite(v); }
};
// UTF-8 of `s`, in one allocation when it is plain ASCII (most texts are).
std::string utf8(const QString& s);

template <> struct Codec<QString> {
    static QString decode(const Json& j, const std::string& path, int);
    static Json encode(const QString& v) { return utf8(v); }
};
template <> struct Codec<std::string> {
    static std::string decode(const Json& j, const std::string& path, int);
    static Json encode(const std::string& v) { return v; }
};
template <> struct Codec<QUuid> {
    static QUuid decode(const Json& j, const std::string& path, int);
    static Json encode(const QUuid& v);
};
template <class T> struct Codec<std::vector<T>> {
    static std::vector<T> decode(const Json& j, const std::string& path, int depth) {
        if (!j.is_array()) fail(path, std::string("atteso un elenco, trovato ") + typeName(j));
        std::vector<T> out;
        out.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            out.push_back(json::decode<T>(j[i], indexPath(path, i), depth));
        return out;
    }
    static Json encode(const std::vector<T>& v) {
        Json a = Json::array();
        auto& items = a.get_ref<Json::array_t&>();
        items.reserve(v.size());
        for (const auto& e : v) items.push_back(json::encode(e));
        return a;
    }
};
// An optional inside a list (the one place where null is written).
template <class T> struct Codec<std::optional<T>> {
    static std::optional<T> decode(const Json& j, const std::string& path, int depth) {
        if (j.is_null()) return std::nullopt;
        return json::decode<T>(j, path, depth);
    }
    static Json encode(const std::optional<T>& v) { return v ? json::encode(*v) : Json(nullptr); }
};
template <class K, class V> struct Codec<std::map<K, V>> {
    static_assert(std::is_same_v<K, QString> || std::is_same_v<K, std::string>);
    static std::map<K, V> decode(const Json& j, const std::string& path, int depth) {
        if (!j.is_object()) fail(path, std::string("atteso un oggetto, trovato ") + typeName(j));
        std::map<K, V> out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            K key;
            if constexpr (std::is_same_v<K, QString>) key = QString::fromStdString(it.key());
            else key = it.key();
            out.emplace(key, json::decode<V>(it.value(), joinPath(path, it.key()), depth));
        }
        return out;
    }
    static Json encode(const std::map<K, V>& m) {
        Json o = Json::object();
        for (const auto& [k, v] : m) {
            if constexpr (std::is_same_v<K, QString>) o[k.toStdString()] = json::encode(v);
            else o[k] = json::encode(v);
        }
        return o;
    }
};

template <class T> T decode(const Json& j, const std::string& path, int depth) {
    if (depth > kMaxDepth) fail(path, "annidamento troppo profondo");
    if constexpr (HasFromJson<T>) {
        return T::fromJson(j, path, depth + 1);
    } else {
        return Codec<T>::decode(j, path, depth);
    }
}

template <class T> Json encode(const T& v) {
    if constexpr (HasToJson<T>) return v.toJson();
    else return Codec<T>::encode(v);
}

// ---- enumerations ----------------------------------------------------------------

// A table of an enumeration's JSON texts, in case order.
template <class E> struct EnumEntry {
    E value;
    const char* text;
};

template <class E, size_t N>
std::optional<E> enumFromText(const EnumEntry<E> (&table)[N], std::string_view text) {
    for (const auto& e : table)
        if (text == e.text) return e.value;
    return std::nullopt;
}

template <class E, size_t N> const char* enumText(const EnumEntry<E> (&table)[N], E value) {
    for (const auto& e : table)
        if (e.value == value) return e.text;
    return table[0].text;
}

// Strict: a text that is not a case is a decoding error.
template <class E, size_t N>
E decodeEnum(const EnumEntry<E> (&table)[N], const Json& j, const std::string& path) {
    if (!j.is_string()) fail(path, std::string("atteso un testo, trovato ") + typeName(j));
    auto v = enumFromText(table, j.get_ref<const std::string&>());
    if (!v) fail(path, "valore sconosciuto \"" + j.get<std::string>() + "\"");
    return *v;
}

// Lenient: anything that is not a case gives the fallback.
template <class E, size_t N>
E decodeEnumOr(const EnumEntry<E> (&table)[N], const Json& j, E fallback) {
    if (!j.is_string()) return fallback;
    return enumFromText(table, j.get_ref<const std::string&>()).value_or(fallback);
}

// ---- object reading ----------------------------------------------------------------

class ObjectReader {
public:
    // Throws when `j` is not an object.
    ObjectReader(const Json& j, std::string path, int depth);

    const std::string& path() const { return path_; }
    int depth() const { return depth_; }
    bool has(const char* key) const;  // present and not null
    const Json* raw(const char* key) const;  // present and not null, else nullptr
    std::string pathOf(const char* key) const { return joinPath(path_, key); }

    // Missing (or null) is a decoding error.
    template <class T> T required(const char* key) const {
        const Json* v = raw(key);
        if (!v) fail(pathOf(key), "manca");
        return value<T>(*v, key);
    }
    // Missing (or null) gives the default; present with the wrong type is an error.
    template <class T> T optional(const char* key, T fallback) const {
        const Json* v = raw(key);
        if (!v) return fallback;
        return value<T>(*v, key);
    }
    // Missing (or null) gives no value.
    template <class T> std::optional<T> maybe(const char* key) const {
        const Json* v = raw(key);
        if (!v) return std::nullopt;
        return value<T>(*v, key);
    }
    // Missing, null or of the wrong type gives the default (never an error).
    template <class T> T lenient(const char* key, T fallback) const {
        const Json* v = raw(key);
        if (!v) return fallback;
        try {
            return value<T>(*v, key);
        } catch (const DecodeError&) {
            return fallback;
        }
    }
    // An integer held to lo … hi (clampedInteger); missing or null gives the
    // default, or no value.
    template <class T> T requiredClamped(const char* key, T lo, T hi) const {
        const Json* v = raw(key);
        if (!v) fail(pathOf(key), "manca");
        return T(clampedInteger(*v, pathOf(key), lo, hi));
    }
    template <class T> T optionalClamped(const char* key, T fallback, T lo, T hi) const {
        const Json* v = raw(key);
        if (!v) return fallback;
        return T(clampedInteger(*v, pathOf(key), lo, hi));
    }
    template <class T> std::optional<T> maybeClamped(const char* key, T lo, T hi) const {
        const Json* v = raw(key);
        if (!v) return std::nullopt;
        return T(clampedInteger(*v, pathOf(key), lo, hi));
    }
    template <class E, size_t N>
    E requiredEnum(const char* key, const EnumEntry<E> (&table)[N]) const {
        const Json* v = raw(key);
        if (!v) fail(pathOf(key), "manca");
        return decodeEnum(table, *v, pathOf(key));
    }
    template <class E, size_t N>
    E optionalEnum(const char* key, const EnumEntry<E> (&table)[N], E fallback) const {
        const Json* v = raw(key);
        if (!v) return fallback;
        return decodeEnum(table, *v, pathOf(key));
    }
    template <class E, size_t N>
    std::optional<E> maybeEnum(const char* key, const EnumEntry<E> (&table)[N]) const {
        const Json* v = raw(key);
        if (!v) return std::nullopt;
        return decodeEnum(table, *v, pathOf(key));
    }
    template <class E, size_t N>
    E lenientEnum(const char* key, const EnumEntry<E> (&table)[N], E fallback) const {
        const Json* v = raw(key);
        if (!v) return fallback;
        return decodeEnumOr(table, *v, fallback);
    }

private:
    // A plain value of the expected type is read without building its path;
    // anything else takes the full decode, which names the path in its error.
    template <class T> T value(const Json& v, const char* key) const {
        // The parser keeps non-negative integers as unsigned, the writer as signed.
        const auto type = v.type();
        if constexpr (std::is_same_v<T, double>) {
            if (type == Json::value_t::number_float) {
                const double d = v.get_ref<const Json::number_float_t&>();
                if (std::isfinite(d)) return d;
            } else if (type == Json::value_t::number_integer) {
                return double(v.get_ref<const Json::number_integer_t&>());
            } else if (type == Json::value_t::number_unsigned) {
                return double(v.get_ref<const Json::number_unsigned_t&>());
            }
        } else if constexpr (std::is_same_v<T, bool>) {
            if (type == Json::value_t::boolean) return v.get_ref<const Json::boolean_t&>();
        } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, int64_t>) {
            if (type == Json::value_t::number_integer) {
                const int64_t i = v.get_ref<const Json::number_integer_t&>();
                if (i >= int64_t(std::numeric_limits<T>::min()) && i <= int64_t(std::numeric_limits<T>::max()))
                    return T(i);
            } else if (type == Json::value_t::number_unsigned) {
                const uint64_t u = v.get_ref<const Json::number_unsigned_t&>();
                if (u <= uint64_t(std::numeric_limits<T>::max())) return T(u);
            }
        } else if constexpr (std::is_same_v<T, QString>) {
            if (v.is_string()) return QString::fromStdString(v.get_ref<const std::string&>());
        }
        return decode<T>(v, pathOf(key), depth_);
    }

    const Json& j_;
    std::string path_;
    int depth_;
};

// ---- object writing ----------------------------------------------------------------

class ObjectWriter {
public:
    template <class T> ObjectWriter& put(const char* key, const T& v) {
        set(key, encode(v));
        return *this;
    }
    template <class T> ObjectWriter& putIf(const char* key, const std::optional<T>& v) {
        if (v) set(key, encode(*v));
        return *this;
    }
    template <class E, size_t N>
    ObjectWriter& putEnum(const char* key, const EnumEntry<E> (&table)[N], E v) {
        set(key, enumText(table, v));
        return *this;
    }
    template <class E, size_t N>
    ObjectWriter& putEnumIf(const char* key, const EnumEntry<E> (&table)[N], const std::optional<E>& v) {
        if (v) set(key, enumText(table, *v));
        return *this;
    }
    Json take() { return std::move(o_); }

private:
    // The value is moved into its node; a key given twice keeps the last value.
    void set(const char* key, Json&& v) {
        o_.get_ref<Json::object_t&>().insert_or_assign(std::string(key), std::move(v));
    }

    Json o_ = Json::object();
};

// Parses text; a syntax error throws DecodeError with an Italian description.
Json parse(std::string_view text);
// The DecodeError parse() throws for the parser's error `e`.
DecodeError parseError(const nlohmann::detail::exception& e);
// Pretty-printed (2 spaces), sorted keys, UTF-8.
std::string dumpPretty(const Json& j);
std::string dumpCompact(const Json& j);

// Canonical upper-case UUID text without braces.
QString uuidText(const QUuid& id);

}  // namespace json
}  // namespace zevor
