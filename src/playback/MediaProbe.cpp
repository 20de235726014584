/*
 * Reads the facts of a media file through FFmpeg: duration, displayed size, rotation and the kinds
 * of stream in it. Both probes open the path as a regular file first and then give FFmpeg the path
 * of that open descriptor, so the file object must outlive the FFmpeg context. The rotation probe
 * stops at what opening the container yields, while the full probe also analyses the streams. The
 * duration probe runs the full one through a runner and passes on the seconds alone.
 */
#include "playback/MediaProbe.h"

#include "playback/MediaLoading.h"
#include "playback/Texts.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/display.h>
}

#include <cmath>

#include <memory>

namespace zevor {

namespace {

// The turn of a display matrix, rounded to a quarter; FFmpeg's convention
// (the matrix turns anticlockwise, the picture is shown turned back).
int streamRotation(const AVStream* s) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit integers, 36 bytes; a shorter block would be read past its end, so
    // it counts as no rotation.
    if (!data || size < 9 * sizeof(int32_t)) return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
    // A degenerate matrix gives NaN, which lround cannot turn into a meaningful integer.
    if (!std::isfinite(angle)) return 0;
    // An angle of 90 gives -1, lifted by 4 to 3, so 270; an angle of -90 gives 1, so 90.
    int quarter = int(std::lround(-angle / 90.0)) % 4;
    if (quarter < 0) quarter += 4;
    return quarter * 90;
}

using FormatPtr = std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)>;

FormatPtr openInput(const QString& path) {
    AVFormatContext* raw = nullptr;
    const QByteArray native = QFile::encodeName(path);
    // On failure FFmpeg frees the context itself, so the pointer returned is null and there is
    // nothing left to close.
    if (avformat_open_input(&raw, native.constData(), nullptr, nullptr) < 0) raw = nullptr;
    return FormatPtr(raw, [](AVFormatContext* c) {
        if (c) avformat_close_input(&c);
    });
}

}  // namespace

int videoRotation(const QString& path) {
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) return 0;
    FormatPtr ctx = openInput(file.procPath());
    if (!ctx) return 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
        // Cover art is stored as a video stream too; the disposition flag keeps it from being
        // taken for the movie.
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return streamRotation(s);
    }
    return 0;
}

MediaInfo probeMedia(const QString& path) {
    MediaInfo info;
    const QString name = QFileInfo(path).fileName();
    // FFmpeg reads the descriptor opened here, so the file checked is the
    // file read, even if the name is swapped for a FIFO meanwhile.
    const RegularFile file = RegularFile::open(path);
    if (file.problem() == RegularFile::Problem::missing) {
        info.error = playbackTexts::missingFile(name);
        return info;
    }
    if (file.problem() == RegularFile::Problem::notRegular) {
        info.error = playbackTexts::notARegularMovie(name);
        return info;
    }
    if (!file.isOpen()) {
        info.error = playbackTexts::unreadableMovie(name);
        return info;
    }
    FormatPtr ctx = openInput(file.procPath());
    if (!ctx) {
        info.error = playbackTexts::unreadableMovie(name);
        return info;
    }
    // Reads some packets to fill in stream parameters and durations that the header may lack.
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0) {
        info.error = playbackTexts::unreadableMovie(name);
        return info;
    }
    // Negative means no length known yet; the container's length is tried first, the streams'
    // after it.
    double best = -1;
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) best = double(ctx->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
        const AVCodecParameters* par = s->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            if (!info.hasVideo) {
                info.rotation = streamRotation(s);
                // The size follows the first real video stream, with its sides swapped for a
                // quarter turn: 1920 × 1080 at 90 becomes 1080 × 1920, while at 180 it stays.
                info.pictureSize = info.rotation % 180 ? QSize(par->height, par->width) : QSize(par->width, par->height);
            }
            info.hasVideo = true;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            info.hasAudio = true;
        }
        // Used when the container gave no length: the first stream with one wins. It counts in
        // time-base units, so 450000 at 1/90000 is 5 seconds.
        if (best <= 0 && s->duration != AV_NOPTS_VALUE && s->duration > 0)
            best = double(s->duration) * av_q2d(s->time_base);
    }
    if (!info.hasVideo && !info.hasAudio) {
        info.error = playbackTexts::noStreams(name);
        return info;
    }
    if (best > 0 && std::isfinite(best)) info.duration = best;
    return info;
}

void probeDuration(const QString& path, WorkRunner& runner, std::function<void(std::optional<double>)> done) {
    // Shared by both steps, so the value outlives the work step that writes it until the second
    // step hands it to `done`. An unreadable file arrives as none, without its error text.
    auto result = std::make_shared<std::optional<double>>();
    runner.run([path, result] { *result = probeMedia(path).duration; },
               [result, done] { done(*result); });
}

}  // namespace zevor
