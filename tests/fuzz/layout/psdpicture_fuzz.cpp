// libFuzzer target: the merged Photoshop picture from arbitrary bytes is a
// picture of the stated size or none.
#include "layout/readers/PSDPicture.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    const QImage img = zevor::PSDPictureHandler::decode(&buffer);
    if (!img.isNull() && (img.width() > zevor::PSDPictureHandler::kMaxSide || img.height() > zevor::PSDPictureHandler::kMaxSide))
        std::abort();
    return 0;
}
