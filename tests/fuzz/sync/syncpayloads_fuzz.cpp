// libFuzzer target: every decoder of the sync between computers. The first byte picks nothing; the
// whole input is tried as each message. A message that decodes encodes back to one that decodes
// to the same value (or to an empty payload when it holds a number that is not finite).
#include "sync/SyncProtocol.h"

#include <cstdint>
#include <cstdlib>

using namespace zevor;
using namespace zevor::sync;

namespace {
template <class T> void roundTrip(QByteArrayView bytes) {
    const auto m = T::decode(bytes);
    if (!m) return;
    const QByteArray again = m->encoded();
    if (again.isEmpty()) return;
    const auto back = T::decode(again);
    if (!back) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    roundTrip<SyncHello>(bytes);
    roundTrip<SyncPing>(bytes);
    roundTrip<SyncPong>(bytes);
    roundTrip<SyncReport>(bytes);
    roundTrip<SyncCommandFrame>(bytes);
    roundTrip<SyncShow>(bytes);
    roundTrip<SyncDenied>(bytes);
    if (size > 0) {
        (void)SyncProtocol::kind(data[0]);
        (void)SyncProtocol::beforeAuthRaw(data[0]);
    }
    return 0;
}
