#pragma once
// Generated pictures (plain colour, gradient, colour bars, projector grid,
// checkerboard) drawn from a cue's GeneratorSpec.

#include "model/Payloads.h"

#include <QImage>
#include <QSizeF>

#include <optional>

namespace zevor {

namespace GeneratorRenderer {

// Pixels never exceed this on either side, however large the box.
inline constexpr double kMaxSide = 4096;

// The picture of `spec` for a box of `size` points at `scale`, in
// Format_RGBA8888_Premultiplied; none when no bitmap can be made.
std::optional<QImage> image(const GeneratorSpec& spec, QSizeF size, double scale);

// The pixel size image() draws at (exposed for the cache key and tests).
QSize pixelSize(QSizeF size, double scale);

}  // namespace GeneratorRenderer

}  // namespace zevor
