#pragma once
// BGRA pictures of one size for a slot's decoders. A picture is reused once
// nobody else holds it; a size change remakes the pool. Decode thread only.

#include <QImage>
#include <QSize>

#include <vector>

namespace zevor::calls {

inline constexpr int kMaxPictureWidth = 3840;
inline constexpr int kMaxPictureHeight = 2160;

class PicturePool {
public:
    explicit PicturePool(int capacity = 6) : capacity_(capacity) {}
    // A free picture of `size`, still held only by the pool, so writing into
    // it copies nothing; hand out a copy once written. Null when every one is
    // still held elsewhere.
    QImage* take(QSize size);
    int remakes() const { return remakes_; }

private:
    int capacity_;
    QSize size_;
    std::vector<QImage> pictures_;
    int remakes_ = 0;
};

bool pictureSizeAllowed(int width, int height);

}  // namespace zevor::calls
