/*
 * Rebuilds a time from MIDI timecode, either from eight small pieces sent in turn or from one
 * complete message. The pieces gather in the decoder until the last one arrives; the complete
 * message needs no state.
 */
#include "automation/MtcDecoder.h"

namespace zevor {

namespace {
void applyRate(Timecode& t, int code) {
    switch (code & 3) {
    case 0: t.fps = 24; break;
    case 1: t.fps = 25; break;
    case 2: t.fps = 29.97; t.dropFrame = true; break;
    default: t.fps = 30; break;
    }
}
}  // namespace

std::optional<Timecode> MtcDecoder::quarterFrame(uint8_t data) {
    const int piece = (data >> 4) & 7;
    const uint8_t value = data & 0x0F;
    // Piece 0 starts a new sequence. Pieces sent backwards, 7 down to 0, therefore do not complete
    // one.
    if (piece == 0) seen_ = 0;
    pieces_[size_t(piece)] = value;
    seen_ |= uint8_t(1u << piece);
    if (piece != 7 || seen_ != 0xFF) return std::nullopt;
    seen_ = 0;
    const auto& p = pieces_;
    Timecode t;
    // Low four bits first, then the high part: 13 and 1 give 29.
    t.frames = p[0] + 16 * (p[1] & 1);
    t.seconds = p[2] + 16 * (p[3] & 3);
    t.minutes = p[4] + 16 * (p[5] & 3);
    t.hours = p[6] + 16 * (p[7] & 1);
    applyRate(t, (p[7] >> 1) & 3);
    // Pieces carry up to 63 seconds and minutes and 31 frames: a sender out
    // of step must not make a time that does not exist.
    if (t.hours > 23 || t.minutes > 59 || t.seconds > 59 || t.frames >= t.rate()) return std::nullopt;
    // Eight quarter frames last two frames, so the time read is already that old.
    return t.adding(2);
}

std::optional<Timecode> MtcDecoder::fullFrame(std::span<const uint8_t> m) {
    if (m.size() != 10 || m[0] != 0xF0 || m[1] != 0x7F || m[3] != 0x01 || m[4] != 0x01 || m[9] != 0xF7)
        return std::nullopt;
    Timecode t;
    // The hour byte also carries the rate: 0x61 is hour 1 with code 3, 30 fps.
    t.hours = m[5] & 0x1F;
    t.minutes = m[6] & 0x3F;
    t.seconds = m[7] & 0x3F;
    t.frames = m[8] & 0x1F;
    applyRate(t, (m[5] >> 5) & 3);
    if (t.hours >= 24 || t.minutes >= 60 || t.seconds >= 60) return std::nullopt;
    return t;
}

}  // namespace zevor
