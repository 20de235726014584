/*
 * Lookups try the shared icon set first and fall back to an SVG in the built-in resources, painted
 * with its shape kept and its colour replaced.
 */
#include "guide/views/GuideSymbols.h"

#include "programming/toolkit/Icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must be used outside any namespace, so this wrapper is global.
static void initGuideSymbols() { Q_INIT_RESOURCE(guide_symbols); }

namespace zevor::guideSymbols {
namespace {

QString ownPath(const QString& name) {
    static const bool once = (initGuideSymbols(), true);
    (void)once;
    return QStringLiteral(":/guide/symbols/") + name + QStringLiteral(".svg");
}

}  // namespace

bool has(const QString& name) { return Icons::has(name) || (!name.isEmpty() && QFile::exists(ownPath(name))); }

QIcon icon(const QString& name, const QColor& color, int size) {
    if (Icons::has(name)) return Icons::icon(name, color, size);
    const QString path = ownPath(name);
    if (name.isEmpty() || !QFile::exists(path)) return {};
    QSvgRenderer svg(path);
    // Twice the pixels for sharp screens: size 18 paints 36 by 36, and the ratio of 2 set below
    // shows it as 18.
    QPixmap pm(size * 2, size * 2);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        svg.render(&p);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), color);
    }
    pm.setDevicePixelRatio(2.0);
    return QIcon(pm);
}

}  // namespace zevor::guideSymbols
