/*
 * Plays a folder of pictures or one animated file at a steady rate, pushing each new picture to
 * its observers. The two factories settle the frame count, the rate and a loader that returns
 * frame i, and decode frame 0 before the player exists. From start() on, each timer tick picks the
 * next index and hands the loader to the work runner, whose completion stores the picture and
 * tells the observers; one decode at most is under way. Folder frames load independently, whereas
 * animated frames go through a locked sequential decoder, because each may build on those before
 * it.
 */
#include "playback/ImageSequencePlayer.h"

#include "playback/MediaLoading.h"
#include "playback/MediaProbe.h"
#include "playback/ImageDecoding.h"
#include "model/MediaTypes.h"
#include "platform/RegularFile.h"
#include "platform/Time.h"

#include <QBuffer>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMutex>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

// Pictures are kept premultiplied so that drawing them converts nothing.
QImage prepared(QImage image) {
    // Null means "could not decode" throughout, so it passes through untouched for the callers to
    // test.
    if (image.isNull()) return image;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// Negative, infinite and NaN delays take the default too. The bound itself is kept: a GIF delay of
// 2 hundredths stays 0.02 s, while 1 hundredth becomes 0.1 s.
double delayOrDefault(double seconds) {
    // Many files say 0 or 0.01 s and mean "as fast as a browser allows":
    // they play at 0.1 s a frame.
    if (!std::isfinite(seconds) || seconds < 0.02) return 0.1;
    return seconds;
}

// Our own decoders (GIF delays, APNG frames) keep to the bounds Qt's readers
// keep: no canvas above the reader's byte limit, frames inside their canvas,
// a bounded number of frames and of bytes read whole.
constexpr int kMaxAnimationFrames = 20000;
// Checked against the file's size before readAll(), since the GIF and PNG parsers need all the
// bytes in memory at once.
constexpr qint64 kMaxAnimatedFileBytes = 256LL * 1024 * 1024;

// Both sides are bounded before they are multiplied, and the product is taken in 64 bits, so it
// cannot overflow. With a limit of 128 MB, 8192 × 4096 at four bytes a pixel is exactly the limit
// and passes; one row more does not.
bool canvasAllowed(quint32 width, quint32 height) {
    if (width == 0 || height == 0 || width > 32767 || height > 32767) return false;
    return qint64(width) * qint64(height) * 4 <= maxPictureBytes();
}

// ---- GIF: frame delays from the graphic control extensions ------------------

std::vector<double> gifDelays(const QByteArray& d) {
    // One delay for each image block, in file order, without decompressing anything. An empty
    // result means not a GIF, no image found, or too many frames.
    std::vector<double> out;
    if (d.size() < 13 || !(d.startsWith("GIF87a") || d.startsWith("GIF89a"))) return out;
    // Reads past the end give 0, which also ends a run of sub-blocks, so a truncated file finishes
    // the walk instead of reading outside the array.
    auto u8 = [&](qsizetype i) { return i < d.size() ? uint8_t(d[i]) : uint8_t(0); };
    qsizetype i = 13;
    const uint8_t flags = u8(10);
    // Skips the global colour table: three bytes for each of 2^(n+1) colours, n being the low
    // three bits. With n = 7 that is 256 colours, 768 bytes.
    if (flags & 0x80) i += 3 * (qsizetype(1) << ((flags & 7) + 1));
    std::optional<double> pending;  // the delay of the next image
    // Sub-blocks are a length byte followed by that many bytes, closed by a length of 0. On entry
    // i must stand on a length byte.
    auto skipSubBlocks = [&] {
        while (i < d.size()) {
            const uint8_t n = u8(i++);
            if (n == 0) return;
            i += n;
        }
    };
    while (i < d.size()) {
        const uint8_t b = u8(i++);
        if (b == 0x3B) break;  // trailer
        if (b == 0x21) {
            const uint8_t label = u8(i++);
            // i stays on the block's own length byte here, so the delay, low byte first in
            // hundredths of a second, sits at i + 2 and i + 3. Bytes 0x2C 0x01 give 300, or 3 s.
            // The length is left for skipSubBlocks to consume.
            if (label == 0xF9 && u8(i) >= 4) {
                pending = (u8(i + 2) | (u8(i + 3) << 8)) / 100.0;
            }
            skipSubBlocks();
        } else if (b == 0x2C) {
            if (i + 9 > d.size()) break;
            // The last of the descriptor's nine bytes holds the flags; a local colour table, sized
            // like the global one, comes before the image data and must be stepped over.
            const uint8_t lf = u8(i + 8);
            i += 9;
            if (lf & 0x80) i += 3 * (qsizetype(1) << ((lf & 7) + 1));
            ++i;  // LZW minimum code size
            skipSubBlocks();
            // A control block speaks only for the image after it, so the delay is used once and
            // cleared. An image without one counts as 0 and gets the default.
            out.push_back(delayOrDefault(pending.value_or(0)));
            pending.reset();
            if (out.size() > size_t(kMaxAnimationFrames)) return {};
        } else {
            break;  // corrupt: keep what was read
        }
    }
    return out;
}

// ---- APNG: chunks, frame controls and compositing ----------------------------

struct PngChunk {
    QByteArray type;
    QByteArray data;
};

// Splits the file into chunks, copying each one's type and data. Checksums are not compared. A
// wrong signature gives no chunks; a chunk running past the end stops the walk and keeps those
// before it.
std::vector<PngChunk> pngChunks(const QByteArray& d) {
    std::vector<PngChunk> out;
    static const QByteArray sig("\x89PNG\r\n\x1a\n", 8);
    if (!d.startsWith(sig)) return out;
    qsizetype i = 8;
    // Twelve bytes are the least a chunk takes: length, type and checksum of four each. The loop
    // condition also keeps the subtraction below from going negative before its cast to unsigned.
    while (i + 12 <= d.size()) {
        const quint32 len = qFromBigEndian<quint32>(d.constData() + i);
        if (len > quint32(d.size() - i - 12)) break;
        out.push_back({d.mid(i + 4, 4), d.mid(i + 8, len)});
        i += 12 + qsizetype(len);
        if (out.back().type == "IEND") break;
    }
    return out;
}

// One frame's rectangle within the canvas, with its still compressed data. dispose says what
// happens to that rectangle after showing (1 clears it, 2 puts back what was there, otherwise it
// stays); blend 0 replaces the pixels, other values draw over them.
struct ApngFrame {
    quint32 width = 0, height = 0, x = 0, y = 0;
    double delay = 0.1;
    uint8_t dispose = 0, blend = 0;
    QByteArray data;  // concatenated image data (IDAT or fdAT without sequence numbers)
};

// ihdr is kept whole, because each frame's own header is made from it by changing only the width
// and height; bit depth and colour type are common to all frames.
struct Apng {
    QByteArray ihdr;
    std::vector<PngChunk> ancillary;  // PLTE, tRNS, colour chunks, copied into each frame
    quint32 width = 0, height = 0;
    std::vector<ApngFrame> frames;
};

// Gathers the frames without decoding them. None is returned for a plain PNG, for a canvas or
// frame out of bounds, and when fewer than two usable frames remain, so callers can treat all of
// these as "not an animation".
std::optional<Apng> parseApng(const QByteArray& bytes) {
    const auto chunks = pngChunks(bytes);
    Apng a;
    bool animated = false;
    // Points into a.frames, which may move when it grows, so it is set again after every
    // push_back. While it is null, image data belongs to no frame.
    ApngFrame* cur = nullptr;
    bool seenIdat = false;
    for (const auto& c : chunks) {
        if (c.type == "IHDR" && c.data.size() >= 13) {
            a.ihdr = c.data;
            a.width = qFromBigEndian<quint32>(c.data.constData());
            a.height = qFromBigEndian<quint32>(c.data.constData() + 4);
        } else if (c.type == "acTL") {
            animated = true;
        } else if (c.type == "fcTL" && c.data.size() >= 26) {
            ApngFrame f;
            const char* p = c.data.constData();
            f.width = qFromBigEndian<quint32>(p + 4);
            f.height = qFromBigEndian<quint32>(p + 8);
            f.x = qFromBigEndian<quint32>(p + 12);
            f.y = qFromBigEndian<quint32>(p + 16);
            const quint16 num = qFromBigEndian<quint16>(p + 20);
            quint16 den = qFromBigEndian<quint16>(p + 22);
            // The format reads a denominator of 0 as hundredths: 5 over 0 is 0.05 s.
            if (den == 0) den = 100;
            f.delay = delayOrDefault(double(num) / den);
            f.dispose = uint8_t(p[24]);
            f.blend = uint8_t(p[25]);
            a.frames.push_back(f);
            cur = &a.frames.back();
        } else if (c.type == "IDAT") {
            seenIdat = true;
            // An IDAT counts as frame 0 only when a frame control came before it. Otherwise the
            // default image is just a fallback for viewers without animation, and it is left out.
            if (cur && a.frames.size() == 1) cur->data += c.data;  // the default image is frame 0
        } else if (c.type == "fdAT" && c.data.size() > 4) {
            // The first four bytes are a sequence number, not compressed data; left in, they would
            // corrupt the stream joined from the pieces.
            if (cur) cur->data += c.data.mid(4);
        } else if (!seenIdat && c.type != "IEND" && c.type != "acTL" && c.type != "IHDR") {
            // Only chunks ahead of the image data are kept, since a palette, transparency or
            // colour information must precede the pixels it applies to.
            a.ancillary.push_back(c);
        }
    }
    // A canvas beyond the readers' limit is refused before anything is
    // allocated for it, as is a frame reaching out of its canvas.
    if (!animated || !canvasAllowed(a.width, a.height)) return std::nullopt;
    // Summed in 64 bits: in 32, a huge offset plus a width could wrap round to a small number and
    // pass.
    for (const auto& f : a.frames)
        if (quint64(f.x) + f.width > a.width || quint64(f.y) + f.height > a.height) return std::nullopt;
    // Frames without data or area go before the count is taken, so the delays and the decoder see
    // the same list.
    std::erase_if(a.frames, [](const ApngFrame& f) { return f.data.isEmpty() || f.width == 0 || f.height == 0; });
    if (a.frames.size() < 2 || a.frames.size() > size_t(kMaxAnimationFrames)) return std::nullopt;
    return a;
}

// Builds a complete chunk: big-endian data length, type, data, checksum. The length covers the
// data alone, the checksum the type as well.
QByteArray pngChunkBytes(const QByteArray& type, const QByteArray& data) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    QByteArray body = type + data;
    out += body;
    // CRC-32 over type and data.
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : body) {
        crc ^= uint8_t(ch);
        // The bracket is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    QByteArray c(4, '\0');
    qToBigEndian<quint32>(crc, c.data());
    return out + c;
}

// Wraps one frame as a PNG of its own, with the frame's size in the header, so that Qt's reader
// can decode it. The result covers only the frame's rectangle, and placing it on the canvas is
// left to ApngDecoder.
QImage decodeApngFrame(const Apng& a, const ApngFrame& f) {
    QByteArray ihdr = a.ihdr;
    qToBigEndian<quint32>(f.width, ihdr.data());
    qToBigEndian<quint32>(f.height, ihdr.data() + 4);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += pngChunkBytes("IHDR", ihdr);
    for (const auto& c : a.ancillary) png += pngChunkBytes(c.type, c.data);
    png += pngChunkBytes("IDAT", f.data);
    png += pngChunkBytes("IEND", {});
    return QImage::fromData(png, "PNG");
}

// Frames whose pictures depend on the ones before them are decoded in order;
// going back (a loop, ping-pong) starts again from frame 0.
class SequentialDecoder {
public:
    virtual ~SequentialDecoder() = default;
    virtual void reset() = 0;
    virtual QImage next() = 0;  // null when it cannot
};

// For animations Qt reads itself. The member order matters: file_ is initialised before device_ is
// taken from it, and reader_, which holds a bare pointer to the device, is destroyed first.
class ReaderDecoder final : public SequentialDecoder {
public:
    ReaderDecoder(RegularFile file, QByteArray format)
        : file_(std::move(file)), device_(file_.device()), format_(std::move(format)) {
        reset();
    }
    void reset() override {
        // The old reader goes before the device is rewound. If the rewind fails there is no
        // reader, and next() gives null from then on.
        reader_.reset();
        if (!device_ || !device_->seek(0)) return;
        reader_ = std::make_unique<QImageReader>(device_.get(), format_);
        reader_->setAutoTransform(true);
    }
    QImage next() override { return reader_ ? reader_->read() : QImage(); }

private:
    RegularFile file_;
    std::unique_ptr<QFile> device_;
    QByteArray format_;
    std::unique_ptr<QImageReader> reader_;
};

class ApngDecoder final : public SequentialDecoder {
public:
    explicit ApngDecoder(Apng a) : a_(std::move(a)) { reset(); }
    void reset() override {
        index_ = 0;
        canvas_ = QImage();
        // The byte limit is a process-wide setting read afresh on every reset. A refusal leaves
        // the canvas null, which next() reports as a failed frame.
        if (!canvasAllowed(a_.width, a_.height)) return;
        canvas_ = QImage(int(a_.width), int(a_.height), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, and a first frame smaller than the canvas would
        // let it show.
        if (!canvas_.isNull()) canvas_.fill(Qt::transparent);
    }
    QImage next() override {
        if (canvas_.isNull() || index_ >= a_.frames.size()) return {};
        // The index moves on even when the frame then fails to decode, in step with the count
        // AnimatedFrames keeps.
        const ApngFrame& f = a_.frames[index_++];
        const QImage part = decodeApngFrame(a_, f);
        if (part.isNull()) return {};
        const QRect r(int(f.x), int(f.y), int(f.width), int(f.height));
        // Must be copied before the frame is drawn, as this is what a dispose of 2 restores.
        const QImage before = f.dispose == 2 ? canvas_.copy(r) : QImage();
        {
            QPainter p(&canvas_);
            p.setCompositionMode(f.blend == 0 ? QPainter::CompositionMode_Source
                                              : QPainter::CompositionMode_SourceOver);
            p.drawImage(r.topLeft(), part);
        }
        // The picture to show is taken after drawing but before disposal: what follows prepares
        // the canvas for the next frame and must not appear in this one.
        QImage shown = canvas_.copy();
        QPainter p(&canvas_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        if (f.dispose == 1) p.fillRect(r, Qt::transparent);
        else if (f.dispose == 2) p.drawImage(r.topLeft(), before);
        return shown;
    }

private:
    Apng a_;
    size_t index_ = 0;
    QImage canvas_;
};

// Random access over a sequential decoder, safe from any thread.
class AnimatedFrames {
public:
    explicit AnimatedFrames(std::unique_ptr<SequentialDecoder> d) : decoder_(std::move(d)) {}
    QImage frame(int index) {
        QMutexLocker lock(&mutex_);
        // next_ is the index the decoder will give next, so anything below it, even the frame just
        // returned, needs a fresh start. After frame 3, asking for 2 decodes 0, 1 and 2 again.
        if (index < next_) {
            decoder_->reset();
            next_ = 0;
        }
        QImage image;
        while (next_ <= index) {
            image = decoder_->next();
            ++next_;
            // A failure on the way ends the request with null, since next_ has not reached index +
            // 1. The position is kept, so a later request carries on from there.
            if (image.isNull() && next_ <= index) break;
        }
        return next_ == index + 1 ? prepared(image) : QImage();
    }

private:
    QMutex mutex_;
    std::unique_ptr<SequentialDecoder> decoder_;
    int next_ = 0;
};

// The reader reads a descriptor, not a name: the name's suffix picks the
// format it tries first, as it would for the file itself.
QByteArray formatHint(const QString& file) { return QFileInfo(file).suffix().toLower().toLatin1(); }

// Numeric mode reads runs of digits as numbers: frame2.png sorts before frame10.png, which plain
// text order would reverse.
const QCollator& fileNameCollator() {
    // The C locale's collator has no numeric mode: sort as an Italian desktop does.
    static const QCollator c = [] {
        QCollator col{QLocale(QLocale::Italian, QLocale::Italy)};
        col.setNumericMode(true);
        col.setCaseSensitivity(Qt::CaseInsensitive);
        col.setIgnorePunctuation(false);
        return col;
    }();
    return c;
}

}  // namespace

// Keeps the timer interval between 1/120 s and 1 s. std::clamp would pass NaN through, so it is
// caught first and gives 1, as does minus infinity; plus infinity gives 120.
double clampedSequenceFps(double fps) {
    if (!std::isfinite(fps)) return fps > 0 ? 120.0 : 1.0;
    return std::clamp(fps, 1.0, 120.0);
}

const QStringList& ImageSequencePlayer::imageExtensions() { return mediaTypes::sequenceFrames(); }

QStringList ImageSequencePlayer::frames(const QString& folder) {
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return {};
    // No QDir::Hidden: hidden files stay out. System() is off too: no FIFOs or devices.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    struct Item {
        QString name, path;
    };
    std::vector<Item> items;
    for (const QFileInfo& fi : entries)
        if (imageExtensions().contains(fi.suffix().toLower())) items.push_back({fi.fileName(), fi.filePath()});
    // A copy: QCollator is not safe to share between threads.
    QCollator col = fileNameCollator();
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        const int c = col.compare(a.name, b.name);
        // Names differing only in case, such as A.png and a.png, can compare equal; the plain
        // comparison then fixes their order, so that it does not depend on how the folder was
        // listed.
        return c != 0 ? c < 0 : a.name < b.name;
    });
    QStringList out;
    out.reserve(qsizetype(items.size()));
    for (auto& it : items) out << it.path;
    return out;
}

QImage ImageSequencePlayer::decode(const QString& file, std::optional<int> maxPixel) {
    // readStill opens regular files only: a FIFO or device would make the
    // reader wait (or read) for good, even one swapped in after a check.
    return prepared(readStill(file, maxPixel && *maxPixel > 0 ? *maxPixel : kMaxPictureSide).image);
}

// The number of delays is also the number of frames, and an empty list means the file does not
// play as an animation. The type is judged by the first bytes rather than the name.
std::vector<double> ImageSequencePlayer::animationDelays(const QString& file) {
    const RegularFile opened = RegularFile::open(file);
    const auto f = opened.device();
    if (!f) return {};
    // peek leaves the position at 0, so readAll() below still gets the whole file.
    const QByteArray head = f->peek(8);
    const bool ours = head.startsWith("GIF8") || head.startsWith("\x89PNG");
    if (ours && opened.size() > kMaxAnimatedFileBytes) return {};
    if (head.startsWith("GIF8")) {
        auto d = gifDelays(f->readAll());
        if (d.size() < 2) d.clear();
        return d;
    }
    if (head.startsWith("\x89PNG")) {
        std::vector<double> d;
        if (auto a = parseApng(f->readAll()))
            for (const auto& fr : a->frames) d.push_back(fr.delay);
        return d;
    }
    if (!f->seek(0)) return {};
    QImageReader reader(f.get(), formatHint(file));
    if (!reader.supportsAnimation()) return {};
    std::vector<double> d;
    // Other formats have no parser here, so every picture is decoded just to count it and learn
    // its delay, in milliseconds. This can take long and belongs off any thread that must not
    // block.
    while (true) {
        const QImage im = reader.read();
        if (im.isNull()) break;
        d.push_back(delayOrDefault(reader.nextImageDelay() / 1000.0));
        if (d.size() > size_t(kMaxAnimationFrames)) return {};
    }
    if (d.size() < 2) d.clear();
    return d;
}

// The player has one timer interval, so uneven delays are averaged and only the total length is
// kept. Delays of 0.1, 0.1 and 0.4 s give 3 / 0.6 = 5 frames a second, 0.2 s each. The floor on
// the total avoids dividing by zero.
double ImageSequencePlayer::rateForDelays(const std::vector<double>& delays) {
    double total = 0;
    for (double d : delays) total += d;
    return clampedSequenceFps(double(delays.size()) / std::max(total, 0.01));
}

std::shared_ptr<ImageSequencePlayer> ImageSequencePlayer::fromFolder(const QString& folder, double fps,
                                                                     EndAction endAction,
                                                                     Scheduler& scheduler, WorkRunner& runner) {
    const QStringList files = frames(folder);
    if (files.isEmpty()) return nullptr;
    // The list is captured by value: files added later are not played, and one removed later
    // decodes to null and is skipped.
    auto loader = [files](int i) { return i >= 0 && i < files.size() ? decode(files[i]) : QImage(); };
    // Read through readStill rather than decode(), which drops the reason that the failure text
    // needs.
    StillResult first;
    if (isRegularFile(files.front())) first = readStill(files.front());
    auto player = make(int(files.size()), loader, std::move(first.image), fps, endAction, scheduler, runner);
    // Frame 0 tells whether the folder plays at all: it must not go on air black.
    if (player->current().isNull()) player->failure_ = unreadableText(files.front(), first.reason);
    return player;
}

std::shared_ptr<ImageSequencePlayer> ImageSequencePlayer::fromAnimated(const QString& file, EndAction endAction,
                                                                       Scheduler& scheduler, WorkRunner& runner) {
    // Reads the file once for the delays; it is opened again below for the pictures.
    const std::vector<double> delays = animationDelays(file);
    if (delays.size() < 2) return nullptr;
    std::unique_ptr<SequentialDecoder> decoder;
    RegularFile opened = RegularFile::open(file);
    const auto f = opened.device();
    if (!f) return nullptr;
    if (f->peek(4).startsWith("\x89PNG") && opened.size() <= kMaxAnimatedFileBytes) {
        auto a = parseApng(f->readAll());
        if (!a) return nullptr;
        decoder = std::make_unique<ApngDecoder>(std::move(*a));
    } else {
        decoder = std::make_unique<ReaderDecoder>(std::move(opened), formatHint(file));
    }
    auto framesOf = std::make_shared<AnimatedFrames>(std::move(decoder));
    // Leaves the decoder standing at frame 1, so the first tick goes on without starting again.
    QImage first = framesOf->frame(0);
    if (first.isNull()) return nullptr;
    // The loader shares ownership of the decoder, so a decode still running when the player is
    // destroyed has something valid to work on.
    auto loader = [framesOf](int i) { return framesOf->frame(i); };
    return make(int(delays.size()), loader, first, rateForDelays(delays), endAction, scheduler, runner);
}

std::shared_ptr<ImageSequencePlayer> ImageSequencePlayer::make(int frameCount, FrameLoader loader, QImage first,
                                                               double fps, EndAction endAction,
                                                               Scheduler& scheduler, WorkRunner& runner) {
    // A shared_ptr must own the player before start() runs: without one weak_from_this() is empty,
    // and the timer and decode callbacks would do nothing.
    return std::shared_ptr<ImageSequencePlayer>(new ImageSequencePlayer(
        frameCount, std::move(loader), std::move(first), fps, endAction, scheduler, runner));
}

ImageSequencePlayer::ImageSequencePlayer(int frameCount, FrameLoader loader, QImage first, double fps,
                                         EndAction endAction, Scheduler& scheduler, WorkRunner& runner)
    : frameCount_(std::max(1, frameCount)),
      loader_(std::move(loader)),
      fps_(clampedSequenceFps(fps)),
      endAction_(endAction),
      scheduler_(scheduler),
      runner_(runner),
      current_(prepared(std::move(first))) {}

ImageSequencePlayer::~ImageSequencePlayer() { stop(); }

// Stopping first keeps a single timer however often this is called. The position is not rewound,
// and a player that has ended stays ended. The callback holds a weak pointer, so the timer does
// not keep the player alive.
void ImageSequencePlayer::start() {
    stop();
    std::weak_ptr<ImageSequencePlayer> weak = weak_from_this();
    timer_ = scheduler_.every(1.0 / fps_, [weak] {
        if (auto self = weak.lock()) self->tick();
    });
    timerArmed_ = true;
}

// Cancels the ticks only. A decode already under way still completes and reaches the observers.
void ImageSequencePlayer::stop() {
    if (!timerArmed_) return;
    scheduler_.cancel(timer_);
    timerArmed_ = false;
}

ImageSequencePlayer::ObserverId ImageSequencePlayer::attach(std::function<void(const QImage&)> fn) {
    const ObserverId id = ++nextObserver_;
    // A new observer gets the current picture at once instead of waiting for a tick, and it may be
    // null. This happens before the observer is stored and before the caller has its id.
    if (fn) fn(current_);
    observers_[id] = std::move(fn);
    return id;
}

void ImageSequencePlayer::detach(ObserverId id) { observers_.erase(id); }

void ImageSequencePlayer::tick() {
    // Ticks that arrive during a decode are dropped, not queued: slow decoding lowers the rate,
    // but no frame is passed over for it.
    if (paused_ || loading_ || ended_) return;
    int next = frame_ + direction_;
    if (next < 0 || next >= frameCount_) {
        switch (endAction_) {
        case EndAction::holdLastFrame:
        case EndAction::clear:
            // Both actions end alike here, with current_ still holding the last picture. The state
            // is settled before onEnd_ is called, so the callback finds the player already
            // stopped.
            ended_ = true;
            stop();
            if (onEnd_) onEnd_();
            return;
        case EndAction::loop:
            next = 0;
            break;
        case EndAction::pingPong: {
            // The end frames are not shown twice: 0 1 2 3 2 1 0 1 …
            direction_ = -direction_;
            const int turned = frame_ + direction_;
            // With four frames, frame 3 turns to 2 and frame 0 to 1. With two, turning at frame 1
            // gives 0; with one, the step lands outside the range and frame 0 is used again.
            next = (turned > 0 && turned < frameCount_) ? turned : 0;
            break;
        }
        }
    }
    // The position advances before the decode, so a frame that cannot be read is passed by at the
    // next tick rather than tried for ever.
    frame_ = next;
    loading_ = true;
    std::weak_ptr<ImageSequencePlayer> weak = weak_from_this();
    auto image = std::make_shared<QImage>();
    FrameLoader loader = loader_;
    // The work uses only its own copies and the shared image, never the player, which may be
    // destroyed meanwhile; the completion then finds the weak pointer empty and drops the picture.
    runner_.run([loader, next, image] { *image = loader(next); },
                [weak, image] {
                    if (auto self = weak.lock()) self->frameDecoded(std::move(*image));
                });
}

void ImageSequencePlayer::frameDecoded(QImage image) {
    // Cleared before the null test: left set after an unreadable frame, it would make every later
    // tick return early and playback would freeze.
    loading_ = false;
    if (image.isNull()) return;  // an unreadable frame is skipped
    current_ = prepared(std::move(image));
    ++serial_;
    // Observers may detach themselves while being told.
    std::vector<std::function<void(const QImage&)>> fns;
    // The functions are copied because erasing an entry during the walk would invalidate the
    // iterator. An observer detached in the middle of a round is therefore still called once more
    // in that round.
    for (const auto& [id, fn] : observers_) fns.push_back(fn);
    for (const auto& fn : fns)
        if (fn) fn(current_);
}

}  // namespace zevor
