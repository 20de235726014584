#pragma once
// The symbols of the guide and the tutorial: the programming views' bundled ones,
// else our own; an unknown name gives a null icon (nothing drawn).

#include <QColor>
#include <QIcon>
#include <QString>

namespace zevor::guideSymbols {

bool has(const QString& name);
QIcon icon(const QString& name, const QColor& color, int size = 18);

}  // namespace zevor::guideSymbols
