// libFuzzer target: decoding a show file must either succeed or throw
// DecodeError, never crash, hang or throw anything else; and a decoded show,
// saved and read again, must save to the same text.
#include "model/ShowFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string first;
    try {
        first = zevor::ShowFile::decode(text).encodePretty();
    } catch (const zevor::DecodeError&) {
        return 0;
    }
    std::string second;
    try {
        second = zevor::ShowFile::decode(first).encodePretty();
    } catch (const zevor::DecodeError& e) {
        std::fprintf(stderr, "saved show does not read back: %s\n", e.what());
        std::abort();
    }
    if (first != second) {
        std::fprintf(stderr, "saving is not stable:\n%s\n----\n%s\n", first.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
