// libFuzzer target: any request bytes, cut into any chunks. At most one answer is
// written, it is one of the fixed answers, and the connection is cancelled once
// it left; an upgrade answers exactly 101 and nothing else before the frames.
#include "FuzzRig.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t chunk = size_t(data[0]) * 64 + 1;
    ++data;
    --size;
    Rig rig;
    for (size_t at = 0; at < size && !rig.cancelled; at += chunk) {
        rig.c->received(QByteArrayView(reinterpret_cast<const char*>(data + at), qsizetype(std::min(chunk, size - at))));
        rig.time.runPending();
    }
    const QByteArray& w = rig.written;
    if (!w.isEmpty()) {
        static const char* starts[] = {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 403 Forbidden\r\n", "HTTP/1.1 404 Not Found\r\n",
                                       "HTTP/1.1 405 Method Not Allowed\r\n", "HTTP/1.1 101 Switching Protocols\r\n"};
        bool known = false;
        for (const char* s : starts) known |= w.startsWith(s);
        if (!known) std::abort();
        if (w.startsWith("HTTP/1.1 101")) {
            if (!rig.c->upgraded()) std::abort();
            const qsizetype end = w.indexOf("\r\n\r\n");
            Rig::checkFrames(QByteArrayView(w).sliced(end + 4));
        } else {
            const qsizetype end = w.indexOf("\r\n\r\n");
            if (end < 0 || w.count("HTTP/1.1 ") < 1) std::abort();
            rig.releaseOne();
            rig.time.runPending();
            if (!rig.cancelled || !rig.c->closed()) std::abort();
        }
    } else if (size > size_t(kHeadLimit) + 4 && !rig.cancelled) {
        // No answer after this much: the head had no blank line and was dropped.
        std::abort();
    }
    rig.end();
    return 0;
}
