/*
 * Converts a MIDI trigger to and from a JSON object, refusing bad values.
 */
#include "model/MidiTrigger.h"

namespace zevor {

namespace {

// The range is checked on the 64-bit value before narrowing; otherwise 256 would wrap to 0 and
// pass.
uint8_t byteOf(const json::ObjectReader& r, const char* key, int64_t highest) {
    const int64_t v = r.required<int64_t>(key);
    if (v < 0 || v > highest) json::fail(r.pathOf(key), "numero intero fuori intervallo");
    return uint8_t(v);
}

}  // namespace

MIDITrigger MIDITrigger::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    MIDITrigger t;
    t.kind = r.requiredEnum("kind", kMidiKindTexts);
    t.channel = byteOf(r, "channel", 15);
    t.number = byteOf(r, "number", 127);
    return t;
}

Json MIDITrigger::toJson() const {
    // The numbers are widened to int because Codec has no uint8_t specialisation.
    return json::ObjectWriter()
        .putEnum("kind", kMidiKindTexts, kind)
        .put("channel", int(channel))
        .put("number", int(number))
        .take();
}

}  // namespace zevor
