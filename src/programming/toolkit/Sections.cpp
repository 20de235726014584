/*
 * Assembles small composite widgets from labels, layouts and panel buttons. A form section stacks
 * a header, a form layout that receives the rows and a footer label; an empty state stacks a
 * symbol and two texts. The segmented control keeps one current index and repaints its buttons
 * from it, whether the change comes from a click or from code.
 */
#include "programming/toolkit/Sections.h"

#include "shell/HeaderBar.h"
#include "shell/PanelButton.h"
#include "shell/Theme.h"
#include "programming/toolkit/Icons.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zevor {

FormSection::FormSection(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    header_ = new HeaderBar(title, Theme::panelRaised, Qt::white, this);
    v->addWidget(header_);
    // Made without a parent; addLayout below hands it to the outer layout.
    rows_ = new QFormLayout;
    rows_->setContentsMargins(8, 2, 8, 2);
    rows_->setHorizontalSpacing(8);
    rows_->setVerticalSpacing(4);
    v->addLayout(rows_);
    footer_ = new QLabel(this);
    footer_->setWordWrap(true);
    footer_->setContentsMargins(8, 0, 8, 4);
    QFont f = footer_->font();
    // A 10 point font becomes 8.5.
    f.setPointSizeF(f.pointSizeF() * 0.85);
    footer_->setFont(f);
    footer_->setStyleSheet(QStringLiteral("color: #9a9a9a"));
    // Hidden until setFooter gets a text, so an empty footer takes no space.
    footer_->hide();
    v->addWidget(footer_);
}

void FormSection::addRow(const QString& label, QWidget* field) { rows_->addRow(label, field); }
void FormSection::addRow(QWidget* field) { rows_->addRow(field); }

void FormSection::setFooter(const QString& text) {
    footer_->setText(text);
    footer_->setVisible(!text.isEmpty());
}

QString FormSection::footer() const { return footer_->text(); }
// Counts the form's rows; header and footer sit in the outer layout and are left out.
int FormSection::rowCount() const { return rows_->rowCount(); }

EmptyState::EmptyState(const QString& symbol, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height, which centres the content.
    v->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(symbol, QColor(150, 150, 150), 36));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    title_ = new QLabel(title, this);
    QFont f = title_->font();
    f.setBold(true);
    title_->setFont(f);
    title_->setAlignment(Qt::AlignCenter);
    v->addWidget(title_);
    message_ = new QLabel(message, this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #9a9a9a"));
    v->addWidget(message_);
    v->addStretch(1);
}

QString EmptyState::title() const { return title_->text(); }
QString EmptyState::message() const { return message_->text(); }

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent) : QWidget(parent) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new PanelButton(labels[i], this);
        b->setMinimumButtonHeight(18);
        b->setActiveColor(Theme::control.lighter(160));
        // A click on the current choice is dropped. Otherwise the index is set before picked is
        // emitted, so listeners already read the new one.
        connect(b, &QAbstractButton::clicked, this, [this, i] {
            if (i == current_) return;
            setCurrentIndex(i);
            emit picked(i);
        });
        buttons_.push_back(b);
        h->addWidget(b);
    }
}

// An index outside the row, such as -1, matches no button and leaves them all inactive.
void SegmentedControl::setCurrentIndex(int i) {
    current_ = i;
    for (int k = 0; k < count(); ++k) buttons_[size_t(k)]->setActive(k == i);
}

}  // namespace zevor
