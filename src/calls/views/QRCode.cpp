/*
 * Turns a text into a QR picture: libqrencode computes the matrix of modules, and each dark one is
 * painted as a square block of pixels on a white canvas. An empty result from any stage ends in a
 * null image.
 */
#include "calls/views/QRCode.h"

#include <qrencode.h>

#include <memory>

namespace zevor::calls::QRCode {

QImage image(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Byte mode on the UTF-8 bytes, whatever they hold.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code || code->width <= 0) return {};
    const int modules = code->width;
    // The margin counts on both sides: 21 modules give (21 + 2 * 4) * 8 = 232 pixels.
    const int side = (modules + 2 * kQuietModules) * kModulePixels;
    QImage out(side, side, QImage::Format_RGB32);
    if (out.isNull()) return {};
    out.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x) {
            // The lowest bit alone is the colour; the other bits are flags.
            if (!(code->data[y * modules + x] & 1)) continue;
            const int px = (x + kQuietModules) * kModulePixels, py = (y + kQuietModules) * kModulePixels;
            for (int dy = 0; dy < kModulePixels; ++dy) {
                auto* line = reinterpret_cast<QRgb*>(out.scanLine(py + dy));
                for (int dx = 0; dx < kModulePixels; ++dx) line[px + dx] = black;
            }
        }
    return out;
}

}  // namespace zevor::calls::QRCode
