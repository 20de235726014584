// libFuzzer target: the Photoshop layer records from arbitrary bytes either
// read or fail with one of the reader's errors; nothing else may happen, and
// no outline point may be infinite or NaN.
#include "layout/readers/PSDDocument.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const zevor::PSDDocument doc =
            zevor::PSDDocument::fromBytes(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
        for (const auto& l : doc.layers)
            if (l.outline)
                for (const QPointF& p : *l.outline)
                    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
                        std::fprintf(stderr, "outline point not finite\n");
                        std::abort();
                    }
    } catch (const zevor::PSDReadError&) {
    }
    return 0;
}
