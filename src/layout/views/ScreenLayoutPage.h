#pragma once
// The layout editor page: a header slot, the tool bar, the canvas with its
// help line, and the form beside it.

#include "layout/editor/ScreenLayoutEditor.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zevor {

class LayoutCanvas;
class LayoutPanels;

class ScreenLayoutPage : public QWidget {
    Q_OBJECT
public:
    // A back action puts "Torna al palco" in the header; otherwise `done`,
    // when given, puts "Fine" there. `program` makes the canvas's live
    // picture (see LayoutCanvas).
    ScreenLayoutPage(ShowController& show, SettingsStore* settings, std::function<void()> onBack = {},
                     std::function<void()> done = {}, std::function<QWidget*()> program = {},
                     QWidget* parent = nullptr);
    ~ScreenLayoutPage() override;

    ScreenLayoutEditor& editor() const { return *editor_; }
    LayoutCanvas& canvas() const { return *canvas_; }
    LayoutPanels& panels() const { return *panels_; }
    // The header row, for the panels that fill it.
    QHBoxLayout* headerRow() const { return header_; }
    // A group of the header that stays in its row, before the stretch, while
    // the row fits the page, and goes to a second row under it otherwise.
    void addWrappingHeaderGroup(QWidget* group);
    // The form beside the canvas (340 points wide).
    QVBoxLayout* form() const { return form_; }
    QString hintText() const;
    // The pointer text of the tool bar, or none while hidden.
    std::optional<QString> pointerText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();

    std::unique_ptr<ScreenLayoutEditor> editor_;
    LayoutCanvas* canvas_ = nullptr;
    LayoutPanels* panels_ = nullptr;
    void placeHeaderGroup();
    QHBoxLayout* header_ = nullptr;
    QWidget* headerMore_ = nullptr;  // the second header row
    QWidget* wrapping_ = nullptr;
    QVBoxLayout* form_ = nullptr;
    QButtonGroup* tools_ = nullptr;
    QCheckBox* snap_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* pointer_ = nullptr;
    QLabel* hint_ = nullptr;
};

}  // namespace zevor
