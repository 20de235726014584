/*
 * Gives the side sections a titled box, a selectable row and two small label styles. A caller
 * fills the box through body() and the row through content(), then updates texts and selection
 * with setters that skip unchanged values. The row keeps no selection logic: it calls clicked, and
 * the owner decides and answers with setSelected().
 */
#include "mapping/views/SectionBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zevor {

SectionBox::SectionBox(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    header_ = new QLabel(header, this);
    QFont f = header_->font();
    f.setBold(true);
    header_->setFont(f);
    column->addWidget(header_);
    body_ = new QVBoxLayout;
    body_->setSpacing(6);
    column->addLayout(body_);
    footer_ = captionLabel(QString(), this);
    footer_->setWordWrap(true);
    footer_->hide();
    column->addWidget(footer_);
}

void SectionBox::setHeader(const QString& text) {
    if (header_->text() != text) header_->setText(text);
}

QString SectionBox::header() const { return header_->text(); }

void SectionBox::setFooter(const QString& text) {
    // An empty text hides the label too, so no blank line is left under the body.
    if (footer_->text() != text) footer_->setText(text);
    footer_->setVisible(!text.isEmpty());
}

// isHidden() looks at the label's own flag, so the footer is still reported while the whole box
// sits in a hidden window.
QString SectionBox::footer() const { return footer_->isHidden() ? QString() : footer_->text(); }

SelectableRow::SelectableRow(QColor fill, double opacity, QWidget* parent) : QWidget(parent), fill_(fill) {
    fill_.setAlphaF(float(opacity));
    content_ = new QHBoxLayout(this);
    content_->setContentsMargins(4, 2, 4, 2);
    content_->setSpacing(6);
}

void SelectableRow::setSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    update();
}

void SelectableRow::paintEvent(QPaintEvent*) {
    if (!selected_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(path, fill_);
}

void SelectableRow::mousePressEvent(QMouseEvent* event) {
    // Labels in the row ignore presses, so those arrive here; a control that accepts its press
    // keeps it. Without a callback the press goes on to the parent.
    if (event->button() == Qt::LeftButton && clicked) {
        clicked();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    // Two points below the normal font but not under 7: 13 gives 11, 8 gives 7.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 2));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(150, 150, 150));
    l->setPalette(pal);
    return l;
}

QLabel* warningLabel(const QString& text, QWidget* parent) {
    auto* l = captionLabel(text, parent);
    l->setWordWrap(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(255, 149, 0));
    l->setPalette(pal);
    return l;
}

}  // namespace zevor
