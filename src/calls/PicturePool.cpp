/*
 * Hands out pooled pictures of one size, making them on demand up to a capacity and reusing those
 * no caller shares.
 */
#include "calls/PicturePool.h"

namespace zevor::calls {

bool pictureSizeAllowed(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxPictureWidth && height <= kMaxPictureHeight;
}

QImage* PicturePool::take(QSize size) {
    if (!pictureSizeAllowed(size.width(), size.height())) return nullptr;
    if (size != size_) {
        pictures_.clear();
        size_ = size;
        ++remakes_;
    }
    for (QImage& picture : pictures_)
        if (picture.isDetached()) return &picture;
    if (int(pictures_.size()) >= capacity_) return nullptr;
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return nullptr;
    pictures_.push_back(std::move(picture));
    // The pointer is good only until the next take(), which may reallocate or clear the vector.
    return &pictures_.back();
}

}  // namespace zevor::calls
