/*
 * Holds one page at a time, home, wizard or editor, and swaps it when a page, a request or the
 * engine asks for another. StageWindowRules decides the mode for each event; setMode stores it and
 * build makes the page. Until the window is first shown there is no page, and setMode only notes
 * the mode. showEvent then settles the mode and has the page built.
 */
#include "layout/setup/views/StageSetupWindow.h"

#include "shell/Theme.h"
#include "control/ShowController.h"
#include "layout/setup/views/SetupStyle.h"
#include "layout/setup/views/StageHome.h"
#include "layout/setup/views/StageWizard.h"
#include "layout/views/ScreenLayoutPage.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace zevor {

StageSetupWindow::StageSetupWindow(ShowController& show, SettingsStore* settings, std::function<void()> close,
                                   std::function<QWidget*()> program, QWidget* parent)
    : QWidget(parent),
      show_(show),
      alive_(&show),
      settings_(settings),
      close_(std::move(close)),
      program_(std::move(program)) {
    setObjectName(QStringLiteral("stageSetupWindow"));
    setupStyle::darken(this);
    setMinimumSize(1000, 680);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The starting state, so that the listener below reacts only when the stage goes from no
    // screens to some. A stage that already has screens doesn't count as a first.
    hadScreens_ = !show_.engine().layout().screens.empty();

    connect(&show_, &ShowController::addScreenRequestedChanged, this, [this] {
        if (show_.addScreenRequested()) setMode(StageWindowRules::onAddRequest(mode_));
    });
    connect(&show_, &ShowController::pendingLayoutImportChanged, this, [this] {
        if (show_.pendingLayoutImport()) setMode(StageWindowRules::onPendingImport(mode_));
    });
    listener_ = show_.engine().addChangeListener([this] {
        const bool has = !show_.engine().layout().screens.empty();
        const bool first = has && !hadScreens_;
        hadScreens_ = has;
        if (first) setMode(StageWindowRules::onFirstScreens(mode_));
    });
    // The first page is made when the window comes on screen, after its rules ran:
    // a page made earlier would see (and take) requests before them.
}

StageSetupWindow::~StageSetupWindow() {
    if (alive_) show_.engine().removeChangeListener(listener_);
}

void StageSetupWindow::setMode(Mode mode) {
    // Asking for the mode on show keeps its page, with whatever was entered there.
    if (mode == mode_ && page_) return;
    // showEvent sets settingUp_, so its own call gets past this and builds the page.
    if (!page_ && !isVisible() && !settingUp_) {
        mode_ = mode;
        return;
    }
    mode_ = mode;
    build();
}

void StageSetupWindow::build() {
    // The page being left may be running the action that got here: it goes later.
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    // Cleared first, so that only the new page's pointer is set; keyPressEvent relies on this to
    // reach the right one.
    home_ = nullptr;
    wizard_ = nullptr;
    editor_ = nullptr;
    const auto toHome = [this] { setMode(Mode::home); };
    switch (mode_) {
    case Mode::home:
        home_ = new StageHome(show_, [this](Mode m) { setMode(m); }, close_);
        page_ = home_;
        break;
    case Mode::wizard:
        wizard_ = new StageWizard(show_, toHome);
        page_ = wizard_;
        // A request that arrives now waits for the home page.
        break;
    case Mode::editor: {
        editor_ = new ScreenLayoutPage(show_, settings_, toHome, {}, program_);
        editor_->setMinimumSize(0, 0);
        page_ = editor_;
        break;
    }
    }
    layout()->addWidget(page_);
    page_->show();
    if (isVisible()) page_->setFocus(Qt::OtherFocusReason);
}

void StageSetupWindow::keyPressEvent(QKeyEvent* event) {
    if (wizard_ && wizard_->handleKey(event)) return;
    if (home_ && home_->handleKey(event)) return;
    QWidget::keyPressEvent(event);
}

void StageSetupWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const auto opened =
        StageWindowRules::onShown(mode_, show_.pendingLayoutImport().has_value(), !show_.engine().layout().screens.empty(),
                                  show_.engine().outputs().size(), show_.addScreenRequested());
    // Must come before setMode: a new home page takes a request that is still pending as soon as
    // it's shown, and would open its sheet.
    if (opened.dropAddRequest) show_.setAddScreenRequested(false);
    settingUp_ = true;
    setMode(opened.mode);
    settingUp_ = false;
    if (page_) page_->setFocus(Qt::OtherFocusReason);
}

}  // namespace zevor
