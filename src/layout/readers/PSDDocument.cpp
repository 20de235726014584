/*
 * Extracts the layers of a Photoshop document, with their names, frames, visibility, vector
 * outlines and groups, and skips the pixels. A path or a block of bytes becomes a ByteSource, over
 * which a Reader walks the header and sections in file order. readRecords collects the raw layer
 * records, and groupPass then turns their divider marks into a group tree. Reads past the end
 * throw an internal Truncated, which becomes a PSDReadError at the public entry unless a single
 * damaged name or outline can be dropped instead.
 */
#include "layout/readers/PSDDocument.h"

#include "layout/readers/ByteSource.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace zevor {

PSDReadError PSDReadError::notPSD() {
    return {Kind::notPSD, QStringLiteral("Il file non è un documento Photoshop.")};
}

PSDReadError PSDReadError::truncated() {
    return {Kind::truncated, QStringLiteral("Il file Photoshop è incompleto o danneggiato.")};
}

PSDReadError PSDReadError::tooDeep() {
    return {Kind::tooDeep, QStringLiteral("Il file Photoshop ha troppi gruppi uno dentro l'altro (al massimo %1).")
                               .arg(PSDDocument::kMaxGroupDepth)};
}

// Climbs from the layer's group to the root and prepends each name, so the outermost group comes
// first. An index of -1 or past the list ends the climb. It terminates because a parent is added
// before its children and so has a smaller index.
QStringList PSDDocument::groupPath(const PSDLayer& layer) const {
    QStringList out;
    for (int g = layer.group; g >= 0 && size_t(g) < groups.size(); g = groups[size_t(g)].parent)
        out.prepend(groups[size_t(g)].name);
    return out;
}

// Adds a new group for each name, even if one of that name exists, and returns the innermost
// index. On an empty list, {"A", "B"} puts A at 0 with depth 0 and B at 1 with parent 0 and depth
// 1, and returns 1. An empty path returns -1, meaning no group.
int PSDDocument::addGroupPath(const QStringList& path) {
    int parent = -1;
    for (const QString& name : path) {
        groups.push_back({name, parent, parent < 0 ? 0 : groups[size_t(parent)].depth + 1});
        parent = int(groups.size()) - 1;
    }
    return parent;
}

QString decodeMacRoman(QByteArrayView bytes) {
    static constexpr std::array<char16_t, 128> kHigh = {
        0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
        0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
        0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
        0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
        0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
        0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
        0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
        0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
        0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
        0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // char may be signed, and a byte above 0x7F would then give a negative index. Bytes below
        // 0x80 are ASCII and are kept; the others index the 128 entries from zero.
        const auto b = uint8_t(c);
        out.append(QChar(b < 0x80 ? char16_t(b) : kHigh[b - 0x80]));
    }
    return out;
}

namespace {

// Signals a read past the end or a failed one. It stays inside this file: readRecords catches it
// around optional parts, and fromSource turns the rest into PSDReadError::truncated.
struct Truncated {};

// Bounded big-endian reads over the source: every read checks
// `need > size - position` in unsigned 64-bit arithmetic and throws without
// moving.
class Reader {
public:
    explicit Reader(ByteSource& source) : src_(source), size_(source.size()) {}

    uint64_t pos() const { return pos_; }
    uint64_t size() const { return size_; }

    void seek(uint64_t to) {
        // The size itself is a valid target, as a section may end exactly where the file does.
        if (to > size_) throw Truncated{};
        pos_ = to;
    }
    void skip(uint64_t n) {
        // pos_ never exceeds size_, so the subtraction cannot wrap, whereas pos_ + n could.
        if (n > size_ - pos_) throw Truncated{};
        pos_ += n;
    }
    void skipSigned(int64_t n) {
        if (n < 0) throw Truncated{};
        skip(uint64_t(n));
    }
    uint8_t u8() { return uint8_t(be<1>()); }
    uint16_t u16() { return uint16_t(be<2>()); }
    uint32_t u32() { return uint32_t(be<4>()); }
    uint64_t u64() { return be<8>(); }
    int32_t s32() { return int32_t(u32()); }
    uint64_t length64() {
        const uint64_t v = u64();
        // A length larger than the whole file is refused here, which also keeps a later sum of
        // position and length from wrapping.
        if (v > size_) throw Truncated{};
        return v;
    }
    QByteArray bytes(uint64_t n) {
        // Checked before the allocation, so a damaged length field cannot ask for more memory than
        // the file has bytes left.
        if (n > size_ - pos_) throw Truncated{};
        QByteArray b(qsizetype(n), Qt::Uninitialized);
        if (!src_.readAt(pos_, b.data(), size_t(n))) throw Truncated{};
        pos_ += n;
        return b;
    }
    QString ascii4() {
        const QByteArray b = bytes(4);
        return QString::fromLatin1(b);
    }
    // `count` big-endian UTF-16 units; trailing zero units dropped.
    QString utf16(uint64_t count) {
        // Divides the remaining bytes instead of doubling count, which could overflow.
        if (count > (size_ - pos_) / 2) throw Truncated{};
        QByteArray b = bytes(count * 2);
        qsizetype units = b.size() / 2;
        while (units > 0 && b[2 * units - 2] == 0 && b[2 * units - 1] == 0) --units;
        b.truncate(units * 2);
        auto decode = QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Default);
        return decode(b);
    }

private:
    template <int N> uint64_t be() {
        if (uint64_t(N) > size_ - pos_) throw Truncated{};
        unsigned char b[N];
        if (!src_.readAt(pos_, reinterpret_cast<char*>(b), N)) throw Truncated{};
        pos_ += N;
        uint64_t v = 0;
        // The first byte ends up highest: 01 02 gives 0x0102, or 258.
        for (int i = 0; i < N; ++i) v = (v << 8) | b[i];
        return v;
    }

    ByteSource& src_;
    uint64_t size_;
    uint64_t pos_ = 0;
};

bool isSignature(const QString& s) { return s == QLatin1String("8BIM") || s == QLatin1String("8B64"); }

// Keys whose length field is 8 bytes in a large document.
bool hasLongLength(const QString& key, bool inRecords) {
    static const char* const kKeys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                        "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    for (const char* k : kKeys) {
        // Outside the layer records this key has a four-byte length even in a large document.
        if (!inRecords && key == QLatin1String("LMsk")) return false;
        if (key == QLatin1String(k)) return true;
    }
    return false;
}

// One point of a path with its two handles: before shapes the curve arriving at the anchor, after
// the curve leaving it.
struct Knot {
    QPointF before, anchor, after;
};

QPointF bezier(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t) {
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Reads the path records up to end, keeps the subpath with the most knots and flattens it into
// points in document pixels. Gives none when fewer than two knots or no more than two points
// result. It may stop short of end, so the caller has to seek there itself.
std::optional<std::vector<QPointF>> vectorOutline(Reader& r, uint64_t end, int width, int height) {
    // The version and the flags, four bytes each, come before the path records.
    r.skip(8);
    std::vector<std::vector<Knot>> subpaths;
    std::vector<Knot> current;
    // Coordinates are fixed-point numbers with 24 fraction bits, where 1.0 is the full side of the
    // document. A stored 1 << 23 is one half, so at a width of 1920 it becomes 960.
    const double scaleX = double(width) / double(1 << 24), scaleY = double(height) / double(1 << 24);
    while (end >= r.pos() && end - r.pos() >= 26) {
        const uint16_t selector = r.u16();
        // Knots of closed paths (1, 2) and of open paths (4, 5) have the same layout of three
        // points and are treated alike.
        if (selector == 1 || selector == 2 || selector == 4 || selector == 5) {
            QPointF p[3];
            for (auto& q : p) {
                // The file stores the vertical coordinate before the horizontal one.
                const double v = r.s32(), h = r.s32();
                q = QPointF(h * scaleX, v * scaleY);
            }
            current.push_back({p[0], p[1], p[2]});
        } else {
            // Selectors 0 and 3 announce a new subpath, so the knots gathered so far are complete.
            // Other records are skipped without ending the subpath.
            if ((selector == 0 || selector == 3) && !current.empty()) {
                subpaths.push_back(std::move(current));
                current.clear();
            }
            r.skip(24);
        }
    }
    if (!current.empty()) subpaths.push_back(std::move(current));
    const std::vector<Knot>* best = nullptr;
    for (const auto& s : subpaths)
        if (!best || s.size() > best->size()) best = &s;
    if (!best || best->size() < 2) return std::nullopt;
    std::vector<QPointF> out;
    const size_t n = best->size();
    for (size_t k = 0; k < n; ++k) {
        const Knot& a = (*best)[k];
        // The modulo joins the last knot to the first, so an open path is closed too.
        const Knot& b = (*best)[(k + 1) % n];
        out.push_back(a.anchor);
        // An edge counts as curved when a handle lies at least half a pixel from its anchor. It
        // then gets seven inner points at t = 1/8 to 7/8; a straight edge adds its anchor alone.
        if (distance(a.after, a.anchor) >= 0.5 || distance(b.before, b.anchor) >= 0.5)
            for (int i = 1; i <= 7; ++i) out.push_back(bezier(a.anchor, a.after, b.before, b.anchor, i / 8.0));
    }
    if (out.size() <= 2) return std::nullopt;
    return out;
}

// A raw record before grouping. A divider of 3 marks the end of a group, 1 or 2 its folder record,
// and any other value an ordinary layer.
struct Record {
    PSDLayer layer;
    int divider = 0;
};

std::vector<Record> readRecords(Reader& r, bool large, int width, int height) {
    // The count is signed and a negative one only carries a flag about transparency: 0xFFFD is -3
    // and means three layers.
    const int count = std::abs(int(int16_t(r.u16())));
    std::vector<Record> records;
    records.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Record rec;
        PSDLayer& l = rec.layer;
        l.top = r.s32();
        l.left = r.s32();
        l.bottom = r.s32();
        l.right = r.s32();
        const uint16_t channels = r.u16();
        // Each channel entry is a two-byte id and a length of four bytes, or eight in a large
        // document.
        r.skip(uint64_t(channels) * (large ? 10 : 6));
        r.skip(10);
        // The bit is set when the layer is hidden.
        l.visible = (r.u8() & 0x02) == 0;
        r.skip(1);
        const uint32_t extraLength = r.u32();
        // Fixed before the inner parts are read, as it is the one reliable start of the next
        // record. The sum is 64-bit and cannot wrap.
        const uint64_t extraEnd = r.pos() + extraLength;
        r.skip(r.u32());  // layer mask data
        r.skip(r.u32());  // blending ranges
        const uint8_t nameLength = r.u8();
        QString name = decodeMacRoman(r.bytes(nameLength));
        // The length byte, the name and its padding together fill a multiple of four. A name of 5
        // bytes skips 8 - 5 - 1 = 2, and one of 3 bytes skips none.
        r.skip(((nameLength / 4) * 4 + 4) - nameLength - 1);
        // Twelve bytes are the smallest block: signature, key and a four-byte length. A shorter
        // rest is padding.
        while (extraEnd >= r.pos() && extraEnd - r.pos() >= 12) {
            if (!isSignature(r.ascii4())) break;
            const QString key = r.ascii4();
            const uint64_t length = large && hasLongLength(key, true) ? r.length64() : r.u32();
            const uint64_t start = r.pos();
            // A block running past the extra data ends this layer's blocks.
            if (length > extraEnd - std::min(extraEnd, start)) break;
            const uint64_t end = start + length;
            if (key == QLatin1String("luni")) {
                const uint32_t units = r.u32();
                // Characters past the block are not this layer's name.
                if (units <= (end - std::min(end, r.pos())) / 2) {
                    try {
                        const QString unicode = r.utf16(units);
                        // The Unicode name replaces the Mac Roman one, which stays when this block
                        // is empty or cannot be read.
                        if (!unicode.isEmpty()) name = unicode;
                    } catch (const Truncated&) {
                    }
                }
            } else if (key == QLatin1String("lsct") || key == QLatin1String("lsdk")) {
                rec.divider = int(r.u32());
            } else if (key == QLatin1String("vmsk") || key == QLatin1String("vsms")) {
                try {
                    l.outline = vectorOutline(r, end, width, height);
                } catch (const Truncated&) {
                    // A damaged path costs the layer its outline, not the document its layers. The
                    // seek to end below puts the reader back in place.
                    l.outline.reset();
                }
            }
            // Done for every block, known or not, so that it does not matter how much of it was
            // read above.
            r.seek(end);
            if ((end & 1) && end < extraEnd) r.skip(1);
        }
        r.seek(extraEnd);
        // Blanks and tabs only; other white space is part of the name.
        qsizetype from = 0, to = name.size();
        auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
        while (from < to && blank(name[from])) ++from;
        while (to > from && blank(name[to - 1])) --to;
        l.name = name.mid(from, to - from);
        records.push_back(std::move(rec));
    }
    return records;
}

// Group end markers precede a group's contents in file order and its folder
// record follows them, carrying the name. A folder record names the group it
// closes and every group closed earlier at its depth still without a name.
std::vector<PSDLayer> groupPass(std::vector<Record>& records, std::vector<PSDGroup>& groups) {
    std::vector<PSDLayer> layers;
    std::vector<int> open;                 // innermost last
    std::vector<std::vector<int>> unnamed;  // closed groups without a name, by depth
    // For an end marker, layer X and folder "G" in file order, the marker opens group 0, X is put
    // in it, and the folder closes the group and names it G.
    for (Record& rec : records) {
        if (rec.divider == 3) {
            // Tested before opening, so the depth of a stored group stays below the limit.
            if (open.size() >= size_t(PSDDocument::kMaxGroupDepth)) throw PSDReadError::tooDeep();
            groups.push_back({QString(), open.empty() ? -1 : open.back(), int(open.size())});
            open.push_back(int(groups.size()) - 1);
        } else if (rec.divider == 1 || rec.divider == 2) {
            // A folder record with no open group closes nothing, yet may still name groups waiting
            // at the top level.
            if (!open.empty()) {
                const int g = open.back();
                open.pop_back();
                if (unnamed.size() <= open.size()) unnamed.resize(open.size() + 1);
                unnamed[open.size()].push_back(g);
            }
            const size_t depth = open.size();
            if (!rec.layer.name.isEmpty() && depth < unnamed.size()) {
                for (int g : unnamed[depth]) groups[size_t(g)].name = rec.layer.name;
                unnamed[depth].clear();
            }
        } else {
            rec.layer.group = open.empty() ? -1 : open.back();
            layers.push_back(std::move(rec.layer));
        }
    }
    // The file lists layers from the bottom up; the result starts with the topmost. Groups keep
    // their order because the layers refer to them by index.
    std::reverse(layers.begin(), layers.end());
    return layers;
}

// Reads the sections strictly in file order, since each one's position follows from the lengths
// before it. The records are complete before groupPass runs.
PSDDocument readDocument(Reader& r) {
    PSDDocument doc;
    const QByteArray signature = r.bytes(4);
    if (signature != "8BPS") throw PSDReadError::notPSD();
    const uint16_t version = r.u16();
    if (version != 1 && version != 2) throw PSDReadError::notPSD();
    // Version 2 is the large format, in which several lengths take eight bytes instead of four.
    const bool large = version == 2;
    r.skip(6);
    r.u16();
    // Height comes before width in the header.
    doc.height = r.s32();
    doc.width = r.s32();
    r.skip(4);
    r.skip(r.u32());  // colour mode data
    r.skip(r.u32());  // image resources
    const uint64_t sectionLength = large ? r.length64() : r.u32();
    // A file without a layer section is valid: it yields the canvas size and no layers.
    if (sectionLength == 0) return doc;
    const uint64_t sectionEnd = r.pos() + sectionLength;
    const uint64_t infoLength = large ? r.length64() : r.u32();
    std::vector<Record> records;
    if (infoLength != 0) {
        records = readRecords(r, large, doc.width, doc.height);
    } else {
        // An empty layer info is normal for documents with 16 or 32 bits per channel, whose layers
        // sit in a tagged block further on.
        r.skip(r.u32());  // global layer mask
        while (sectionEnd >= r.pos() && sectionEnd - r.pos() >= 12) {
            const uint64_t at = r.pos();
            if (!isSignature(r.ascii4())) {
                // No signature here, so the search moves on by one byte from where it started;
                // this steps over padding between blocks.
                r.seek(at + 1);
                continue;
            }
            const QString key = r.ascii4();
            const uint64_t length = large && hasLongLength(key, false) ? r.length64() : r.u32();
            const uint64_t start = r.pos();
            if (length > sectionEnd - std::min(sectionEnd, start)) break;
            if (length > 0 && (key == QLatin1String("Lr16") || key == QLatin1String("Lr32") ||
                               key == QLatin1String("Layr"))) {
                // The content of these blocks starts directly with the layer count, just like the
                // layer info above.
                records = readRecords(r, large, doc.width, doc.height);
                break;
            }
            r.seek(start + length);
        }
    }
    doc.layers = groupPass(records, doc.groups);
    return doc;
}

}  // namespace

PSDDocument PSDDocument::fromSource(ByteSource& source) {
    Reader r(source);
    try {
        // PSDReadError for a foreign file or for too deep groups passes through unchanged; only
        // Truncated is translated.
        return readDocument(r);
    } catch (const Truncated&) {
        throw PSDReadError::truncated();
    }
}

PSDDocument PSDDocument::fromBytes(QByteArrayView bytes) {
    // The source points into bytes without copying them, and both are needed only until this call
    // returns.
    auto source = ByteSource::memory(bytes.data(), size_t(bytes.size()));
    return fromSource(*source);
}

PSDDocument PSDDocument::read(const QString& path) {
    std::unique_ptr<ByteSource> source;
    try {
        source = ByteSource::openFile(path);
    } catch (const FileOpenError& e) {
        // Keeps the text of the failed opening, so callers have a single error type to handle.
        throw PSDReadError{PSDReadError::Kind::unreadable, e.description};
    }
    return fromSource(*source);
}

}  // namespace zevor
