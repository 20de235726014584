/*
 * Decodes messages of H.264 units, each led by a start code, into images. decode() sorts the units
 * of a message, rebuilds the FFmpeg context when the parameter sets change, and sends the slices
 * as one packet; receivePictures() then converts what comes out and passes it to onFrame. Without
 * a context, slices fail until both sets have arrived. accessUnits() stands apart and cuts a whole
 * stream at its delimiters.
 */
#include "calls/H264Decoder.h"

#include "playback/FrameColour.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace zevor::calls {

namespace {

constexpr char kStartCode[] = {0, 0, 0, 1};

void appendUnit(QByteArray& out, QByteArrayView unit) {
    out.append(kStartCode, 4);
    out.append(unit.data(), unit.size());
}

}  // namespace

struct H264Decoder::Context {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scale = nullptr;
    // What `scale` was last made or given colour details for: it is made
    // again only when the size or the format changes.
    struct Details {
        int width = 0, height = 0;
        ScalerColour colour;
        bool operator==(const Details&) const = default;
    } details;
    // Also runs on a half-built context when makeContext() gives up; these calls accept null
    // members.
    ~Context() {
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
};

H264Decoder::H264Decoder() = default;
H264Decoder::~H264Decoder() = default;

// Returns views into the caller's bytes, without start codes, so those bytes must outlive them. 00
// 00 00 01 67 AA 00 00 01 68 gives the units 67 AA and 68. Bytes before the first start code are
// dropped.
std::vector<QByteArrayView> H264Decoder::split(QByteArrayView bytes) {
    std::vector<QByteArrayView> units;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype unitStart = -1;
    auto close = [&](qsizetype end) {
        // Empty units are skipped, so callers can read unit[0] without a check.
        if (unitStart >= 0 && end > unitStart) units.push_back(bytes.sliced(unitStart, end - unitStart));
    };
    qsizetype i = 0;
    while (i + 3 <= n) {
        if (b[i] != 0 || b[i + 1] != 0) {
            ++i;
        } else if (b[i + 2] == 1) {
            close(i);
            i += 3;
            unitStart = i;
        } else if (i + 4 <= n && b[i + 2] == 0 && b[i + 3] == 1) {
            close(i);
            i += 4;
            unitStart = i;
        } else {
            // Two zeros but no start code yet: one step only, as the code may begin at the next
            // byte. In 00 00 00 00 01 the first zero stays with the unit before.
            ++i;
        }
    }
    close(n);
    return units;
}

std::vector<QByteArray> accessUnits(const QByteArray& stream) {
    std::vector<qsizetype> starts;
    for (QByteArrayView unit : H264Decoder::split(stream)) {
        // The low five bits are the unit type; 9 is the access unit delimiter.
        if ((uint8_t(unit[0]) & 0x1f) != 9) continue;
        // Steps back from the unit to its start code: a unit at 504 gives 501, then 500 if the
        // byte there is zero.
        qsizetype at = unit.data() - stream.constData() - 3;
        if (at > 0 && stream[at - 1] == 0) --at;  // a 4-byte start code
        starts.push_back(at);
    }
    if (starts.empty()) return stream.isEmpty() ? std::vector<QByteArray>{} : std::vector<QByteArray>{stream};
    starts[0] = 0;  // whatever precedes the first delimiter goes with it
    std::vector<QByteArray> out;
    for (size_t i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
        out.push_back(stream.mid(starts[i], end - starts[i]));
    }
    return out;
}

bool H264Decoder::hasContext() const { return context_ != nullptr; }

void H264Decoder::reset() {
    context_.reset();
    // With the stored sets gone, the next ones count as changed even if identical, and so make a
    // new context.
    sps_.clear();
    pps_.clear();
}

void H264Decoder::makeContext() {
    // Dropped first, so a failure below leaves no context and decode() refuses slices.
    context_.reset();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return;
    auto ctx = std::make_unique<Context>();
    ctx->codec = avcodec_alloc_context3(codec);
    ctx->packet = av_packet_alloc();
    ctx->frame = av_frame_alloc();
    if (!ctx->codec || !ctx->packet || !ctx->frame) return;
    QByteArray extradata;
    appendUnit(extradata, sps_);
    appendUnit(extradata, pps_);
    // Allocated with av_mallocz because the codec context frees it, and zero-padded because
    // FFmpeg's readers may run past the end.
    ctx->codec->extradata = static_cast<uint8_t*>(av_mallocz(size_t(extradata.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ctx->codec->extradata) return;
    std::memcpy(ctx->codec->extradata, extradata.constData(), size_t(extradata.size()));
    ctx->codec->extradata_size = int(extradata.size());
    ctx->codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->codec->thread_count = 1;
    // A stream announcing more than 4K is refused before any picture is made.
    ctx->codec->max_pixels = int64_t(kMaxPictureWidth) * kMaxPictureHeight;
    // Damaged slices fail rather than being concealed, so the guest is asked for a key frame.
    ctx->codec->err_recognition = AV_EF_EXPLODE;
    if (avcodec_open2(ctx->codec, codec, nullptr) < 0) return;
    context_ = std::move(ctx);
    ++contextsMade_;
    if (onContextMade) onContextMade();
}

bool H264Decoder::decode(QByteArrayView message) {
    QByteArray spsCandidate, ppsCandidate;
    bool haveSps = false, havePps = false;
    std::vector<QByteArrayView> slices;
    for (QByteArrayView unit : split(message)) {
        switch (uint8_t(unit[0]) & 0x1f) {
        case 1:
        case 5: slices.push_back(unit); break;
        case 7: spsCandidate = unit.toByteArray(); haveSps = true; break;
        case 8: ppsCandidate = unit.toByteArray(); havePps = true; break;
        default: break;
        }
    }
    bool changed = false;
    // Repeats of the same sets keep the context, and with it the reference pictures that later
    // slices need.
    if (haveSps && spsCandidate != sps_) {
        sps_ = spsCandidate;
        changed = true;
    }
    if (havePps && ppsCandidate != pps_) {
        pps_ = ppsCandidate;
        changed = true;
    }
    if (changed && !sps_.isEmpty() && !pps_.isEmpty()) makeContext();
    // A message with parameter sets alone counts as a success.
    if (slices.empty()) return true;
    if (!context_) return false;

    QByteArray data;
    for (QByteArrayView slice : slices) appendUnit(data, slice);
    AVPacket* packet = context_->packet;
    if (av_new_packet(packet, int(data.size())) < 0) return false;
    std::memcpy(packet->data, data.constData(), size_t(data.size()));
    int sent = avcodec_send_packet(context_->codec, packet);
    av_packet_unref(packet);
    // Bad data fails this message only; the context stays for the pictures to come.
    if (sent == AVERROR_INVALIDDATA) return false;
    if (sent < 0) {
        // Anything else (out of memory, a refused size, a stuck decoder) leaves the
        // context unusable: wait for the next parameter sets.
        reset();
        return false;
    }
    return receivePictures();
}

// Loops until the decoder wants more input, as one packet may yield no picture or several; none is
// still a success.
bool H264Decoder::receivePictures() {
    Context& ctx = *context_;
    for (;;) {
        int got = avcodec_receive_frame(ctx.codec, ctx.frame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got == AVERROR_INVALIDDATA) return false;
        if (got < 0) {
            // This destroys what ctx refers to, so nothing may touch it afterwards.
            reset();
            return false;
        }
        AVFrame* f = ctx.frame;
        bool damaged = f->decode_error_flags != 0 || (f->flags & AV_FRAME_FLAG_CORRUPT);
        // With no target, because the picture is damaged or the pool gives none, the picture is
        // skipped and the loop goes on.
        QImage* target = damaged ? nullptr : pool_.take(QSize(f->width, f->height));
        if (target) {
            // In the matrix and range the stream names: the guests' browsers name BT.709, full range.
            const Context::Details details{f->width, f->height, scalerColourOf(*f)};
            // Reuses the scaler while size and format match, else replaces it. A new one lacks the
            // colour settings, but then the details differ too and they are set again.
            ctx.scale = sws_getCachedContext(ctx.scale, f->width, f->height, AVPixelFormat(details.colour.format),
                                             f->width, f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!ctx.scale) {
                // Forgotten, so the next scaler made gets its colours even when the details are
                // the same as before.
                ctx.details = {};
            } else if (details != ctx.details) {
                setScalerColour(ctx.scale, details.colour);
                ctx.details = details;
            }
            if (ctx.scale) {
                uint8_t* dst[4] = {target->bits(), nullptr, nullptr, nullptr};
                int dstStride[4] = {int(target->bytesPerLine()), 0, 0, 0};
                sws_scale(ctx.scale, f->data, f->linesize, 0, f->height, dst, dstStride);
                if (onFrame) onFrame(*target);
            }
        }
        av_frame_unref(f);
    }
}

}  // namespace zevor::calls
