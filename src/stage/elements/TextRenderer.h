#pragma once
// The picture of a text cue: its TextStyle drawn into a bitmap of the
// element's box. Sizes and margins follow the stage height, so a text keeps
// its look on every output and monitor whatever the box.

#include "model/Payloads.h"

#include <QFont>
#include <QImage>
#include <QSizeF>

#include <optional>

namespace zevor {

namespace TextRenderer {

// No side of a text picture exceeds this many pixels.
inline constexpr double kMaxSide = 8192;

// The point size of the type: size × stageHeight / 100, at least 1.
double pointSize(const TextStyle& style, double stageHeight);

// The font of a style at `points`: the named family when the system has it,
// otherwise the general system font; bold and italic as the style says.
QFont font(const TextStyle& style, double points);

// Where the text block stands in the box, in points from the top left:
// left/right margin of 2 % of the stage height, height rounded up to a
// whole point, top at max(h − th, 0) × vertical.
QRectF textRect(const TextStyle& style, QSizeF box, double stageHeight);

// The box at `scale` in Format_RGBA8888_Premultiplied (the scale lowered so
// that no side exceeds kMaxSide); none when the box is under one pixel or no
// bitmap can be made.
std::optional<QImage> image(const TextStyle& style, QSizeF box, double stageHeight, double scale);

}  // namespace TextRenderer

}  // namespace zevor
