/*
 * Lays out a side section as a bold title, rows in the order they are added, and a caption footer
 * that is set once at construction. Rows are mostly made with sideBySide(), which turns a list of
 * widgets into one plain row widget.
 */
#include "mapping/views/SideSection.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zevor {

namespace {

// Changes a copy of the label's own palette, so its other colours stay.
void colour(QLabel* label, const QColor& c) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

}  // namespace

QColor warningOrange() { return QColor(255, 149, 0); }

QLabel* captionLabel(const QString& text, const QColor& c, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 2));
    l->setFont(f);
    // A default QColor is invalid and stands for no choice, which gives the grey.
    colour(l, c.isValid() ? c : QColor(160, 160, 160));
    return l;
}

// A null item becomes a stretch: {name, nullptr, field} pushes the field to the right edge. The
// returned widget has no parent until the caller puts it in a layout.
QWidget* sideBySide(std::initializer_list<QWidget*> items, int spacing) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    for (QWidget* i : items) {
        if (i) h->addWidget(i);
        else h->addStretch(1);
    }
    return w;
}

SideSection::SideSection(const QString& title, const QString& footer, QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 6, 0, 10);
    v->setSpacing(6);
    title_ = new QLabel(title, this);
    QFont f = title_->font();
    f.setBold(true);
    title_->setFont(f);
    v->addWidget(title_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(6);
    v->addLayout(rows_);
    footer_ = captionLabel(footer, {}, this);
    // A hidden label takes no room in the layout.
    footer_->setVisible(!footer.isEmpty());
    v->addWidget(footer_);
}

void SideSection::addWidget(QWidget* row) { rows_->addWidget(row); }

QWidget* SideSection::addRow(const QString& label, QWidget* field, const QString& help) {
    auto* name = new QLabel(label);
    auto* row = sideBySide({name, nullptr, field}, 8);
    if (!help.isEmpty()) {
        row->setToolTip(help);
        name->setToolTip(help);
        field->setToolTip(help);
    }
    rows_->addWidget(row);
    return row;
}

}  // namespace zevor
