// libFuzzer target: the MIDI byte parser takes any bytes; feeding them in two
// pieces gives what feeding them at once gives; system exclusive events are
// whole and within the cap; every event has its text.
#include "remote/MidiParser.h"

#include <cstdint>
#include <cstdlib>

using namespace zevor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t cut = data[0] % size;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    MIDIByteParser whole, split;
    const auto a = whole.feed(bytes);
    auto b = split.feed(bytes.first(cut < bytes.size() ? cut : bytes.size()));
    if (cut < bytes.size()) split.feed(bytes.subspan(cut), b);
    if (!(a == b)) std::abort();
    size_t sink = 0;
    for (const auto& e : a) {
        sink += size_t(e.description().size());
        if (const auto* s = std::get_if<MIDIEvent::SysEx>(&e.value)) {
            if (s->bytes.size() < 2 || s->bytes.size() > MIDIByteParser::kMaxSysEx) std::abort();
            if (s->bytes.front() != 0xf0 || s->bytes.back() != 0xf7) std::abort();
            for (size_t i = 1; i + 1 < s->bytes.size(); ++i)
                if (s->bytes[i] & 0x80) std::abort();
        }
    }
    volatile size_t keep = sink;
    (void)keep;
    return 0;
}
