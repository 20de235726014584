// The state written straight to compact JSON text: a board tablet's state is written at every
// change, and the general JSON tree costs more than the text itself. The bytes are those of the
// tree's compact form (keys in byte order, the same escapes), which the messages test checks.
#include "zided/ZidedMessages.h"

#include <cstdio>
#include <string>

namespace zevor::zided {

namespace {

// Builds JSON through one flag: first_ is true just after an opening bracket, and comma() writes a
// separator whenever it is false. Callers pair key() with exactly one value inside objects and
// call element() before each array item; the value writers add no comma themselves. An empty array
// comes out as [], and the key after it still gets its comma, because close() clears the flag.
class Text {
public:
    // The reserve is only a first capacity; longer text makes the string grow.
    explicit Text(size_t reserve) { out_.reserve(reserve); }

    // The name is copied without escaping, so it must be plain text with no quote, backslash or
    // control character, as the literals passed below are.
    void key(const char* name) {
        comma();
        out_ += '"';
        out_ += name;
        out_ += "\":";
        first_ = false;
    }
    // No comma is written here: key() or element() has already placed it. Setting first_ lets the
    // first member inside follow the bracket directly.
    void open(char c) {
        out_ += c;
        first_ = true;
    }
    void close(char c) {
        out_ += c;
        first_ = false;
    }
    void element() {
        comma();
        first_ = false;
    }
    void boolean(bool b) { out_ += b ? "true" : "false"; }
    void integer(int64_t n) { out_ += std::to_string(n); }
    void text(const QString& s) {
        // Plain ASCII with nothing to escape (most texts) is copied without a UTF-8 copy first.
        const QChar* d = s.constData();
        const qsizetype n = s.size();
        qsizetype plain = 0;
        while (plain < n) {
            const char16_t c = d[plain].unicode();
            // Units from 0x80 up leave this path because they need more than one byte in UTF-8.
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
            ++plain;
        }
        if (plain == n) {
            // One resize makes room for the characters and both quotes: 5 characters add 7 bytes,
            // and an empty string adds 2, giving "".
            const size_t at = out_.size();
            out_.resize(at + size_t(n) + 2);
            char* w = out_.data() + at;
            *w++ = '"';
            // Narrowing to char loses nothing, since the scan above found each unit below 0x80.
            for (qsizetype i = 0; i < n; ++i) *w++ = char(d[i].unicode());
            *w = '"';
            return;
        }
        const QByteArray utf8 = s.toUtf8();
        const char* p = utf8.constData();
        const char* end = p + utf8.size();
        out_ += '"';
        // Runs that need no escape are copied whole.
        const char* run = p;
        for (; p != end; ++p) {
            // The unsigned type matters: bytes of a multi-byte UTF-8 character are 0x80 or more
            // and must pass as ordinary text, while a signed char would make them negative and
            // send them to the escapes.
            const auto c = static_cast<unsigned char>(*p);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            // Flushes what came before the escaped byte and restarts the run after it. For a"b
            // this appends a, then the escaped quote, and the append after the loop adds b.
            out_.append(run, size_t(p - run));
            run = p + 1;
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default: {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out_ += buf;
            }
            }
        }
        out_.append(run, size_t(end - run));
        out_ += '"';
    }
    // Upper case, without braces: 8-4-4-4-12.
    void uuid(const QUuid& id) {
        static const char digits[] = "0123456789ABCDEF";
        const QByteArray bytes = id.toRfc4122();
        // Two quotes, 32 hex digits and 4 hyphens make exactly 38; there is no terminator, so the
        // append passes the length.
        char buf[38];
        size_t at = 0;
        buf[at++] = '"';
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) buf[at++] = '-';
            const auto b = static_cast<unsigned char>(bytes[i]);
            // High half first: 0xA7 gives A, then 7.
            buf[at++] = digits[b >> 4];
            buf[at++] = digits[b & 15];
        }
        buf[at++] = '"';
        out_.append(buf, at);
    }
    // The bytes are copied, so the result outlives this object.
    QByteArray take() const { return QByteArray(out_.data(), qsizetype(out_.size())); }

private:
    void comma() {
        if (!first_) out_ += ',';
    }
    std::string out_;
    bool first_ = true;
};

const char* roleKind(ZidedRole::Kind k) {
    switch (k) {
    case ZidedRole::Kind::board: return "board";
    case ZidedRole::Kind::show: return "show";
    case ZidedRole::Kind::waiting: break;
    }
    // Reached by the waiting kind, and by a value that matches none of the cases.
    return "waiting";
}

// Keys in byte order, as the tree writes them.
void write(Text& t, const ZidedRole& r) {
    t.open('{');
    if (r.cueID) {
        t.key("cueID");
        t.uuid(*r.cueID);
    }
    t.key("kind");
    t.text(QString::fromLatin1(roleKind(r.kind)));
    t.close('}');
}

// An unset optional leaves its key out instead of writing null. The order of the calls is the
// order of the output, so a new field must go in at its sorted place: offerText stands before
// onAir because f sorts before n.
void write(Text& t, const ZidedBoard& b) {
    t.open('{');
    t.key("assigned");
    t.boolean(b.assigned);
    t.key("boxes");
    t.open('[');
    for (const ZidedBox& box : b.boxes) {
        t.element();
        t.open('{');
        if (box.label) {
            t.key("label");
            t.text(*box.label);
        }
        t.key("number");
        t.integer(box.number);
        t.key("opened");
        t.boolean(box.opened);
        t.close('}');
    }
    t.close(']');
    t.key("canUndo");
    t.boolean(b.canUndo);
    t.key("columns");
    t.integer(b.columns);
    t.key("offerAcceptedColor");
    t.text(b.offerAcceptedColor);
    t.key("offerPendingColor");
    t.text(b.offerPendingColor);
    t.key("offerState");
    t.text(b.offerState);
    t.key("offerText");
    t.text(b.offerText);
    t.key("onAir");
    t.boolean(b.onAir);
    t.key("prizes");
    t.open('[');
    for (const ZidedPrize& p : b.prizes) {
        t.element();
        t.open('{');
        t.key("color");
        t.text(p.color);
        t.key("eliminated");
        t.boolean(p.eliminated);
        t.key("id");
        t.uuid(p.id);
        t.key("label");
        t.text(p.label);
        t.close('}');
    }
    t.close(']');
    t.key("reveal");
    t.boolean(b.reveal);
    if (b.revealing) {
        t.key("revealing");
        t.integer(*b.revealing);
    }
    if (b.revealingLabel) {
        t.key("revealingLabel");
        t.text(*b.revealingLabel);
    }
    t.key("title");
    t.text(b.title);
    t.close('}');
}

void write(Text& t, const ZidedShow& s) {
    t.open('{');
    t.key("onAir");
    t.open('[');
    for (const QString& name : s.onAir) {
        t.element();
        t.text(name);
    }
    t.close(']');
    if (s.standby) {
        t.key("standby");
        t.text(*s.standby);
    }
    t.close('}');
}

}  // namespace

QByteArray ZidedState::encoded() const {
    // An estimate from the number of entries: 4 prizes and 6 boxes reserve 160 * 10 + 512 = 2112
    // bytes.
    Text t(board ? 160 * (board->prizes.size() + board->boxes.size()) + 512 : 256);
    t.open('{');
    if (board) {
        t.key("board");
        write(t, *board);
    }
    t.key("dorbel");
    t.text(dorbel);
    t.key("missing");
    t.boolean(missing);
    t.key("role");
    write(t, role);
    // A name that is the start of another sorts first, hence show before showName.
    if (show) {
        t.key("show");
        write(t, *show);
    }
    t.key("showName");
    t.text(showName);
    t.close('}');
    return t.take();
}

}  // namespace zevor::zided
