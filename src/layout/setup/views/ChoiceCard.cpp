/*
 * Draws a selectable card with a symbol on the left, a wrapped title and an optional wrapped text
 * below it. The geometry is a chain: titleRect() fixes the column, textRect() continues under it,
 * and contentHeight() takes the height from both. paintEvent() draws into the same rectangles, so
 * measuring and painting must keep the same fonts and wrap flags. The return and enter keys are
 * passed on instead of being handled by the card.
 */
#include "layout/setup/views/ChoiceCard.h"

#include "shell/Theme.h"
#include "layout/setup/StageSymbols.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {
constexpr int kRowSpacing = 10;
constexpr int kColumnSpacing = 4;
const QColor secondary = QColor::fromRgbF(0.6f, 0.6f, 0.6f);
}  // namespace

ChoiceCard::ChoiceCard(const QString& symbol, const QString& title, std::optional<QString> text, bool selected,
                       QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), title_(title), text_(std::move(text)), selected_(selected),
      icon_(stageSymbols::icon(symbol)) {
    // The base button draws nothing here, as paintEvent() is replaced; its text is set to match
    // the title.
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapped text grows taller as the card narrows, so layouts must ask for the height at a given
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChoiceCard::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QFont ChoiceCard::titleFont() const {
    QFont f = font();
    f.setPointSizeF(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont ChoiceCard::textFont() const {
    QFont f = font();
    f.setPointSizeF(12);
    return f;
}

// Used only for its line height, which sets the symbol's size; no text is drawn with it.
QFont ChoiceCard::symbolFont() const {
    QFont f = font();
    f.setPointSizeF(17);
    return f;
}

QRectF ChoiceCard::titleRect(int width) const {
    const double x = kMargin + kSymbolBox + kRowSpacing;
    // At least 1 wide, so a very narrow card still gives a usable rectangle for wrapping.
    const double w = std::max(1.0, double(width) - x - kMargin);
    const QFontMetricsF fm(titleFont());
    // The height of 1e6 is in effect unlimited, so only the width breaks the lines. Rounding up
    // below keeps the last line from being cut.
    const QRectF r = fm.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, title_);
    return {x, double(kMargin), w, std::ceil(r.height())};
}

QRectF ChoiceCard::textRect(int width) const {
    const QRectF title = titleRect(width);
    // Without a text there is no gap either, so the column ends exactly at the title's bottom.
    if (!text_) return {title.x(), title.bottom(), title.width(), 0};
    const QFontMetricsF fm(textFont());
    const QRectF r = fm.boundingRect(QRectF(0, 0, title.width(), 1e6), Qt::TextWordWrap, *text_);
    return {title.x(), title.bottom() + kColumnSpacing, title.width(), std::ceil(r.height())};
}

int ChoiceCard::contentHeight(int width) const {
    const double symbol = QFontMetricsF(symbolFont()).height();
    // The rectangle starts below the top margin, so that is taken off before both margins are
    // added. If the margin were 12, a bottom of 60 and a symbol of 30 would give max(30, 48) + 24
    // = 72.
    const double column = textRect(width).bottom() - kMargin;
    return int(std::ceil(std::max(symbol, column))) + 2 * kMargin;
}

QSize ChoiceCard::sizeHint() const { return {220, contentHeight(220)}; }

void ChoiceCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An ignored event goes on to the parent, so Enter can reach a dialog's default button;
        // other keys, such as space, keep the base behaviour.
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ChoiceCard::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The release is passed on like the press, so the base class never sees half a keystroke.
        event->ignore();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double line = selected_ ? 2 : 1;
    // A line is painted centred on its path, so the box is drawn in by half its width: 1 when
    // selected, 0.5 otherwise. Without this the outer half would be clipped.
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    QColor fill = Theme::preview;
    fill.setAlphaF(0.18f);
    p.fillPath(shape, selected_ ? fill : Theme::panelRaised);
    p.setPen(QPen(selected_ ? Theme::preview : Theme::border, line));
    p.drawPath(shape);

    // The symbol, centred in its box at the top of the row.
    const double symbolSide = QFontMetricsF(symbolFont()).height();
    const QRectF symbolBox(kMargin, kMargin, kSymbolBox, symbolSide);
    if (!icon_.isNull()) {
        // The symbol is a square with the smaller of the two sides. If the icon is null the title
        // does not move left, since its position includes the symbol box anyway.
        const double side = std::min<double>(kSymbolBox, symbolSide);
        const QRectF at(symbolBox.center().x() - side / 2, symbolBox.y(), side, side);
        p.drawPixmap(at.toRect(), stageSymbols::tinted(icon_, at.size().toSize(), selected_ ? Theme::preview : secondary));
    }

    p.setPen(Qt::white);
    p.setFont(titleFont());
    p.drawText(titleRect(width()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title_);
    if (text_) {
        p.setPen(secondary);
        p.setFont(textFont());
        p.drawText(textRect(width()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *text_);
    }
    // The dotted focus ring lies 3 inside the border, so focus and selection can be seen together.
    if (hasFocus()) {
        p.setPen(QPen(Theme::preview, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 8, 8);
    }
}

}  // namespace zevor
