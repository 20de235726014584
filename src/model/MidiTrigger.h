#pragma once
// One learned MIDI message: a note, a control change or a program change on
// one channel.

#include "model/Json.h"

#include <cstdint>

namespace zevor {

struct MIDITrigger {
    enum class Kind { note, cc, program };

    Kind kind = Kind::note;
    uint8_t channel = 0;  // 0…15, shown as 1…16
    uint8_t number = 0;   // note, controller or program number 0…127

    bool operator==(const MIDITrigger&) const = default;
    // All three keys required; a channel above 15 or a number above 127 is refused.
    static MIDITrigger fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

inline constexpr json::EnumEntry<MIDITrigger::Kind> kMidiKindTexts[] = {
    {MIDITrigger::Kind::note, "note"},
    {MIDITrigger::Kind::cc, "cc"},
    {MIDITrigger::Kind::program, "program"},
};

}  // namespace zevor

template <> struct std::hash<zevor::MIDITrigger> {
    size_t operator()(const zevor::MIDITrigger& t) const noexcept {
        return (size_t(t.kind) << 16) ^ (size_t(t.channel) << 8) ^ size_t(t.number);
    }
};
