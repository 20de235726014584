#pragma once
// The QR code of a link: error correction level M, 8 pixels a module, the
// standard quiet zone of 4 modules, black on white.

#include <QImage>
#include <QString>

namespace zevor::calls::QRCode {

inline constexpr int kModulePixels = 8;
inline constexpr int kQuietModules = 4;

// Null when it cannot be made (a text too long for any QR code).
QImage image(const QString& text);

}  // namespace zevor::calls::QRCode
