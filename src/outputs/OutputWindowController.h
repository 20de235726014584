#pragma once
// The windows the audience and the control room look at: an output's
// picture, borderless and full screen on the display that feeds a projector
// or LED processor, or a 960 × 540 window; a control monitor the same way
// (960 × 600 when windowed). The show controller decides where each goes
// (DisplayCoordinator); these only build and tear down the windows. Every
// show() of an output builds a new window and stage view; a monitor keeps its
// window while its placement stays the same. Main thread only.

#include "control/WindowHost.h"
#include "model/Output.h"
#include "stage/StageView.h"

#include <QPointer>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QScreen;

namespace zevor {

class PlaybackEngine;
class StageSurface;

// A top-level window that reports the operator closing it.
class StageWindow final : public QWidget {
public:
    StageWindow();
    std::function<void()> closed;

protected:
    void closeEvent(QCloseEvent* e) override;
};

class OutputWindowController final : public OutputWindowHandle {
public:
    // The frame of the window a windowed output keeps clear of where the display leaves room.
    using KeepClear = std::function<std::optional<QRect>()>;
    OutputWindowController(PlaybackEngine& engine, const QUuid& outputID, StageView::Services services = {},
                           KeepClear keepClear = {});
    ~OutputWindowController() override;
    OutputWindowController(const OutputWindowController&) = delete;
    OutputWindowController& operator=(const OutputWindowController&) = delete;

    const QUuid outputID;

    void show(std::optional<uint32_t> displayID, bool windowed, const QString& title, int index) override;
    // `screen` none: windowed on the primary screen.
    void show(QScreen* screen, bool windowed, const QString& title, int index);
    void hide() override;
    void closeWindow() { hide(); }
    bool isVisible() const override;
    std::optional<uint32_t> fullScreenDisplay() const override { return fullScreenDisplay_; }

    // The open window, none when closed.
    QWidget* window() const { return window_; }
    StageSurface* surface() const { return surface_; }

private:
    void windowClosed();

    QPointer<PlaybackEngine> engine_;
    StageView::Services services_;
    KeepClear keepClear_;
    QPointer<StageWindow> window_;
    StageSurface* surface_ = nullptr;  // child of window_
    std::optional<uint32_t> fullScreenDisplay_;
};

class MonitorWindowController final : public MonitorWindowHandle {
public:
    // `content` makes the control-monitor view for the monitor id; `contentKind`
    // tells what it shows (a change rebuilds the view even where the window stays).
    MonitorWindowController(const QUuid& monitorID, std::function<QWidget*(const QUuid&)> content,
                            std::function<int(const QUuid&)> contentKind = {});
    ~MonitorWindowController() override;
    MonitorWindowController(const MonitorWindowController&) = delete;
    MonitorWindowController& operator=(const MonitorWindowController&) = delete;

    const QUuid monitorID;

    void show(std::optional<uint32_t> displayID, bool windowed, const QString& title, int index) override;
    void show(QScreen* screen, bool windowed, const QString& title, int index);
    void closeWindow() override;

    struct Placement {
        std::optional<uint32_t> displayID;
        bool windowed = true;
        bool operator==(const Placement&) const = default;
    };
    const std::optional<Placement>& placement() const { return placement_; }
    QWidget* window() const { return window_; }

private:
    void windowClosed();

    std::function<QWidget*(const QUuid&)> content_;
    std::function<int(const QUuid&)> contentKind_;
    QPointer<StageWindow> window_;
    std::optional<Placement> placement_;
    int shownKind_ = -1;
};

// The real windows for the show controller.
class QtWindowHost final : public WindowHost {
public:
    struct Options {
        StageView::Services stage;
        // The control-monitor view of a monitor; none: a stage view of what
        // monitorContentOf says (preview, program, or both side by side).
        std::function<QWidget*(const QUuid& monitorID)> monitorContent;
        // What a monitor shows; none, or none for the id: the program.
        std::function<std::optional<ControlMonitor::Content>(const QUuid& monitorID)> monitorContentOf;
        // Overrides the platform check (tests).
        std::optional<bool> placesOnDisplays;
        // The operator's main window (its frame), which windowed outputs open beside.
        OutputWindowController::KeepClear operatorWindow;
    };
    QtWindowHost(PlaybackEngine& engine, Options options = {});

    std::unique_ptr<OutputWindowHandle> makeOutputWindow(const QUuid& outputID) override;
    std::unique_ptr<MonitorWindowHandle> makeMonitorWindow(const QUuid& monitorID) override;
    bool placesOnDisplays() const override;

    // False under Wayland, where a client cannot choose the display of its window.
    static bool platformPlacesWindows();

private:
    QPointer<PlaybackEngine> engine_;
    Options options_;
};

}  // namespace zevor
