/*
 * Lets Qt's image readers load the flattened picture of a Photoshop document. The plugin
 * recognises the format and creates a handler, whose read passes its device to decode. decode
 * walks the sections strictly in file order, skips all but the header and the merged picture,
 * gathers the samples in one plane per channel and then interleaves them into a QImage. A device
 * that ends early raises Short, which decode turns into a null image. registerPSDPictureFormat has
 * to run before Qt can find the plugin.
 */
#include "stage/PSDPicture.h"

#include <QBuffer>
#include <QImageIOPlugin>
#include <QIODevice>
#include <QVariant>

#include <cstring>
#include <vector>

namespace zevor {

namespace {

// Thrown when the device holds less than was asked for, so the parsing code needs no check after
// each field.
struct Short {};

class DeviceReader {
public:
    explicit DeviceReader(QIODevice* d) : d_(d) {}
    // Reads exactly n bytes or throws; a partial read counts as a failure.
    void take(char* to, qint64 n) {
        if (n < 0 || d_->read(to, n) != n) throw Short{};
    }
    // Reads an n-byte big-endian number, n at most 8: the bytes 0x01 0x2C give 1 * 256 + 44 = 300.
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
            // The length is compared unsigned before it is cast, so a huge 64-bit length cannot
            // turn into a negative offset. The comparison is needed besides seek, since a file can
            // be sought past its end.
            if (n > uint64_t(d_->size() - d_->pos()) || !d_->seek(d_->pos() + qint64(n))) throw Short{};
            return;
        }
        char buf[4096];
        while (n > 0) {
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

// Unpacks one PackBits row and succeeds only if it fills outSize exactly. A signed count n from 0
// to 127 copies the next n + 1 bytes, -1 to -127 repeats the next byte 1 - n times, and -128 does
// nothing. So 254, 7, 1, 4, 5 gives 7, 7, 7, 4, 5, as 254 reads as -2. Input left over after a
// full row is ignored.
bool unpackBits(const char* in, size_t inSize, unsigned char* out, size_t outSize) {
    size_t i = 0, o = 0;
    while (o < outSize) {
        if (i >= inSize) return false;
        const int n = int(int8_t(in[i++]));
        if (n >= 0) {
            const size_t count = size_t(n) + 1;
            // Compared with what is left on both sides, so no sum can overflow; a run that would
            // cross the end of the row fails.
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

}  // namespace

class PSDPicturePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "psd.json")
public:
    // A named format is answered without touching the device. With an empty name the content
    // decides, which needs an open device.
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "psd" || format == "psb") return CanRead;
        if (!format.isEmpty() || !device || !device->isOpen()) return {};
        return PSDPictureHandler::canRead(device) ? CanRead : Capabilities();
    }
    // The caller owns the new handler; the handler does not own the device.
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* h = new PSDPictureHandler;
        h->setDevice(device);
        h->setFormat(format.isEmpty() ? QByteArrayLiteral("psd") : format);
        return h;
    }
};

bool PSDPictureHandler::canRead(QIODevice* device) {
    if (!device) return false;
    // peek leaves the position alone, so decode can still read from the signature on. Bytes 4 and
    // 5 are the big-endian version, 1 or 2.
    const QByteArray head = device->peek(6);
    return head.size() == 6 && head.startsWith("8BPS") && head[4] == 0 && (head[5] == 1 || head[5] == 2);
}

bool PSDPictureHandler::canRead() const {
    if (!canRead(device())) return false;
    const_cast<PSDPictureHandler*>(this)->setFormat(device()->peek(6)[5] == 2 ? "psb" : "psd");
    return true;
}

bool PSDPictureHandler::supportsOption(ImageOption option) const { return option == Size; }

// Gives the size from the header without decoding. It peeks at the current position, so it has to
// be asked before read moves the device. The height comes first, at byte 14, and the width follows
// at byte 18.
QVariant PSDPictureHandler::option(ImageOption option) const {
    if (option != Size || !device() || device()->isSequential()) return {};
    const QByteArray head = device()->peek(26);
    if (head.size() < 26 || !head.startsWith("8BPS")) return {};
    auto be32 = [&](int at) {
        return int((uint8_t(head[at]) << 24) | (uint8_t(head[at + 1]) << 16) | (uint8_t(head[at + 2]) << 8) |
                   uint8_t(head[at + 3]));
    };
    return QSize(be32(18), be32(14));
}

bool PSDPictureHandler::read(QImage* image) {
    const QImage img = decode(device());
    // On failure the caller's image is left as it was.
    if (img.isNull()) return false;
    *image = img;
    return true;
}

// Expects the device at the signature. Reads 8 or 16 bits per sample, grayscale or RGB, stored raw
// or as PackBits; anything else gives a null image.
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
        // Bounds both sides before they are converted to int and used to size buffers.
        if (rows == 0 || cols == 0 || rows > uint64_t(kMaxSide) || cols > uint64_t(kMaxSide)) return {};
        if (depth != 8 && depth != 16) return {};
        int colours = 0;
        if (mode == 1) colours = 1;        // grayscale
        else if (mode == 3) colours = 3;   // RGB
        else return {};
        if (channels < colours) return {};
        // The first channel after the colours is taken as alpha and later ones are not used: an
        // RGB file with 5 channels gives used = 4.
        const bool alpha = channels > colours;
        const int used = colours + (alpha ? 1 : 0);
        r.skip(r.be(4));              // colour mode data
        r.skip(r.be(4));              // image resources
        // Each section starts with its own length, which is read and then skipped. In version 2
        // this one is 8 bytes long; reading 4 would put all that follows out of step.
        r.skip(r.be(large ? 8 : 4));  // layers and masks
        const int compression = int(r.be(2));
        if (compression != 0 && compression != 1) return {};

        const int w = int(cols), h = int(rows);
        QImage::Format format;
        // Grayscale with alpha takes a colour format, with the grey repeated in red, green and
        // blue.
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
        // Checked before the planes are allocated. Three channels of 100 by 50 at 8 bits need 3 *
        // 50 * 100 = 15000 bytes raw; packed, at least the row counts, 3 * 50 * 2 = 300.
        if (!r.mayHold(uint64_t(used) * (compression ? uint64_t(h) * 2 : uint64_t(h) * rowBytes))) return {};
        for (auto& p : planes) p.resize(rowBytes * size_t(h));
        if (compression == 0) {
            // Samples are stored channel after channel, not pixel by pixel, so one read fills a
            // whole plane.
            for (int c = 0; c < used; ++c) r.take(reinterpret_cast<char*>(planes[size_t(c)].data()), qint64(rowBytes * size_t(h)));
        } else {
            const int countBytes = large ? 4 : 2;
            // The table of packed row lengths covers all channels, the unused ones too, and stands
            // before the first row; it has to be read whole to reach the data.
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
                    // Rows are packed independently, so each must unpack to exactly rowBytes.
                    if (!unpackBits(packed.data(), n, planes[size_t(c)].data() + size_t(y) * rowBytes, rowBytes))
                        return {};
                }
        }

        auto sample8 = [&](int c, int y, int x) { return planes[size_t(c)][size_t(y) * rowBytes + size_t(x)]; };
        auto sample16 = [&](int c, int y, int x) {
            const unsigned char* p = planes[size_t(c)].data() + size_t(y) * rowBytes + size_t(x) * 2;
            // Samples are big-endian in the file: 0x12, 0x34 becomes 0x1234 on any machine.
            return quint16((p[0] << 8) | p[1]);
        };
        if (depth == 8) {
            if (colours == 1 && !alpha) {
                for (int y = 0; y < h; ++y) std::memcpy(out.scanLine(y), planes[0].data() + size_t(y) * rowBytes, rowBytes);
            } else {
                for (int y = 0; y < h; ++y) {
                    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
                    for (int x = 0; x < w; ++x) {
                        const int r0 = sample8(0, y, x);
                        const int g0 = colours == 3 ? sample8(1, y, x) : r0;
                        const int b0 = colours == 3 ? sample8(2, y, x) : r0;
                        // Index colours is the channel just after the colours: 1 for grayscale, 3
                        // for RGB.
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
        return out;
    } catch (const Short&) {
        // Planes read so far are dropped; a partly read picture is not returned.
        return {};
    }
}

}  // namespace zevor

// Outside any namespace, as Qt's plugin macros expect.
extern const QT_PREPEND_NAMESPACE(QStaticPlugin) qt_static_plugin_PSDPicturePlugin();

void zevor::registerPSDPictureFormat() {
    // The static's initialiser runs once, so repeated calls register the plugin a single time.
    static const bool once = [] {
        qRegisterStaticPluginFunction(qt_static_plugin_PSDPicturePlugin());
        return true;
    }();
    (void)once;
}

#include "PSDPicture.moc"
