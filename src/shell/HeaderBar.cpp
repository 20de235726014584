/*
 * Paints a flat coloured strip and lays out a title label plus trailing widgets in one row. The
 * text colour is fixed at construction and reaches the title and each trailing widget through its
 * palette, while the background colour can change later and is filled in by paintEvent.
 */
#include "shell/HeaderBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zevor {

HeaderBar::HeaderBar(const QString& title, const QColor& color, const QColor& textColor,
                     QWidget* parent)
    : QWidget(parent), color_(color), textColor_(textColor) {
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(8, 0, 8, 0);
    layout_->setSpacing(6);
    title_ = new QLabel(title, this);
    QFont f = title_->font();
    f.setBold(true);
    title_->setFont(f);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(false);
    // With the Ignored policy the title's text sets no minimum width, so a long title is cut short
    // instead of widening the bar or pushing out the trailing widgets.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, textColor_);
    title_->setPalette(pal);
    layout_->addWidget(title_, 1);
}

void HeaderBar::setTitle(const QString& title) { title_->setText(title); }
QString HeaderBar::title() const { return title_->text(); }

void HeaderBar::setColor(const QColor& c) {
    color_ = c;
    update();
}

void HeaderBar::addTrailing(QWidget* w) {
    w->setParent(this);
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, textColor_);
    pal.setColor(QPalette::ButtonText, textColor_);
    pal.setColor(QPalette::Text, textColor_);
    w->setPalette(pal);
    layout_->addWidget(w, 0);
}

void HeaderBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
}

}  // namespace zevor
