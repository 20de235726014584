// libFuzzer target: every JSON record of the control-room tablet link. The first byte picks the
// record; the rest decodes or is refused whole, never crashes, and what decodes is written again
// into text that decodes to the same record. The state's own reader gives what the strict reading
// through the JSON tree gives.
#include "zided/ZidedMessages.h"

#include "model/Json.h"

#include <cstdlib>

using namespace zevor::zided;

namespace {

template <class T> void roundTrip(QByteArrayView bytes) {
    const auto v = T::decode(bytes);
    if (!v) return;
    if (T::decode(v->encoded()) != v) std::abort();
}

// The state read through the general tree, as every other record is.
void stateAsTheTree(QByteArrayView bytes) {
    std::optional<ZidedState> tree;
    try {
        tree = ZidedState::fromJson(zevor::json::parse(std::string_view(bytes.data(), size_t(bytes.size()))), "", 0);
    } catch (const zevor::DecodeError&) {
    } catch (const zevor::Json::exception&) {
    }
    if (ZidedState::decode(bytes) != tree) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 8) {
    case 0: roundTrip<ZidedHello>(bytes); break;
    case 1: roundTrip<ZidedRole>(bytes); break;
    case 2: roundTrip<ZidedPrize>(bytes); break;
    case 3: roundTrip<ZidedBox>(bytes); break;
    case 4: roundTrip<ZidedBoard>(bytes); break;
    case 5: roundTrip<ZidedShow>(bytes); break;
    case 6:
        roundTrip<ZidedState>(bytes);
        stateAsTheTree(bytes);
        break;
    default: roundTrip<ZidedCommand>(bytes); break;
    }
    return 0;
}
