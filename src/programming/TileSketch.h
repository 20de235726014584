#pragma once
// The small picture of a cue drawn with the painter: each element in its
// frame (texts and generated pictures drawn for real, stills from their
// thumbnails, the rest as their kind's symbol). Tiles use it instead of an
// OpenGL view: a grid of hundreds of tiles scrolls and rebuilds without a
// native window per tile.

#include "model/Cue.h"

#include <QImage>
#include <QSize>

namespace zevor {

class ThumbnailProvider;

QImage paintCueSketch(const Cue& cue, QSize size, ThumbnailProvider* thumbnails);

}  // namespace zevor
