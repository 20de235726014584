#pragma once
// The sheet that adds one screen, with its own projectors, to the right of
// the stage: name (proposed, or one of the suggested names), projectors 1…8,
// how they are combined and their overlap where that applies. Nothing
// reaches the show before "Aggiungi".

#include "control/ShowController.h"
#include "layout/setup/AddScreenForm.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;
class QWidget;

namespace zevor {

class AddScreenSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;

    // `existing`: the names of the stage's screens, in layout order.
    AddScreenSheet(ShowController& show, std::vector<QString> existing, QWidget* parent = nullptr);
    ~AddScreenSheet() override;

    const AddScreenForm& form() const { return form_; }
    // Operations of the controls, as a click or a key makes them.
    void setName(const QString& name);
    void pickName(const QString& name);
    void setProjectors(int n);
    void setCombine(StageSetupPlan::Combine combine);
    void setOverlap(int percent);
    // Runs the add step when it is allowed; false otherwise.
    bool add();

    QLineEdit* nameField() const { return name_; }
    QToolButton* namesButton() const { return names_; }
    QMenu* namesMenu() const { return namesMenu_; }
    QToolButton* minusButton() const { return minus_; }
    QToolButton* plusButton() const { return plus_; }
    QLabel* countLabel() const { return count_; }
    int iconCount() const;
    QWidget* pickerRow() const { return pickerRow_; }
    QComboBox* picker() const { return picker_; }
    QWidget* overlapRow() const { return overlapRow_; }
    QSlider* overlapSlider() const { return slider_; }
    QLabel* overlapLabel() const { return overlapText_; }
    QLabel* problemLabel() const { return problem_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void sync();

    ShowController& show_;
    QPointer<ShowController> alive_;
    int listener_ = -1;
    AddScreenForm form_;
    QLineEdit* name_ = nullptr;
    QToolButton* names_ = nullptr;
    QMenu* namesMenu_ = nullptr;
    QToolButton* minus_ = nullptr;
    QToolButton* plus_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* icons_ = nullptr;
    std::vector<QLabel*> iconLabels_;
    QWidget* pickerRow_ = nullptr;
    QComboBox* picker_ = nullptr;
    QWidget* overlapRow_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* overlapText_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace zevor
