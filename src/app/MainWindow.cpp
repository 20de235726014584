#include "app/MainWindow.h"
#include "render/FrameClock.h"

#include "app/DurationField.h"
#include "app/CueSplitter.h"
#include "shell/HeaderBar.h"
#include "shell/MidiLearn.h"
#include "shell/PanelButton.h"
#include "app/PanelFlags.h"
#include "app/MonitorSheet.h"
#include "shell/RemoteControlApi.h"
#include "app/RemoteStatusBadge.h"
#include "app/TBar.h"
#include "shell/Texts.h"
#include "shell/Theme.h"
#include "shell/VerticalFader.h"
#include "app/WindowRegistry.h"
#include "control/DisplayPlan.h"
#include "control/ShowController.h"
#include "model/CueVocabulary.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "playback/PlaybackEngine.h"
#include "outputs/OutputWindowFrames.h"
#include "programming/CueListView.h"
#include "programming/GridPlayback.h"
#include "programming/InputGrid.h"
#include "programming/InspectorView.h"
#include "programming/LayerEditor.h"
#include "programming/StillThumbnails.h"
#include "programming/Texts.h"
#include "programming/toolkit/Sections.h"
#include "layout/setup/StageSymbols.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

QWidget* filled(const QColor& color, QWidget* parent = nullptr) {
    auto* w = new QWidget(parent);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    return w;
}

PanelButton* panelButton(const QString& text, const QString& tip, QWidget* parent, int height = 24) {
    auto* b = new PanelButton(text, parent);
    b->setToolTip(tip);
    b->setMinimumButtonHeight(height);
    return b;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(9);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(150, 150, 150));
    l->setPalette(pal);
    return l;
}

constexpr int kSideMenuWidth = 190;
constexpr int kSideMenuMaxWidth = 280;

QString modeTitle(WorkMode m) { return label(m).toUpper(); }

// A small stopwatch, drawn: icon fonts are not always installed.
QPixmap stopwatchIcon(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 220, 220), 1.5));
    const QRectF face(1.5, 3.5, size - 3.0, size - 5.0);
    p.drawEllipse(face);
    p.drawLine(QPointF(size / 2.0, 0.5), QPointF(size / 2.0, 3.5));
    p.drawLine(face.center(), QPointF(face.center().x(), face.top() + 3));
    p.drawLine(face.center(), QPointF(face.right() - 3.5, face.center().y()));
    return pm;
}

}  // namespace

MainWindow::MainWindow(ShellContext context, QWidget* parent)
    : QMainWindow(parent), ctx_(std::move(context)), c_(*ctx_.controller) {
    setObjectName(QStringLiteral("main"));
    setProperty("zevorWindowId", QStringLiteral("main"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::background);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Base, Theme::panel);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Button, Theme::control);
    pal.setColor(QPalette::ButtonText, Qt::white);
    setPalette(pal);
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(defaultSize(screen ? screen->availableGeometry() : QRect(0, 0, 1440, 940)));

    auto* central = filled(Theme::background, this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTopBar());

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    sideMenu_ = filled(Theme::panel, central);
    sideMenu_->setFixedWidth(kSideMenuWidth);
    sideLayout_ = new QVBoxLayout(sideMenu_);
    sideLayout_->setContentsMargins(8, 8, 8, 8);
    sideLayout_->setSpacing(4);
    body->addWidget(sideMenu_);

    auto* content = new QVBoxLayout;
    content->setSpacing(0);
    QWidget* monitorSection = buildMonitorSection();
    // The screen bar belongs to the monitors' share of the height: the
    // programming area keeps its own.
    if (QWidget* bar = ctx_.makeScreenBar ? ctx_.makeScreenBar() : nullptr) {
        auto* stack = new QWidget(central);
        auto* v = new QVBoxLayout(stack);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(monitorSection, 1);
        v->addWidget(bar, 0);
        monitorSection = stack;
    }
    content->addWidget(monitorSection, 5);
    content->addWidget(buildProgrammingArea(), 6);
    body->addLayout(content, 1);
    outer->addLayout(body, 1);
    outer->addWidget(buildBottomBar());
    setCentralWidget(central);
    buildMenus();
    // The control monitors' sheet is the shell's own.
    sheetFactories_[Sheet::monitors] = [this](const std::optional<QUuid>&) { return new MonitorSheet(c_); };

    // Requests from anywhere (menus, side menu, other windows) open their windows.
    if (ctx_.windows) connectPanelFlags(c_, *ctx_.windows, this);

    auto refreshAll = [this] { refresh(); };
    // The standby and the list move with every GO: the bar and captions follow
    // them once a frame, however many commands came.
    frameHook_ = render::FrameClock::shared().addPreparation([this] {
        if (framePending_) refresh();
    });
    for (auto sig : {&ShowController::selectionChanged, &ShowController::cuesChanged})
        connect(&c_, sig, this, [this] {
            if (framePending_) return;
            framePending_ = true;
            render::FrameClock::shared().requestFrame();
            QMetaObject::invokeMethod(
                this, [this] { if (framePending_) render::FrameClock::shared().requestFrame(); }, Qt::QueuedConnection);
        });
    for (auto sig : {&ShowController::advanceInSeriesChanged, &ShowController::messageChanged,
                     &ShowController::outputVisibleChanged, &ShowController::gridPlayChanged,
                     &ShowController::showNameChanged, &ShowController::fileURLChanged,
                     &ShowController::isDirtyChanged, &ShowController::quickDurationChanged,
                     &ShowController::screensChanged})
        connect(&c_, sig, this, refreshAll);
    connect(&c_, &ShowController::workModeChanged, this, [this] {
        // Live ends MIDI learn also when the controller was built without this remote.
        if (c_.workMode() == WorkMode::live && ctx_.remote) ctx_.remote->setLearnMode(false);
        applyMode();
    });
    connect(&c_, &ShowController::layerEditorCueIDChanged, this, [this] { syncSheet(Sheet::layerEditor); });
    connect(&c_, &ShowController::timelineEditorCueIDChanged, this, [this] { syncSheet(Sheet::timelineEditor); });
    connect(&c_, &ShowController::monitorsSheetVisibleChanged, this, [this] { syncSheet(Sheet::monitors); });
    connect(&c_, &ShowController::sidebarVisibleChanged, this, [this] {
        sideMenu_->setVisible(c_.sidebarVisible());
        sidebarToggle_->setActive(c_.sidebarVisible());
    });
    if (ctx_.windows) connect(ctx_.windows, &WindowRegistry::registrationsChanged, this, [this] { rebuildSideMenu(); });
    if (ctx_.remote)
        connect(ctx_.remote, &RemoteControlApi::learnChanged, this,
                [this] { midiLearn_->setActive(ctx_.remote->learnMode()); });

    // The bar and captions follow the engine's changes, gathered into one
    // refresh on the next turn; the clock runs only while a clip is on air.
    // The remote badge is read at 4 Hz.
    engineListener_ = c_.engine().addChangeListener([this] { refreshSoon(); });
    if (ctx_.scheduler) {
        tasks_.push_back(ctx_.scheduler->every(0.25, [this] {
            if (badge_) badge_->refresh();
        }));
    }
    sideMenu_->setVisible(c_.sidebarVisible());
    sidebarToggle_->setActive(c_.sidebarVisible());
    applyMode();
}

MainWindow::~MainWindow() {
    render::FrameClock::shared().removePreparation(frameHook_);
    c_.engine().removeChangeListener(engineListener_);
    if (ctx_.scheduler) {
        for (auto id : tasks_) ctx_.scheduler->cancel(id);
        if (refreshTask_) ctx_.scheduler->cancel(*refreshTask_);
        if (clockTask_) ctx_.scheduler->cancel(*clockTask_);
    }
}

void MainWindow::refreshSoon() {
    if (!ctx_.scheduler) {
        refresh();
        return;
    }
    if (refreshTask_) return;
    refreshTask_ = ctx_.scheduler->after(0, [this] {
        refreshTask_.reset();
        refresh();
    });
}

QSize MainWindow::defaultSize(const QRect& available) {
    // The live surface wants the height: as much of the screen as there is,
    // less a title bar, up to 1920 × 1200.
    constexpr int titleBar = 40;
    return QSize(std::clamp(available.width(), 640, 1920), std::clamp(available.height() - titleBar, 480, 1200));
}

QString MainWindow::titleFor(const ShowController& c) {
    QString t = c.fileURL() ? QFileInfo(*c.fileURL()).completeBaseName() : c.showName();
    if (c.isDirty()) t += texts::edited;
    return t;
}

// ---- top bar --------------------------------------------------------------------

QWidget* MainWindow::buildTopBar() {
    auto* bar = filled(Theme::panel, this);
    bar->setFixedHeight(56);
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(10, 8, 10, 8);
    l->setSpacing(6);

    sidebarToggle_ = panelButton(QStringLiteral("☰"), texts::sidebarTip, bar, 32);
    sidebarToggle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    sidebarToggle_->setActiveColor(Theme::border.lighter(160));
    connect(sidebarToggle_, &QAbstractButton::clicked, this, [this] { c_.setSidebarVisible(!c_.sidebarVisible()); });
    l->addWidget(sidebarToggle_);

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
        connect(b, &QAbstractButton::clicked, this, fb.fn);
        *fb.keep = b;
        l->addWidget(b);
    }
    l->addSpacing(2);

    auto* switcher = new QWidget(bar);
    switcher->setObjectName(QStringLiteral("modeSwitcher"));
    auto* sl = new QHBoxLayout(switcher);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(2);
    const QString tips[] = {texts::prepareTip, texts::programTip, texts::liveTip};
    int i = 0;
    for (WorkMode m : kAllWorkModes) {
        auto* b = panelButton(modeTitle(m), tips[i++], switcher, 32);
        b->setPadding(6);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setActiveColor(m == WorkMode::live ? Theme::program : Theme::preview);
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
    connect(stagePalco_, &QAbstractButton::clicked, this, [this] { c_.setLayoutEditorVisible(true); });
    l->addWidget(stagePalco_);
    l->addStretch(1);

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
    outputDisplay_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    outputDisplay_->setMinimumContentsLength(14);
    connect(outputDisplay_, &QComboBox::activated, this, [this](int index) {
        const auto& outputs = c_.engine().outputs();
        if (outputs.empty()) return;
        const QVariant v = outputDisplay_->itemData(index);
        const std::optional<uint32_t> id = v.isValid() ? std::optional<uint32_t>(v.toUInt()) : std::nullopt;
        c_.setDisplay(id, outputs.front().id);
    });
    l->addWidget(outputDisplay_);
    outputWindowed_ = new QCheckBox(texts::windowed, bar);
    outputWindowed_->setPalette(Theme::checkBoxPalette(outputWindowed_->palette()));
    outputWindowed_->setObjectName(QStringLiteral("outputWindowed"));
    outputWindowed_->setToolTip(texts::windowedTip);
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
    midiLearn_->setActiveColor(Theme::learnable);
    connect(midiLearn_, &QAbstractButton::clicked, this, [this] {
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
    l->addWidget(guide);
    l->addWidget(tutorial);
    auto showWhenRegistered = [this, guide, tutorial] {
        guide->setVisible(ctx_.windows && ctx_.windows->isRegistered(QStringLiteral("guide")));
        tutorial->setVisible(ctx_.windows && ctx_.windows->isRegistered(QStringLiteral("tutorial")));
    };
    showWhenRegistered();
    if (ctx_.windows) connect(ctx_.windows, &WindowRegistry::registrationsChanged, this, showWhenRegistered);
    return bar;
}

void MainWindow::openGuideForMode() {
    switch (c_.workMode()) {
    case WorkMode::prepare: c_.openGuide(GuideTopic::stage); break;
    case WorkMode::program: c_.openGuide(GuideTopic::cues); break;
    case WorkMode::live: c_.openGuide(GuideTopic::control); break;
    }
}

bool MainWindow::saveShow() { return c_.save(); }

void MainWindow::refreshOutputPicker() {
    const auto& outputs = c_.engine().outputs();
    const std::optional<uint32_t> current = outputs.empty() ? std::nullopt : outputs.front().displayID;
    const bool windowed = !outputs.empty() && outputs.front().windowed;
    QSignalBlocker b1(outputDisplay_), b2(outputWindowed_);
    QStringList labels;
    for (const ScreenInfo& s : c_.screens()) labels << s.label();
    // Rebuilt only when the displays change: an open list keeps its entries.
    if (labels != pickerLabels_ || current != pickerCurrent_) {
        pickerLabels_ = labels;
        pickerCurrent_ = current;
        outputDisplay_->clear();
        outputDisplay_->addItem(texts::noDisplay);
        int chosen = 0;
        for (const ScreenInfo& s : c_.screens()) {
            outputDisplay_->addItem(s.label(), QVariant::fromValue(uint(s.id)));
            if (current && s.id == *current) chosen = outputDisplay_->count() - 1;
        }
        if (current && chosen == 0) {
            outputDisplay_->addItem(texts::notConnected, QVariant::fromValue(uint(*current)));
            chosen = outputDisplay_->count() - 1;
        }
        outputDisplay_->setCurrentIndex(chosen);
    }
    outputDisplay_->setEnabled(!outputs.empty());
    outputWindowed_->setEnabled(!outputs.empty());
    outputWindowed_->setChecked(windowed);
    operatorWarning_->setVisible(outputOnOperatorScreen(outputs, c_.screens()));
}

// ---- monitor section and live surface ---------------------------------------------

QWidget* MainWindow::buildMonitorSection() {
    monitors_ = filled(Theme::background, this);
    // Takes the keyboard back from the fields of the live surface.
    monitors_->setFocusPolicy(Qt::ClickFocus);
    auto* l = new QHBoxLayout(monitors_);
    l->setContentsMargins(8, 8, 8, 8);
    l->setSpacing(8);
    auto pane = [this](MonitorKind kind, HeaderBar*& caption) {
        auto* box = filled(Qt::black, monitors_);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        const bool program = kind == MonitorKind::program;
        caption = new HeaderBar(program ? texts::program : texts::preview,
                                program ? Theme::program : Theme::preview, Qt::black, box);
        caption->setToolTip(program ? texts::programTipCaption : texts::previewTipCaption);
        v->addWidget(caption);
        QWidget* picture = ctx_.makeStageMonitor ? ctx_.makeStageMonitor(kind) : nullptr;
        if (!picture) picture = filled(Qt::black);
        picture->setParent(box);
        picture->setObjectName(program ? QStringLiteral("programPicture") : QStringLiteral("previewPicture"));
        picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        v->addWidget(picture, 1);
        return box;
    };
    l->addWidget(pane(MonitorKind::preview, previewCaption_), 1);
    l->addWidget(buildTransitionColumn(), 0);
    l->addWidget(pane(MonitorKind::program, programCaption_), 1);
    return monitors_;
}

QWidget* MainWindow::buildTransitionColumn() {
    auto* col = filled(Theme::panel, monitors_);
    col->setObjectName(QStringLiteral("transitionColumn"));
    col->setFixedWidth(230);
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(6);

    go_ = new BigButton(texts::go, Theme::program, col);
    go_->setMinimumHeight(54);
    go_->setToolTip(texts::goTip);
    connect(go_, &QAbstractButton::clicked, this, [this] { c_.go(); });
    MidiLearn::attach(go_, QStringLiteral("go"), 8);
    v->addWidget(go_);

    auto* takes = new QHBoxLayout;
    takes->setSpacing(4);
    struct Take {
        PanelButton*& button;
        QString text, key, tip;
        TransitionKind kind;
    };
    Take list[] = {
        {cut_, texts::cut, QStringLiteral("cut"), texts::cutTip, TransitionKind::cut},
        {mix_, texts::mix, QStringLiteral("mix"), texts::mixTip, TransitionKind::crossfade},
        {black_, texts::throughBlack, QStringLiteral("throughBlack"), texts::throughBlackTip, TransitionKind::fadeThroughBlack},
    };
    for (auto& t : list) {
        t.button = panelButton(t.text, t.tip, col, 28);
        TransitionKind kind = t.kind;
        connect(t.button, &QAbstractButton::clicked, this, [this, kind] { c_.take(kind); });
        MidiLearn::attach(t.button, t.key);
        takes->addWidget(t.button);
    }
    v->addLayout(takes);

    auto* durationRow = new QHBoxLayout;
    auto* watch = new QLabel(col);
    watch->setPixmap(stopwatchIcon(16));
    watch->setToolTip(texts::durationTip);
    auto* duration = new DurationField(col);
    duration_ = duration;
    duration_->setRange(0, 60);
    duration_->setDecimals(1);
    duration_->setSingleStep(0.1);
    duration_->setSuffix(texts::seconds);
    duration_->setValue(c_.quickDuration());
    duration_->setToolTip(texts::durationTip);
    connect(duration_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (std::isfinite(v)) c_.setQuickDuration(v);
    });
    // Return commits and hands the keys back: the next Space is a GO.
    duration->committed = [this] { monitors_->setFocus(Qt::OtherFocusReason); };
    durationRow->addWidget(watch);
    durationRow->addWidget(duration_, 1);
    v->addLayout(durationRow);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(6);
    auto* leftCol = new QVBoxLayout;
    ftb_ = panelButton(texts::ftb, texts::ftbTip, col, 30);
    connect(ftb_, &QAbstractButton::clicked, this, [this] { c_.fadeOutAll(); });
    MidiLearn::attach(ftb_, QStringLiteral("fadeOut"));
    freeze_ = panelButton(texts::freeze, texts::freezeTip, col, 30);
    freeze_->setActiveColor(Theme::learnAssigned);
    connect(freeze_, &QAbstractButton::clicked, this, [this] { c_.setFrozen(!c_.engine().frozen()); });
    MidiLearn::attach(freeze_, QStringLiteral("freeze"));
    series_ = new QCheckBox(texts::series, col);
    series_->setPalette(Theme::checkBoxPalette(series_->palette()));
    series_->setToolTip(texts::seriesTip);
    connect(series_, &QCheckBox::toggled, this, [this](bool on) { c_.setAdvanceInSeries(on); });
    auto* standbyRow = new QHBoxLayout;
    previousStandby_ = panelButton(QStringLiteral("◀"), texts::previousStandbyTip, col, 26);
    nextStandby_ = panelButton(QStringLiteral("▶"), texts::nextStandbyTip, col, 26);
    connect(previousStandby_, &QAbstractButton::clicked, this, [this] { c_.moveStandby(-1); });
    connect(nextStandby_, &QAbstractButton::clicked, this, [this] { c_.moveStandby(1); });
    MidiLearn::attach(previousStandby_, QStringLiteral("previous"));
    MidiLearn::attach(nextStandby_, QStringLiteral("next"));
    standbyRow->addWidget(previousStandby_);
    standbyRow->addWidget(nextStandby_);
    leftCol->addWidget(ftb_);
    leftCol->addWidget(freeze_);
    leftCol->addWidget(series_);
    leftCol->addLayout(standbyRow);
    leftCol->addStretch(1);
    middle->addLayout(leftCol, 1);

    tbar_ = new TBar(col);
    tbar_->setObjectName(QStringLiteral("tbar"));
    tbar_->setFixedWidth(44);
    tbar_->setHandlers([this] { return c_.beginTBar(); }, [this](double p) { c_.setTBar(p); },
                       [this] { c_.endTBar(); });
    MidiLearn::attach(tbar_, QStringLiteral("tbar"));
    middle->addWidget(tbar_);

    masterVideo_ = new VerticalFader(Theme::program, col);
    masterVideo_->setObjectName(QStringLiteral("masterVideo"));
    masterVideo_->setToolTip(texts::masterVideoTip);
    masterVideo_->setValue(c_.masterVideo());
    connect(masterVideo_, &VerticalFader::valueEdited, this, [this](double v) { c_.setMasterVideo(v); });
    MidiLearn::attach(masterVideo_, QStringLiteral("masterVideo"));
    middle->addWidget(masterVideo_);
    v->addLayout(middle, 1);

    stop_ = new BigButton(texts::stop, Theme::danger, col);
    stop_->setMinimumHeight(40);
    stop_->setToolTip(texts::stopTip);
    connect(stop_, &QAbstractButton::clicked, this, [this] { c_.stopAll(); });
    MidiLearn::attach(stop_, QStringLiteral("stop"), 8);
    v->addWidget(stop_);

    clock_ = new QLabel(texts::noClock, col);
    clock_->setObjectName(QStringLiteral("clock"));
    clock_->setAlignment(Qt::AlignCenter);
    QFont f = clock_->font();
    f.setFamily(QStringLiteral("monospace"));
    f.setPointSize(13);
    clock_->setFont(f);
    v->addWidget(clock_);
    return col;
}

// ---- programming area -------------------------------------------------------------

QWidget* MainWindow::buildProgrammingArea() {
    programming_ = new QSplitter(Qt::Horizontal, this);
    programming_->setChildrenCollapsible(false);
    auto* cueArea = filled(Theme::background, programming_);
    cueArea->setObjectName(QStringLiteral("cueArea"));
    auto* v = new QVBoxLayout(cueArea);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* header = new HeaderBar(texts::cues, Theme::panel, Qt::white, cueArea);
    auto* grid = new PanelButton(texts::grid, cueArea);
    auto* list = new PanelButton(texts::list, cueArea);
    for (auto* b : {grid, list}) {
        b->setMinimumButtonHeight(18);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    auto* views = new QStackedWidget(cueArea);
    views->setObjectName(QStringLiteral("cueViews"));
    GridPlayback* playback = nullptr;
    if (ctx_.playback) playback = new EngineGridPlayback(*ctx_.playback, &systemWallClock(), views);
    ThumbnailProvider* thumbnails = ctx_.thumbnails ? ctx_.thumbnails : new StillThumbnails(nullptr, views);
    views->addWidget(new InputGrid(c_, playback, thumbnails, ctx_.scheduler, views));
    sheetFactories_[Sheet::layerEditor] = [this, thumbnails](const std::optional<QUuid>& id) -> QWidget* {
        return id ? new LayerEditor(c_, *id, thumbnails) : nullptr;
    };
    views->addWidget(new CueListView(c_, playback, views));
    auto syncView = [this, grid, list, views] {
        const bool isList = ctx_.settings && ctx_.settings->text(QStringLiteral("inputViewMode")) == QStringLiteral("list");
        grid->setActive(!isList);
        list->setActive(isList);
        views->setCurrentIndex(isList ? 1 : 0);
    };
    connect(grid, &QAbstractButton::clicked, this, [this, syncView] {
        if (ctx_.settings) ctx_.settings->setValue(QStringLiteral("inputViewMode"), QStringLiteral("grid"));
        syncView();
    });
    connect(list, &QAbstractButton::clicked, this, [this, syncView] {
        if (ctx_.settings) ctx_.settings->setValue(QStringLiteral("inputViewMode"), QStringLiteral("list"));
        syncView();
    });
    syncView();
    header->addTrailing(grid);
    header->addTrailing(list);
    v->addWidget(header);
    v->addWidget(views, 1);

    inspector_ = filled(Theme::panel, programming_);
    inspector_->setObjectName(QStringLiteral("inspector"));
    inspector_->setMinimumWidth(300);
    inspector_->setMaximumWidth(440);
    auto* iv = new QVBoxLayout(inspector_);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->addWidget(new HeaderBar(texts::inspector, Theme::panelRaised, Qt::white, inspector_));
    iv->addWidget(new InspectorView(c_, playback, ctx_.settings, inspector_), 1);
    QWidget* cueColumn = cueArea;
    if (ctx_.makeMixerPanel) {
        auto* split = new CueSplitter(cueArea, ctx_.settings, programming_);
        QPointer<CueSplitter> guard(split);
        if (QWidget* panel = ctx_.makeMixerPanel(split, [guard](int h) {
                if (guard) guard->askPanelHeight(h);
            })) {
            split->setPanel(panel);
            cueSplit_ = split;
            cueColumn = split;
        } else {
            cueArea->setParent(programming_);
            delete split;
        }
    }
    programming_->addWidget(cueColumn);
    programming_->addWidget(inspector_);
    programming_->setStretchFactor(0, 1);
    programming_->setStretchFactor(1, 0);
    programming_->setSizes({1000, 340});
    return programming_;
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
    messageLabel_->setTextFormat(Qt::PlainText);
    messageLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(messageLabel_, 1);
    clearMessage_ = new QToolButton(bar);
    clearMessage_->setText(QStringLiteral("✕"));
    clearMessage_->setToolTip(texts::clearMessageTip);
    clearMessage_->setAutoRaise(true);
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
    if (ctx_.remote && ctx_.clock) {
        badge_ = new RemoteStatusBadge(*ctx_.remote, *ctx_.clock, [this] {
            if (ctx_.openSettings) ctx_.openSettings();
        }, bar);
        l->addWidget(badge_);
    }
    return bar;
}

// ---- menus ------------------------------------------------------------------------------

QAction* MainWindow::addAction(QMenu* menu, const QString& text, const QKeySequence& key, std::function<void()> fn) {
    auto* a = menu->addAction(text);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [fn] { fn(); });
    return a;
}

QAction* MainWindow::action(const QString& text) const {
    for (QAction* a : menuBar()->findChildren<QAction*>())
        if (a->text().remove(QLatin1Char('&')) == text) return a;
    return nullptr;
}

void MainWindow::buildMenus() {
    QMenu* show = menuBar()->addMenu(texts::showMenu);
    // New and open replace the running show: editing, so not in live.
    editingActions_.push_back(addAction(show, texts::newShow, QKeySequence(Qt::CTRL | Qt::Key_N), [this] { c_.newShow(); }));
    editingActions_.push_back(addAction(show, texts::openShow, QKeySequence(Qt::CTRL | Qt::Key_O), [this] { c_.openShow(); }));
    addAction(show, texts::save, QKeySequence(Qt::CTRL | Qt::Key_S), [this] { saveShow(); });
    addAction(show, texts::saveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { c_.saveAs(); });
    show->addSeparator();
    // A window's entry: its text, shortcut and flag come from the catalogue.
    auto addWindowAction = [this](QMenu* menu, const char* id) {
        const WindowSpec& w = *windowSpec(QString::fromLatin1(id));
        auto set = w.set;
        return addAction(menu, w.entryText, w.menuKey, [this, set] { (c_.*set)(true); });
    };
    auto* calls = addWindowAction(show, "calls");
    calls->setObjectName(QStringLiteral("calls"));
    addAction(show, texts::settingsEntry, QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        if (ctx_.openSettings) ctx_.openSettings();
    });
    show->addSeparator();
    auto* quit = addAction(show, texts::quit, QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { requestQuit(); });
    quit->setMenuRole(QAction::QuitRole);

    QMenu* cue = menuBar()->addMenu(texts::cueMenu);
    for (const CreationItem& item : creationItems()) {
        QAction* a = addAction(cue, item.text, item.key, item.run);
        editingActions_.push_back(a);
    }
    QMenu* generators = cue->addMenu(texts::generator);
    for (GeneratorStyle style : kAllGeneratorStyles)
        editingActions_.push_back(addAction(generators, label(style), {}, [this, style] { c_.addGenerator(style); }));
    editingActions_.push_back(generators->menuAction());
    cue->addSeparator();
    editingActions_.push_back(addAction(cue, texts::duplicateCue, QKeySequence(Qt::CTRL | Qt::Key_D), [this] { c_.duplicateSelected(); }));
    {
        QAction* del = addAction(cue, texts::deleteCue, QKeySequence(Qt::Key_Delete), [this] { c_.deleteSelected(); });
        del->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
        editingActions_.push_back(del);
    }
    editingActions_.push_back(addAction(cue, texts::renumberCues, {}, [this] { c_.renumberCues(); }));

    QMenu* mode = menuBar()->addMenu(texts::modeMenu);
    auto* group = new QActionGroup(this);
    const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    int i = 0;
    for (WorkMode m : kAllWorkModes) {
        QAction* a = addAction(mode, label(m), QKeySequence(Qt::CTRL | keys[i++]), [this, m] { c_.setWorkMode(m); });
        a->setCheckable(true);
        group->addAction(a);
        modeActions_[m] = a;
    }

    QMenu* out = menuBar()->addMenu(texts::outputMenu);
    outputAction_ = addAction(out, texts::outputLit, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                              [this] { c_.setOutputVisible(!c_.outputVisible()); });
    outputAction_->setCheckable(true);
    // Also from a full-screen output or a monitor: on the operator's only
    // display that is the way to switch the output off.
    outputAction_->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* windows = menuBar()->addMenu(texts::windowsMenu);
    QMenu* help = menuBar()->addMenu(texts::helpMenu);
    // Window items exist once their window has content.
    auto rebuildWindowMenus = [this, windows, help, calls, addWindowAction] {
        windows->clear();
        help->clear();
        auto has = [this](const char* id) { return ctx_.windows && ctx_.windows->isRegistered(QString::fromLatin1(id)); };
        calls->setVisible(has("calls"));
        for (const char* id : {"audioTempo", "tests", "projection"})
            if (has(id)) addWindowAction(windows, id);
        if (ctx_.tapTempo)
            addAction(windows, texts::tapTempo, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T), ctx_.tapTempo);
        windows->menuAction()->setVisible(!windows->isEmpty());
        if (has("guide")) {
            // The guide's entry opens at its first topic.
            const WindowSpec& guide = *windowSpec(QStringLiteral("guide"));
            QAction* g = addAction(help, guide.entryText, guide.menuKey, [this] { c_.openGuide(GuideTopic::start); });
            g->setShortcuts({guide.menuKey, QKeySequence(Qt::Key_F1)});
        }
        for (const char* id : {"tutorial", "legal"})
            if (has(id)) addWindowAction(help, id);
        help->menuAction()->setVisible(!help->isEmpty());
    };
    rebuildWindowMenus();
    if (ctx_.windows) connect(ctx_.windows, &WindowRegistry::registrationsChanged, this, rebuildWindowMenus);
}

// ---- side menu ------------------------------------------------------------------------

std::vector<MainWindow::CreationItem> MainWindow::creationItems() {
    using K = QKeySequence;
    return {
        {texts::addMedia, K(Qt::CTRL | Qt::Key_I), [this] { c_.addMediaWithPanel(); }},
        {texts::addBlackout, K(Qt::CTRL | Qt::Key_B), [this] { c_.addBlackout(); }},
        {texts::addText, {}, [this] { c_.addText(); }},
        {texts::addEmptySlot, {}, [this] { c_.addEmptySlot(); }},
        {texts::addComposition, {}, [this] { c_.addComposition(); }},
        {texts::addSequence, {}, [this] { c_.addSequenceWithPanel(); }},
        {texts::addTimeline, {}, [this] { c_.addTimeline(); }},
        {texts::addBoard, {}, [this] { c_.addBoard(); }},
        {texts::addLive, {}, [this] { pickLiveSource(); }},
    };
}

void MainWindow::pickLiveSource() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("liveSources"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto sources = ctx_.liveSources ? ctx_.liveSources() : std::vector<std::pair<QString, QString>>{};
    for (const auto& [id, name] : sources)
        menu->addAction(name, this, [this, id = id] { c_.addLive(id); });
    if (sources.empty()) menu->addAction(texts::noLiveSources)->setEnabled(false);
    menu->popup(QCursor::pos());
}

void MainWindow::rebuildSideMenu() {
    pageLabel_ = nullptr;
    while (QLayoutItem* item = sideLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // A window's entry, once the window has content: text and flag from the catalogue.
    auto add = [this](const char* id) {
        const WindowSpec& w = *windowSpec(QString::fromLatin1(id));
        if (!ctx_.windows || !ctx_.windows->isRegistered(w.id)) return;
        auto* b = panelButton(w.entryText, w.entryText, sideMenu_, 26);
        auto set = w.set;
        connect(b, &QAbstractButton::clicked, this, [this, set] { (c_.*set)(true); });
        sideLayout_->addWidget(b);
    };
    switch (c_.workMode()) {
    case WorkMode::prepare:
        sideLayout_->addWidget(sectionTitle(texts::stage, sideMenu_));
        add("layout");
        add("mapping");
        add("calibration");
        {
            auto* b = panelButton(texts::monitorsEntry, texts::monitorsEntry, sideMenu_, 26);
            b->setObjectName(QStringLiteral("monitorsEntry"));
            connect(b, &QAbstractButton::clicked, this, [this] { c_.setMonitorsSheetVisible(true); });
            sideLayout_->addWidget(b);
        }
        add("scan");
        add("projection");
        add("tests");
        add("sync");
        add("zided");
        break;
    case WorkMode::program: {
        sideLayout_->addWidget(sectionTitle(texts::add, sideMenu_));
        for (const CreationItem& item : creationItems()) {
            auto* b = panelButton(item.text, item.key.isEmpty() ? item.text : texts::withShortcut(item.text, item.key.toString(QKeySequence::NativeText)),
                                  sideMenu_, 26);
            connect(b, &QAbstractButton::clicked, this, item.run);
            sideLayout_->addWidget(b);
        }
        auto* generator = panelButton(texts::generatorEntry, texts::generator, sideMenu_, 26);
        generator->setObjectName(QStringLiteral("addGenerator"));
        auto* styles = new QMenu(generator);
        for (GeneratorStyle style : kAllGeneratorStyles)
            styles->addAction(label(style), this, [this, style] { c_.addGenerator(style); });
        connect(generator, &QAbstractButton::clicked, this, [generator, styles] {
            styles->popup(generator->mapToGlobal(QPoint(generator->width(), 0)));
        });
        sideLayout_->addWidget(generator);
        sideLayout_->addSpacing(6);
        add("library");
        add("schedule");
        add("audioTempo");
        break;
    }
    case WorkMode::live:
        sideLayout_->addWidget(sectionTitle(texts::live, sideMenu_));
        pageLabel_ = new QLabel(sideMenu_);
        pageLabel_->setObjectName(QStringLiteral("onAirPage"));
        {
            QFont f = pageLabel_->font();
            f.setBold(true);
            pageLabel_->setFont(f);
        }
        sideLayout_->addWidget(pageLabel_);
        add("board");
        add("calls");
        add("tests");
        break;
    }
    sideLayout_->addStretch(1);
    // The column widens to its longest entry (up to a limit; beyond it the
    // entry ends in "…").
    int widest = 0;
    for (int i = 0; i < sideLayout_->count(); ++i)
        if (auto* b = qobject_cast<PanelButton*>(sideLayout_->itemAt(i)->widget()))
            widest = std::max(widest, b->sizeHint().width());
    const QMargins m = sideLayout_->contentsMargins();
    sideMenu_->setFixedWidth(std::clamp(widest + m.left() + m.right(), kSideMenuWidth, kSideMenuMaxWidth));
}

// ---- state ------------------------------------------------------------------------------

void MainWindow::applyMode() {
    const WorkMode m = c_.workMode();
    for (auto& [mode, b] : modeButtons_) b->setActive(mode == m);
    for (auto& [mode, a] : modeActions_) a->setChecked(mode == m);
    const bool live = m == WorkMode::live;
    // Live: no inspector, no editing from the menus, only live commands on top.
    inspector_->setVisible(!live);
    for (QAction* a : editingActions_) a->setEnabled(!live);
    newButton_->setVisible(!live);
    openButton_->setVisible(!live);
    // Which display the output uses is set-up, not a live command.
    outputDisplay_->setVisible(!live);
    outputWindowed_->setVisible(!live);
    stagePalco_->setVisible(m == WorkMode::prepare && ctx_.windows && ctx_.windows->isRegistered(QStringLiteral("layout")));
    rebuildSideMenu();
    refresh();
}

void MainWindow::refresh() {
    framePending_ = false;
    ++refreshes_;
    setWindowTitle(titleFor(c_));
    previewCaption_->setTitle(c_.previewTitle());
    programCaption_->setTitle(c_.programTitle(c_.monitorFocus()));
    refreshOutputPicker();
    if (pageLabel_) {
        const auto page = c_.engine().onAirPage();
        pageLabel_->setVisible(page.has_value());
        if (page)
            pageLabel_->setText(texts::pageOf(page->first, page->second));
    }
    output_->setActive(c_.outputVisible());
    if (outputAction_) outputAction_->setChecked(c_.outputVisible());
    freeze_->setActive(c_.engine().frozen());
    if (ctx_.remote) midiLearn_->setActive(ctx_.remote->learnMode());
    masterVideo_->setValue(c_.masterVideo());
    {
        QSignalBlocker b1(series_), b2(gridPlay_), b3(duration_);
        series_->setChecked(c_.advanceInSeries());
        gridPlay_->setChecked(c_.gridPlay());
        // Setting the same value repaints the field (and the whole window with it).
        const double quick = QString::number(c_.quickDuration(), 'f', duration_->decimals()).toDouble();
        if (!duration_->hasFocus() && duration_->value() != quick) duration_->setValue(quick);
    }
    QStringList parts;
    if (c_.message()) parts << *c_.message();
    if (const auto& err = c_.engine().lastError()) parts << *err;
    messageLabel_->setText(parts.join(QStringLiteral("  ·  ")));
    QPalette pal = messageLabel_->palette();
    pal.setColor(QPalette::WindowText, c_.engine().lastError() ? Theme::danger.lighter(140) : QColor(230, 230, 230));
    messageLabel_->setPalette(pal);
    clearMessage_->setVisible(!parts.isEmpty());
    refreshClock();
}

void MainWindow::refreshClock() {
    const auto newest = c_.engine().newestClipState();
    if (!newest) {
        clockClip_.reset();
        clock_->setText(texts::noClock);
        if (clockTask_ && ctx_.scheduler) ctx_.scheduler->cancel(*clockTask_);
        clockTask_.reset();
        return;
    }
    if (!clockTask_ && ctx_.scheduler) clockTask_ = ctx_.scheduler->every(0.1, [this] { refreshClock(); });
    const double now = ctx_.clock ? ctx_.clock->now() : 0;
    if (clockClip_ != newest->clipID) {
        clockClip_ = newest->clipID;
        clockStart_ = now;
    }
    const double elapsed = now - clockStart_;
    QString text = formatTime(elapsed);
    if (auto total = newest->cue.playDuration(); total && std::isfinite(*total))
        text += QStringLiteral("   -") + formatTime(std::max(0.0, *total - elapsed));
    clock_->setText(text);
}

bool MainWindow::requestQuit() {
    if (quitting_) return true;
    // Leaving while live first, then the unsaved changes.
    if (!c_.confirmQuitWhileLive()) return false;
    // After "Salva" the show is written off the main thread; leaving waits for it.
    QPointer<MainWindow> self(this);
    const auto quitOnceSaved = [self] {
        if (!self || self->quitting_) return;
        self->quitting_ = true;
        if (self->ctx_.quit) self->ctx_.quit();
    };
    if (!c_.confirmDiscard(quitOnceSaved)) return false;
    quitting_ = true;
    if (ctx_.quit) ctx_.quit();
    return true;
}

void MainWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (handedOver_ || !ctx_.scheduler) return;
    handedOver_ = true;
    // The controller learns the main window one turn later, once it is on
    // screen; a show file handed over at launch then opens.
    QPointer<MainWindow> self(this);
    ctx_.scheduler->post([self] {
        if (self && self->isVisible()) self->c_.setMainWindow(self.data());
    });
}

void MainWindow::setSheetContent(Sheet sheet, SheetFactory factory) {
    sheetFactories_[sheet] = std::move(factory);
    syncSheet(sheet);
}

QDialog* MainWindow::openSheet(Sheet sheet) const {
    auto it = sheets_.find(sheet);
    return it == sheets_.end() ? nullptr : it->second.data();
}

void MainWindow::syncSheet(Sheet sheet) {
    std::optional<QUuid> id;
    bool wanted = false;
    switch (sheet) {
    case Sheet::layerEditor: id = c_.layerEditorCueID(); wanted = id.has_value(); break;
    case Sheet::timelineEditor: id = c_.timelineEditorCueID(); wanted = id.has_value(); break;
    case Sheet::monitors: wanted = c_.monitorsSheetVisible(); break;
    }
    QPointer<QDialog>& open = sheets_[sheet];
    if (open && (!wanted || open->property("zevorCueId").value<QUuid>() != id.value_or(QUuid()))) {
        QDialog* d = open.data();
        open = nullptr;
        d->disconnect(this);
        d->close();
        d->deleteLater();
    }
    auto f = sheetFactories_.find(sheet);
    if (!wanted || open || f == sheetFactories_.end() || !f->second) return;
    QWidget* content = f->second(id);
    if (!content) return;
    auto* dialog = new QDialog(this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setProperty("zevorCueId", QVariant::fromValue(id.value_or(QUuid())));
    auto* l = new QVBoxLayout(dialog);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
    open = dialog;
    // Dismissal writes "none" back (the monitors sheet: false).
    connect(dialog, &QDialog::finished, this, [this, sheet, dialog] {
        if (sheets_[sheet] != dialog) return;
        sheets_[sheet] = nullptr;
        dialog->deleteLater();
        switch (sheet) {
        case Sheet::layerEditor: c_.setLayerEditorCueID(std::nullopt); break;
        case Sheet::timelineEditor: c_.setTimelineEditorCueID(std::nullopt); break;
        case Sheet::monitors: c_.setMonitorsSheetVisible(false); break;
        }
    });
    dialog->open();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // Closing the main window quits, through the same questions.
    if (quitting_ || requestQuit()) e->accept();
    else e->ignore();
}

}  // namespace zevor
