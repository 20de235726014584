// libFuzzer target: every payload of the scan link and every handshake message. The first byte
// picks the kind; a frame decodes or is dropped, never crashes; a mesh packet that decodes
// encodes back to the same bytes, with its indices below its vertex count and finite numbers.
#include "devicelink/Messages.h"
#include "devicelink/ScanProtocol.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace zevor::devicelink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t kind = data[0];
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (bool authenticated : {false, true}) {
        if (auto event = scanDispatch(kind, payload, authenticated)) {
            if (const auto* m = std::get_if<scanevent::Mesh>(&*event)) {
                if (m->packet.encoded() != payload) std::abort();
                for (uint32_t i : m->packet.indices)
                    if (i >= m->packet.vertices.size()) std::abort();
                for (const auto& v : m->packet.vertices)
                    for (float f : v)
                        if (!std::isfinite(f)) std::abort();
            }
            if (const auto* h = std::get_if<scanevent::Hello>(&*event))
                if (h->hello.device.size() > 2 * kPeerTextLimit) std::abort();
        }
    }
    // The Mac's own messages, as a client reads them.
    if (auto w = ScanWelcome::decode(payload); w && !ScanWelcome::decode(w->encoded())) std::abort();
    if (auto p = ScanPaired::decode(payload); p && !ScanPaired::decode(p->encoded())) std::abort();
    if (auto r = ScanAuthResult::decode(payload); r && ScanAuthResult::decode(r->encoded()) != r) std::abort();
    if (auto c = ScanCameraCommand::decode(payload); c && ScanCameraCommand::decode(c->encoded()) != c) std::abort();
    (void)cleanPeerText(QString::fromUtf8(payload));
    return 0;
}
