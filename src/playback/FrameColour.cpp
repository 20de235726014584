#include "playback/FrameColour.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zevor {

namespace {

// The full-range formats' plain twins: the range goes to the scaler as a
// detail, so a cached scaler is not remade for it.
AVPixelFormat plainFormat(AVPixelFormat format, bool& fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

// A grey picture that names no range is full range, as libswscale itself takes it
// (stills decoded through libav: grey PSD, TGA).
bool isGrey(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) && d->nb_components <= 2;
}

int matrixOf(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_ITU601;
    }
}

}  // namespace

ScalerColour scalerColourOf(const AVFrame& frame) {
    ScalerColour c;
    c.fullRange = frame.color_range == AVCOL_RANGE_JPEG ||
                  (frame.color_range == AVCOL_RANGE_UNSPECIFIED && isGrey(AVPixelFormat(frame.format)));
    c.format = plainFormat(AVPixelFormat(frame.format), c.fullRange);
    c.matrix = matrixOf(frame.colorspace);
    return c;
}

void setScalerColour(SwsContext* scaler, const ScalerColour& colour) {
    const int* coefficients = sws_getCoefficients(colour.matrix);
    // Brightness 0, contrast and saturation 1.0 (16.16 fixed point). An RGB source
    // refuses the details: it has no matrix to choose.
    sws_setColorspaceDetails(scaler, coefficients, colour.fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
}

QImage frameImage(const AVFrame& frame, QSize size) {
    if (frame.width <= 0 || frame.height <= 0 || size.isEmpty()) return {};
    const ScalerColour colour = scalerColourOf(frame);
    SwsContext* sws = sws_getContext(frame.width, frame.height, AVPixelFormat(colour.format), size.width(), size.height(),
                                     AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr, nullptr);
    if (!sws) return {};
    setScalerColour(sws, colour);
    QImage image(size, QImage::Format_RGBA8888);
    if (!image.isNull()) {
        uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int stride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(sws, frame.data, frame.linesize, 0, frame.height, dst, stride);
    }
    sws_freeContext(sws);
    return image;
}

}  // namespace zevor
