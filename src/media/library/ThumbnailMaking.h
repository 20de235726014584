#pragma once
// Making the small pictures that stand for media files: thumbnails of movies,
// pictures, vector drawings, PDF pages and image sequences. Thread-safe;
// every call blocks on the disk, so call them on a worker.

#include "model/CueVocabulary.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace zevor::media {

// The longer side of a thumbnail, and the box of a movie's.
inline constexpr int kThumbnailPixels = 480;
inline constexpr QSize kVideoThumbnailBox{480, 270};
// Where a cue thumbnail of a movie is taken at the latest, and where a library one is.
inline constexpr double kEarliestCueFrame = 0.05;
inline constexpr double kLibraryFrame = 1.0;

// Keys: a cue's is its file, "#" and its in-point as the shortest decimal text
// that reads back as the same number ("0.0", "12.5"); a library file's is
// its path and "#lib".
QString cueThumbnailKey(const QString& path, double inPoint);
QString libraryThumbnailKey(const QString& path);

// The picture of a movie at `seconds` (the last one when the movie is shorter),
// shown upright, fitted in `box`; null when no picture can be decoded. The file
// is opened only when it is a regular file.
QImage grabVideoFrame(const QString& path, double seconds, QSize box = kVideoThumbnailBox);

// The thumbnail of a file of that kind taken at `seconds` (movies only):
// sequence folders by their first frame, SVG and PDF (by extension, any case)
// rasterised, other pictures decoded scaled with their orientation applied.
// Null for other kinds and when it cannot be made.
QImage makeThumbnail(const QString& path, CueKind kind, double seconds);

}  // namespace zevor::media
