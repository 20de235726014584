#pragma once
// Alignment photos of the outputs, decoded on a worker and kept by path.
//
// A show received from elsewhere can name any path as a photo, so a photo is
// read only from a regular file of bounded size (a FIFO or a device would hang
// whoever reads it), never on the main thread, and a path that failed is not
// read again for a while. Decoded photos share one memory budget; the least
// recently used leaves first.

#include <QImage>
#include <QImageReader>
#include <QString>

#include <functional>
#include <optional>

namespace zevor::ReferenceImageCache {

inline constexpr int kMaxSide = 4096;
inline constexpr qint64 kMaxFileBytes = qint64(256) << 20;
inline constexpr qint64 kMaxHeldBytes = qint64(512) << 20;
inline constexpr qint64 kRetryMs = 2000;

// Decoding alone, without the cache; blocking, for a worker thread. Only a
// regular file of at most kMaxFileBytes is read; the picture is at most
// kMaxSide pixels on its longer side, the file's orientation applied.
std::optional<QImage> decode(const QString& path);
// The same from an open file (`format`: the name's suffix, tried first).
std::optional<QImage> decode(QIODevice& device, const QByteArray& format);
std::optional<QImage> decode(QImageReader& reader);

// Main thread. Stores a decoded photo; older ones leave while the photos held
// add up to more than kMaxHeldBytes.
void insert(const QString& path, const QImage& image);
// The held photo only (counted as a use); never reads the disk.
std::optional<QImage> cached(const QString& path);

// Runs `work` on a worker and then `done` on the main thread.
using Runner = std::function<void(std::function<void()> work, std::function<void()> done)>;

// Main thread. The held photo; otherwise starts one decode of `path` through
// `run` unless one is under way or the path failed less than kRetryMs before
// `nowMs` (a monotonic clock in milliseconds). `arrived` (may be empty) runs on
// the main thread when a decode this call asked for or joined ends, whether it
// found a picture or not.
std::optional<QImage> request(const QString& path, qint64 nowMs, const Runner& run,
                              std::function<void()> arrived = {});
// Whether the last decode of `path` failed (and it is not held).
bool failed(const QString& path);
// Decodes under way.
int loading();

// Bytes of the photos held now.
qint64 heldBytes();
// Everything forgotten (tests).
void clear();

}  // namespace zevor::ReferenceImageCache
