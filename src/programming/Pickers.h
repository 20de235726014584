#pragma once
// Pickers of the inspector and the layer editor: a combo box over picker
// entries, and the stage screens a cue plays on.

#include "model/ScreenLayout.h"
#include "programming/SectionRules.h"

#include <QComboBox>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace zevor {

// Fills the box with the entries and marks the stored one (none marked when
// no entry has it), without announcing anything.
template <typename T>
void showChoices(QComboBox* box, const std::vector<Inspector::Choice<T>>& choices, const std::optional<T>& selection) {
    const QSignalBlocker quiet(box);
    box->clear();
    for (const auto& c : choices) box->addItem(c.label, c.value ? QVariant::fromValue(*c.value) : QVariant());
    box->setCurrentIndex(Inspector::indexOf(choices, selection));
}

// The value of entry i: none for the entry that stands for no value.
template <typename T> std::optional<T> choiceAt(const QComboBox* box, int i) {
    const QVariant v = box->itemData(i);
    if (!v.isValid()) return std::nullopt;
    return v.value<T>();
}

// A combo box that reads its entries again each time it opens (live inputs
// come and go while the form stays).
class RefreshingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;
    void showPopup() override {
        if (beforePopup) beforePopup();
        QComboBox::showPopup();
    }
};

// "Schermo scelto in zided", one switch per stage screen with its colour,
// and the caption while the cue has screens of its own.
class ScreensPicker : public QWidget {
    Q_OBJECT
public:
    explicit ScreensPicker(QWidget* parent = nullptr);
    void setScreens(const std::vector<StageScreen>& screens);
    void setSelection(const std::vector<QUuid>& selection);
    const std::vector<QUuid>& selection() const { return selection_; }

    QCheckBox* previewScreen() const { return preview_; }
    // The switch of each screen, in layout order.
    const std::vector<QCheckBox*>& screenBoxes() const { return boxes_; }
    QLabel* caption() const { return caption_; }

signals:
    void edited(const std::vector<QUuid>& selection);

private:
    void fill();

    std::vector<StageScreen> screens_;
    std::vector<QUuid> selection_;
    QCheckBox* preview_;
    QVBoxLayout* list_;
    std::vector<QCheckBox*> boxes_;
    QLabel* caption_;
};

}  // namespace zevor
