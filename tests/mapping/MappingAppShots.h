#pragma once
// What the mapping window's tests in the running application share: opening
// the window from the side menu and finding the canvas's picture in a grab.

#include "support/RealApp.h"

#include <QImage>
#include <QRect>

namespace zevor::test {

// The handles and outline are drawn in the editor's orange.
inline bool mappingOrange(QRgb c) { return qRed(c) > 220 && qGreen(c) > 120 && qGreen(c) < 175 && qBlue(c) < 60; }

// The box of the pixels that `match` left of the side panel.
inline QRect canvasBox(const QImage& img, bool (*match)(QRgb) = mappingOrange) {
    QRect box;
    for (int y = 60; y < img.height(); ++y)
        for (int x = 0; x < img.width() - 345; ++x)
            if (match(img.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

// Prepare mode, then "Proiettori e mapping…", the entry under "Configura il
// palco…", until the window shows ("" when it never does).
inline QString openMappingWindow(RealApp& app, const QString& main) {
    QString editor;
    waitUntil([&] {
        app.key(main, QStringLiteral("ctrl+1"));
        app.click(main, 113, 142);
        editor = app.window(QStringLiteral("Proiettori e mapping"));
        return !editor.isEmpty();
    });
    return editor;
}

}  // namespace zevor::test
