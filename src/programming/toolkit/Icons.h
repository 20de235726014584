#pragma once
// The symbols the programming views draw, by their symbol names
// ("play.fill", "square.3.layers.3d.top.filled"), from bundled SVG files
// tinted in one colour.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace zevor::Icons {

// Whether a bundled picture exists for the name.
bool has(const QString& name);
QStringList names();
// The symbol at `size` pixels square in `color`; a blank square for an unknown name.
QPixmap pixmap(const QString& name, const QColor& color, int size);
QIcon icon(const QString& name, const QColor& color, int size = 16);

}  // namespace zevor::Icons
