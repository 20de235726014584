#pragma once
// Frames handed over by a receiver (NDI, PipeWire, a capture device) as raw
// rows of memory. Every frame is checked against the buffer it came in before
// a single byte is read: a frame that does not fit is dropped.

#include <QImage>

#include <cstdint>
#include <optional>
#include <string_view>

namespace zevor::media {

inline constexpr int kMaxFrameSide = 8192;

// Four-character code, first letter in the lowest byte.
constexpr uint32_t fourCC(std::string_view text) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && i < text.size(); ++i)
        v |= uint32_t(uint8_t(text[i])) << (8 * i);
    return v;
}
inline constexpr uint32_t kFourCCBGRA = fourCC("BGRA");
inline constexpr uint32_t kFourCCBGRX = fourCC("BGRX");

struct RawFrame {
    int width = 0;
    int height = 0;
    int64_t stride = 0;        // bytes per row; 0: width × 4
    uint32_t fourcc = 0;       // kFourCCBGRA or kFourCCBGRX
    const uint8_t* data = nullptr;
    int64_t byteCount = -1;    // bytes readable at `data`; -1: stride × height (the sender's word)
};

enum class FrameRefusal { none, noData, badSize, tooLarge, badFormat, badStride, shortBuffer };

// Why a frame cannot be read; none when it can.
FrameRefusal checkFrame(const RawFrame& frame);

// The frame as a picture of its own (one row copy), none when refused.
// BGRX pictures come out opaque.
std::optional<QImage> copyFrame(const RawFrame& frame);

}  // namespace zevor::media
