/*
 * Paints two kinds of button from their text, colour and state. Sizing and painting go through the
 * same font helpers, so a label is measured in the font it is drawn in. Setters that affect the
 * size call updateGeometry to make the layout ask for the hint again; those that affect the look
 * call update.
 */
#include "shell/PanelButton.h"

#include "shell/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace zevor {

namespace {
QFont panelFont(const QFont& base, bool compact = false) {
    QFont f = base;
    f.setPointSizeF(compact ? 10 : 12);
    f.setWeight(QFont::DemiBold);
    return f;
}
}  // namespace

PanelButton::PanelButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    activeColor_ = Theme::preview;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void PanelButton::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    update();
}

void PanelButton::setActiveColor(const QColor& c) {
    activeColor_ = c;
    update();
}

void PanelButton::setMinimumButtonHeight(int h) {
    height_ = h;
    updateGeometry();
}

void PanelButton::setPadding(int p) {
    padding_ = p;
    updateGeometry();
}

void PanelButton::setCompactLabel(bool compact) {
    compact_ = compact;
    updateGeometry();
    update();
}

QSize PanelButton::sizeHint() const {
    if (compact_) {
        const QFontMetrics fm(panelFont(font(), true));
        const QStringList words = text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Compact width follows the widest word and height the number of words. Two words at a
        // line spacing of 12 need 2 * 12 + 4 = 28, which exceeds the default minimum of 22.
        int w = 0;
        for (const QString& word : words) w = std::max(w, fm.horizontalAdvance(word));
        return {w + 2 * padding_, std::max<int>(height_, int(words.size()) * fm.lineSpacing() + 4)};
    }
    QFontMetrics fm(panelFont(font()));
    // An icon counts only when there is no text: 16 wide with padding 8 gives 32. paintEvent makes
    // the same choice.
    const bool symbolOnly = text().isEmpty() && !icon().isNull();
    int w = (symbolOnly ? iconSize().width() : fm.horizontalAdvance(text())) + 2 * padding_;
    int h = std::max(height_, fm.height() + 4);
    return {w, h};
}

// Equal to the hint, so a layout does not squeeze the button below its full label.
QSize PanelButton::minimumSizeHint() const { return sizeHint(); }

void PanelButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    QColor label;
    // Active wins over pressed and disabled, neither of which changes the look of an active
    // button.
    if (active_) {
        fill = activeColor_;
        label = Qt::black;
    } else {
        fill = Theme::control;
        if (isDown()) fill.setAlphaF(0.6f);
        label = Qt::white;
        label.setAlphaF(isEnabled() ? 0.92f : 0.35f);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(path, fill);
    if (text().isEmpty() && !icon().isNull()) {
        // A drawn symbol instead of a label, in the label's colour.
        QPixmap shape = icon().pixmap(iconSize());
        QPainter tint(&shape);
        // SourceIn keeps the pixmap's alpha and replaces its colour, so the symbol's shape takes
        // the label colour and its opacity.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shape.rect(), label);
        tint.end();
        // On a high-density screen the pixmap has more pixels than its logical size: 32 pixels at
        // ratio 2 are 16 units. Centring needs the logical size, as width() and height() are
        // logical too.
        const QSize side = shape.deviceIndependentSize().toSize();
        p.drawPixmap(QRect(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side), shape);
        return;
    }
    p.setPen(label);
    if (compact_) {
        p.setFont(panelFont(font(), true));
        p.drawText(rect(), Qt::AlignCenter, text().split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char('\n')));
        return;
    }
    const QFont f = panelFont(font());
    p.setFont(f);
    // A label wider than the whole button ends in "…" instead of losing both
    // ends; one that only eats into the padding stays whole.
    const QFontMetrics fm(f);
    // The limit is the whole width less 4, not the padded area: in a button 60 wide a label of 56
    // is kept and one of 57 is elided.
    const int room = width() - 4;
    const QString shown = fm.horizontalAdvance(text()) <= room ? text() : fm.elidedText(text(), Qt::ElideRight, room);
    p.drawText(rect().adjusted(padding_, 0, -padding_, 0), Qt::AlignCenter, shown);
}

BigButton::BigButton(const QString& text, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), color_(color) {
    setText(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::TabFocus);
}

void BigButton::setColor(const QColor& c) {
    color_ = c;
    update();
}

static QFont bigFont(const QFont& base) {
    QFont f = base;
    f.setPointSizeF(16);
    f.setBold(true);
    return f;
}

// The preferred size is roomier than the minimum: a font height of 25 gives 44 here, since 25 + 16
// is below the floor, but 33 as the minimum.
QSize BigButton::sizeHint() const {
    QFontMetrics fm(bigFont(font()));
    return {fm.horizontalAdvance(text()) + 28, std::max(44, fm.height() + 16)};
}

QSize BigButton::minimumSizeHint() const {
    QFontMetrics fm(bigFont(font()));
    return {fm.horizontalAdvance(text()) + 12, fm.height() + 8};
}

void BigButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    // Disabled is tested first and darkens more: a brightness of 220 drops to 100, against about
    // 157 when pressed.
    if (!isEnabled()) fill = fill.darker(220);
    else if (isDown()) fill = fill.darker(140);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, fill);
    // Judged on the fill after darkening, so the label colour can flip: a white button has a black
    // label, but disabled its lightness is about 0.45 and the label turns white.
    p.setPen(fill.lightnessF() > 0.55 ? Qt::black : Qt::white);
    p.setFont(bigFont(font()));
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace zevor
