#pragma once
// A section of the mapping window's side panel: a header, rows top to
// bottom and a small footer text, on the dark panel.

#include <QLabel>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace zevor {

class SideSection : public QWidget {
    Q_OBJECT
public:
    SideSection(const QString& title, const QString& footer, QWidget* parent = nullptr);

    QString title() const { return title_->text(); }
    QString footer() const { return footer_->text(); }
    void addWidget(QWidget* row);
    // A label at the left and `field` beside it; `help` becomes both's tool tip.
    QWidget* addRow(const QString& label, QWidget* field, const QString& help = {});
    QVBoxLayout* rows() const { return rows_; }

private:
    QLabel* title_;
    QVBoxLayout* rows_;
    QLabel* footer_;
};

// Widgets side by side with `spacing` points between them, no margins.
QWidget* sideBySide(std::initializer_list<QWidget*> items, int spacing = 4);
// A caption text (wrapped) in the given colour; none: the secondary colour.
QLabel* captionLabel(const QString& text, const QColor& colour = QColor(), QWidget* parent = nullptr);
// The orange of warnings.
QColor warningOrange();

}  // namespace zevor
