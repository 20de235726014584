/*
 * Builds the thumbnail keys and decodes the thumbnails themselves. makeThumbnail picks a decoder
 * by cue kind and, for stills, by file suffix; movies go on to grabVideoFrame, which opens the
 * file with FFmpeg, seeks, decodes forward to the wanted time, then scales and turns the picture.
 * Failures come back as a null QImage, not as an error code. No state is kept between calls: a
 * movie grab opens and closes its own contexts.
 */
#include "media/library/ThumbnailMaking.h"

#include "platform/RegularFile.h"
#include "playback/DocumentPages.h"
#include "playback/FrameColour.h"
#include "playback/ImageDecoding.h"
#include "playback/ImageSequencePlayer.h"
#include "playback/MediaLoading.h"

#include <QFile>
#include <QFileInfo>
#include <QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace zevor::media {

QString cueThumbnailKey(const QString& path, double inPoint) {
    QString number = QString::number(inPoint, 'g', QLocale::FloatingPointShortest);
    // A whole number prints without a point, so 12 becomes "12.0"; text with an exponent, such as
    // "1e-05", and infinities or NaN are left as they are.
    if (std::isfinite(inPoint) && !number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')))
        number += QStringLiteral(".0");
    return path + QLatin1Char('#') + number;
}

QString libraryThumbnailKey(const QString& path) { return path + QStringLiteral("#lib"); }

namespace {

// The clockwise turn that shows the stream upright, in quarters.
int uprightQuarters(const AVStream* s) {
    size_t size = 0;
    const uint8_t* m = av_stream_get_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit integers, 36 bytes; less than that counts as no turn.
    if (!m || size < 9 * sizeof(int32_t)) return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
    if (!std::isfinite(angle)) return 0;
    // FFmpeg gives the angle counterclockwise, hence the minus: -90 gives 1 quarter, while 90
    // gives -1, which the next line makes 3. Angles between quarters go to the nearest.
    int q = int(std::lround(-angle / 90.0)) % 4;
    return q < 0 ? q + 4 : q;
}

// Scales down to fit the box, never up, keeping the proportions: 1080x1920 in 480x270 takes the
// factor 270/1920 = 0.140625 and gives 152x270. No side falls under 1 pixel, and an empty size
// comes back unchanged.
QSize fitted(QSize size, QSize box) {
    if (size.isEmpty()) return size;
    const double s = std::min({1.0, double(box.width()) / size.width(), double(box.height()) / size.height()});
    return QSize(std::max(1, int(std::lround(size.width() * s))), std::max(1, int(std::lround(size.height() * s))));
}

}  // namespace

QImage grabVideoFrame(const QString& path, double seconds, QSize box) {
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) return {};
    AVFormatContext* raw = nullptr;
    const QByteArray native = QFile::encodeName(file.procPath());
    if (avformat_open_input(&raw, native.constData(), nullptr, nullptr) < 0) return {};
    // Taken over only after a successful open, since avformat_open_input frees the context itself
    // when it fails. Declared after `file`, it is closed before it.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(raw, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return {};
    int index = -1;
    for (unsigned i = 0; i < format->nb_streams && index < 0; ++i) {
        const AVStream* s = format->streams[i];
        // Cover art appears as a video stream holding one still, so it is passed over.
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) index = int(i);
    }
    if (index < 0) return {};
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return {};
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(codec),
                                                                    [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!ctx || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0) return {};
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return {};

    const double tb = av_q2d(stream->time_base);
    const double start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time * tb : 0.0;
    // Stream timestamps may not begin at zero: with a start of 1.4 s, a request for 1 s looks for
    // 2.4 s. Negative and non-finite requests mean the start.
    const double wanted = start + std::max(0.0, std::isfinite(seconds) ? seconds : 0.0);
    // The seek aims for a keyframe at or before the wanted time, because decoding cannot begin
    // between keyframes; the loop below decodes the rest of the way.
    if (wanted > start && tb > 0)
        av_seek_frame(format.get(), index, int64_t(wanted / tb), AVSEEK_FLAG_BACKWARD);

    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> kept(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!packet || !frame || !kept) return {};
    bool have = false;
    bool flushed = false;
    // Decodes up to the first picture at or after the wanted time; a movie that
    // ends first gives its last picture.
    for (int guard = 0; guard < 100000; ++guard) {
        const int r = avcodec_receive_frame(ctx.get(), frame.get());
        if (r == 0) {
            // `kept` holds the newest picture, so one is still there if the stream ends early. It
            // must be emptied before another reference is moved in.
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            have = true;
            const int64_t pts = kept->best_effort_timestamp;
            // A picture without a timestamp is taken at once, as there is nothing to compare. The
            // microsecond absorbs rounding in pts * tb.
            if (pts == AV_NOPTS_VALUE || pts * tb >= wanted - 1e-6) break;
            continue;
        }
        if (r != AVERROR(EAGAIN) || flushed) break;
        if (av_read_frame(format.get(), packet.get()) < 0) {
            // A null packet starts draining: the decoder hands out the pictures it still holds
            // back, then reports the end, which leaves the loop.
            avcodec_send_packet(ctx.get(), nullptr);
            flushed = true;
            continue;
        }
        if (packet->stream_index == index) avcodec_send_packet(ctx.get(), packet.get());
        av_packet_unref(packet.get());
    }
    if (!have || kept->width <= 0 || kept->height <= 0) return {};

    const int quarters = uprightQuarters(stream);
    const QSize frameSize(kept->width, kept->height);
    const QSize shown = quarters % 2 ? frameSize.transposed() : frameSize;
    // The fit is made in the upright shape and then turned back, because the scaling comes before
    // the rotation: a 1920x1080 frame with a quarter turn is shown as 1080x1920, fits as 152x270
    // and is scaled to 270x152.
    QSize target = fitted(shown, box);
    if (quarters % 2) target.transpose();
    QImage image = frameImage(*kept, target);
    if (image.isNull()) return {};
    if (quarters) image = image.transformed(QTransform().rotate(90.0 * quarters));
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage makeThumbnail(const QString& path, CueKind kind, double seconds) {
    const QString ext = QFileInfo(path).suffix().toLower();
    switch (kind) {
    case CueKind::sequence: {
        const QStringList frames = ImageSequencePlayer::frames(path);
        if (frames.isEmpty()) return {};
        return ImageSequencePlayer::decode(frames.first(), kThumbnailPixels);
    }
    case CueKind::image:
        if (ext == u"svg") return isRegularFile(path) ? vectorImage(path, kThumbnailPixels) : QImage();
        if (ext == u"pdf") return isRegularFile(path) ? DocumentPages::image(path, 1, kThumbnailPixels) : QImage();
        return readStill(path, kThumbnailPixels).image;
    case CueKind::video:
        return grabVideoFrame(path, seconds);
    default:
        return {};
    }
}

}  // namespace zevor::media
