/*
 * Builds, places and tears down the top-level windows that carry an output's picture or a control
 * monitor's view. QtWindowHost hands out a controller per output or monitor; the controller's
 * show() creates a StageWindow, fills it with a content widget, places it and then installs the
 * close callback. A window ends either through its controller, which clears the callback and
 * deletes it at once, or through its own close event, which runs windowClosed() and leaves
 * deletion to the event loop. Either way window_ ends up null, so the next show() starts afresh.
 */
#include "outputs/OutputWindowController.h"

#include "control/DisplayPlan.h"
#include "platform/qt/QtDisplays.h"
#include "playback/PlaybackEngine.h"
#include "outputs/StageSurface.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zevor {

StageWindow::StageWindow() : QWidget(nullptr, Qt::Window) {
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
}

void StageWindow::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // The callback may end the controller that set it: take it out first.
    auto cb = std::move(closed);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly; a second
    // close event then finds nothing to call.
    closed = nullptr;
    if (cb) cb();
}

namespace {

// The layout installs itself on `window`, and addWidget() reparents `content` to it, so deleting
// the window deletes the content too.
void fill(QWidget* window, QWidget* content) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

// Borderless and above everything on `screen`, or a titled window centred on
// `screen` (the primary one when none) at `rect`.
void place(StageWindow* w, QScreen* screen, bool fullScreen, const QString& title,
           const std::function<QRect(const std::optional<QRect>&)>& rect) {
    w->setWindowTitle(title);
    if (fullScreen) {
        // The flags are set before the window is shown, because changing them on a visible widget
        // hides it. This branch dereferences `screen`, so callers ask for full screen only with a
        // screen.
        w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        w->setScreen(screen);
        w->setGeometry(screen->geometry());
        w->showFullScreen();
    } else {
        // With no screen at all, `available` stays empty and `rect` has to choose a rectangle
        // without one.
        QScreen* on = screen ? screen : QGuiApplication::primaryScreen();
        std::optional<QRect> available;
        if (on) {
            w->setScreen(on);
            available = on->availableGeometry();
        }
        w->setGeometry(rect(available));
        w->show();
    }
    w->raise();
}

}  // namespace

// ---- output windows ----------------------------------------------------------------------

OutputWindowController::OutputWindowController(PlaybackEngine& engine, const QUuid& outputID,
                                               StageView::Services services, KeepClear keepClear)
    : outputID(outputID), engine_(&engine), services_(std::move(services)), keepClear_(std::move(keepClear)) {}

OutputWindowController::~OutputWindowController() { hide(); }

void OutputWindowController::show(std::optional<uint32_t> display, bool windowed, const QString& title, int index) {
    show(display ? screenForDisplay(*display) : nullptr, windowed, title, index);
}

void OutputWindowController::show(QScreen* screen, bool windowed, const QString& title, int index) {
    // Takes down the former window with its callback cleared, so replacing a window does not reach
    // onClose.
    hide();
    auto* w = new StageWindow;
    // Once the engine is gone the window still opens, but stays plain black with surface_ null.
    if (engine_) {
        surface_ = new StageSurface(*engine_, StageSource::program(), outputID, true, services_, w);
        fill(w, surface_);
    }
    // Full screen needs a screen: a null screen with `windowed` false still gives an ordinary
    // window, and fullScreenDisplay_ stays empty.
    const bool fullScreen = screen && !windowed;
    if (fullScreen) {
        // No pointer over the audience's picture.
        w->setCursor(Qt::BlankCursor);
        if (surface_) surface_->setHidesCursor(true);
        fullScreenDisplay_ = displayID(screen);
    }
    const std::optional<QRect> keepClear = keepClear_ ? keepClear_() : std::nullopt;
    place(w, screen, fullScreen, title,
          [index, keepClear](const auto& available) { return outputWindowRect(available, index, keepClear); });
    // Capturing the bare `this` holds because hide(), which the destructor also calls, clears the
    // callback before the controller goes.
    w->closed = [this] { windowClosed(); };
    window_ = w;
}

// May be called repeatedly. The members are reset before the window is hidden and deleted, so code
// reached from there sees no open window; surface_ is a child of the window and dies with it.
void OutputWindowController::hide() {
    fullScreenDisplay_.reset();
    surface_ = nullptr;
    if (!window_) return;
    StageWindow* w = window_;
    window_ = nullptr;
    w->closed = nullptr;
    w->hide();
    delete w;
}

bool OutputWindowController::isVisible() const { return window_ && window_->isVisible(); }

// Runs inside the window's own closeEvent(), so the window must not be deleted here directly;
// deleteLater() waits until control is back in the event loop.
void OutputWindowController::windowClosed() {
    if (window_) window_->deleteLater();
    window_ = nullptr;
    surface_ = nullptr;
    fullScreenDisplay_.reset();
    // Called last and from a local copy, since the callback may destroy this controller or call
    // show() again.
    if (auto cb = onClose) cb();
}

// ---- monitor windows ---------------------------------------------------------------------

MonitorWindowController::MonitorWindowController(const QUuid& monitorID, std::function<QWidget*(const QUuid&)> content,
                                                 std::function<int(const QUuid&)> contentKind)
    : monitorID(monitorID), content_(std::move(content)), contentKind_(std::move(contentKind)) {}

MonitorWindowController::~MonitorWindowController() { closeWindow(); }

void MonitorWindowController::show(std::optional<uint32_t> display, bool windowed, const QString& title, int index) {
    show(display ? screenForDisplay(*display) : nullptr, windowed, title, index);
}

void MonitorWindowController::show(QScreen* screen, bool windowed, const QString& title, int index) {
    const std::optional<uint32_t> wanted = screen ? std::optional<uint32_t>(displayID(screen)) : std::nullopt;
    // Without contentKind_ the kind is -1 each time, which equals the initial shownKind_, so
    // visibility and placement alone decide about reuse.
    const int kind = contentKind_ ? contentKind_(monitorID) : -1;
    // A repeated request for display 2, full screen, with the same kind keeps the window; changing
    // to windowed or to another kind rebuilds it. A new `index` alone does not move it.
    if (window_ && window_->isVisible() && placement_ == Placement{wanted, windowed} && kind == shownKind_) {
        // Reconciled for another reason: the monitor is not rebuilt.
        window_->setWindowTitle(title);
        return;
    }
    closeWindow();
    auto* w = new StageWindow;
    if (QWidget* content = content_ ? content_(monitorID) : nullptr) fill(w, content);
    place(w, screen, screen && !windowed, title,
          [index](const auto& available) { return monitorWindowRect(available, index); });
    w->closed = [this] { windowClosed(); };
    window_ = w;
    // Records what was asked for, not where the window ended up, so repeating a request without a
    // screen still matches.
    placement_ = Placement{wanted, windowed};
    shownKind_ = kind;
}

void MonitorWindowController::closeWindow() {
    placement_.reset();
    if (!window_) return;
    StageWindow* w = window_;
    window_ = nullptr;
    w->closed = nullptr;
    w->hide();
    delete w;
}

void MonitorWindowController::windowClosed() {
    if (window_) window_->deleteLater();
    window_ = nullptr;
    placement_.reset();
    if (auto cb = onClose) cb();
}

// ---- the host -------------------------------------------------------------------------------

QtWindowHost::QtWindowHost(PlaybackEngine& engine, Options options) : engine_(&engine), options_(std::move(options)) {}

std::unique_ptr<OutputWindowHandle> QtWindowHost::makeOutputWindow(const QUuid& outputID) {
    // The engine outlives the windows: the controller that owns this host owns it too.
    return std::make_unique<OutputWindowController>(*engine_, outputID, options_.stage, options_.operatorWindow);
}

std::unique_ptr<MonitorWindowHandle> QtWindowHost::makeMonitorWindow(const QUuid& monitorID) {
    auto content = options_.monitorContent;
    const auto contentOf = options_.monitorContentOf;
    // Holds its own copy of the option, so the closures below do not depend on the host staying
    // alive.
    auto kindOf = [contentOf](const QUuid& id) {
        const auto c = contentOf ? contentOf(id) : std::nullopt;
        return c.value_or(ControlMonitor::Content::program);
    };
    if (!content) {
        // The guarded pointer lets a factory called after the engine's end return no widget
        // instead of using a dead engine.
        QPointer<PlaybackEngine> engine = engine_;
        StageView::Services stage = options_.stage;
        content = [engine, stage, kindOf](const QUuid& id) -> QWidget* {
            if (!engine) return nullptr;
            // These surfaces belong to no output and start without a parent; the layout they are
            // added to gives them one.
            auto surface = [&](StageSource source) {
                return new StageSurface(*engine, source, std::nullopt, false, stage);
            };
            switch (kindOf(id)) {
            case ControlMonitor::Content::preview: return surface(StageSource::preview());
            case ControlMonitor::Content::program: return surface(StageSource::program());
            case ControlMonitor::Content::multiview: break;
            }
            auto* both = new QWidget;
            auto* row = new QHBoxLayout(both);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            row->addWidget(surface(StageSource::preview()));
            row->addWidget(surface(StageSource::program()));
            return both;
        };
    }
    // The same kindOf drives both the view and the reported kind, so a changed content makes the
    // next show() rebuild the view.
    return std::make_unique<MonitorWindowController>(monitorID, std::move(content),
                                                     [kindOf](const QUuid& id) { return int(kindOf(id)); });
}

bool QtWindowHost::placesOnDisplays() const { return options_.placesOnDisplays.value_or(platformPlacesWindows()); }

bool QtWindowHost::platformPlacesWindows() {
    // A prefix test, so that variants such as "wayland-egl" count as well.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace zevor
