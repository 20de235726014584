// Timecode values and the MTC decoder.
#include "automation/MtcDecoder.h"
#include "automation/Timecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zevor {
namespace {

Timecode tc(int h, int m, int s, int f, double fps = 25, bool drop = false) { return {h, m, s, f, fps, drop}; }

TEST(Timecode, TextsAndRateLabels) {
    EXPECT_EQ(tc(1, 2, 3, 4).text(), "01:02:03:04");
    EXPECT_EQ(tc(1, 2, 3, 4, 29.97, true).text(), "01:02:03;04");
    // The drop flag decides before the rate does: 30 with drop reads "29,97 drop". Without it,
    // 23.976 shares the label of 24, while 29.97 and 30 stay apart.
    struct Row { double fps; bool drop; const char* label; };
    for (const Row& r : {Row{23.976, false, "24 fps"}, Row{24, false, "24 fps"}, Row{25, false, "25 fps"},
                         Row{29.97, true, "29,97 drop"}, Row{29.97, false, "29,97 fps"}, Row{30, false, "30 fps"},
                         Row{30, true, "29,97 drop"}}) {
        EXPECT_EQ(tc(0, 0, 0, 0, r.fps, r.drop).rateLabel(), r.label) << r.fps;
    }
}

TEST(Timecode, SecondsAndFrameArithmetic) {
    EXPECT_DOUBLE_EQ(tc(1, 0, 0, 12).totalSeconds(), 3600.48);
    // Frames are divided by the whole rate: 15 / 30 = 0.5. Dividing by 29.97 would give about
    // 0.5005.
    EXPECT_DOUBLE_EQ(tc(0, 0, 1, 15, 29.97).totalSeconds(), 1.5);
    EXPECT_EQ(tc(23, 59, 59, 24).adding(1), tc(0, 0, 0, 0));
    EXPECT_EQ(tc(0, 0, 0, 0).adding(-1), tc(23, 59, 59, 24));
    // The drop flag does not make the arithmetic skip frame numbers: one frame after 00:00:59;29
    // is 00:01:00;00.
    EXPECT_EQ(tc(0, 0, 59, 29, 29.97, true).adding(1), tc(0, 1, 0, 0, 29.97, true));
    EXPECT_EQ(tc(10, 0, 0, 24).adding(1), tc(10, 0, 1, 0));
    // Many days either way land on the same time of day, without overflow.
    EXPECT_EQ(tc(1, 0, 0, 0).adding(int64_t(25) * 86400 * 1000000), tc(1, 0, 0, 0));
    // The smallest 64-bit value has no positive counterpart, so code that negates it or adds to it
    // before reducing to one day would overflow. Only the rate is compared here, as the point is
    // to get through.
    EXPECT_EQ(tc(1, 0, 0, 0).adding(std::numeric_limits<int64_t>::min()).rate(), 25);
    EXPECT_EQ(tc(1, 0, 0, 0).adding(std::numeric_limits<int64_t>::max()).hours < 24, true);
}

TEST(Timecode, FromSeconds) {
    // Half a second at 25 fps is 12.5 frames, cut to 12. Negative times stop at zero, while times
    // past midnight wrap, 25 hours giving 1.
    EXPECT_EQ(Timecode::from(3600.5, 25), tc(1, 0, 0, 12));
    EXPECT_EQ(Timecode::from(-3, 25), tc(0, 0, 0, 0));
    EXPECT_EQ(Timecode::from(25 * 3600.0, 25), tc(1, 0, 0, 0));
    // Not a number, infinities and huge values give a valid time of day.
    const double inf = std::numeric_limits<double>::infinity();
    // Each value is a trap for a conversion to integer: NaN fails every ordering test, and 9.3e18
    // is just above the largest 64-bit integer, about 9.22e18.
    for (double s : {std::nan(""), inf, -inf, 1e300, 9.3e18}) {
        const Timecode t = Timecode::from(s, 25);
        EXPECT_TRUE(t.hours >= 0 && t.hours < 24 && t.minutes < 60 && t.seconds < 60 && t.frames >= 0 && t.frames < 25)
            << s << " " << t.text().toStdString();
    }
    // A rate that is not a number counts as one frame a second.
    for (double fps : {std::nan(""), inf, -inf, 0.0, -30.0}) {
        const Timecode t = Timecode::from(3661.5, fps);
        EXPECT_EQ(t.rate(), 1);
        // 3661.5 s is 1 h, 1 min and 1 s. At one frame a second the half is lost and frame 0 is
        // the only one, so adding a frame moves on a whole second.
        EXPECT_EQ(t.text(), "01:01:01:00") << fps;
        EXPECT_TRUE(std::isfinite(t.totalSeconds()));
        EXPECT_EQ(t.adding(1).seconds, 2);
    }
    EXPECT_EQ(Timecode::integerRate(1e300), 1000);
}

TEST(Timecode, Parse) {
    struct Row { const char* text; double fps; std::optional<Timecode> want; };
    // Colon, dot, comma and semicolon all separate, and a semicolon sets the drop flag. Frames may
    // be left out and count as 0. The frame limit is the rounded rate: 25 is refused at 25 fps and
    // accepted at 30, and 29 passes at 29.97. Blanks around a field are ignored, but a field of
    // blanks alone, or a blank between digits, is refused.
    const std::vector<Row> rows = {
        {"1:2:3", 25, tc(1, 2, 3, 0)},
        {"01.00.00,05", 25, tc(1, 0, 0, 5)},
        {" 01 :\t00 : 00 : 05 ", 25, tc(1, 0, 0, 5)},
        {"01::00:00", 25, tc(1, 0, 0, 0)},
        {"01:00:00;10", 25, tc(1, 0, 0, 10, 25, true)},
        {"+01:00:00:00", 25, tc(1, 0, 0, 0)},
        {"01:00:00:25", 25, std::nullopt},
        {"01:00:00:25", 30, tc(1, 0, 0, 25, 30)},
        {"01:00:00:29", 29.97, tc(1, 0, 0, 29, 29.97)},
        {"24:00:00:00", 25, std::nullopt},
        {"01:60:00:00", 25, std::nullopt},
        {"01:00:60:00", 25, std::nullopt},
        {"01:00:00:00:00", 25, std::nullopt},
        {"01:0a:00:00", 25, std::nullopt},
        {"01:  :00:00", 25, std::nullopt},
        {"01:-1:00:00", 25, std::nullopt},
        {"01:0 0:00:00", 25, std::nullopt},
        {"", 25, std::nullopt},
        {"99999999999999999999:00:00", 25, std::nullopt},
        {"01:00", 25, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(Timecode::parse(QString::fromUtf8(r.text), r.fps), r.want) << r.text;
    // The rate is kept as given.
    EXPECT_EQ(Timecode::parse(QStringLiteral("00:00:01:00"), 23.976)->fps, 23.976);
}

// Keeps the answer to each byte, so a test can check that a time comes out on the eighth and not
// before.
std::vector<std::optional<Timecode>> feed(MtcDecoder& d, std::vector<uint8_t> bytes) {
    std::vector<std::optional<Timecode>> out;
    for (uint8_t b : bytes) out.push_back(d.quarterFrame(b));
    return out;
}

// The eight quarter-frame bytes of a time, as a sender writes them.
std::vector<uint8_t> quarters(int h, int m, int s, int f, int rateCode) {
    // The high half of each byte is the piece number, 0 to 7, and the low half carries four bits.
    // The last piece shares its bits between the top of the hour and the rate: hour 23 at code 1
    // gives 0x67 and then 0x73.
    return {uint8_t(0x00 | (f & 15)),  uint8_t(0x10 | (f >> 4)),  uint8_t(0x20 | (s & 15)),
            uint8_t(0x30 | (s >> 4)),  uint8_t(0x40 | (m & 15)),  uint8_t(0x50 | (m >> 4)),
            uint8_t(0x60 | (h & 15)),  uint8_t(0x70 | (h >> 4) | (rateCode << 1))};
}

TEST(MtcDecoder, QuarterFrames) {
    MtcDecoder d;
    auto out = feed(d, {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70});
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(out[size_t(i)]);
    // All fields are zero, yet frame 2 is expected: sending eight quarter frames takes two frames,
    // and the decoder adds them back.
    EXPECT_EQ(out[7], tc(0, 0, 0, 2, 24));

    MtcDecoder e;
    // 0x77 carries 7 in its low half: the lowest bit adds 16 to the hour, and the two above it are
    // rate code 3, 30 fps.
    EXPECT_EQ(feed(e, {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x77}).back(), tc(16, 0, 0, 2, 30));

    MtcDecoder reverse;
    for (auto v : feed(reverse, {0x70, 0x60, 0x50, 0x40, 0x30, 0x20, 0x10, 0x00})) EXPECT_FALSE(v);

    MtcDecoder gap;
    EXPECT_FALSE(feed(gap, {0x00, 0x10, 0x20, 0x40, 0x50, 0x60, 0x70}).back());
    // The same decoder, after a sequence that lost its piece 3, must start afresh at piece 0 and
    // not mix old and new pieces.
    EXPECT_EQ(feed(gap, quarters(1, 0, 0, 0, 1)).back(), tc(1, 0, 0, 2, 25));

    MtcDecoder drop;
    // 28 + 2 reaches 30, the whole rate for 29.97, so the time rolls over to frame 0 of the next
    // second.
    EXPECT_EQ(feed(drop, quarters(1, 0, 0, 28, 2)).back(), tc(1, 0, 1, 0, 29.97, true));
}

TEST(MtcDecoder, SequencesOutsideTheClockAreDropped) {
    struct Row { int h, m, s, f, code; bool kept; };
    // The limits apply to the time as sent, before the two frames are added, so 23:59:59:24 at 25
    // fps is kept. The frame limit depends on the rate code: 24 is too high for code 0, while 29
    // is fine for code 3.
    for (const Row& r : {Row{23, 59, 59, 24, 1, true}, Row{24, 0, 0, 0, 1, false}, Row{31, 0, 0, 0, 3, false},
                         Row{1, 60, 0, 0, 1, false}, Row{1, 63, 0, 0, 1, false}, Row{1, 0, 60, 0, 1, false},
                         Row{1, 0, 0, 25, 1, false}, Row{1, 0, 0, 24, 0, false}, Row{1, 0, 0, 29, 3, true},
                         Row{1, 0, 0, 31, 3, false}}) {
        MtcDecoder d;
        auto v = feed(d, quarters(r.h, r.m, r.s, r.f, r.code)).back();
        EXPECT_EQ(v.has_value(), r.kept) << r.h << ":" << r.m << ":" << r.s << ":" << r.f;
        // The decoder goes on with the next good sequence.
        EXPECT_EQ(feed(d, quarters(2, 0, 0, 0, 1)).back(), tc(2, 0, 0, 2, 25));
    }
}

TEST(MtcDecoder, FullFrames) {
    using B = std::vector<uint8_t>;
    struct Row { B bytes; std::optional<Timecode> want; };
    // In the sixth byte, the low five bits are the hour and the two above them the rate: 0x61 is
    // hour 1 at code 3, and 0x38 is hour 24, so refused. Length must be exactly ten bytes. Frame
    // 0x1E, 30, is accepted at 25 fps, unlike in quarter frames, and no two frames are added,
    // because the message gives the time in one piece.
    const std::vector<Row> rows = {
        {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0x02, 0x03, 0x04, 0xF7}, tc(1, 2, 3, 4, 30)},
        {{0xF0, 0x7F, 0x00, 0x01, 0x01, 0x41, 0x02, 0x03, 0x04, 0xF7}, tc(1, 2, 3, 4, 29.97, true)},
        {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x1E, 0xF7}, tc(1, 2, 3, 30, 25)},
        {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0x02, 0x03, 0xF7}, std::nullopt},
        {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0x02, 0x03, 0x04, 0x00, 0xF7}, std::nullopt},
        {{0xF0, 0x7F, 0x7F, 0x02, 0x01, 0x61, 0x02, 0x03, 0x04, 0xF7}, std::nullopt},
        {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x38, 0x02, 0x03, 0x04, 0xF7}, std::nullopt},
        {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x01, 0x3C, 0x03, 0x04, 0xF7}, std::nullopt},
        {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x01, 0x02, 0x3C, 0x04, 0xF7}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(MtcDecoder::fullFrame(r.bytes), r.want) << r.bytes.size();
}

}  // namespace
}  // namespace zevor
