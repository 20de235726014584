/*
 * Renders bundled SVG symbols into pixmaps of one tint and keeps them in a cache for the life of
 * the process. The public lookups load the resources before their first use, and icon builds its
 * normal and disabled pictures through pixmap.
 */
#include "programming/toolkit/Icons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stays outside.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace zevor::Icons {
namespace {

QString pathOf(const QString& name) { return QStringLiteral(":/programming/icons/") + name + QStringLiteral(".svg"); }

void ensureLoaded() {
    static const bool once = (initIconResources(), true);
    (void)once;
}

}  // namespace

bool has(const QString& name) {
    ensureLoaded();
    return !name.isEmpty() && QFile::exists(pathOf(name));
}

QStringList names() {
    ensureLoaded();
    QStringList out;
    for (const auto& f : QDir(QStringLiteral(":/programming/icons")).entryList({QStringLiteral("*.svg")}))
        out << f.chopped(4);
    return out;
}

QPixmap pixmap(const QString& name, const QColor& color, int size) {
    ensureLoaded();
    static QHash<QString, QPixmap> cache;
    // The alpha is part of the key, so the dimmed picture of a disabled icon has its own entry.
    const QString key = name + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(size);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QSvgRenderer svg(pathOf(name));
    if (svg.isValid()) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, size, size));
        // Keeps the opacity of the drawn shape and replaces its colours with the tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), color);
    }
    cache.insert(key, pm);
    return pm;
}

QIcon icon(const QString& name, const QColor& color, int size) {
    QIcon i;
    i.addPixmap(pixmap(name, color, size), QIcon::Normal);
    // An alpha of 90 out of 255 is about 35 percent.
    i.addPixmap(pixmap(name, QColor(color.red(), color.green(), color.blue(), 90), size), QIcon::Disabled);
    return i;
}

}  // namespace zevor::Icons
