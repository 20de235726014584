// libFuzzer target: the frame reader on any stream, cut into any chunks, with any limit. Every
// frame it returns fits the limit and its bytes are the stream's; what it consumed plus what it
// keeps is what it was given; a bad length is reported at the offset of its field.
#include "devicelink/Frames.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace zevor::devicelink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // First bytes: the limit (0 … 65,535 + 1) and the chunk size.
    const uint32_t limit = (uint32_t(data[0]) << 8 | data[1]) + 1;
    const size_t chunk = size_t(data[2]) + 1;
    data += 3;
    size -= 3;
    FrameReader reader(limit);
    uint64_t consumed = 0;
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        reader.append(QByteArrayView(reinterpret_cast<const char*>(data + at), qsizetype(n)));
        try {
            while (auto f = reader.next()) {
                const uint64_t length = uint64_t(f->payload.size()) + 1;
                if (length > limit) std::abort();
                if (f->kind != data[consumed + 4]) std::abort();
                if (std::memcmp(f->payload.constData(), data + consumed + 5, size_t(f->payload.size())) != 0) std::abort();
                consumed += length + 4;
            }
        } catch (const BadFrame& e) {
            if (e.offset() != consumed) std::abort();
            if (e.length() != 0 && e.length() <= limit) std::abort();
            return 0;
        }
        if (consumed + uint64_t(reader.available()) != at + n) std::abort();
    }
    return 0;
}
