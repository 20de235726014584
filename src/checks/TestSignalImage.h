#pragma once
// The pictures of the output test signals, drawn at an output's exact pixel size, and the small
// cache the output windows' stage views draw from on every redraw. Main thread only.

#include "playback/EngineOverlays.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace zevor::TestSignalImage {

constexpr int maxSide = 16384;
// Above this many pictures the cache is emptied before the next one goes in.
constexpr int cacheLimit = 12;

// The pattern at exactly `pixels` (each side 1 … 16384), with the caption bar when the signal
// asks for it and the title is not empty; a null image otherwise.
QImage image(const TestSignal& signal, QSize pixels, const QString& title);

// The pixel size of `size` points at `scale`, each side rounded half away from zero; none when a
// side is not finite or falls outside 1 … 16384.
std::optional<QSize> pixelSize(QSizeF size, double scale);
// "grid|true|1920x1080|Uscita 1": what changes the pixels, and nothing else.
QString cacheKey(const TestSignal& signal, QSize pixels, const QString& title);
// The cached picture for the key, drawn and stored on a miss; a null image for a size out of range.
QImage cached(const TestSignal& signal, QSizeF size, double scale, const QString& title);

// The caption's text and its box, as drawn (for the tests and the probe).
QString captionText(const TestSignal& signal, QSize pixels, const QString& title);
QRectF captionBox(const TestSignal& signal, QSize pixels, const QString& title);

// How many pictures the cache holds, how many it has drawn since start; emptying it (tests only).
int cacheSize();
qint64 drawCount();
void clearCache();

}  // namespace zevor::TestSignalImage
