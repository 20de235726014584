#pragma once
// Keeps the output and control-monitor windows on the right displays for the
// show controller: switching the outputs on and off, reconciling the windows
// with the outputs and monitors, the operator closing a window, display
// changes (lost displays go to a window and come back), the first output's
// display at start-up. The decisions are DisplayPlan's; the windows are the
// WindowHost's. Main thread only.

#include "control/DisplayPlan.h"
#include "control/Services.h"
#include "control/WindowHost.h"

#include <QUuid>

#include <map>
#include <memory>
#include <optional>

namespace zevor {

class ShowController;

class DisplayCoordinator final : public OutputWindowsService {
public:
    // Only stores its arguments: the controller may still be under construction.
    DisplayCoordinator(ShowController& controller, WindowHost& host);
    ~DisplayCoordinator() override;

    // OutputWindowsService
    void showOutputs() override;
    void closeOutputs() override;
    void refreshMonitors() override;
    void applyDefaultDisplay() override;
    void screensChanged() override;

    // The first output's display and window switch (the top bar).
    std::optional<uint32_t> outputScreenID() const;
    void setOutputScreenID(std::optional<uint32_t> displayID);
    bool outputWindowed() const;
    void setOutputWindowed(bool windowed);
    bool outputOnOperatorScreen() const;

    const std::map<QUuid, std::unique_ptr<OutputWindowHandle>>& outputWindows() const { return outputWindows_; }
    const std::map<QUuid, std::unique_ptr<MonitorWindowHandle>>& monitorWindows() const { return monitorWindows_; }

private:
    void outputWindowClosed();
    void monitorWindowClosed(const QUuid& monitorID);
    void changeFirstOutput(const std::function<void(OutputConfig&)>& change);

    ShowController& c_;
    WindowHost& host_;
    std::map<QUuid, std::unique_ptr<OutputWindowHandle>> outputWindows_;
    std::map<QUuid, std::unique_ptr<MonitorWindowHandle>> monitorWindows_;
    // Deferred work checks it: the coordinator may be gone by then.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zevor
