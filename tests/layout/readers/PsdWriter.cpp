/*
 * Builds PSD documents in memory from a Document description, and the large variant when its
 * version is 2, so tests can read files whose contents they know. write() lays down the header,
 * then the layer section, then the merged picture. records() returns the layer records and
 * collects their pixels in a second buffer, because the format wants all records before all
 * pixels. Lengths come before the data they measure, so each part is built in its own buffer
 * first.
 */
#include "PsdWriter.h"

#include <QtEndian>

#include <cmath>

namespace psdtest {

namespace {

// Appends the low bytes of v, highest first, as PSD is big-endian: 0x0102 in 2 bytes becomes 01
// 02. Negative numbers work because the cut keeps their two's complement form. The shift limits
// bytes to 8.
void put(QByteArray& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xff));
}

// Measures from the start of the buffer, so the buffer must hold only the part to align: 6 bytes
// with multiple 4 become 8, and 8 stay 8.
void pad(QByteArray& out, int multiple) {
    while (out.size() % multiple) out.append('\0');
}

// After 8 bytes of version and flags, every path record is 26 bytes: a 2 byte selector and 24
// bytes of content, zero-filled where unused.
QByteArray vectorMask(const std::vector<std::vector<Knot>>& subpaths, int width, int height) {
    QByteArray b;
    put(b, 3, 4);  // version
    put(b, 0, 4);  // flags
    QByteArray rec;
    put(rec, 6, 2);  // path fill rule
    rec.append(24, '\0');
    b += rec;
    rec.clear();
    put(rec, 8, 2);  // initial fill rule
    rec.append(24, '\0');
    b += rec;
    // Coordinates are fractions of the side with 24 fractional bits: pixel 50 of 100 is 0.5,
    // stored as 8388608. Going through int32_t keeps points left of or above the canvas negative.
    auto fixed = [](double pixels, int side) { return uint32_t(int32_t(std::lround(pixels / side * (1 << 24)))); };
    for (const auto& sub : subpaths) {
        rec.clear();
        put(rec, 0, 2);  // closed subpath length
        put(rec, sub.size(), 2);
        rec.append(22, '\0');
        b += rec;
        for (const Knot& k : sub) {
            rec.clear();
            put(rec, 2, 2);  // closed knot, unlinked
            // Each point is written with y before x; three points of 8 bytes fill the 24 bytes.
            for (QPointF p : {k.before, k.anchor, k.after}) {
                put(rec, fixed(p.y(), height), 4);
                put(rec, fixed(p.x(), width), 4);
            }
            b += rec;
        }
    }
    return b;
}

QByteArray records(const Document& doc, QByteArray& channelData) {
    const bool large = doc.version == 2;
    const int sample = doc.depth / 8;
    QByteArray out;
    const int count = int(doc.layers.size());
    // A count of 3 written as -3 becomes 0xFFFD in two bytes.
    put(out, uint16_t(doc.negativeCount ? -count : count), 2);
    for (const Layer& l : doc.layers) {
        put(out, uint32_t(l.top), 4);
        put(out, uint32_t(l.left), 4);
        put(out, uint32_t(l.bottom), 4);
        put(out, uint32_t(l.right), 4);
        // Empty or inverted rectangles count as zero size, so their channels hold only the 2 byte
        // compression code.
        const int w = std::max(0, l.right - l.left), h = std::max(0, l.bottom - l.top);
        const int channels[] = {-1, 0, 1, 2};
        put(out, 4, 2);
        for (int id : channels) {
            put(out, uint16_t(id), 2);
            // The length includes that compression code: 10 x 10 pixels at 8 bits give 102.
            // Channel -1 is transparency, filled opaque below, while the colours get a flat 0x80.
            put(out, 2 + uint64_t(w) * h * sample, large ? 8 : 4);
            put(channelData, 0, 2);  // raw
            channelData.append(qsizetype(w) * h * sample, char(id == -1 ? 0xff : 0x80));
        }
        out += "8BIMnorm";
        out.append(char(0xff));  // opacity
        out.append('\0');        // clipping
        out.append(char(l.flags));
        out.append('\0');
        QByteArray extra;
        put(extra, 0, 4);  // mask data
        put(extra, 0, 4);  // blending ranges
        // The length is a single byte, so the name must fit in 255 bytes. The 8 bytes already in
        // the buffer keep the padding below aligned to the name.
        extra.append(char(l.pascal.size()));
        extra += l.pascal;
        pad(extra, 4);
        if (l.unicode) {
            QByteArray c;
            // Counts UTF-16 units, not bytes: one letter gives 4 + 2 bytes, padded to 8.
            put(c, uint32_t(l.unicode->size()), 4);
            for (QChar ch : *l.unicode) put(c, ch.unicode(), 2);
            pad(c, 4);
            extra += block("luni", c);
        }
        if (l.divider) {
            QByteArray c;
            put(c, *l.divider, 4);
            extra += block("lsct", c);
        }
        if (!l.mask.empty()) extra += block("vmsk", vectorMask(l.mask, doc.width, doc.height));
        extra += l.moreBlocks;
        // A set extraLength replaces only the number written; the bytes that follow stay the same,
        // so a test can make the two disagree.
        put(out, l.extraLength.value_or(uint32_t(extra.size())), 4);
        out += extra;
    }
    return out;
}

// Without a merged image the picture is plain white. A given one must have the size in doc,
// because write() puts doc.width and doc.height in the header.
QByteArray mergedPicture(const Document& doc) {
    QImage img = doc.merged.value_or(QImage());
    if (img.isNull()) {
        img = QImage(doc.width, doc.height, QImage::Format_RGB32);
        img.fill(Qt::white);
    }
    const bool alpha = img.hasAlphaChannel();
    const int channels = alpha ? 4 : 3;
    const int sample = doc.depth / 8;
    // All rows of red come first, then green, blue and any alpha, as the format stores whole
    // planes.
    std::vector<QByteArray> rows;  // channel-major
    for (int c = 0; c < channels; ++c)
        for (int y = 0; y < img.height(); ++y) {
            QByteArray row;
            for (int x = 0; x < img.width(); ++x) {
                const QRgba64 p = img.pixelColor(x, y).rgba64();
                const int max = sample == 2 ? 65535 : 255;
                // Colour and alpha must be on the same scale before blending. At 8 bits, black
                // with alpha 128 gives 0 + (255 - 128) = 127.
                const int a = sample == 2 ? p.alpha() : p.alpha() >> 8;
                int v = c == 0 ? p.red() : c == 1 ? p.green() : c == 2 ? p.blue() : p.alpha();
                if (sample == 1) v >>= 8;
                // Colour blended with white where transparent, as Photoshop stores it.
                if (c < 3 && alpha) v = int(std::lround(double(v) * a / max + (max - a)));
                put(row, uint64_t(v), sample);
            }
            rows.push_back(row);
        }
    QByteArray out;
    put(out, doc.packBits ? 1 : 0, 2);
    if (!doc.packBits) {
        for (const auto& r : rows) out += r;
        return out;
    }
    std::vector<QByteArray> packed;
    for (const auto& r : rows) packed.push_back(packBits(r));
    // The packed lengths of all rows precede the first row's data, which is why every row is
    // packed beforehand.
    for (const auto& p : packed) put(out, p.size(), doc.version == 2 ? 4 : 2);
    for (const auto& p : packed) out += p;
    return out;
}

}  // namespace

// right and bottom are exclusive: the width is right - left.
Layer pixels(const QByteArray& name, int left, int top, int right, int bottom) {
    Layer l;
    l.pascal = name;
    l.left = left;
    l.top = top;
    l.right = right;
    l.bottom = bottom;
    return l;
}

// Layers are stored from the bottom up, so this marker goes before the layers of its group and
// folder() after them.
Layer groupEnd() {
    Layer l;
    l.pascal = "</Layer group>";
    l.divider = 3;
    return l;
}

Layer folder(const QByteArray& name, bool open) {
    Layer l;
    l.pascal = name;
    l.divider = open ? 1 : 2;
    return l;
}

// The length covers the content alone and nothing is padded here, so content that needs alignment
// is padded by the caller.
QByteArray block(const QByteArray& key, const QByteArray& content, bool eightByteLength) {
    QByteArray b = "8BIM" + key;
    put(b, content.size(), eightByteLength ? 8 : 4);
    return b + content;
}

// A run of n equal bytes becomes the signed byte 1 - n and the value, a literal stretch its length
// minus one and the bytes. Both stop at 128, so the header byte -128, which carries no data, does
// not occur.
QByteArray packBits(const QByteArray& row) {
    QByteArray out;
    qsizetype i = 0;
    const qsizetype n = row.size();
    while (i < n) {
        qsizetype run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            out.append(char(1 - run));
            out.append(row[i]);
            i += run;
            continue;
        }
        // The literal stretch stops just before two equal bytes and leaves them to the next round
        // as a run: "abcc" becomes 1 a b, then -1 c.
        qsizetype lit = 1;
        while (i + lit < n && lit < 128 && !(i + lit + 1 < n && row[i + lit] == row[i + lit + 1])) ++lit;
        out.append(char(lit - 1));
        out += row.mid(i, lit);
        i += lit;
    }
    return out;
}

QByteArray write(const Document& doc) {
    const bool large = doc.version == 2;
    const QImage merged = doc.merged.value_or(QImage());
    // Must agree with the channel count in mergedPicture(), or the header would announce the wrong
    // number of planes.
    const bool alpha = !merged.isNull() && merged.hasAlphaChannel();
    QByteArray out = "8BPS";
    put(out, doc.version, 2);
    out.append(6, '\0');
    put(out, alpha ? 4 : 3, 2);
    put(out, doc.height, 4);
    put(out, doc.width, 4);
    put(out, doc.depth, 2);
    put(out, 3, 2);  // RGB
    put(out, 0, 4);  // colour mode data
    put(out, 0, 4);  // image resources

    QByteArray channelData;
    // records() fills channelData, which is passed on by reference and so read only once it is
    // complete.
    QByteArray info = records(doc, channelData) + channelData;
    pad(info, 4);
    QByteArray section;
    // With a globalKey the ordinary layer info and the global mask are written with length zero,
    // and the same layer data goes into a tagged block after them.
    if (doc.globalKey.isEmpty()) {
        put(section, info.size(), large ? 8 : 4);
        section += info;
        put(section, 0, 4);  // global layer mask
    } else {
        put(section, 0, large ? 8 : 4);
        put(section, 0, 4);
        section += "8BIM" + doc.globalKey;
        put(section, info.size(), large ? 8 : 4);
        section += info;
    }
    put(out, section.size(), large ? 8 : 4);
    out += section;
    out += mergedPicture(doc);
    return out;
}

}  // namespace psdtest
