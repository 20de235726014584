// libFuzzer target: MIDI Show Control and MTC full frames read out of any
// bytes without crashing; a command's cue, when there is one, is trimmed and
// not empty.
#include "remote/MidiParser.h"

#include <cstdint>
#include <cstdlib>

using namespace zevor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    size_t sink = isMtcFullFrame(bytes);
    if (const auto c = MSCCommand::fromSysEx(bytes)) {
        sink += size_t(c->name().size()) + c->addresses(data[2]);
        if (c->cue && (c->cue->isEmpty() || *c->cue != c->cue->trimmed())) std::abort();
    }
    volatile size_t keep = sink;
    (void)keep;
    return 0;
}
