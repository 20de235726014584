// libFuzzer target: any text read as a remote target key either names no
// target or names one whose key reads back as the same target; any bytes
// read as remote settings never crash, and settings that were read save and
// read back equal.
#include "remote/RemoteSettings.h"

#include <cstdint>
#include <cstdlib>

using namespace zevor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto t = RemoteTarget::fromKey(QString::fromUtf8(bytes))) {
        if (!(RemoteTarget::fromKey(t->key()) == t)) std::abort();
        if (t->label({}).isEmpty()) std::abort();
    }
    const auto r = RemoteSettings::decode(bytes);
    if (!r.unreadable) {
        const auto again = RemoteSettings::decode(r.settings.encode());
        if (again.unreadable || !again.problems.isEmpty() || !(again.settings == r.settings)) std::abort();
        for (const auto& e : r.settings.allowedHostEntries())
            if (e.text.isEmpty()) std::abort();
    }
    return 0;
}
