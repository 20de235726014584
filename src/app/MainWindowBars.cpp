/*
 * Builds the window's top and bottom bars and wires their controls to the controller c_. A click
 * goes to a controller call or a hook in ctx_, and toggles read the present state from the
 * controller at click time instead of keeping their own. The way back for the output controls is
 * refreshOutputPicker(), which copies the first output's display and windowed flag into them. It
 * uses the widgets without a null test, so buildTopBar() has to run before it.
 */
#include "app/MainWindowInternals.h"

#include "app/RemoteStatusBadge.h"
#include "app/WindowRegistry.h"
#include "control/DisplayPlan.h"
#include "control/ShowController.h"
#include "layout/setup/StageSymbols.h"
#include "model/CueVocabulary.h"
#include "outputs/OutputWindowFrames.h"
#include "playback/PlaybackEngine.h"
#include "shell/MidiLearn.h"
#include "shell/RemoteControlApi.h"
#include "shell/Texts.h"
#include "shell/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace zevor {

using mainWindowParts::filled;
using mainWindowParts::panelButton;

namespace {

QString modeTitle(WorkMode m) { return label(m).toUpper(); }

}  // namespace

// ---- top bar --------------------------------------------------------------------

QWidget* MainWindow::buildTopBar() {
    auto* bar = filled(Theme::panel, this);
    bar->setFixedHeight(56);
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(10, 10, 10, 8);
    l->setSpacing(6);

    sidebarToggle_ = panelButton(QStringLiteral("☰"), texts::sidebarTip, bar, 32);
    sidebarToggle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    sidebarToggle_->setActiveColor(Theme::border.lighter(160));
    // The new value is worked out from the controller at click time, so the button stays right
    // when something else has changed the sidebar in between.
    connect(sidebarToggle_, &QAbstractButton::clicked, this, [this] { c_.setSidebarVisible(!c_.sidebarVisible()); });
    l->addWidget(sidebarToggle_);

    // One row per file button. keep is the address of the member that receives the button, so one
    // loop can create all three and the members still point at them afterwards.
    struct FileButton {
        QString text, tip;
        std::function<void()> fn;
        PanelButton** keep;
    };
    const FileButton fileButtons[] = {
        {texts::newButton, texts::newTip, [this] { c_.newShow(); }, &newButton_},
        {texts::openButton, texts::openTip, [this] { c_.openShow(); }, &openButton_},
        {texts::save, texts::saveTip, [this] { saveShow(); }, &saveButton_},
    };
    for (const auto& fb : fileButtons) {
        auto* b = panelButton(fb.text, fb.tip, bar, 32);
        b->setPadding(4);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // connect stores its own copy of fn, so the table may go out of scope once the bar is
        // built.
        connect(b, &QAbstractButton::clicked, this, fb.fn);
        *fb.keep = b;
        l->addWidget(b);
    }
    l->addSpacing(8);

    // A widget of its own with a tighter spacing, 2 against the bar's 6, so that the mode buttons
    // read as one group.
    auto* switcher = new QWidget(bar);
    switcher->setObjectName(QStringLiteral("modeSwitcher"));
    auto* sl = new QHBoxLayout(switcher);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(2);
    // Read by position alongside kAllWorkModes: the tips must stand in that list's order, with at
    // least one for each mode, or i++ below runs past the end of the array. A new mode needs a new
    // tip here.
    const QString tips[] = {texts::prepareTip, texts::programTip, texts::liveTip};
    int i = 0;
    for (WorkMode m : kAllWorkModes) {
        auto* b = panelButton(modeTitle(m), tips[i++], switcher, 32);
        b->setPadding(4);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setActiveColor(m == WorkMode::live ? Theme::program : Theme::preview);
        // m is captured by value, because the loop variable is gone by the time of a click.
        connect(b, &QAbstractButton::clicked, this, [this, m] { c_.setWorkMode(m); });
        modeButtons_[m] = b;
        sl->addWidget(b);
    }
    l->addWidget(switcher);
    l->addSpacing(8);

    // Past the mode switcher, which keeps its place in the tutorial pictures.
    saveAsButton_ = panelButton(texts::saveAsButton, texts::saveAsTip, bar, 32);
    saveAsButton_->setPadding(4);
    saveAsButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(saveAsButton_, &QAbstractButton::clicked, this, [this] { c_.saveAs(); });
    l->addWidget(saveAsButton_);
    l->addSpacing(8);

    stagePalco_ = panelButton(texts::stage, texts::stageTip, bar, 32);
    stagePalco_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Opens the editor and doesn't toggle: a second click asks for the same state again.
    connect(stagePalco_, &QAbstractButton::clicked, this, [this] { c_.setLayoutEditorVisible(true); });
    l->addWidget(stagePalco_);
    // Takes up the spare width, so the widgets added from here on sit at the right end of the bar.
    l->addStretch(1);

    // Whether the warning shows is decided in refreshOutputPicker(), from the outputs and the
    // connected screens.
    operatorWarning_ = new QLabel(texts::operatorScreenWarning, bar);
    operatorWarning_->setObjectName(QStringLiteral("operatorScreenWarning"));
    operatorWarning_->setToolTip(texts::operatorScreenWarningTip);
    {
        QPalette wp = operatorWarning_->palette();
        wp.setColor(QPalette::WindowText, Theme::preview);
        operatorWarning_->setPalette(wp);
    }
    l->addWidget(operatorWarning_);

    outputDisplay_ = new QComboBox(bar);
    outputDisplay_->setObjectName(QStringLiteral("outputDisplay"));
    outputDisplay_->setToolTip(texts::outputDisplayTip);
    // The width follows the minimum length of 14 characters set below and not the longest entry,
    // so a display with a long name can't push the rest of the bar aside.
    outputDisplay_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    outputDisplay_->setMinimumContentsLength(14);
    // activated comes from a choice by the user and not from setCurrentIndex(), so rebuilding the
    // list in refreshOutputPicker() doesn't assign a display.
    connect(outputDisplay_, &QComboBox::activated, this, [this](int index) {
        const auto& outputs = c_.engine().outputs();
        if (outputs.empty()) return;
        const QVariant v = outputDisplay_->itemData(index);
        // The "no display" entry was added without data, so its QVariant is invalid and turns into
        // nullopt. The test is on validity and not on the number, so an id of 0 would still count
        // as a display.
        const std::optional<uint32_t> id = v.isValid() ? std::optional<uint32_t>(v.toUInt()) : std::nullopt;
        c_.setDisplay(id, outputs.front().id);
    });
    l->addWidget(outputDisplay_);
    outputWindowed_ = new QCheckBox(texts::windowed, bar);
    outputWindowed_->setPalette(Theme::checkBoxPalette(outputWindowed_->palette()));
    outputWindowed_->setObjectName(QStringLiteral("outputWindowed"));
    outputWindowed_->setToolTip(texts::windowedTip);
    // Unlike activated above, toggled also fires when code calls setChecked().
    // refreshOutputPicker() therefore blocks this box's signals while it sets the tick.
    connect(outputWindowed_, &QCheckBox::toggled, this, [this](bool on) {
        const auto& outputs = c_.engine().outputs();
        if (outputs.empty()) return;
        c_.updateOutput(outputs.front().id, [on](OutputConfig& o) { o.windowed = on; });
    });
    l->addWidget(outputWindowed_);

    output_ = panelButton(texts::outputOn, texts::outputOnTip, bar, 32);
    output_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    output_->setActiveColor(Theme::program);
    connect(output_, &QAbstractButton::clicked, this, [this] { c_.setOutputVisible(!c_.outputVisible()); });
    MidiLearn::attach(output_, QStringLiteral("outputToggle"));
    l->addWidget(output_);

    midiLearn_ = panelButton(texts::midiLearn, texts::midiLearnTip, bar, 32);
    midiLearn_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Narrow, as the tutorial's pictures show it: "MIDI" over "LEARN".
    midiLearn_->setCompactLabel(true);
    midiLearn_->setPadding(4);
    midiLearn_->setActiveColor(Theme::learnable);
    connect(midiLearn_, &QAbstractButton::clicked, this, [this] {
        // Without a remote in ctx_ the click does nothing; the button is there all the same.
        if (ctx_.remote) ctx_.remote->setLearnMode(!ctx_.remote->learnMode());
    });
    l->addWidget(midiLearn_);

    auto* guide = panelButton(QStringLiteral("?"), texts::guideTip, bar, 32);
    guide->setObjectName(QStringLiteral("guideButton"));
    guide->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(guide, &QAbstractButton::clicked, this, [this] { openGuideForMode(); });
    auto* tutorial = panelButton(QString(), texts::tutorialTip, bar, 32);
    tutorial->setIconSize(QSize(20, 20));
    tutorial->setIcon(stageSymbols::icon(QStringLiteral("graduationcap")));
    tutorial->setObjectName(QStringLiteral("tutorialButton"));
    tutorial->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(tutorial, &QAbstractButton::clicked, this, [this] { c_.setTutorialVisible(true); });
    guide->setFixedWidth(28);
    tutorial->setFixedWidth(28);
    l->addWidget(guide);
    l->addWidget(tutorial);
    // Each button shows only while its window is registered. The lambda runs once now, for windows
    // already registered, and again at each change, so a window that registers after the bar is
    // built still gets its button.
    auto showWhenRegistered = [this, guide, tutorial] {
        guide->setVisible(ctx_.windows && ctx_.windows->isRegistered(QStringLiteral("guide")));
        tutorial->setVisible(ctx_.windows && ctx_.windows->isRegistered(QStringLiteral("tutorial")));
    };
    showWhenRegistered();
    if (ctx_.windows) connect(ctx_.windows, &WindowRegistry::registrationsChanged, this, showWhenRegistered);
    return bar;
}

// The guide opens at the topic that fits the present work mode. There is no default case, so a
// compiler with switch warnings on can point here when a mode is added.
void MainWindow::openGuideForMode() {
    switch (c_.workMode()) {
    case WorkMode::prepare: c_.openGuide(GuideTopic::stage); break;
    case WorkMode::program: c_.openGuide(GuideTopic::cues); break;
    case WorkMode::live: c_.openGuide(GuideTopic::control); break;
    }
}

// Shared by the top bar's button and the menu entry, which both drop the result; a caller that
// must know the outcome can use it.
bool MainWindow::saveShow() { return c_.save(); }

// Brings the display list, the windowed box and the operator warning in line with the first output
// and the connected screens. With no outputs both controls are disabled and the list stands at "no
// display".
void MainWindow::refreshOutputPicker() {
    const auto& outputs = c_.engine().outputs();
    const std::optional<uint32_t> current = outputs.empty() ? std::nullopt : outputs.front().displayID;
    const bool windowed = !outputs.empty() && outputs.front().windowed;
    // Both blockers last until the function returns. Without the second, setChecked() below would
    // fire toggled and send the value just read back to the output as an edit.
    QSignalBlocker b1(outputDisplay_), b2(outputWindowed_);
    QStringList labels;
    for (const ScreenInfo& s : c_.screens()) labels << s.label();
    // Rebuilt only when the displays change: an open list keeps its entries.
    if (labels != pickerLabels_ || current != pickerCurrent_) {
        pickerLabels_ = labels;
        pickerCurrent_ = current;
        outputDisplay_->clear();
        outputDisplay_->addItem(texts::noDisplay);
        // Index 0 is the "no display" entry, so 0 also means that no screen has matched yet. With
        // screens 5 and 9 and a current id of 9, the entries are none, 5 and 9, and chosen ends at
        // 2.
        int chosen = 0;
        for (const ScreenInfo& s : c_.screens()) {
            outputDisplay_->addItem(s.label(), QVariant::fromValue(uint(s.id)));
            if (current && s.id == *current) chosen = outputDisplay_->count() - 1;
        }
        // The output names a display that isn't connected. It gets an entry of its own, so the
        // list shows the assignment instead of "no display": with screens 5 and 9 and a current id
        // of 7, that entry stands at index 3 and still carries 7.
        if (current && chosen == 0) {
            outputDisplay_->addItem(texts::notConnected, QVariant::fromValue(uint(*current)));
            chosen = outputDisplay_->count() - 1;
        }
        outputDisplay_->setCurrentIndex(chosen);
    }
    // Outside the rebuild above, because outputs and the windowed flag can change while the
    // displays stay the same.
    outputDisplay_->setEnabled(!outputs.empty());
    outputWindowed_->setEnabled(!outputs.empty());
    outputWindowed_->setChecked(windowed);
    operatorWarning_->setVisible(outputOnOperatorScreen(outputs, c_.screens()));
}

// ---- bottom bar ---------------------------------------------------------------------

QWidget* MainWindow::buildBottomBar() {
    auto* bar = filled(Theme::panel, this);
    bar->setFixedHeight(28);
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(80, 2, 10, 2);
    l->setSpacing(10);
    gridPlay_ = new QCheckBox(texts::gridPlay, bar);
    gridPlay_->setPalette(Theme::checkBoxPalette(gridPlay_->palette()));
    gridPlay_->setObjectName(QStringLiteral("gridPlay"));
    gridPlay_->setToolTip(texts::gridPlayTip);
    connect(gridPlay_, &QCheckBox::toggled, this, [this](bool on) { c_.setGridPlay(on); });
    l->addWidget(gridPlay_);

    messageLabel_ = new QLabel(bar);
    messageLabel_->setObjectName(QStringLiteral("message"));
    // Plain text, so a message with characters such as "<" appears as written and isn't taken for
    // rich text.
    messageLabel_->setTextFormat(Qt::PlainText);
    // With the Ignored policy the label's size hint doesn't count: a long message gets the width
    // that is left over and can't force the window wider.
    messageLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(messageLabel_, 1);
    clearMessage_ = new QToolButton(bar);
    clearMessage_->setText(QStringLiteral("✕"));
    clearMessage_->setToolTip(texts::clearMessageTip);
    clearMessage_->setAutoRaise(true);
    // Both the controller's message and the engine's last error are cleared, since clearing one
    // would leave the other set. refresh() then updates the window at once.
    connect(clearMessage_, &QToolButton::clicked, this, [this] {
        c_.setMessage(std::nullopt);
        c_.engine().setLastError(std::nullopt);
        refresh();
    });
    l->addWidget(clearMessage_);

    identify_ = panelButton(texts::identifyScreens, texts::identifyScreensTip, bar, 20);
    identify_->setObjectName(QStringLiteral("identifyScreens"));
    identify_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Outputs in ordinary windows get a card over their window, too.
    connect(identify_, &QAbstractButton::clicked, this,
            [this] { c_.identifyScreens(windowedOutputFrames(c_.displayCoordinator())); });
    l->addWidget(identify_);
    // The badge takes references to both objects, so it is made only when both exist; otherwise
    // the bar ends with the identify button.
    if (ctx_.remote && ctx_.clock) {
        // openSettings is tested at the click and not while building, so the hook may be set
        // later.
        badge_ = new RemoteStatusBadge(*ctx_.remote, *ctx_.clock, [this] {
            if (ctx_.openSettings) ctx_.openSettings();
        }, bar);
        l->addWidget(badge_);
    }
    return bar;
}

}  // namespace zevor
