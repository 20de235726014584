/*
 * Vets raw 32-bit frames and turns accepted ones into pictures that own their pixels. copyFrame
 * runs checkFrame first and relies on its limits for the pointer arithmetic that follows. Sizes
 * are worked out in 64 bits, and the source is read row by row at its stride, so row padding stays
 * behind.
 */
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
    // The last row needs no padding after it: 100 × 2 at stride 512 needs 512 + 400 = 912 bytes,
    // not 1024.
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
    // A QImage is null when its memory cannot be allocated.
    if (img.isNull()) return std::nullopt;
    const int64_t row = int64_t(f.width) * 4;
    const int64_t stride = f.stride == 0 ? row : f.stride;
    for (int y = 0; y < f.height; ++y) {
        uchar* dst = img.scanLine(y);
        const uint8_t* src = f.data + y * stride;
        if (!opaque) {
            std::memcpy(dst, src, size_t(row));
            continue;
        }
        // One pass that sets the alpha byte as it copies (8 bytes at a time).
        const int pairs = f.width / 2;
        // Each pass sets the alpha bytes of two pixels. A width of 5 gives two passes here and
        // leaves the last pixel to the branch below.
        for (int i = 0; i < pairs; ++i) {
            uint64_t v;
            std::memcpy(&v, src + size_t(i) * 8, 8);
            v |= 0xff000000ff000000ull;
            std::memcpy(dst + size_t(i) * 8, &v, 8);
        }
        if (f.width % 2) {
            uint32_t v;
            std::memcpy(&v, src + size_t(f.width - 1) * 4, 4);
            v |= 0xff000000u;
            std::memcpy(dst + size_t(f.width - 1) * 4, &v, 4);
        }
    }
    return img;
}

}  // namespace zevor::media
