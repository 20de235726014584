/*
 * Checks the rules that turn a source id into a kind and a display name, and those that decide
 * whether a raw video frame may be copied into an image. Ids carry their kind as a prefix, and the
 * helpers that build sources are held to the same form that sourceKind() and sourceTail() read
 * back. For frames, checkFrame() names the reason for a refusal, and copyFrame() must return an
 * image exactly when there is none.
 */
#include "media/LiveSources.h"
#include "media/VideoFrame.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zevor::media;

TEST(LiveSourceIds, KindAndNamesFollowThePrefix) {
    EXPECT_EQ(sourceKind("ndi:STUDIO (Cam 1)"), LiveSourceKind::ndi);
    EXPECT_EQ(sourceKind("call:3"), LiveSourceKind::call);
    EXPECT_EQ(sourceKind("pipewire:obs-out"), LiveSourceKind::pipewire);
    EXPECT_EQ(sourceKind("/dev/video0"), LiveSourceKind::capture);
    // An id without a known prefix counts as a capture device, so the wrong case ends there too.
    EXPECT_EQ(sourceKind("NDI:upper"), LiveSourceKind::capture);  // prefixes are exact

    EXPECT_EQ(ndiSource("STUDIO (Cam 1)"), (LiveSourceInfo{"ndi:STUDIO (Cam 1)", "STUDIO (Cam 1) (NDI)", "NDI"}));
    EXPECT_EQ(callSource(2).name, "Chiamata 2");
    EXPECT_EQ(callSource(2, "Anna").name, "Chiamata 2 \u2013 Anna");
    EXPECT_EQ(callVoice(4), (LiveAudioSourceInfo{"call:4", "Chiamata 4 (voce dell'ospite)"}));
    EXPECT_EQ(pipeWireSource("n1", "Titler", "Uscita").name, "Titler \u2013 Uscita (PipeWire)");
    // With program and title both empty the name falls back to "PipeWire", and the suffix is still
    // added.
    EXPECT_EQ(pipeWireSource("n1", "", "").name, "PipeWire (PipeWire)");
    // Only the first colon ends the prefix, so later ones stay in the tail. Asking with a kind
    // that does not match the id gives an empty string.
    EXPECT_EQ(sourceTail("ndi:A:B", LiveSourceKind::ndi), "A:B");
    EXPECT_EQ(sourceTail("call:1", LiveSourceKind::ndi), "");
}

TEST(VideoFrames, FourCCPutsTheFirstLetterLowest) {
    // B is 0x42, G 0x47, R 0x52 and A 0x41; with the first letter in the lowest byte that reads
    // 0x41524742.
    EXPECT_EQ(fourCC("BGRA"), 0x41524742u);
    // Letters after the fourth are ignored.
    EXPECT_EQ(fourCC("BGRXYZ"), fourCC("BGRX"));
}

TEST(VideoFrames, AFrameThatDoesNotFitItsBufferIsRefused) {
    // Room for the longest frame of the table: ten rows of a 300-byte stride, the last unpadded.
    std::vector<uint8_t> buf(300 * 9 + 256);
    struct Case {
        const char* what;
        RawFrame frame;
        FrameRefusal expected;
    };
    const uint8_t* d = buf.data();
    const int64_t n = int64_t(buf.size());
    // A stride of 0 means packed rows: 64 pixels take 64 * 4 = 256 bytes. With a stride of 300,
    // ten rows need 300 * 9 + 256 = 2956 bytes, so 2955 is refused. The frames of 8193 carry a
    // length of -1 and must still be called too large, so the size is judged before the buffer.
    const std::vector<Case> cases = {
        {"fits", {64, 10, 0, kFourCCBGRA, d, n}, FrameRefusal::none},
        {"bgrx fits", {64, 10, 256, kFourCCBGRX, d, n}, FrameRefusal::none},
        {"no data", {64, 10, 0, kFourCCBGRA, nullptr, n}, FrameRefusal::noData},
        {"zero width", {0, 10, 0, kFourCCBGRA, d, n}, FrameRefusal::badSize},
        {"negative height", {64, -1, 0, kFourCCBGRA, d, n}, FrameRefusal::badSize},
        {"too wide", {8193, 1, 0, kFourCCBGRA, d, -1}, FrameRefusal::tooLarge},
        {"too tall", {1, 8193, 0, kFourCCBGRA, d, -1}, FrameRefusal::tooLarge},
        {"other format", {64, 10, 0, fourCC("UYVY"), d, n}, FrameRefusal::badFormat},
        {"stride below a row", {64, 10, 200, kFourCCBGRA, d, n}, FrameRefusal::badStride},
        {"negative stride", {64, 10, -256, kFourCCBGRA, d, n}, FrameRefusal::badStride},
        {"one row short", {64, 11, 0, kFourCCBGRA, d, 64 * 4 * 10}, FrameRefusal::shortBuffer},
        {"wide stride past the end", {64, 10, 300, kFourCCBGRA, d, 300 * 9 + 255}, FrameRefusal::shortBuffer},
        // The last row needs only its pixels, not a whole stride.
        {"last row without padding", {64, 10, 300, kFourCCBGRA, d, 300 * 9 + 256}, FrameRefusal::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkFrame(c.frame), c.expected) << c.what;
        EXPECT_EQ(copyFrame(c.frame).has_value(), c.expected == FrameRefusal::none) << c.what;
    }
}

TEST(VideoFrames, RowsAreCopiedWithoutTheirPaddingAndBgrxIsOpaque) {
    // A row has 3 * 4 = 12 bytes of pixels, then 8 of padding filled with 0xEE, which would show
    // up in the second row if the stride were ignored.
    const int w = 3, h = 2, stride = 20;
    std::vector<uint8_t> buf(stride * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &buf[y * stride + x * 4];
            p[0] = 10 + x;  // B
            p[1] = 20 + y;  // G
            p[2] = 30;      // R
            p[3] = 0;       // X: anything
        }
    auto img = copyFrame({w, h, stride, kFourCCBGRX, buf.data(), int64_t(buf.size())});
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), QSize(w, h));
    // Pixel (2, 1) starts at byte 1 * 20 + 2 * 4 = 28 and holds B 12, G 21, R 30. Its fourth byte
    // is 0, yet alpha must come out as 255.
    EXPECT_EQ(img->pixel(2, 1), qRgba(30, 21, 12, 255));
    EXPECT_EQ(img->pixel(0, 0), qRgba(30, 20, 10, 255));
}
