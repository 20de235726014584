#pragma once
// The preview sheet of a layout import: the file's picture with the screens
// found in it drawn over, one checkbox per screen, the canvas toggle and the
// buttons of the case. Window-modal over the editor page; it edits the
// editor's pending import and closes when that goes.

#include <QDialog>
#include <QUuid>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zevor {

class ScreenLayoutEditor;
struct ImportPreview;

// The file's picture with the preview's screens over it.
class ImportPicture : public QWidget {
public:
    explicit ImportPicture(ScreenLayoutEditor& editor, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ScreenLayoutEditor& editor_;
};

class ImportSheet : public QDialog {
    Q_OBJECT
public:
    ImportSheet(ScreenLayoutEditor& editor, QWidget* parent);

    // Follows the editor's pending import (a new preview builds anew).
    void sync();

    QLabel* title() const { return title_; }
    QLabel* size() const { return size_; }
    ImportPicture* picture() const { return picture_; }
    const std::vector<std::pair<QUuid, QCheckBox*>>& checks() const { return checks_; }
    QPushButton* allButton() const { return all_; }
    QPushButton* noneButton() const { return none_; }
    QCheckBox* resizeBox() const { return resize_; }
    // "Annulla" first, then the buttons of the case.
    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    QStringList notes() const;

protected:
    void reject() override;

private:
    void rebuild(const ImportPreview& preview);

    ScreenLayoutEditor& editor_;
    QUuid previewID_;
    QLabel* title_ = nullptr;
    QLabel* size_ = nullptr;
    ImportPicture* picture_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* all_ = nullptr;
    QPushButton* none_ = nullptr;
    QWidget* listBox_ = nullptr;
    QCheckBox* resize_ = nullptr;
    QVBoxLayout* notesLayout_ = nullptr;
    std::vector<QLabel*> notes_;
    QWidget* buttonRow_ = nullptr;
    std::vector<QPushButton*> buttons_;
    std::vector<std::pair<QUuid, QCheckBox*>> checks_;
};

}  // namespace zevor
