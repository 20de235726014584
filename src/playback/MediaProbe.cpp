#include "playback/MediaProbe.h"

#include "playback/MediaLoading.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <memory>

namespace zevor {

MediaInfo probeMedia(const QString& path) {
    MediaInfo info;
    const QString name = QFileInfo(path).fileName();
    // FFmpeg reads the descriptor opened here, so the file checked is the
    // file read, even if the name is swapped for a FIFO meanwhile.
    const RegularFile file = RegularFile::open(path);
    if (file.problem() == RegularFile::Problem::missing) {
        info.error = "file mancante (" + name + ")";
        return info;
    }
    if (file.problem() == RegularFile::Problem::notRegular) {
        info.error = "«" + name + "» non è un file normale";
        return info;
    }
    if (!file.isOpen()) {
        info.error = "impossibile leggere il filmato «" + name + "»";
        return info;
    }
    AVFormatContext* raw = nullptr;
    const QByteArray native = QFile::encodeName(file.procPath());
    if (avformat_open_input(&raw, native.constData(), nullptr, nullptr) < 0 || !raw) {
        info.error = "impossibile leggere il filmato «" + name + "»";
        return info;
    }
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> ctx(raw, [](AVFormatContext* c) {
        avformat_close_input(&c);
    });
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0) {
        info.error = "impossibile leggere il filmato «" + name + "»";
        return info;
    }
    double best = -1;
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) best = double(ctx->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
        const AVCodecParameters* par = s->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            if (!info.hasVideo) info.pictureSize = QSize(par->width, par->height);
            info.hasVideo = true;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            info.hasAudio = true;
        }
        if (best <= 0 && s->duration != AV_NOPTS_VALUE && s->duration > 0)
            best = double(s->duration) * av_q2d(s->time_base);
    }
    if (!info.hasVideo && !info.hasAudio) {
        info.error = "«" + name + "» non contiene né video né audio";
        return info;
    }
    if (best > 0 && std::isfinite(best)) info.duration = best;
    return info;
}

void probeDuration(const QString& path, WorkRunner& runner, std::function<void(std::optional<double>)> done) {
    auto result = std::make_shared<std::optional<double>>();
    runner.run([path, result] { *result = probeMedia(path).duration; },
               [result, done] { done(*result); });
}

}  // namespace zevor
