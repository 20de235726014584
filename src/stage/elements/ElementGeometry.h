#pragma once
// The layout maths of an element node, kept apart from the layers so it can
// be checked on its own. Layer coordinates: origin bottom left, y up, points.

#include "model/CueVocabulary.h"
#include "model/Modulation.h"
#include "model/NormGeometry.h"
#include "stage/elements/ModulationSource.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace zevor {

namespace ElementGeometry {

struct Box {
    QSizeF size;      // the container's bounds (0, 0, w, h)
    QPointF position; // the container's centre in the stage layer
};

// The cue's frame (fractions of the stage, top-left origin) as a container.
Box box(const NormRect& frame, QSizeF stage);

// The crop (fractions of the picture, top-left origin) as a contents
// rectangle of the layer's bottom-up unit square.
QRectF contentsRect(const NormRect& crop);

// The frame of the player layer inside a box of `box` points that shows the
// cropped part of a `video`-pixel frame fitted, filled or stretched, centred;
// the container clips the rest. Invalid (empty) when the crop has no area.
// Only for a known video size (both sides above 0).
QRectF playerFrame(QSizeF box, QSizeF video, const NormRect& crop, FitMode fit);

struct Modulated {
    double opacity = 1;
    double scale = 1;
    double rotation = 0;  // radians, positive clockwise on screen
    double moveX = 0;     // fractions of the stage, positive to the right
    double moveY = 0;     // fractions of the stage, positive downwards
    double effects = 1;
};

// The accumulated values of the enabled modulations in `mods` at `now`.
Modulated accumulate(const std::vector<Modulation>& mods, double now, const ModulationSource& source);

}  // namespace ElementGeometry

}  // namespace zevor
