// The state read straight from its text: the general JSON tree (a node per value, a map per
// object) costs several times the reading itself. The reader accepts and refuses exactly what the
// tree and ZidedState::fromJson do: the tree's syntax (a leading byte order mark, strict UTF-8,
// numbers overflowing to infinity refused, a zero byte after the value ending the text), the last
// of a key given twice wins, unknown keys of any depth are passed over, and every record's rules
// are those of its fromJson.
#include "zided/ZidedMessages.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>

namespace zevor::zided {

namespace {

// Text that is not JSON: the whole record is refused.
struct NotJson {};

// What one key's value gave. A wrong value (of another type, or a record that fails) does not
// end the reading: the same key may come again, and the last one counts.
enum class Got : unsigned char { absent, null, value, wrong };

// The C locale's strtod whatever the process's locale (the tree's parser does the same).
double cStrtod(const char* text, char** end) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text, end, c);
}

class Cursor {
public:
    Cursor(const char* begin, const char* end) : p_(begin), end_(end) {}

    void byteOrderMark() {
        if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
            if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF)
                throw NotJson{};
            p_ += 3;
        }
    }
    // After the value: the tree's parser takes a zero byte for the end of the text, whatever follows.
    void atEnd() {
        space();
        if (p_ != end_ && *p_ != '\0') throw NotJson{};
    }
    // The next value's first byte.
    char peek() {
        space();
        if (p_ == end_) throw NotJson{};
        return *p_;
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++p_;
        return true;
    }
    void expect(char c) {
        if (!take(c)) throw NotJson{};
    }
    void literal(std::string_view word) {
        if (size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) throw NotJson{};
        p_ += word.size();
    }

    // A text after its opening quote, unescaped; the view lives until the next text. Without
    // escapes it is the input itself.
    std::string_view text(bool& ascii) {
        const char* run = p_;
        ascii = true;
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') return std::string_view(run, size_t(p_++ - run));
            if (c < 0x20 || c == '\\') break;
            if (c >= 0x80) {
                ascii = false;
                multibyte();
            } else {
                ++p_;
            }
        }
        scratch_.assign(run, size_t(p_ - run));
        for (;;) {
            if (p_ == end_) throw NotJson{};
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return scratch_;
            }
            if (c < 0x20) throw NotJson{};
            if (c == '\\') {
                ++p_;
                escape(ascii);
                continue;
            }
            const char* from = p_;
            if (c >= 0x80) {
                ascii = false;
                multibyte();
            } else {
                ++p_;
            }
            scratch_.append(from, size_t(p_ - from));
        }
    }

    enum class NumberKind { integer, unsignedInteger, real };
    struct Number {
        NumberKind kind;
        int64_t integer = 0;
        uint64_t unsignedInteger = 0;
        double real = 0;
    };
    // A number as the tree holds it: integers that do not fit 64 bits become reals, and a real
    // that overflows is not JSON.
    Number number() {
        const char* start = p_;
        bool negative = false;
        if (p_ != end_ && *p_ == '-') {
            negative = true;
            ++p_;
        }
        if (p_ == end_) throw NotJson{};
        if (*p_ == '0') ++p_;
        else if (*p_ >= '1' && *p_ <= '9') digits();
        else throw NotJson{};
        bool real = false;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) throw NotJson{};
            digits();
            real = true;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) throw NotJson{};
            digits();
            real = true;
        }
        Number n{NumberKind::real};
        if (!real) {
            if (negative) {
                if (std::from_chars(start, p_, n.integer).ec == std::errc()) {
                    n.kind = NumberKind::integer;
                    return n;
                }
            } else if (std::from_chars(start, p_, n.unsignedInteger).ec == std::errc()) {
                n.kind = NumberKind::unsignedInteger;
                return n;
            }
        }
        // strtod needs the token ended by a zero byte.
        const std::string token(start, size_t(p_ - start));
        n.real = cStrtod(token.c_str(), nullptr);
        if (!std::isfinite(n.real)) throw NotJson{};
        return n;
    }

    // Any value, of any depth, without recursion.
    void skip() {
        std::string open;
        for (;;) {
            // One value starts here.
            const char c = peek();
            if (c == '{' || c == '[') {
                ++p_;
                // Not empty: its first value (after its key) comes next.
                if (!take(c == '{' ? '}' : ']')) {
                    open += c;
                    if (c == '{') key();
                    continue;
                }
            } else {
                scalar();
            }
            // What follows a value inside the open containers.
            while (!open.empty()) {
                const char top = open.back();
                if (take(',')) {
                    if (top == '{') key();
                    break;
                }
                expect(top == '{' ? '}' : ']');
                open.pop_back();
            }
            if (open.empty()) return;
        }
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    void digits() {
        while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    void space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    // A key and its colon, inside a skipped object.
    void key() {
        expect('"');
        bool ascii;
        text(ascii);
        expect(':');
    }
    void scalar() {
        switch (peek()) {
        case '"': {
            ++p_;
            bool ascii;
            text(ascii);
            return;
        }
        case 't': literal("true"); return;
        case 'f': literal("false"); return;
        case 'n': literal("null"); return;
        default: number(); return;
        }
    }

    int hex4() {
        if (end_ - p_ < 4) throw NotJson{};
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else throw NotJson{};
        }
        return v;
    }
    void escape(bool& ascii) {
        if (p_ == end_) throw NotJson{};
        switch (*p_++) {
        case '"': scratch_ += '"'; return;
        case '\\': scratch_ += '\\'; return;
        case '/': scratch_ += '/'; return;
        case 'b': scratch_ += '\b'; return;
        case 'f': scratch_ += '\f'; return;
        case 'n': scratch_ += '\n'; return;
        case 'r': scratch_ += '\r'; return;
        case 't': scratch_ += '\t'; return;
        case 'u': break;
        default: throw NotJson{};
        }
        unsigned cp = unsigned(hex4());
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') throw NotJson{};
            p_ += 2;
            const unsigned low = unsigned(hex4());
            if (low < 0xDC00 || low > 0xDFFF) throw NotJson{};
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            throw NotJson{};
        }
        if (cp < 0x80) {
            scratch_ += char(cp);
            return;
        }
        ascii = false;
        if (cp < 0x800) {
            scratch_ += char(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            scratch_ += char(0xE0 | (cp >> 12));
            scratch_ += char(0x80 | ((cp >> 6) & 0x3F));
        } else {
            scratch_ += char(0xF0 | (cp >> 18));
            scratch_ += char(0x80 | ((cp >> 12) & 0x3F));
            scratch_ += char(0x80 | ((cp >> 6) & 0x3F));
        }
        scratch_ += char(0x80 | (cp & 0x3F));
    }
    // One character of well-formed UTF-8 at p_: no overlong forms, no surrogates, nothing past
    // U+10FFFF.
    void multibyte() {
        const auto lead = static_cast<unsigned char>(*p_++);
        unsigned char lo = 0x80, hi = 0xBF;
        int more;
        if (lead >= 0xC2 && lead <= 0xDF) more = 1;
        else if (lead == 0xE0) more = 2, lo = 0xA0;
        else if (lead == 0xED) more = 2, hi = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF) more = 2;
        else if (lead == 0xF0) more = 3, lo = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3) more = 3;
        else if (lead == 0xF4) more = 3, hi = 0x8F;
        else throw NotJson{};
        if (end_ - p_ < more) throw NotJson{};
        for (int i = 0; i < more; ++i) {
            const auto c = static_cast<unsigned char>(*p_++);
            if (c < lo || c > hi) throw NotJson{};
            lo = 0x80;
            hi = 0xBF;
        }
    }

    const char* p_;
    const char* end_;
    std::string scratch_;
};

// ---- values ----------------------------------------------------------------------------

// null, else the value's own reading; anything else is passed over as wrong.
template <class Read> Got valueOrNull(Cursor& c, Read read) {
    if (c.peek() == 'n') {
        c.literal("null");
        return Got::null;
    }
    return read() ? Got::value : Got::wrong;
}

Got text(Cursor& c, QString& out) {
    return valueOrNull(c, [&] {
        if (!c.take('"')) {
            c.skip();
            return false;
        }
        bool ascii;
        const std::string_view s = c.text(ascii);
        out = ascii ? QString::fromLatin1(s.data(), qsizetype(s.size())) : QString::fromUtf8(s.data(), qsizetype(s.size()));
        return true;
    });
}

Got boolean(Cursor& c, bool& out) {
    return valueOrNull(c, [&] {
        const char first = c.peek();
        if (first == 't') c.literal("true");
        else if (first == 'f') c.literal("false");
        else {
            c.skip();
            return false;
        }
        out = first == 't';
        return true;
    });
}

// An integer of 64 bits; a real only when it is whole and well inside that range.
Got integer(Cursor& c, int64_t& out) {
    return valueOrNull(c, [&] {
        const char first = c.peek();
        if (first != '-' && (first < '0' || first > '9')) {
            c.skip();
            return false;
        }
        const Cursor::Number n = c.number();
        switch (n.kind) {
        case Cursor::NumberKind::integer: out = n.integer; return true;
        case Cursor::NumberKind::unsignedInteger:
            if (n.unsignedInteger > uint64_t(std::numeric_limits<int64_t>::max())) return false;
            out = int64_t(n.unsignedInteger);
            return true;
        case Cursor::NumberKind::real:
            if (std::floor(n.real) != n.real || std::fabs(n.real) >= 9.0e15) return false;
            out = int64_t(n.real);
            return true;
        }
        return false;
    });
}

// The canonical 8-4-4-4-12 form in either case.
Got uuid(Cursor& c, QUuid& out) {
    return valueOrNull(c, [&] {
        if (!c.take('"')) {
            c.skip();
            return false;
        }
        bool ascii;
        const std::string_view s = c.text(ascii);
        const QUuid id = s.size() == 36 ? QUuid::fromString(QLatin1StringView(s.data(), qsizetype(s.size()))) : QUuid();
        if (id.isNull() && s != "00000000-0000-0000-0000-000000000000") return false;
        out = id;
        return true;
    });
}

// An object, each key handed to `field` with the cursor on its value, which it reads or skips.
template <class Field> Got object(Cursor& c, Field field) {
    return valueOrNull(c, [&] {
        if (!c.take('{')) {
            c.skip();
            return false;
        }
        if (c.take('}')) return true;
        for (;;) {
            c.expect('"');
            bool ascii;
            if (!field(c.text(ascii))) {
                c.expect(':');
                c.skip();
            }
            if (c.take(',')) continue;
            c.expect('}');
            return true;
        }
    });
}

// A list whose every element `element` reads (a null element is wrong).
template <class T, class Element> Got list(Cursor& c, std::vector<T>& out, Element element) {
    return valueOrNull(c, [&] {
        if (!c.take('[')) {
            c.skip();
            return false;
        }
        out.clear();
        if (c.take(']')) return true;
        bool ok = true;
        for (;;) {
            T item{};
            if (element(c, item) == Got::value) out.push_back(std::move(item));
            else ok = false;
            if (c.take(',')) continue;
            c.expect(']');
            return ok;
        }
    });
}

// Which of `names` the key is (names.size() for none).
template <size_t N> size_t keyIndex(std::string_view key, const std::string_view (&names)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (key.size() == names[i].size() && !key.empty() && key[0] == names[i][0] && key == names[i]) return i;
    return N;
}

bool required(Got g) { return g == Got::value; }
bool optional(Got g) { return g != Got::wrong; }

// An object whose keys are `names`: `read(i)` reads the value of names[i] into its slot; other
// keys are passed over. Gives the object's own outcome; the slots say what each key gave.
template <size_t N, class Read> Got record(Cursor& c, const std::string_view (&names)[N], Got (&got)[N], Read read) {
    return object(c, [&](std::string_view key) {
        const size_t i = keyIndex(key, names);
        if (i == N) return false;
        c.expect(':');
        got[i] = read(i);
        return true;
    });
}

// ---- records ---------------------------------------------------------------------------

Got prize(Cursor& c, ZidedPrize& p) {
    static constexpr std::string_view names[] = {"id", "label", "color", "eliminated"};
    Got got[4]{};
    const Got g = record(c, names, got, [&](size_t i) {
        switch (i) {
        case 0: return uuid(c, p.id);
        case 1: return text(c, p.label);
        case 2: return text(c, p.color);
        default: return boolean(c, p.eliminated);
        }
    });
    if (g != Got::value) return g;
    for (const Got k : got)
        if (!required(k)) return Got::wrong;
    return Got::value;
}

Got box(Cursor& c, ZidedBox& b) {
    static constexpr std::string_view names[] = {"number", "opened", "label"};
    Got got[3]{};
    QString label;
    const Got g = record(c, names, got, [&](size_t i) {
        switch (i) {
        case 0: return integer(c, b.number);
        case 1: return boolean(c, b.opened);
        default: return text(c, label);
        }
    });
    if (g != Got::value) return g;
    if (!required(got[0]) || !required(got[1]) || !optional(got[2])) return Got::wrong;
    b.label = got[2] == Got::value ? std::optional(label) : std::nullopt;
    return Got::value;
}

Got board(Cursor& c, ZidedBoard& b) {
    enum Key {
        title, onAir, reveal, assigned, columns, prizes, boxes, revealing, revealingLabel, canUndo,
        offerText, offerState, offerPendingColor, offerAcceptedColor, count
    };
    static constexpr std::string_view names[count] = {
        "title", "onAir", "reveal", "assigned", "columns", "prizes", "boxes", "revealing", "revealingLabel",
        "canUndo", "offerText", "offerState", "offerPendingColor", "offerAcceptedColor"};
    Got got[count]{};
    int64_t revealingNumber = 0;
    QString revealingText;
    const Got g = record(c, names, got, [&](size_t i) {
        switch (Key(i)) {
        case title: return text(c, b.title);
        case onAir: return boolean(c, b.onAir);
        case reveal: return boolean(c, b.reveal);
        case assigned: return boolean(c, b.assigned);
        case columns: return integer(c, b.columns);
        case prizes: return list(c, b.prizes, prize);
        case boxes: return list(c, b.boxes, box);
        case revealing: return integer(c, revealingNumber);
        case revealingLabel: return text(c, revealingText);
        case canUndo: return boolean(c, b.canUndo);
        case offerText: return text(c, b.offerText);
        case offerState: return text(c, b.offerState);
        case offerPendingColor: return text(c, b.offerPendingColor);
        case offerAcceptedColor:
        case count: break;
        }
        return text(c, b.offerAcceptedColor);
    });
    if (g != Got::value) return g;
    for (int k = 0; k < count; ++k) {
        const bool maybe = k == revealing || k == revealingLabel;
        if (!(maybe ? optional(got[k]) : required(got[k]))) return Got::wrong;
    }
    b.revealing = got[revealing] == Got::value ? std::optional(revealingNumber) : std::nullopt;
    b.revealingLabel = got[revealingLabel] == Got::value ? std::optional(revealingText) : std::nullopt;
    return Got::value;
}

Got roleKind(Cursor& c, ZidedRole::Kind& kind) {
    return valueOrNull(c, [&] {
        if (!c.take('"')) {
            c.skip();
            return false;
        }
        bool ascii;
        const std::string_view s = c.text(ascii);
        if (s == "waiting") kind = ZidedRole::Kind::waiting;
        else if (s == "board") kind = ZidedRole::Kind::board;
        else if (s == "show") kind = ZidedRole::Kind::show;
        else return false;
        return true;
    });
}

Got role(Cursor& c, ZidedRole& r) {
    static constexpr std::string_view names[] = {"kind", "cueID"};
    Got got[2]{};
    QUuid cue;
    const Got g = record(c, names, got, [&](size_t i) { return i == 0 ? roleKind(c, r.kind) : uuid(c, cue); });
    if (g != Got::value) return g;
    if (!required(got[0]) || !optional(got[1])) return Got::wrong;
    r.cueID = got[1] == Got::value ? std::optional(cue) : std::nullopt;
    return Got::value;
}

Got show(Cursor& c, ZidedShow& s) {
    static constexpr std::string_view names[] = {"standby", "onAir"};
    Got got[2]{};
    QString standby;
    const Got g = record(c, names, got, [&](size_t i) { return i == 0 ? text(c, standby) : list(c, s.onAir, text); });
    if (g != Got::value) return g;
    if (!optional(got[0]) || !required(got[1])) return Got::wrong;
    s.standby = got[0] == Got::value ? std::optional(standby) : std::nullopt;
    return Got::value;
}

Got state(Cursor& c, ZidedState& s) {
    static constexpr std::string_view names[] = {"dorbel", "showName", "role", "missing", "board", "show"};
    Got got[6]{};
    ZidedBoard b;
    ZidedShow sh;
    // A key given again is read afresh: the last one counts, whole.
    const Got g = record(c, names, got, [&](size_t i) {
        switch (i) {
        case 0: return text(c, s.dorbel);
        case 1: return text(c, s.showName);
        case 2: return role(c, s.role = ZidedRole());
        case 3: return boolean(c, s.missing);
        case 4: return board(c, b = ZidedBoard());
        default: return show(c, sh = ZidedShow());
        }
    });
    if (g != Got::value) return g;
    for (int i = 0; i < 4; ++i)
        if (!required(got[i])) return Got::wrong;
    if (!optional(got[4]) || !optional(got[5])) return Got::wrong;
    s.board = got[4] == Got::value ? std::optional(std::move(b)) : std::nullopt;
    s.show = got[5] == Got::value ? std::optional(std::move(sh)) : std::nullopt;
    return Got::value;
}

}  // namespace

std::optional<ZidedState> ZidedState::decode(QByteArrayView bytes) {
    try {
        Cursor c(bytes.data(), bytes.data() + bytes.size());
        c.byteOrderMark();
        ZidedState s;
        const Got g = state(c, s);
        c.atEnd();
        if (g == Got::value) return s;
    } catch (const NotJson&) {
    }
    return std::nullopt;
}

}  // namespace zevor::zided
