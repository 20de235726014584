#pragma once
// A media library tree made at test time: movies made with ffmpeg (one turned
// by its track matrix, two with alpha, one that changes colour at 0.5 s), a
// WAV, pictures with and without alpha, nested folders, two files of one
// name, a link loop and a FIFO.

#include <QImage>
#include <QString>
#include <QStringList>

namespace zevor::test {

// Whether ffmpeg can be run (the tests that need movies skip without it).
bool haveFfmpeg();
// Runs ffmpeg with these arguments; false when it fails.
bool ffmpeg(const QStringList& args);

// A movie of `seconds` stored 180 × 160, its left half red and its right half
// blue, its track turned a quarter clockwise by the container's matrix: shown
// upright it is 160 × 180, red above blue.
bool writeTurnedMovie(const QString& path, double seconds = 1.5);
// Red for the first 0.5 s, then blue.
bool writeRedThenBlueMovie(const QString& path);
// A JPEG stored 160 × 90 (left half red, right half blue) with the EXIF
// orientation "turn a quarter clockwise to show".
bool writeTurnedJpeg(const QString& path);

// The tree under `root` (the library folder is root/Libreria).
struct LibraryTree {
    QString folder;  // the library folder
    bool make(const QString& root);
};

// The average colour of a part of a picture, as "red", "blue" or "other".
QString dominantColour(const QImage& image, const QRect& area);

}  // namespace zevor::test
