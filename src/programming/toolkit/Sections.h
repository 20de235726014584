#pragma once
// Building blocks of the programming panels: a form section (header, rows,
// footer), an empty-state view and a segmented control.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QFormLayout;
class QLabel;

namespace zevor {

class HeaderBar;
class PanelButton;

class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& title, QWidget* parent = nullptr);

    HeaderBar* header() const { return header_; }
    // A row with its label at the left (none: the widget takes the whole row).
    void addRow(const QString& label, QWidget* field);
    void addRow(QWidget* field);
    // A small secondary text under the rows; empty hides it.
    void setFooter(const QString& text);
    QString footer() const;
    int rowCount() const;

private:
    HeaderBar* header_;
    QFormLayout* rows_;
    QLabel* footer_;
};

// A centred symbol, title and message where a view has nothing to show.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& symbol, const QString& title, const QString& message, QWidget* parent = nullptr);
    QString title() const;
    QString message() const;

private:
    QLabel* title_;
    QLabel* message_;
};

// A row of exclusive choices drawn as panel buttons side by side.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    int currentIndex() const { return current_; }
    // Marks the choice without announcing it.
    void setCurrentIndex(int i);
    PanelButton* button(int i) const { return buttons_.at(size_t(i)); }
    int count() const { return int(buttons_.size()); }

signals:
    // Only when the operator picks another choice.
    void picked(int index);

private:
    std::vector<PanelButton*> buttons_;
    int current_ = -1;
};

}  // namespace zevor
