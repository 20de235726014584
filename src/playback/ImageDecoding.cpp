#include "playback/ImageDecoding.h"

#include "platform/RegularFile.h"
#include "playback/FrameColour.h"
#include "playback/Texts.h"
#include "layout/readers/PSDPicture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zevor {

namespace {

// The reader's limit is one setting for the whole process; the reads that
// raise it for a whole decode take turns.
QMutex& wholeDecodeMutex() {
    static QMutex m;
    return m;
}

// Formats Qt's readers lack, or read only in part (run-length TGA), that the
// movie decoders know.
AVCodecID libavCodecFor(const QString& ext) {
    if (ext == u"tga") return AV_CODEC_ID_TARGA;
    if (ext == u"exr") return AV_CODEC_ID_EXR;
    if (ext == u"psd") return AV_CODEC_ID_PSD;  // what this system's own reader does not decode
    return AV_CODEC_ID_NONE;
}

bool libavDecodes(const QString& ext) {
    const AVCodecID id = libavCodecFor(ext);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id);
}

// The first picture of the file through libav, fitted like any still. The
// decoder works at the file's size (EXR in floats: 16 bytes a pixel), so
// that size is bounded before anything is decoded.
// libav reads the already opened file through these, never by name.
int readFromDevice(void* opaque, uint8_t* buffer, int size) {
    const qint64 n = static_cast<QIODevice*>(opaque)->read(reinterpret_cast<char*>(buffer), size);
    return n > 0 ? int(n) : AVERROR_EOF;
}

int64_t seekInDevice(void* opaque, int64_t offset, int whence) {
    auto* device = static_cast<QIODevice*>(opaque);
    if (whence == AVSEEK_SIZE) return device->size();
    qint64 to = offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) to += device->pos();
    else if ((whence & ~AVSEEK_FORCE) == SEEK_END) to += device->size();
    return device->seek(to) ? to : -1;
}

StillResult readWithLibav(QIODevice& device, AVCodecID codecId, int maxSide) {
    StillResult out;
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) return out;
    AVIOContext* io = avio_alloc_context(buffer, kBufferSize, 0, &device, readFromDevice, nullptr, seekInDevice);
    if (!io) {
        av_free(buffer);
        return out;
    }
    std::unique_ptr<AVIOContext, void (*)(AVIOContext*)> ioOwner(io, [](AVIOContext* c) {
        av_freep(&c->buffer);
        avio_context_free(&c);
    });
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return out;
    raw->pb = io;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // One picture, its decoder chosen by the name's extension.
    raw->video_codec_id = codecId;
    if (avformat_open_input(&raw, "", av_find_input_format("image2pipe"), nullptr) < 0 || !raw) return out;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(raw, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return out;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return out;
    const AVCodecParameters* par = format->streams[stream]->codecpar;
    if (par->width <= 0 || par->height <= 0) return out;
    if (double(par->width) * par->height * 16 > double(kMaxWholeDecodeBytes)) {
        out.reason = playbackTexts::imageTooLarge(par->width, par->height);
        return out;
    }
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return out;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(codec),
                                                                    [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0) return out;
    ctx->thread_count = 1;
    AVDictionary* codecOptions = nullptr;
    // EXR holds linear light: shown through the sRGB curve, as a viewer does.
    av_dict_set(&codecOptions, "apply_trc", "iec61966_2_1", 0);
    const int ready = avcodec_open2(ctx.get(), codec, &codecOptions);
    av_dict_free(&codecOptions);
    if (ready < 0) return out;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!packet || !frame) return out;
    bool got = false;
    bool flushed = false;
    while (!got) {
        const int r = avcodec_receive_frame(ctx.get(), frame.get());
        if (r == 0) {
            got = true;
            break;
        }
        if (r != AVERROR(EAGAIN) || flushed) break;
        if (av_read_frame(format.get(), packet.get()) < 0) {
            avcodec_send_packet(ctx.get(), nullptr);
            flushed = true;
            continue;
        }
        if (packet->stream_index == stream) avcodec_send_packet(ctx.get(), packet.get());
        av_packet_unref(packet.get());
    }
    if (!got || frame->width <= 0 || frame->height <= 0) return out;
    const QSize fitted = fittedPictureSize(QSize(frame->width, frame->height), maxSide, maxPictureBytes());
    const QImage image = frameImage(*frame, fitted);
    if (!image.isNull()) out.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return out;
}

// The merged picture of a Photoshop file through this system's own reader,
// fitted like any still; null when that reader does not decode the file (a
// colour mode it lacks), which libav may then try. libav alone refuses the
// filler byte some writers put after each packed row.
StillResult readPhotoshop(QIODevice& device, int maxSide) {
    StillResult out;
    PSDPictureHandler handler;
    handler.setDevice(&device);
    const QSize full = handler.option(QImageIOHandler::Size).toSize();
    if (!full.isValid() || full.isEmpty()) return out;
    if (double(full.width()) * full.height() * 4 > double(kMaxWholeDecodeBytes)) {
        out.reason = playbackTexts::imageTooLarge(full.width(), full.height());
        return out;
    }
    QImage whole;
    if (double(full.width()) * full.height() * 4 <= double(maxPictureBytes())) {
        whole = PSDPictureHandler::decode(&device);
    } else {
        QMutexLocker lock(&wholeDecodeMutex());
        const int before = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(int(kMaxWholeDecodeBytes / (1024 * 1024)));
        whole = PSDPictureHandler::decode(&device);
        QImageReader::setAllocationLimit(before);
    }
    if (whole.isNull()) return out;
    const QSize fitted = fittedPictureSize(whole.size(), maxSide, maxPictureBytes());
    out.image = fitted == whole.size() ? whole : whole.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return out;
}

}  // namespace

qint64 maxPictureBytes() {
    const int mb = QImageReader::allocationLimit();
    // 0 means no limit: keep ours.
    return mb > 0 ? qint64(mb) * 1024 * 1024 : 128LL * 1024 * 1024;
}

QSize fittedPictureSize(QSize full, int maxSide, qint64 maxBytes) {
    if (full.width() <= 0 || full.height() <= 0) return full;
    double s = 1;
    const int longer = std::max(full.width(), full.height());
    if (maxSide > 0 && longer > maxSide) s = double(maxSide) / longer;
    const double pixels = double(full.width()) * full.height() * s * s;
    // A little under the limit: the reader counts its own overhead.
    const double allowed = double(maxBytes) / 4 * 0.98;
    if (maxBytes > 0 && pixels > allowed) s *= std::sqrt(allowed / pixels);
    if (s >= 1) return full;
    return QSize(std::max(1, int(std::floor(full.width() * s))), std::max(1, int(std::floor(full.height() * s))));
}

std::optional<QString> unsupportedImageFormat(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext.isEmpty() || ext == u"psd") return std::nullopt;
    if (QImageReader::supportedImageFormats().contains(ext.toLatin1()) || libavDecodes(ext)) return std::nullopt;
    // The reader may still know the file by its content.
    if (!QImageReader::imageFormat(path).isEmpty()) return std::nullopt;
    return playbackTexts::unsupportedFormat(ext);
}

QString unreadableText(const QString& path, const QString& reason) {
    return playbackTexts::unreadable(QFileInfo(path).fileName(), reason);
}

StillResult readStill(const QString& path, int maxSide) {
    StillResult out;
    const QString ext = QFileInfo(path).suffix().toLower();
    // Opened as a regular file only, checked on the open descriptor: a FIFO or
    // a device swapped in after a check must not hang the reader. The readers
    // read the open file through its /proc path; the format comes from the name.
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) {
        out.reason = file.problemText();
        return out;
    }
    maxSide = maxSide > 0 ? std::min(maxSide, kMaxPictureSide) : kMaxPictureSide;
    if (ext == u"psd") {
        const auto device = file.device();
        if (!device) return out;
        StillResult own = readPhotoshop(*device, maxSide);
        if (!own.image.isNull() || !own.reason.isEmpty() || !libavDecodes(ext) || !device->seek(0)) return own;
        return readWithLibav(*device, AV_CODEC_ID_PSD, maxSide);
    }
    const QString source = file.procPath();
    // The reader may still know the file by its content.
    if (!ext.isEmpty() && !QImageReader::supportedImageFormats().contains(ext.toLatin1()) && !libavDecodes(ext) &&
        QImageReader::imageFormat(source).isEmpty()) {
        out.reason = playbackTexts::unsupportedFormat(ext);
        return out;
    }
    const QByteArray format = ext.toLatin1();
    if (libavDecodes(ext)) {
        // Qt reads plain TGA itself; the rest of these through libav.
        if (ext == u"tga") {
            QImageReader reader(source, format);
            if (reader.canRead() && fittedPictureSize(reader.size(), maxSide, maxPictureBytes()) == reader.size()) {
                out.image = reader.read();
                if (!out.image.isNull()) return out;
            }
        }
        const auto device = file.device();
        if (!device) return out;
        return readWithLibav(*device, libavCodecFor(ext), maxSide);
    }
    QImageReader reader(source, format);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    const QSize fitted = fittedPictureSize(full, maxSide, maxPictureBytes());
    if (!full.isValid() || fitted == full) {
        out.image = reader.read();
        return out;
    }
    if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(fitted);
        out.image = reader.read();
        if (!out.image.isNull()) return out;
        // JPEG decodes in eighths of the full size, the next eighth up from the
        // size asked for, which the limit may refuse: ask for the eighth below.
        const int eighths = int(std::floor(8.0 * fitted.width() / full.width()));
        if (eighths >= 1) {
            reader.setFileName(QString());
            reader.setFileName(source);
            reader.setAutoTransform(true);
            reader.setScaledSize(QSize(full.width() * eighths / 8, full.height() * eighths / 8));
            out.image = reader.read();
            if (!out.image.isNull()) return out;
        }
        // Else read it whole.
        reader.setFileName(QString());
        reader.setFileName(source);
        reader.setAutoTransform(true);
    }
    // Decoded whole, within a bound, then reduced.
    if (double(full.width()) * full.height() * 4 > double(kMaxWholeDecodeBytes)) {
        out.reason = playbackTexts::imageTooLarge(full.width(), full.height());
        return out;
    }
    QImage whole;
    {
        QMutexLocker lock(&wholeDecodeMutex());
        const int before = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(int(kMaxWholeDecodeBytes / (1024 * 1024)));
        whole = reader.read();
        QImageReader::setAllocationLimit(before);
    }
    if (whole.isNull()) return out;
    // The orientation may have turned it: fit what came out.
    out.image = whole.scaled(fittedPictureSize(whole.size(), maxSide, maxPictureBytes()), Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return out;
}

}  // namespace zevor
