#include "media/VideoFrame.h"

#include <cstring>

namespace zevor::media {

FrameRefusal checkFrame(const RawFrame& f) {
    if (!f.data) return FrameRefusal::noData;
    if (f.width <= 0 || f.height <= 0) return FrameRefusal::badSize;
    if (f.width > kMaxFrameSide || f.height > kMaxFrameSide) return FrameRefusal::tooLarge;
    if (f.fourcc != kFourCCBGRA && f.fourcc != kFourCCBGRX) return FrameRefusal::badFormat;
    const int64_t row = int64_t(f.width) * 4;
    const int64_t stride = f.stride == 0 ? row : f.stride;
    if (stride < row || stride > int64_t(kMaxFrameSide) * 16) return FrameRefusal::badStride;
    const int64_t need = stride * (f.height - 1) + row;
    const int64_t have = f.byteCount < 0 ? stride * f.height : f.byteCount;
    if (have < need) return FrameRefusal::shortBuffer;
    return FrameRefusal::none;
}

std::optional<QImage> copyFrame(const RawFrame& f) {
    if (checkFrame(f) != FrameRefusal::none) return std::nullopt;
    const bool opaque = f.fourcc == kFourCCBGRX;
    // Little-endian BGRA bytes are Qt's 32-bit ARGB words.
    QImage img(f.width, f.height, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (img.isNull()) return std::nullopt;
    const int64_t row = int64_t(f.width) * 4;
    const int64_t stride = f.stride == 0 ? row : f.stride;
    for (int y = 0; y < f.height; ++y) {
        uchar* dst = img.scanLine(y);
        std::memcpy(dst, f.data + y * stride, size_t(row));
        if (opaque) {
            auto* px = reinterpret_cast<uint32_t*>(dst);
            for (int x = 0; x < f.width; ++x) px[x] |= 0xff000000u;
        }
    }
    return img;
}

}  // namespace zevor::media
