#pragma once
// One projector of the study as a card of the "Proiettori" section: its
// fields, presets, lens-shift sliders, the two placements and the figure
// lines. It keeps nothing of its own: every control writes through the
// editor and `refresh` shows the study as it now is.

#include "mapping/views/SectionBox.h"
#include "study/StudyEditor.h"

#include <QLocale>
#include <QPixmap>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace zevor::study {

class MeterField;
class NumberField;

class ProjectorCard final : public SelectableRow {
    Q_OBJECT
public:
    ProjectorCard(StudyEditor& editor, const QUuid& id, QWidget* parent = nullptr);

    const QUuid& id() const { return id_; }
    // Shows the projector as the editor's study holds it now; false once it is gone.
    bool refresh();

    std::function<void()> onSelect;
    std::function<void()> onViewFrom;
    std::function<void()> onDelete;

    QLabel* dot() const { return dot_; }
    QLineEdit* nameField() const { return name_; }
    QToolButton* eyeButton() const { return eye_; }
    QToolButton* trashButton() const { return trash_; }
    QComboBox* outputPicker() const { return output_; }
    MeterField* meter(const QString& key) const;  // x, y, z
    NumberField* throwField() const { return throw_; }
    QToolButton* throwMenu() const { return throwMenu_; }
    NumberField* lumenField() const { return lumens_; }
    QToolButton* lumenMenu() const { return lumenMenu_; }
    QToolButton* resolutionMenu() const { return resolution_; }
    QSlider* shiftSlider(bool vertical) const { return vertical ? shiftV_ : shiftH_; }
    QLabel* shiftText(bool vertical) const { return vertical ? shiftVText_ : shiftHText_; }
    QPushButton* placeFrontButton() const { return placeFront_; }
    QPushButton* placeHeightButton() const { return placeHeight_; }
    const std::vector<FigureLine>& shownLines() const { return lines_; }
    std::vector<QLabel*> lineLabels() const;

    // The slider's steps for one unit of lens shift.
    static constexpr int kSliderScale = 1000;

private:
    void showLines(const std::vector<FigureLine>& lines);
    static QPixmap symbolPixmap(const QString& symbol, FigureLine::Tone tone);

    StudyEditor& editor_;
    QUuid id_;
    QLabel* dot_;
    QLineEdit* name_;
    QToolButton* eye_;
    QToolButton* trash_;
    QComboBox* output_;
    MeterField* x_;
    MeterField* y_;
    MeterField* z_;
    NumberField* throw_;
    QToolButton* throwMenu_;
    NumberField* lumens_;
    QToolButton* lumenMenu_;
    QToolButton* resolution_;
    QSlider* shiftV_;
    QSlider* shiftH_;
    QLabel* shiftVText_;
    QLabel* shiftHText_;
    QWidget* placements_;
    QPushButton* placeFront_;
    QPushButton* placeHeight_;
    QVBoxLayout* figures_;
    std::vector<FigureLine> lines_;
    struct LineRow {
        QWidget* row = nullptr;
        QLabel* symbol = nullptr;
        QLabel* text = nullptr;
    };
    std::vector<LineRow> rows_;
    std::optional<QLocale> locale_;  // the fields' locale, once set
    QStringList listedOutputs_{QStringLiteral("-")};
};

}  // namespace zevor::study
