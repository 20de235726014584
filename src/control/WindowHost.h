#pragma once
// The windows that show outputs and control monitors, as the controller
// drives them. They live in the playback layer (they show stage views); the
// controller only places, hides and closes them. Main thread only.

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zevor {

// The window of one output. Kept while the output exists on this machine,
// also while the outputs are off.
class OutputWindowHandle {
public:
    virtual ~OutputWindowHandle() = default;
    // Opens the window anew: borderless full screen on `displayID` when given
    // and not `windowed`, else a 960 × 540 window on that display (or the main
    // one) stepped by `index`.
    virtual void show(std::optional<uint32_t> displayID, bool windowed, const QString& title, int index) = 0;
    // Closes the window without calling onClose.
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // The display the window fills; none when windowed or closed.
    virtual std::optional<uint32_t> fullScreenDisplay() const = 0;
    // The operator (or the system) closed the window. It may destroy this
    // handle: implementations call a copy and touch nothing afterwards.
    std::function<void()> onClose;
};

// The window of one enabled control monitor.
class MonitorWindowHandle {
public:
    virtual ~MonitorWindowHandle() = default;
    // With the window open on the same display and flag, only the title changes.
    virtual void show(std::optional<uint32_t> displayID, bool windowed, const QString& title, int index) = 0;
    // Closes the window without calling onClose.
    virtual void closeWindow() = 0;
    // As for outputs: may destroy this handle.
    std::function<void()> onClose;
};

class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual std::unique_ptr<OutputWindowHandle> makeOutputWindow(const QUuid& outputID) = 0;
    virtual std::unique_ptr<MonitorWindowHandle> makeMonitorWindow(const QUuid& monitorID) = 0;
    // False where the windowing system decides where a window goes (Wayland):
    // then every window opens in a window.
    virtual bool placesOnDisplays() const = 0;
};

}  // namespace zevor
