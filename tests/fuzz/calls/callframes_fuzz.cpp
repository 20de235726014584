// libFuzzer target: an upgraded connection of slot 1 given any frame bytes, cut
// into any chunks, with broadcasts and send completions in between. Whatever the
// guest sends, the computer's frames stay well formed, droppable frames in flight
// never exceed two, and ending the connection frees its slot and its count.
#include "FuzzRig.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t chunk = size_t(data[0]) * 16 + 1;
    const uint8_t ops = data[1];
    data += 2;
    size -= 2;
    Rig rig;
    rig.c->received("GET /ws?slot=1&k=" + slotKey(1, rig.hub.token()).toLatin1() +
                    " HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: a\r\n\r\n");
    if (!rig.c->upgraded()) std::abort();
    const qsizetype head = rig.written.size();
    int step = 0;
    for (size_t at = 0; at < size && !rig.cancelled; at += chunk, ++step) {
        rig.c->received(QByteArrayView(reinterpret_cast<const char*>(data + at), qsizetype(std::min(chunk, size - at))));
        if (ops & (1 << (step % 8))) rig.hub.broadcast("\x04picture", true);
        else rig.hub.broadcast("\x05sound", false);
        if (step % 3 == 0) rig.releaseOne();
        rig.time.advance(0.05);
        if (rig.c->pendingDroppable() > kDroppableInFlight) std::abort();
    }
    rig.hub.closeAll();
    rig.time.advance(1);
    Rig::checkFrames(QByteArrayView(rig.written).sliced(head));
    rig.end();
    return 0;
}
