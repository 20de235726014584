// libFuzzer target: any datagram parses without crashing; every message it
// yields has an address beginning with "/", and its texts and numbers can be
// taken; a datagram that is a single message parses the same either way.
#include "remote/OscParser.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace zevor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const OSCParser::Bytes bytes(data, size);
    const auto messages = OSCParser::parsePacket(bytes);
    size_t sink = 0;
    for (const auto& m : messages) {
        if (!m.address.startsWith(QLatin1Char('/'))) std::abort();
        sink += size_t(m.description().size()) + m.isPress();
        for (const auto& a : m.arguments)
            if (const auto n = a.number(); n && !std::isfinite(*n)) std::abort();
    }
    const bool bundle = size >= 8 && std::memcmp(data, "#bundle", 8) == 0;
    if (!bundle) {
        const auto one = OSCParser::parseMessage(bytes);
        if (one.message.has_value() != (messages.size() == 1)) std::abort();
        // Compared by text: a NaN argument is unequal to itself.
        if (one.message && one.message->description() != messages[0].description()) std::abort();
        if (!one.message && one.dropReason.isEmpty()) std::abort();
    }
    volatile size_t keep = sink;
    (void)keep;
    return 0;
}
