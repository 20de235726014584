/*
 * Assembles the main window and keeps it in step with the controller and the engine. Selection and
 * cue changes set framePending_ and wait for the next frame, engine changes are gathered through
 * the scheduler, and other controller changes refresh at once; all three paths end in refresh(),
 * which re-reads the whole state instead of applying single changes. Editor sheets follow ids held
 * by the controller: syncSheet opens or closes dialogs to match them, and a dismissed dialog
 * clears its id. Closing and quitting both pass through requestQuit, with quitting_ keeping the
 * questions from being asked twice.
 */
#include "app/MainWindowInternals.h"
#include "render/FrameClock.h"

#include "app/MonitorSheet.h"
#include "app/PanelFlags.h"
#include "app/RemoteStatusBadge.h"
#include "app/WindowRegistry.h"
#include "control/ShowController.h"
#include "model/CueVocabulary.h"
#include "playback/PlaybackEngine.h"
#include "programming/LayerEditor.h"
#include "shell/HeaderBar.h"
#include "shell/RemoteControlApi.h"
#include "shell/Texts.h"
#include "shell/Theme.h"
#include "shell/VerticalFader.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zevor {

using mainWindowParts::filled;
using mainWindowParts::kSideMenuWidth;

// The controller in the context must not be null and must outlive the window, since c_ is a plain
// reference to it. The build calls come first because the connections and the closing applyMode()
// use the widgets they make.
MainWindow::MainWindow(ShellContext context, QWidget* parent)
    : QMainWindow(parent), ctx_(std::move(context)), c_(*ctx_.controller) {
    setObjectName(QStringLiteral("main"));
    // KeyRouter looks for this property: it names the window in a ShowKeyPress and marks it as one
    // of the application's own, not a passing dialog.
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
    // Stretch factors 5 and 6: of 1100 spare pixels the monitors get about 500 and the programming
    // area 600, as far as their size limits allow.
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
    // them once a frame, however many commands came, after the outputs have it.
    frameHook_ = render::FrameClock::shared().addFollower([this] {
        // Frames also run for other reasons, so the flag limits this to frames that follow a
        // selection or cue change.
        if (framePending_) refresh();
    });
    for (auto sig : {&ShowController::selectionChanged, &ShowController::cuesChanged})
        connect(&c_, sig, this, [this] {
            // The first signal asks for a frame and the later ones stop here until refresh()
            // clears the flag, so twenty cue changes in a row cost one refresh.
            if (framePending_) return;
            framePending_ = true;
            render::FrameClock::shared().requestFrame();
            // Asks once more on the next turn of the event loop if the refresh is still waiting by
            // then. A direct refresh() in between clears the flag and makes this a no-op.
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
    // The signals above report only later changes, so the present state is applied by hand here.
    sideMenu_->setVisible(c_.sidebarVisible());
    sidebarToggle_->setActive(c_.sidebarVisible());
    applyMode();
}

MainWindow::~MainWindow() {
    // These callbacks capture this and are not Qt connections, so nothing removes them on its own;
    // left in place, they would run on a destroyed window.
    render::FrameClock::shared().removePreparation(frameHook_);
    c_.engine().removeChangeListener(engineListener_);
    if (ctx_.scheduler) {
        for (auto id : tasks_) ctx_.scheduler->cancel(id);
        if (refreshTask_) ctx_.scheduler->cancel(*refreshTask_);
        if (clockTask_) ctx_.scheduler->cancel(*clockTask_);
    }
}

void MainWindow::refreshSoon() {
    // Without a scheduler nothing can be put off, so each engine change refreshes directly.
    if (!ctx_.scheduler) {
        refresh();
        return;
    }
    if (refreshTask_) return;
    refreshTask_ = ctx_.scheduler->after(0, [this] {
        // Cleared before refreshing, so a change that arrives during the refresh can book another
        // one.
        refreshTask_.reset();
        refresh();
    });
}

QSize MainWindow::defaultSize(const QRect& available) {
    // The live surface wants the height: as much of the screen as there is,
    // less a title bar, up to 1920 × 1200.
    constexpr int titleBar = 40;
    // An area of 1366 × 728 gives 1366 × 688, and 2560 × 1400 gives 1920 × 1200. The lower bounds
    // win on tiny screens: 600 × 400 gives 640 × 480, larger than the area.
    return QSize(std::clamp(available.width(), 640, 1920), std::clamp(available.height() - titleBar, 480, 1200));
}

QString MainWindow::titleFor(const ShowController& c) {
    // completeBaseName drops only the last suffix: "gala.v2.json" shows as "gala.v2".
    QString t = c.fileURL() ? QFileInfo(*c.fileURL()).completeBaseName() : c.showName();
    if (c.isDirty()) t += texts::edited;
    return t;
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
    // The side menu is rebuilt before the refresh, so a page label made for live gets its text
    // straight away.
    rebuildSideMenu();
    refresh();
}

void MainWindow::refresh() {
    // Cleared first: this refresh also serves the one waiting for a frame, and a signal raised
    // further down can still ask for a new one.
    framePending_ = false;
    ++refreshes_;
    setWindowTitle(titleFor(c_));
    previewCaption_->setTitle(c_.previewTitle());
    programCaption_->setTitle(c_.programTitle(c_.monitorFocus()));
    refreshOutputPicker();
    // Null outside live, and the QPointer also turns null by itself when the label is deleted.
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
        // Values copied from the controller must not go out as toggled or valueChanged signals, as
        // if the operator had entered them.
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
        // Forgotten so that a clip seen after a pause starts again from zero, even under the same
        // id.
        clockClip_.reset();
        setClockText(texts::noClock);
        if (clockTask_ && ctx_.scheduler) ctx_.scheduler->cancel(*clockTask_);
        clockTask_.reset();
        return;
    }
    if (!clockTask_ && ctx_.scheduler) clockTask_ = ctx_.scheduler->every(0.1, [this] { refreshClock(); });
    const double now = ctx_.clock ? ctx_.clock->now() : 0;
    // Time counts from the moment this window first sees the clip as the newest, not from a
    // position given by the engine. First seen at 100.0 with a duration of 30, at 112.5 it shows
    // 12.5 elapsed and 17.5 left; past 130 the remainder stays at 0. A missing or infinite
    // duration shows elapsed time only.
    if (clockClip_ != newest->clipID) {
        clockClip_ = newest->clipID;
        clockStart_ = now;
    }
    const double elapsed = now - clockStart_;
    QString text = formatTime(elapsed);
    if (auto total = newest->cue.playDuration(); total && std::isfinite(*total))
        text += QStringLiteral("   -") + formatTime(std::max(0.0, *total - elapsed));
    setClockText(text);
}

void MainWindow::setClockText(const QString& text) {
    // Its digits are all one width: only a text of another length can change its size.
    const bool resized = text.size() != clock_->text().size();
    clock_->setText(text);
    if (resized) clock_->parentWidget()->updateGeometry();
}

// True means quitting is under way. False means the operator declined or the show is still being
// saved; in the second case quitOnceSaved finishes the job.
bool MainWindow::requestQuit() {
    if (quitting_) return true;
    // Leaving while live first, then the unsaved changes.
    if (!c_.confirmQuitWhileLive()) return false;
    // After "Salva" the show is written off the main thread; leaving waits for it.
    QPointer<MainWindow> self(this);
    const auto quitOnceSaved = [self] {
        // By the time the save ends the window may be gone, or another request may already have
        // started quitting.
        if (!self || self->quitting_) return;
        self->quitting_ = true;
        if (self->ctx_.quit) self->ctx_.quit();
    };
    if (!c_.confirmDiscard(quitOnceSaved)) return false;
    // Set before quit() runs, because quitting can close this window and closeEvent would then ask
    // everything again.
    quitting_ = true;
    if (ctx_.quit) ctx_.quit();
    return true;
}

void MainWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // A window can be shown many times, but the hand-over is booked only once.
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
    // An id set before its content was known opens its sheet now. A sheet already open for the
    // same id keeps its old content; the new factory serves the next opening.
    syncSheet(sheet);
}

QDialog* MainWindow::openSheet(Sheet sheet) const {
    auto it = sheets_.find(sheet);
    return it == sheets_.end() ? nullptr : it->second.data();
}

// Makes the dialog match the controller, whatever the change was: from cue A to B it closes A's
// dialog and opens B's, from A to none it only closes, and with the same id it does nothing.
void MainWindow::syncSheet(Sheet sheet) {
    std::optional<QUuid> id;
    bool wanted = false;
    switch (sheet) {
    case Sheet::layerEditor: id = c_.layerEditorCueID(); wanted = id.has_value(); break;
    case Sheet::timelineEditor: id = c_.timelineEditorCueID(); wanted = id.has_value(); break;
    case Sheet::monitors: wanted = c_.monitorsSheetVisible(); break;
    }
    // Map references survive insertions, so this one stays valid even if the factory below touches
    // other sheets.
    QPointer<QDialog>& open = sheets_[sheet];
    if (open && (!wanted || open->property("zevorCueId").value<QUuid>() != id.value_or(QUuid()))) {
        QDialog* d = open.data();
        // The entry is cleared and the dialog disconnected before close(), which emits finished:
        // the handler below would otherwise write "none" over the id that has just been set.
        open = nullptr;
        d->disconnect(this);
        d->close();
        d->deleteLater();
    }
    auto f = sheetFactories_.find(sheet);
    if (!wanted || open || f == sheetFactories_.end() || !f->second) return;
    QWidget* content = f->second(id);
    // Without content no dialog is made, and the id in the controller stays as it is.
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
        // Cleared before the write-back, because the controller's change signal leads into
        // syncSheet again, which must find no open dialog. Deletion is deferred since the dialog
        // is still emitting its signal.
        sheets_[sheet] = nullptr;
        dialog->deleteLater();
        switch (sheet) {
        case Sheet::layerEditor: c_.setLayerEditorCueID(std::nullopt); break;
        case Sheet::timelineEditor: c_.setTimelineEditorCueID(std::nullopt); break;
        case Sheet::monitors: c_.setMonitorsSheetVisible(false); break;
        }
    });
    // open() returns at once, unlike exec(), so the show goes on while the sheet is up.
    dialog->open();
}

// While a save is still running the close is ignored, and the window stays until the save's
// callback quits.
void MainWindow::closeEvent(QCloseEvent* e) {
    // Closing the main window quits, through the same questions.
    if (quitting_ || requestQuit()) e->accept();
    else e->ignore();
}

}  // namespace zevor
