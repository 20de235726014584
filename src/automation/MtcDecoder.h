#pragma once
// MIDI Time Code: the eight quarter-frame pieces and the full-frame message.

#include "automation/Timecode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zevor {

// What the MIDI input hands over: the data byte of every quarter-frame message
// (the byte after F1) and every complete system exclusive message (F0 … F7).
// Called on the main thread.
class MtcInput {
public:
    virtual ~MtcInput() = default;
    virtual void quarterFrame(uint8_t data) = 0;
    virtual void systemExclusive(std::span<const uint8_t> message) = 0;
};

class MtcDecoder {
public:
    // A value when `data` completes a forward sequence of eight pieces: the
    // time the sequence started, two frames on (the time it ends). Sequences
    // that name an hour above 23, a minute or second above 59 or a frame not
    // below the rate are dropped.
    std::optional<Timecode> quarterFrame(uint8_t data);
    // A locate, when the message is an MTC full frame.
    static std::optional<Timecode> fullFrame(std::span<const uint8_t> message);

private:
    std::array<uint8_t, 8> pieces_{};
    uint8_t seen_ = 0;
};

}  // namespace zevor
