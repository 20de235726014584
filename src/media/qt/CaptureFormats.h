#pragma once
// Which camera formats Qt Multimedia can turn into pictures.

#include <QList>
#include <QVideoFrameFormat>

namespace zevor::media {

// False for an empty list and for one holding only formats no picture comes from.
bool anyConvertible(const QList<QVideoFrameFormat::PixelFormat>& formats);

}  // namespace zevor::media
