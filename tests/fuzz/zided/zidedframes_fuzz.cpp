// libFuzzer target: the control-room tablet reader given any bytes, cut into any chunks, its limit
// raised part way as on an accepted auth. A bad length consumes nothing and stays bad; a frame is
// never longer than the limit it was read under; the bytes taken plus those kept are the bytes given.
#include "zided/ZidedProtocol.h"

#include <cstdlib>

using namespace zevor::zided;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t chunk = size_t(data[0]) + 1;
    const size_t raiseAt = size_t(data[1]) * 64;
    data += 2;
    size -= 2;
    ZidedFrameReader reader;
    size_t given = 0, taken = 0;
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        reader.append(QByteArrayView(reinterpret_cast<const char*>(data + at), qsizetype(n)));
        given += n;
        if (at >= raiseAt) reader.authenticated();
        try {
            while (auto f = reader.next()) {
                if (uint64_t(f->payload.size()) + 1 > reader.limit()) std::abort();
                if (f->kind.has_value() != ZidedProtocol::kind(f->raw).has_value()) std::abort();
                taken += size_t(f->payload.size()) + 5;
            }
        } catch (const zevor::devicelink::BadFrame&) {
            const qsizetype kept = reader.available();
            try {
                reader.next();
                std::abort();
            } catch (const zevor::devicelink::BadFrame&) {
            }
            if (reader.available() != kept) std::abort();
            break;
        }
        if (taken + size_t(reader.available()) != given) std::abort();
    }
    return 0;
}
