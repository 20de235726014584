/*
 * Finds a picture for a symbol name and can recolour it. icon() asks the desktop theme first,
 * through the name table, and falls back to an outline painted on a transparent 64 by 64 pixmap.
 * tinted() replaces the colours of either kind and keeps only their opacity, which is why the
 * drawings can all be white. A name with neither a theme icon nor a drawing gives a null icon, and
 * tinted() passes that on as a null pixmap. Pixmaps need a running QGuiApplication, so icons can't
 * be made before it exists.
 */
#include "layout/setup/StageSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <map>

namespace zevor::stageSymbols {

QString themeName(const QString& symbol) {
    // Built once, on the first call. Different symbols may share a theme name: "videoprojector"
    // and "rectangle" both give "video-display" and look alike when the theme has it, while their
    // fallback drawings differ.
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
        {QStringLiteral("eye"), QStringLiteral("view-visible")},
        {QStringLiteral("eye.slash"), QStringLiteral("view-hidden")},
        {QStringLiteral("lock"), QStringLiteral("object-locked")},
        {QStringLiteral("lock.open"), QStringLiteral("object-unlocked")},
        {QStringLiteral("arrow.up.to.line"), QStringLiteral("go-top")},
        {QStringLiteral("arrow.down.to.line"), QStringLiteral("go-bottom")},
    };
    const auto at = table.find(symbol);
    return at == table.end() ? QString() : at->second;
}

namespace {

// Outline drawings of the symbols the stage views cannot do without, for a
// desktop whose icon theme lacks them. White on transparent: callers tint.
QIcon drawn(const QString& symbol) {
    const int S = 64;
    QPixmap pm(S, S);
    // A new pixmap starts with undefined content; this fill gives the empty background whose zero
    // opacity tinted() preserves.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinates below are the middle of the stroke, which spreads 2.5 to each side: a frame
    // edge at 4 is painted from 1.5 to 6.5.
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
        // Thirds of the 56 wide frame: 4 + 56/3 is about 22.7 and 4 + 112/3 about 41.3.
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
            // Rows at 14, 32 and 50; the middle knob sits at 40, the outer two at 22.
            const double y = 14 + 18 * i;
            p.drawLine(QPointF(6, y), QPointF(58, y));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(i == 1 ? 40 : 22, y), 5, 5);
            p.setBrush(Qt::NoBrush);
        }
    } else if (symbol == u"plus.rectangle.on.rectangle") {
        p.drawRoundedRect(QRectF(16, 6, 42, 34), 4, 4);
        p.drawRoundedRect(QRectF(6, 22, 42, 34), 4, 4);
        // The plus is centred on the front frame: 6 + 42/2 = 27 and 22 + 34/2 = 39.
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
    } else if (symbol == u"eye" || symbol == u"eye.slash") {
        QPainterPath lid;
        lid.moveTo(6, 32);
        // A quadratic curve reaches only halfway to its control point: with ends at 32 and control
        // at 4 the lid peaks at 18, and the lower one at 46. The pupil, 24 to 40, fits between
        // them.
        lid.quadTo(32, 4, 58, 32);
        lid.quadTo(32, 60, 6, 32);
        p.drawPath(lid);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(32, 32), 8, 8);
        if (symbol == u"eye.slash") {
            // Cut out beside the stroke so that it reads over the eye.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            // Clearing ignores the colour and uses only the stroke's shape. At 13 wide under a
            // stroke of 5 it leaves a gap of 4 on each side.
            p.setPen(QPen(Qt::white, 13, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(12, 6), QPointF(52, 58));
            // Normal painting must return before the slash is drawn, or the slash would erase too.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setPen(pen);
            p.drawLine(QPointF(12, 6), QPointF(52, 58));
        }
    } else if (symbol == u"lock" || symbol == u"lock.open") {
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(12, 30, 40, 28), 4, 4);
        p.setBrush(Qt::NoBrush);
        // Open: the shackle lifted out of the body.
        const double lift = symbol == u"lock" ? 0 : 8;
        QPainterPath shackle;
        shackle.moveTo(20, 30 - lift);
        shackle.lineTo(20, 20 - lift);
        // Starts at the left end, 180 degrees, and the negative sweep runs clockwise over the top
        // to the right end at x 44, where the second leg goes down.
        shackle.arcTo(QRectF(20, 8 - lift, 24, 24), 180, -180);
        shackle.lineTo(44, 30 - lift);
        p.drawPath(shackle);
    } else if (symbol == u"trash") {
        p.drawLine(QPointF(8, 16), QPointF(56, 16));
        p.drawPolyline(QPolygonF({QPointF(24, 16), QPointF(24, 8), QPointF(40, 8), QPointF(40, 16)}));
        p.drawPolyline(QPolygonF({QPointF(14, 16), QPointF(18, 58), QPointF(46, 58), QPointF(50, 16)}));
        p.drawLine(QPointF(27, 26), QPointF(27, 48));
        p.drawLine(QPointF(37, 26), QPointF(37, 48));
    } else if (symbol == u"arrow.up.to.line" || symbol == u"arrow.down.to.line") {
        if (symbol == u"arrow.down.to.line") {
            // Mirrors the up arrow, since y becomes 64 - y: the bar at 8 lands at 56. The
            // translation must come before the scale, or the drawing would fall outside the
            // pixmap.
            p.translate(0, S);
            p.scale(1, -1);
        }
        p.drawLine(QPointF(12, 8), QPointF(52, 8));
        p.drawLine(QPointF(32, 18), QPointF(32, 58));
        p.drawPolyline(QPolygonF({QPointF(18, 32), QPointF(32, 18), QPointF(46, 32)}));
    } else if (symbol == u"info.circle") {
        p.drawEllipse(QPointF(32, 32), 26, 26);
        p.drawLine(QPointF(32, 28), QPointF(32, 46));
        p.setBrush(Qt::white);
        // Without the pen the dot keeps its radius of 4; the outline would make it 6.5.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(32, 18), 4, 4);
    } else if (symbol == u"graduationcap") {
        // themeName() has no entry for this symbol, so icon() always uses this drawing.
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(4, 24), QPointF(32, 12), QPointF(60, 24), QPointF(32, 36)}));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(16, 30), QPointF(16, 44), QPointF(32, 52), QPointF(48, 44), QPointF(48, 30)}));
        p.drawLine(QPointF(56, 26), QPointF(56, 44));
    } else {
        return {};
    }
    // Painting must end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pm);
}

}  // namespace

QIcon icon(const QString& symbol) {
    const QString name = themeName(symbol);
    // The theme is asked first because fromTheme() can return a null icon for a missing name, and
    // the drawn fallback would then never be reached.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return drawn(symbol);
}

}  // namespace zevor::stageSymbols

#include <QPainter>

namespace zevor::stageSymbols {

QPixmap tinted(const QIcon& icon, QSize size, const QColor& colour) {
    if (icon.isNull() || size.isEmpty()) return {};
    QPixmap shape = icon.pixmap(size);
    if (shape.isNull()) return {};
    // Painting detaches this copy, so the icon's own pixmap keeps its colours.
    QPainter p(&shape);
    // The result is the colour multiplied by the opacity already there: a half transparent edge
    // pixel stays half transparent under an opaque colour, and empty pixels stay empty.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The icon may deliver less than the requested size, so the area comes from the pixmap itself.
    p.fillRect(shape.rect(), colour);
    p.end();
    return shape;
}

}  // namespace zevor::stageSymbols
