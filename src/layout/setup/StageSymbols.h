#pragma once
// The symbols the stage and mapping views name, as icons of the desktop's
// icon theme. A symbol without an icon there draws nothing.

#include <QIcon>
#include <QString>

namespace zevor::stageSymbols {

// The icon-theme name for a symbol name ("videoprojector"), empty when none.
QString themeName(const QString& symbol);
QIcon icon(const QString& symbol);

}  // namespace zevor::stageSymbols

#include <QColor>
#include <QPixmap>

namespace zevor::stageSymbols {
// The icon drawn in one colour (its shape kept); a null pixmap for a null icon.
QPixmap tinted(const QIcon& icon, QSize size, const QColor& colour);
}  // namespace zevor::stageSymbols
