#pragma once
// The content of the "Configura il palco" window: the home page, the guided
// setup or the layout editor, and the rules that pick one when the window
// opens and when requests arrive from the rest of the application.

#include "layout/setup/StageWindowRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace zevor {

class ScreenLayoutPage;
class SettingsStore;
class ShowController;
class StageHome;
class StageWizard;

class StageSetupWindow : public QWidget {
    Q_OBJECT
public:
    using Mode = StageWindowRules::Mode;
    // `close` closes the window ("Fine", Escape on the home page); `program`
    // makes the live picture the editor's canvas shows through its screens.
    StageSetupWindow(ShowController& show, SettingsStore* settings, std::function<void()> close,
                     std::function<QWidget*()> program = {}, QWidget* parent = nullptr);
    ~StageSetupWindow() override;

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    // The page on show (one of these is set).
    StageHome* home() const { return home_; }
    StageWizard* wizard() const { return wizard_; }
    ScreenLayoutPage* editor() const { return editor_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Keys that no control took (or that came with no control focused).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();

    ShowController& show_;
    QPointer<ShowController> alive_;
    SettingsStore* settings_;
    std::function<void()> close_;
    Mode mode_ = Mode::home;
    bool hadScreens_ = false;
    bool settingUp_ = false;
    int listener_ = -1;
    QWidget* page_ = nullptr;
    StageHome* home_ = nullptr;
    StageWizard* wizard_ = nullptr;
    ScreenLayoutPage* editor_ = nullptr;
    std::function<QWidget*()> program_;
};

}  // namespace zevor
