/*
 * Lets the panel button paint itself, then draws a tinted symbol over it, centred when there is no
 * text and left of the text otherwise. The size hint adds the room that the symbol takes.
 */
#include "programming/toolkit/SymbolButton.h"

#include "programming/toolkit/Icons.h"

#include <QPainter>

namespace zevor {

SymbolButton::SymbolButton(const QString& symbol, const QString& text, QWidget* parent, int symbolSize)
    : PanelButton(text, parent), symbol_(symbol), size_(symbolSize) {}

void SymbolButton::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    update();
}

QSize SymbolButton::sizeHint() const {
    QSize s = PanelButton::sizeHint();
    // A 12 pixel symbol asks for at least 20 by 16.
    if (text().isEmpty()) return {std::max(s.width(), size_ + 8), std::max(s.height(), size_ + 4)};
    return {s.width() + size_ + 4, s.height()};
}

void SymbolButton::paintEvent(QPaintEvent* e) {
    PanelButton::paintEvent(e);
    if (symbol_.isEmpty()) return;
    QColor tint = isActive() ? QColor(Qt::black) : QColor(Qt::white);
    if (!isActive()) tint.setAlphaF(isEnabled() ? 0.92f : 0.35f);
    QPainter p(this);
    const QPixmap pm = Icons::pixmap(symbol_, tint, size_);
    const int y = (height() - size_) / 2;
    if (text().isEmpty()) {
        p.drawPixmap((width() - size_) / 2, y, pm);
        return;
    }
    // Before the centred text, in the space the text leaves on its left.
    const QFontMetrics fm(p.font());
    QFont f = font();
    f.setPointSizeF(12);
    f.setWeight(QFont::DemiBold);
    const int textW = QFontMetrics(f).horizontalAdvance(text());
    // With width 100, text 40 and symbol 12, x is 30 - 12 - 4 = 14; in a narrow button it stops at
    // 2.
    const int x = std::max(2, (width() - textW) / 2 - size_ - 4);
    p.drawPixmap(x, y, pm);
}

}  // namespace zevor
