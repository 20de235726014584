#pragma once
// A soft shadow's blur: three box passes per direction approximate a
// Gaussian of the given standard deviation (in pixels).

#include <QImage>

namespace zevor {

// Blurs a premultiplied ARGB32/RGBA8888 image in place; sigma ≤ 0.3 leaves it.
void blurAlpha(QImage& image, double sigma);

}  // namespace zevor
