#pragma once
// A soft shadow's blur: three box passes per direction approximate a
// Gaussian of the given standard deviation (in pixels).

#include <QImage>

namespace zevor {

// Blurs a premultiplied ARGB32/RGBA8888 image in place; sigma ≤ 0.3 leaves it.
void blurAlpha(QImage& image, double sigma);

// How many pixels the blur of `sigma` spreads a picture each way; pixels
// farther than this from every painted one stay clear.
int blurReach(double sigma);

// The same blur, with the same result, for a shadow mask whose colour
// channels are all zero (black at any opacity): only the alpha channel is
// worked, and only within blurReach of the painted pixels, so a line of text
// in a large box costs what its letters cover.
void blurShadowMask(QImage& mask, double sigma);

}  // namespace zevor
