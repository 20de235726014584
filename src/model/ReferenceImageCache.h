#pragma once
// Alignment photos of the outputs, decoded once per path and kept for the
// life of the process.

#include <QImage>
#include <QImageReader>
#include <QString>

#include <optional>

namespace zevor::ReferenceImageCache {

inline constexpr int kMaxSide = 4096;

// The photo at `path` (exactly as stored in the show), at most kMaxSide
// pixels on its longer side, with the file's orientation applied. A failure
// is not remembered: the next call tries again.
std::optional<QImage> image(const QString& path);

// Decoding alone, without the cache; safe on a worker thread, so a caller can
// decode there and hand the picture to `insert` on the main thread.
std::optional<QImage> decode(const QString& path);
// The same from an open file (`format`: the name's suffix, tried first).
std::optional<QImage> decode(QIODevice& device, const QByteArray& format);
std::optional<QImage> decode(QImageReader& reader);
void insert(const QString& path, const QImage& image);
// The cached photo only; never reads the disk.
std::optional<QImage> cached(const QString& path);

}  // namespace zevor::ReferenceImageCache
