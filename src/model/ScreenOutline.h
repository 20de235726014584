#pragma once
// The outline of a stage screen as a drawable path, and whether a canvas
// point falls inside it.

#include "model/NormGeometry.h"
#include "model/ScreenLayout.h"

#include <QPainterPath>
#include <QRectF>

#include <optional>
#include <vector>

namespace zevor {

// Even-odd crossing test of `p` against the closed polygon `outline`. The
// top and left edges of an axis-aligned rectangle are inside, the bottom and
// right edges outside; an empty polygon contains nothing.
bool outlineContains(const std::vector<NormPoint>& outline, NormPoint p);

// Whether the canvas point lies inside the screen's outline.
bool screenContains(const StageScreen& screen, NormPoint p);

// The path of an outline drawn in `rect`: `points` are fractions of the
// rectangle; more than two of them make a closed polygon, anything else the
// whole rectangle.
QPainterPath outlinePath(const QRectF& rect, const std::optional<std::vector<NormPoint>>& points);

// The points the outline path of `screen` is drawn from: its shape when that
// holds more than two points, none otherwise.
std::optional<std::vector<NormPoint>> outlineShapePoints(const StageScreen& screen);

}  // namespace zevor
