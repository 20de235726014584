#pragma once
// The guided stage setup: a progress header, the page of the current step
// in a scrolling area, and a footer with the back button, the check's text
// and "Avanti" or "Crea il palco". Esc goes back (or cancels on the first
// page), Return goes on or creates. Nothing reaches the show before "Crea
// il palco", which applies the plan once.

#include "layout/setup/StageWizardModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace zevor {

class ChoiceCard;
class ShowController;
class StagePreview;

class StageWizard : public QWidget {
    Q_OBJECT
public:
    StageWizard(ShowController& show, std::function<void()> onClose, QWidget* parent = nullptr);
    ~StageWizard() override;

    StageWizardModel& model() { return model_; }
    const StageWizardModel& model() const { return model_; }

    // What the footer's buttons and keys do.
    void goBack();
    void goOn();  // "Avanti", or "Crea il palco" on the summary page
    void create();
    // Return and Escape as the footer takes them; false for any other key.
    bool handleKey(QKeyEvent* event);

    // Controls of the page on show, for tests and the probe.
    struct ScreenRow {
        QLineEdit* name;
        QToolButton* names;
        QToolButton* minus;
        QLabel* count;
        QToolButton* plus;
        QWidget* icons;
        QToolButton* remove;
    };
    const std::vector<ScreenRow>& screenRows() const { return screenRows_; }
    QPushButton* addScreenButton() const { return addScreen_; }
    QLabel* countLabel() const { return count_; }
    struct CombineCard {
        int canvas;
        std::vector<ChoiceCard*> cards;
        QSlider* overlap;  // null while stacked
        QLabel* overlapText;
        QLabel* note;
    };
    const std::vector<CombineCard>& combineCards() const { return combineCards_; }
    const std::vector<ChoiceCard*>& resolutionCards() const { return resolutionCards_; }
    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    const std::vector<QComboBox*>& displayPickers() const { return pickers_; }
    QLabel* displaysNote() const { return displaysNote_; }
    QPushButton* refreshButton() const { return refresh_; }
    StagePreview* summaryPreview() const { return preview_; }
    const std::vector<QLabel*>& summaryLines() const { return lines_; }
    QLabel* warningLabel() const { return warning_; }
    QLabel* progressLabel() const { return progress_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* createButton() const { return create_; }
    QLabel* problemLabel() const { return problem_; }

    // Columns of the resolution page's grid at the present width.
    int resolutionColumns() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refresh();
    QWidget* screensPage();
    QWidget* combinePage();
    QWidget* resolutionPage();
    QWidget* displaysPage();
    QWidget* summaryPage();
    void clearPageControls();

    ShowController& show_;
    QPointer<ShowController> alive_;
    std::function<void()> onClose_;
    StageWizardModel model_;
    int listener_ = -1;

    QWidget* capsules_ = nullptr;
    QLabel* progress_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* create_ = nullptr;
    QLabel* problem_ = nullptr;

    std::vector<ScreenRow> screenRows_;
    QPushButton* addScreen_ = nullptr;
    QLabel* count_ = nullptr;
    std::vector<CombineCard> combineCards_;
    std::vector<ChoiceCard*> resolutionCards_;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    std::vector<QComboBox*> pickers_;
    QLabel* displaysNote_ = nullptr;
    QPushButton* refresh_ = nullptr;
    StagePreview* preview_ = nullptr;
    std::vector<QLabel*> lines_;
    QLabel* warning_ = nullptr;
    int shownColumns_ = 0;
};

}  // namespace zevor
