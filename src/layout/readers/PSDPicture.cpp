/*
 * Decodes the flattened picture of a version 1 or 2 file into a QImage in one forward pass.
 * decode() wraps the device in a DeviceReader, checks the header, lets transparentMerge() walk the
 * layer section for the sign of the layer count, then reads whole channel planes and interleaves
 * them into pixels. The order is fixed, since each step leaves the device where the next one
 * starts. Running out of data raises Short, which decode() turns into a null image. canRead() and
 * option() just peek, so the device is still at the header for a later read().
 */
#include "layout/readers/PSDPicture.h"

#include <QBuffer>
#include <QIODevice>
#include <QVariant>

#include <cstring>
#include <vector>

namespace zevor {

namespace {

// Thrown when the device ends early or a length runs past its section; caught in decode().
struct Short {};

class DeviceReader {
public:
    explicit DeviceReader(QIODevice* d) : d_(d) {}
    void take(char* to, qint64 n) {
        if (n < 0 || d_->read(to, n) != n) throw Short{};
    }
    // Big-endian number of n bytes, n being at most 8 because of the buffer: the bytes 01 02 give
    // 258.
    uint64_t be(int n) {
        unsigned char b[8];
        take(reinterpret_cast<char*>(b), n);
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | b[i];
        return v;
    }
    void skip(uint64_t n) {
        // Sequential devices (a pipe) have no size; a file is sought.
        if (!d_->isSequential()) {
            // n is compared while still unsigned, so a huge 64-bit length is refused before the
            // cast to qint64 could make it negative.
            if (n > uint64_t(d_->size() - d_->pos()) || !d_->seek(d_->pos() + qint64(n))) throw Short{};
            return;
        }
        char buf[4096];
        while (n > 0) {
            // Discards block by block: 10000 bytes go as 4096, 4096 and 1808.
            const qint64 step = qint64(std::min<uint64_t>(n, sizeof buf));
            take(buf, step);
            n -= uint64_t(step);
        }
    }
    // Remaining bytes when known; a hostile row count cannot ask for more.
    bool mayHold(uint64_t n) const { return d_->isSequential() || n <= uint64_t(d_->size() - d_->pos()); }

private:
    QIODevice* d_;
};

// Reads the layer and mask section up to its end and says whether its
// layer count is negative, in the layer information or, when that is empty,
// in a global block of layers.
bool transparentMerge(DeviceReader& r, bool large) {
    const uint64_t length = r.be(large ? 8 : 4);
    if (length == 0) return false;
    uint64_t used = 0;
    auto take = [&](int n) {
        // `used` stays at or below `length`, so the difference cannot wrap; a field crossing the
        // end of the section is an error.
        if (uint64_t(n) > length - used) throw Short{};
        used += uint64_t(n);
        return r.be(n);
    };
    bool negative = false;
    const uint64_t info = take(large ? 8 : 4);
    if (info >= 2) {
        // The count is a signed 16-bit value: FFFD is -3, hence negative. Its two bytes are part
        // of `info`, which leaves info - 2 to skip.
        negative = int16_t(take(2)) < 0;
        if (info - 2 > length - used) throw Short{};
        r.skip(info - 2);
        used += info - 2;
    } else if (info == 0 && length - used >= 4) {
        const uint64_t mask = take(4);
        if (mask > length - used) throw Short{};
        r.skip(mask);
        used += mask;
        // 12 bytes are the shortest block header: signature, key and a four-byte length.
        while (length - used >= 12) {
            const uint64_t signature = take(4);
            if (signature != 0x3842494D && signature != 0x38423634) break;  // "8BIM", "8B64"
            const uint64_t key = take(4);
            const bool layers = key == 0x4C723136 || key == 0x4C723332 || key == 0x4C617972;  // Lr16, Lr32, Layr
            // In a large document these keys carry an eight-byte length. Reading four bytes
            // instead would put the walk out of step with the blocks that follow.
            const bool longLength = large && (layers || key == 0x4D743136 || key == 0x4D743332 || key == 0x4D74726E ||
                                              key == 0x416C7068 || key == 0x464D736B || key == 0x6C6E6B32 ||
                                              key == 0x46456964 || key == 0x46586964 || key == 0x50785344);
            const uint64_t n = take(longLength ? 8 : 4);
            // A block longer than the rest of the section ends the search without failing; the
            // skip at the end still works from `used`.
            if (n > length - used) break;
            if (layers && n >= 2) {
                negative = int16_t(take(2)) < 0;
                r.skip(n - 2);
                used += n - 2;
                break;
            }
            r.skip(n);
            used += n;
        }
    }
    // Passes over whatever was not looked at, because decode() reads the compression field right
    // after the section.
    r.skip(length - used);
    return negative;
}

// Unpacks one PackBits row to exactly outSize bytes. A control byte n from 0 to 127 copies the
// next n + 1 bytes, one from -1 to -127 repeats the next byte 1 - n times, and -128 does nothing:
// FE AA 02 01 02 03 gives AA AA AA 01 02 03. A run crossing the end of the row or of the input
// fails; input left over once the row is full is ignored.
bool unpackBits(const char* in, size_t inSize, unsigned char* out, size_t outSize) {
    size_t i = 0, o = 0;
    while (o < outSize) {
        if (i >= inSize) return false;
        const int n = int(int8_t(in[i++]));
        if (n >= 0) {
            const size_t count = size_t(n) + 1;
            if (count > inSize - i || count > outSize - o) return false;
            std::memcpy(out + o, in + i, count);
            i += count;
            o += count;
        } else if (n != -128) {
            const size_t count = size_t(1 - n);
            if (i >= inSize || count > outSize - o) return false;
            std::memset(out + o, uint8_t(in[i++]), count);
            o += count;
        }
    }
    return true;
}

// The merged picture of a transparent document is stored blended with white;
// the colour is recovered where alpha is neither 0 nor full, in the file's own
// depth, the result truncated to it.
void unblendWhite(QImage& img) {
    // Expects a 32-bit ARGB or a 64-bit RGBA image. Both row pointers address the same memory, and
    // `wide` decides which one is used.
    const bool wide = img.depth() == 64;
    const double max = wide ? 65535.0 : 255.0;
    for (int y = 0; y < img.height(); ++y) {
        auto* line8 = reinterpret_cast<QRgb*>(img.scanLine(y));
        auto* line16 = reinterpret_cast<QRgba64*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int a = wide ? line16[x].alpha() : qAlpha(line8[x]);
            if (a == 0 || a == int(max)) continue;
            const double gamma = a / max;
            auto fix = [&](int c) {
                // Inverts c = gamma * v + (1 - gamma) * max. With alpha 128 of 255 the white share
                // is 127, so a stored 191 becomes 64 * 255 / 128 = 127.5, cut to 127; a stored 100
                // lies below the white share and becomes 0.
                const double v = (c - (1.0 - gamma) * max) / gamma;
                return v <= 0 ? 0 : v >= max ? int(max) : int(v);
            };
            if (wide) {
                const QRgba64 p = line16[x];
                line16[x] = QRgba64::fromRgba64(quint16(fix(p.red())), quint16(fix(p.green())), quint16(fix(p.blue())), p.alpha());
            } else {
                const QRgb p = line8[x];
                line8[x] = qRgba(fix(qRed(p)), fix(qGreen(p)), fix(qBlue(p)), a);
            }
        }
    }
}

}  // namespace

bool PSDPictureHandler::canRead(QIODevice* device) {
    if (!device) return false;
    // Peeking keeps the position, so decode() can still read from the signature on. Bytes 4 and 5
    // are the big-endian version.
    const QByteArray head = device->peek(6);
    return head.size() == 6 && head.startsWith("8BPS") && head[4] == 0 && (head[5] == 1 || head[5] == 2);
}

bool PSDPictureHandler::canRead() const {
    if (!canRead(device())) return false;
    const_cast<PSDPictureHandler*>(this)->setFormat(device()->peek(6)[5] == 2 ? "psb" : "psd");
    return true;
}

bool PSDPictureHandler::supportsOption(ImageOption option) const { return option == Size; }

QVariant PSDPictureHandler::option(ImageOption option) const {
    if (option != Size || !device() || device()->isSequential()) return {};
    // The device must still be at the start of the header, so the size has to be asked for before
    // read() consumes it.
    const QByteArray head = device()->peek(26);
    if (head.size() < 26 || !head.startsWith("8BPS")) return {};
    auto be32 = [&](int at) {
        return int((uint8_t(head[at]) << 24) | (uint8_t(head[at + 1]) << 16) | (uint8_t(head[at + 2]) << 8) |
                   uint8_t(head[at + 3]));
    };
    // Rows are stored before columns: the height is at 14, the width at 18.
    return QSize(be32(18), be32(14));
}

bool PSDPictureHandler::read(QImage* image) {
    const QImage img = decode(device());
    // On failure the caller's image is left as it was.
    if (img.isNull()) return false;
    *image = img;
    return true;
}

QImage PSDPictureHandler::decode(QIODevice* device) {
    if (!device) return {};
    try {
        DeviceReader r(device);
        char sig[4];
        r.take(sig, 4);
        if (std::memcmp(sig, "8BPS", 4) != 0) return {};
        const uint64_t version = r.be(2);
        if (version != 1 && version != 2) return {};
        const bool large = version == 2;
        r.skip(6);
        const int channels = int(r.be(2));
        const uint64_t rows = r.be(4), cols = r.be(4);
        const int depth = int(r.be(2));
        const int mode = int(r.be(2));
        // With both sides in 1 to kMaxSide, the casts to int and the size products below cannot
        // overflow.
        if (rows == 0 || cols == 0 || rows > uint64_t(kMaxSide) || cols > uint64_t(kMaxSide)) return {};
        if (depth != 8 && depth != 16) return {};
        int colours = 0;
        if (mode == 1) colours = 1;        // grayscale
        else if (mode == 3) colours = 3;   // RGB
        else return {};
        if (channels < colours) return {};
        r.skip(r.be(4));  // colour mode data
        r.skip(r.be(4));  // image resources
        // An extra channel is the transparency of the picture only when the
        // layer count is negative; otherwise it is a saved selection.
        const bool negativeCount = transparentMerge(r, large);
        // The transparency is the first channel after the colours: RGB with five channels and a
        // negative count uses planes 0 to 3 and ignores the fifth.
        const bool alpha = channels > colours && negativeCount;
        const int used = colours + (alpha ? 1 : 0);
        const int compression = int(r.be(2));
        if (compression != 0 && compression != 1) return {};

        const int w = int(cols), h = int(rows);
        QImage::Format format;
        // Grayscale with alpha goes into a colour format, its grey repeated in red, green and
        // blue; plain grayscale keeps a one-channel format.
        if (depth == 8) format = colours == 1 && !alpha ? QImage::Format_Grayscale8 : alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        else format = colours == 1 && !alpha ? QImage::Format_Grayscale16 : alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        // The picture first, within QImageReader's allocation limit: the planes
        // below are never larger than it.
        QImage out;
        if (!allocateImage(QSize(w, h), format, &out)) return {};
        const size_t bytesPerSample = size_t(depth / 8);
        const size_t rowBytes = size_t(w) * bytesPerSample;
        // The planes of the channels that are used; the others are skipped.
        std::vector<std::vector<unsigned char>> planes;
        planes.resize(size_t(used));
        // Checks the least the file must still hold before the planes are sized: the raw samples,
        // or two bytes of row length per packed row. An RGB picture of 100 by 50 at 8 bits needs
        // 15000 bytes raw, 300 when packed.
        if (!r.mayHold(uint64_t(used) * (compression ? uint64_t(h) * 2 : uint64_t(h) * rowBytes))) return {};
        for (auto& p : planes) p.resize(rowBytes * size_t(h));
        if (compression == 0) {
            for (int c = 0; c < used; ++c) r.take(reinterpret_cast<char*>(planes[size_t(c)].data()), qint64(rowBytes * size_t(h)));
        } else {
            const int countBytes = large ? 4 : 2;
            // The table of row lengths covers all the channels, used or not, and comes before the
            // first packed row, so it has to be read whole. Row y of channel c is entry c * h + y.
            std::vector<uint32_t> counts(size_t(channels) * size_t(h));
            if (!r.mayHold(uint64_t(counts.size()) * uint64_t(countBytes))) return {};
            for (auto& n : counts) n = uint32_t(r.be(countBytes));
            std::vector<char> packed;
            for (int c = 0; c < used; ++c)
                for (int y = 0; y < h; ++y) {
                    const uint32_t n = counts[size_t(c) * size_t(h) + size_t(y)];
                    if (!r.mayHold(n)) return {};
                    packed.resize(n);
                    r.take(packed.data(), qint64(n));
                    // Rows are packed independently, and one that does not fill exactly rowBytes
                    // rejects the whole picture.
                    if (!unpackBits(packed.data(), n, planes[size_t(c)].data() + size_t(y) * rowBytes, rowBytes))
                        return {};
                }
        }

        auto sample8 = [&](int c, int y, int x) { return planes[size_t(c)][size_t(y) * rowBytes + size_t(x)]; };
        // Samples are big-endian in the file: 12 34 is 0x1234 on any machine.
        auto sample16 = [&](int c, int y, int x) {
            const unsigned char* p = planes[size_t(c)].data() + size_t(y) * rowBytes + size_t(x) * 2;
            return quint16((p[0] << 8) | p[1]);
        };
        if (depth == 8) {
            if (colours == 1 && !alpha) {
                // Copied row by row because QImage pads its lines to four bytes: a width of 5
                // takes 5 bytes in the plane but 8 in the image.
                for (int y = 0; y < h; ++y) std::memcpy(out.scanLine(y), planes[0].data() + size_t(y) * rowBytes, rowBytes);
            } else {
                for (int y = 0; y < h; ++y) {
                    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
                    for (int x = 0; x < w; ++x) {
                        const int r0 = sample8(0, y, x);
                        const int g0 = colours == 3 ? sample8(1, y, x) : r0;
                        const int b0 = colours == 3 ? sample8(2, y, x) : r0;
                        // The alpha plane directly follows the colour planes, hence the index
                        // `colours`.
                        line[x] = qRgba(r0, g0, b0, alpha ? sample8(colours, y, x) : 255);
                    }
                }
            }
        } else {
            if (colours == 1 && !alpha) {
                for (int y = 0; y < h; ++y) {
                    auto* line = reinterpret_cast<quint16*>(out.scanLine(y));
                    for (int x = 0; x < w; ++x) line[x] = sample16(0, y, x);
                }
            } else {
                for (int y = 0; y < h; ++y) {
                    auto* line = reinterpret_cast<QRgba64*>(out.scanLine(y));
                    for (int x = 0; x < w; ++x) {
                        const quint16 r0 = sample16(0, y, x);
                        const quint16 g0 = colours == 3 ? sample16(1, y, x) : r0;
                        const quint16 b0 = colours == 3 ? sample16(2, y, x) : r0;
                        line[x] = QRgba64::fromRgba64(r0, g0, b0, alpha ? sample16(colours, y, x) : 65535);
                    }
                }
            }
        }
        // Runs once the colours and alpha are all in place, since each pixel is corrected by its
        // own alpha.
        if (alpha) unblendWhite(out);
        return out;
    } catch (const Short&) {
        return {};
    }
}

}  // namespace zevor
