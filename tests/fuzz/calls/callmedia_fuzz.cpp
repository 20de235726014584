// libFuzzer target: any bytes as guest picture messages. The first byte picks
// the path: odd, one JPEG message; even, an H.264 stream cut at its access-unit
// delimiters, fed in order to one decoder. Nothing may crash or read past a
// message; every picture that comes out is within the size limit.
#include "calls/DecodingSlotMedia.h"
#include "calls/H264Decoder.h"
#include "calls/PicturePool.h"

#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

using namespace zevor::calls;

namespace {

void check(const QImage& picture) {
    if (picture.isNull()) return;
    if (!pictureSizeAllowed(picture.width(), picture.height())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    if (size < 1) return 0;
    const bool jpeg = data[0] & 1;
    // The message is its own allocation, so a read past it is seen.
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (jpeg) {
        PicturePool pool;
        check(decodeJpegPicture(bytes, pool));
        return 0;
    }
    H264Decoder decoder;
    decoder.onFrame = [](QImage picture) { check(picture); };
    for (const QByteArray& message : accessUnits(bytes)) {
        QByteArray own(message.constData(), message.size());
        decoder.decode(own);
    }
    return 0;
}
