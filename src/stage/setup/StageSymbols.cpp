/*
 * Turns a symbol name into an icon, trying the desktop's icon theme first under a mapped name and
 * falling back on a small outline drawn here. A name that neither step knows gives a null icon,
 * and tinted() answers a null icon with a null pixmap, so an unknown symbol shows as nothing.
 * tinted() replaces the colours and keeps the shape, which lets a theme icon and a white drawing
 * come out alike.
 */
#include "stage/setup/StageSymbols.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <map>

namespace zevor::stageSymbols {

// An unlisted symbol gives an empty string, which icon() takes as "go straight to the drawing".
// Different symbols may share a theme name: "videoprojector" and "rectangle" both map to
// "video-display".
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

namespace {

// Outline drawings of the symbols the stage views cannot do without, for a
// desktop whose icon theme lacks them. White on transparent: callers tint.
QIcon drawn(const QString& symbol) {
    // All coordinates below belong to this 64-pixel square. QIcon scales a pixmap down on request
    // but not up, so this is also the largest size a drawing can have.
    const int S = 64;
    QPixmap pm(S, S);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke reaches 2.5 beyond its path. The outermost coordinates used are 4 and 60, so the
    // ink stays between 1.5 and 62.5 and is not cut at the edge.
    QPen pen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (symbol == u"videoprojector") {
        p.drawRoundedRect(QRectF(6, 20, 52, 28), 6, 6);
        p.drawEllipse(QPointF(42, 34), 8, 8);
        p.drawLine(QPointF(14, 48), QPointF(12, 56));
        p.drawLine(QPointF(50, 48), QPointF(52, 56));
    } else if (symbol == u"rectangle") {
        p.drawRoundedRect(QRectF(6, 14, 52, 36), 4, 4);
    } else if (symbol == u"rectangle.split.3x1") {
        p.drawRoundedRect(QRectF(4, 16, 56, 32), 4, 4);
        // The dividers cut the frame, 56 wide from x = 4, into thirds: 4 + 18.7 and 4 + 37.3.
        p.drawLine(QPointF(22.7, 16), QPointF(22.7, 48));
        p.drawLine(QPointF(41.3, 16), QPointF(41.3, 48));
    } else if (symbol == u"rectangle.split.1x2") {
        p.drawRoundedRect(QRectF(12, 6, 40, 52), 4, 4);
        p.drawLine(QPointF(12, 32), QPointF(52, 32));
    } else if (symbol == u"square.stack") {
        p.drawRoundedRect(QRectF(18, 6, 40, 40), 4, 4);
        p.drawRoundedRect(QRectF(6, 18, 40, 40), 4, 4);
    } else if (symbol == u"slider.horizontal.3") {
        for (int i = 0; i < 3; ++i) {
            // The rows fall at 14, 32 and 50; the middle knob sits at 40, the outer two at 22.
            const double y = 14 + 18 * i;
            p.drawLine(QPointF(6, y), QPointF(58, y));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(i == 1 ? 40 : 22, y), 5, 5);
            p.setBrush(Qt::NoBrush);
        }
    } else if (symbol == u"plus.rectangle.on.rectangle") {
        p.drawRoundedRect(QRectF(16, 6, 42, 34), 4, 4);
        p.drawRoundedRect(QRectF(6, 22, 42, 34), 4, 4);
        // The plus is centred on the front rectangle, at (6 + 21, 22 + 17) = (27, 39).
        p.drawLine(QPointF(27, 32), QPointF(27, 46));
        p.drawLine(QPointF(20, 39), QPointF(34, 39));
    } else if (symbol == u"wand.and.stars") {
        p.drawLine(QPointF(10, 54), QPointF(40, 24));
        p.drawLine(QPointF(46, 8), QPointF(46, 20));
        p.drawLine(QPointF(40, 14), QPointF(52, 14));
        p.drawLine(QPointF(54, 30), QPointF(54, 38));
        p.drawLine(QPointF(50, 34), QPointF(58, 34));
    } else if (symbol == u"square.and.arrow.down") {
        p.drawPolyline(QPolygonF({QPointF(20, 26), QPointF(10, 26), QPointF(10, 58), QPointF(54, 58), QPointF(54, 26), QPointF(44, 26)}));
        p.drawLine(QPointF(32, 6), QPointF(32, 42));
        p.drawPolyline(QPolygonF({QPointF(22, 32), QPointF(32, 42), QPointF(42, 32)}));
    } else if (symbol == u"pencil.and.outline") {
        p.drawLine(QPointF(14, 50), QPointF(48, 16));
        p.drawLine(QPointF(10, 58), QPointF(54, 58));
        p.drawLine(QPointF(14, 50), QPointF(12, 56));
    } else {
        // The painter was declared after the pixmap, so it is destroyed first on this early return
        // too.
        return {};
    }
    // Painting has to end before QIcon takes its copy of the pixmap.
    p.end();
    return QIcon(pm);
}

}  // namespace

QIcon icon(const QString& symbol) {
    const QString name = themeName(symbol);
    // The theme is asked first because fromTheme() gives a null icon for a missing name, and the
    // drawing would then never be reached.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return drawn(symbol);
}

}  // namespace zevor::stageSymbols

#include <QPainter>

namespace zevor::stageSymbols {

QPixmap tinted(const QIcon& icon, QSize size, const QColor& colour) {
    // A size with either side at zero or below counts as empty.
    if (icon.isNull() || size.isEmpty()) return {};
    QPixmap shape = icon.pixmap(size);
    if (shape.isNull()) return {};
    QPainter p(&shape);
    // SourceIn keeps the alpha already there and takes the colour from the fill: an edge pixel at
    // half coverage becomes `colour` at half strength. A translucent `colour` thins the whole
    // shape further.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shape.rect(), colour);
    p.end();
    return shape;
}

}  // namespace zevor::stageSymbols
