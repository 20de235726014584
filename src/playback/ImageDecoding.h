#pragma once
// Reading still pictures (stills, sequence frames) with bounded memory: every
// picture comes out no larger than the compositor takes and no larger in bytes
// than Qt's reader allows, decoded scaled where the format can, and formats
// this system cannot decode are refused with the reason.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace zevor {

// The longer side of the largest texture the compositor uploads.
inline constexpr int kMaxPictureSide = 8192;
// Formats that cannot decode scaled are read whole up to this many bytes
// (16384 × 16384 pixels of four bytes), then reduced.
inline constexpr qint64 kMaxWholeDecodeBytes = 1024LL * 1024 * 1024;

// Bytes one decoded picture may take: Qt's reader limit (128 MB by default).
qint64 maxPictureBytes();

// `full` reduced (never enlarged), keeping its shape, so that its longer side
// is at most `maxSide` and its four-byte pixels take at most `maxBytes`.
QSize fittedPictureSize(QSize full, int maxSide, qint64 maxBytes);

// "formato EXR non supportato" for a file whose format no reader of this
// system decodes; none when a reader exists.
std::optional<QString> unsupportedImageFormat(const QString& path);

struct StillResult {
    QImage image;    // null on failure
    QString reason;  // on failure, when one is known: "formato EXR non supportato"
};

// One still picture, orientation applied, fitted to `maxSide` (at most
// kMaxPictureSide) and maxPictureBytes(). Thread-safe; blocks on the disk.
StillResult readStill(const QString& path, int maxSide = kMaxPictureSide);

// "impossibile leggere x.exr (formato EXR non supportato)", or without the
// bracket when no reason is known.
QString unreadableText(const QString& path, const QString& reason);

}  // namespace zevor
