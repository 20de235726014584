#include "stage/setup/StageSymbols.h"

#include <map>

namespace zevor::stageSymbols {

QString themeName(const QString& symbol) {
    static const std::map<QString, QString> table = {
        {QStringLiteral("videoprojector"), QStringLiteral("video-display")},
        {QStringLiteral("plus.rectangle.on.rectangle"), QStringLiteral("list-add")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("tools-wizard")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-import")},
        {QStringLiteral("pencil.and.outline"), QStringLiteral("document-edit")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help-contents")},
        {QStringLiteral("rectangle.split.3x1"), QStringLiteral("view-split-left-right")},
        {QStringLiteral("rectangle.split.1x2"), QStringLiteral("view-split-top-bottom")},
        {QStringLiteral("square.stack"), QStringLiteral("edit-copy")},
        {QStringLiteral("rectangle"), QStringLiteral("video-display")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-other")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("checkmark"), QStringLiteral("dialog-ok")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("minus"), QStringLiteral("list-remove")},
        {QStringLiteral("trash"), QStringLiteral("edit-delete")},
    };
    const auto at = table.find(symbol);
    return at == table.end() ? QString() : at->second;
}

QIcon icon(const QString& symbol) {
    const QString name = themeName(symbol);
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}

}  // namespace zevor::stageSymbols

#include <QPainter>

namespace zevor::stageSymbols {

QPixmap tinted(const QIcon& icon, QSize size, const QColor& colour) {
    if (icon.isNull() || size.isEmpty()) return {};
    QPixmap shape = icon.pixmap(size);
    if (shape.isNull()) return {};
    QPainter p(&shape);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shape.rect(), colour);
    p.end();
    return shape;
}

}  // namespace zevor::stageSymbols
