#pragma once
// The home page of the "Configura il palco" window: the stage in a few words
// and in a preview, the "Fuori dagli schermi: nero" switch, and four cards
// (add a screen, the guided setup, import a Photoshop or SVG file, edit by
// hand). Every change goes through the show controller.

#include "layout/setup/StageWindowRules.h"
#include "layout/setup/views/AddScreenSheet.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zevor {

class AddScreenSheet;
class ChoiceCard;
class ShowController;
class StagePreview;

class StageHome : public QWidget {
    Q_OBJECT
public:
    using Mode = StageWindowRules::Mode;
    // `setMode` moves the window to another page; `done` closes the window.
    StageHome(ShowController& show, std::function<void(Mode)> setMode, std::function<void()> done,
              QWidget* parent = nullptr);
    ~StageHome() override;

    QString summary() const;
    // Asks for a Photoshop, SVG or picture file and hands it to the layout editor.
    void importPSD();
    // A pending add-screen request opens the sheet.
    void takeRequest();
    void openSheet();
    // Escape as "Fine" takes it; false for any other key.
    bool handleKey(QKeyEvent* event);
    AddScreenSheet* sheet() const { return sheet_; }
    bool addingScreen() const { return sheet_ != nullptr; }

    QLabel* summaryLabel() const { return summary_; }
    QCheckBox* blackSwitch() const { return black_; }
    QLabel* blackHintLabel() const { return blackHint_; }
    QPushButton* guideButton() const { return guide_; }
    QPushButton* doneButton() const { return done_; }
    StagePreview* preview() const { return preview_; }
    // The four cards in their order.
    const std::vector<QWidget*>& cards() const { return cards_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void sync();

    ShowController& show_;
    QPointer<ShowController> alive_;
    std::function<void(Mode)> setMode_;
    std::function<void()> doneAction_;
    int listener_ = -1;
    QLabel* summary_ = nullptr;
    QCheckBox* black_ = nullptr;
    QLabel* blackHint_ = nullptr;
    QPushButton* guide_ = nullptr;
    QPushButton* done_ = nullptr;
    StagePreview* preview_ = nullptr;
    std::vector<QWidget*> cards_;
    QPointer<AddScreenSheet> sheet_;
};

}  // namespace zevor
