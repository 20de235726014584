/*
 * Carries out the window plans made in DisplayPlan: it compares the engine's outputs and the
 * controller's monitors with two maps of open windows, drops the windows no longer wanted, then
 * creates or moves the rest. Display changes and changes to the first output end in that same pass
 * while the outputs are visible. Outputs are settled before monitors, because a full-screen output
 * window keeps its display from the monitors. Window callbacks and posted work hold a weak
 * reference to a shared flag, so they do nothing once the coordinator is being destroyed.
 */
#include "control/DisplayCoordinator.h"
#include "control/Texts.h"

#include "control/ShowController.h"

#include <algorithm>

namespace zevor {

DisplayCoordinator::DisplayCoordinator(ShowController& controller, WindowHost& host) : c_(controller), host_(host) {}

// The flag goes down first, so that an onClose set off by hiding or closing a window here finds it
// false and does not reach back into a half-destroyed object.
DisplayCoordinator::~DisplayCoordinator() {
    *alive_ = false;
    for (auto& [id, w] : outputWindows_) w->hide();
    for (auto& [id, w] : monitorWindows_) w->closeWindow();
}

void DisplayCoordinator::showOutputs() {
    const auto& outputs = c_.engine().outputs();
    const auto& remote = c_.remoteOutputIDs();
    // Removes windows whose output was deleted or has become remote. Erasing returns the next
    // iterator, so the loop advances by hand only over windows it keeps.
    for (auto it = outputWindows_.begin(); it != outputWindows_.end();) {
        const bool wanted = !remote.count(it->first) &&
                            std::any_of(outputs.begin(), outputs.end(), [&](const auto& o) { return o.id == it->first; });
        if (wanted) {
            ++it;
            continue;
        }
        it->second->hide();
        it = outputWindows_.erase(it);
    }
    auto plan = planOutputs(outputs, remote, c_.screens());
    if (!host_.placesOnDisplays()) {
        // Must look at the plan before allWindowed marks everything windowed. The message appears
        // only when some window was really meant to fill a display.
        if (std::any_of(plan.begin(), plan.end(), [](const auto& p) { return !p.windowed; }))
            c_.setMessage(windowedSessionMessage());
        plan = allWindowed(std::move(plan));
    }
    for (const auto& p : plan) {
        // The subscript adds an empty handle for a new id, which is filled just below. A known id
        // keeps its window and its callback, and show only moves it.
        auto& window = outputWindows_[p.id];
        if (!window) {
            window = host_.makeOutputWindow(p.id);
            std::weak_ptr<bool> alive = alive_;
            window->onClose = [this, alive] {
                if (auto a = alive.lock(); a && *a) outputWindowClosed();
            };
        }
        window->show(p.displayID, p.windowed, p.title, p.index);
    }
    c_.storeOutputVisible(true);
}

// Hides the windows but keeps them in the map, so the next showOutputs reuses them. The stored
// visibility is not touched here.
void DisplayCoordinator::closeOutputs() {
    for (auto& [id, w] : outputWindows_) w->hide();
}

void DisplayCoordinator::outputWindowClosed() {
    std::weak_ptr<bool> alive = alive_;
    // A turn later: the window that closed is gone from the screen by then.
    c_.services().scheduler->post([this, alive] {
        auto a = alive.lock();
        if (!a || !*a) return;
        // Closing one of several output windows leaves the outputs on; they count as off once none
        // is visible.
        const bool any = std::any_of(outputWindows_.begin(), outputWindows_.end(),
                                     [](const auto& e) { return e.second->isVisible(); });
        c_.storeOutputVisible(any);
    });
}

void DisplayCoordinator::refreshMonitors() {
    const auto& monitors = c_.monitors();
    for (auto it = monitorWindows_.begin(); it != monitorWindows_.end();) {
        // A monitor that is still in the show but disabled loses its window as well.
        const bool wanted = std::any_of(monitors.begin(), monitors.end(),
                                        [&](const auto& m) { return m.id == it->first && m.enabled; });
        if (wanted) {
            ++it;
            continue;
        }
        it->second->closeWindow();
        it = monitorWindows_.erase(it);
    }
    std::set<uint32_t> held;
    // Hidden output windows stay in the map, so the controller's flag decides whether they hold a
    // display. The display comes from the window itself, not from the output's settings.
    if (c_.outputVisible())
        for (const auto& [id, w] : outputWindows_)
            if (auto d = w->fullScreenDisplay()) held.insert(*d);
    auto plan = planMonitors(monitors, c_.screens(), held);
    if (!host_.placesOnDisplays()) {
        if (std::any_of(plan.begin(), plan.end(), [](const auto& p) { return !p.windowed; }))
            c_.setMessage(windowedSessionMessage());
        plan = allWindowed(std::move(plan));
    }
    for (const auto& p : plan) {
        auto& window = monitorWindows_[p.id];
        if (!window) {
            window = host_.makeMonitorWindow(p.id);
            std::weak_ptr<bool> alive = alive_;
            // The callback outlives the plan, so it needs its own copy of the id.
            const QUuid id = p.id;
            window->onClose = [this, alive, id] {
                if (auto a = alive.lock(); a && *a) monitorWindowClosed(id);
            };
        }
        window->show(p.displayID, p.windowed, p.title, p.index);
    }
}

// The operator closing a monitor's window disables that monitor in the show. The name of its
// display is refreshed if the display is connected; otherwise the remembered name stays, so the
// display can still be found by name later. An unknown or already disabled monitor with nothing to
// update does not mark the show as changed.
void DisplayCoordinator::monitorWindowClosed(const QUuid& monitorID) {
    auto monitors = c_.monitors();
    auto m = std::find_if(monitors.begin(), monitors.end(), [&](const auto& m) { return m.id == monitorID; });
    if (m == monitors.end()) return;
    ControlMonitor changed = *m;
    changed.enabled = false;
    if (changed.displayID)
        if (auto s = findDisplay(c_.screens(), changed.displayID, std::nullopt)) changed.displayName = s->name;
    if (changed == *m) return;
    *m = changed;
    c_.setMonitors(monitors);
    c_.setIsDirty(true);
}

void DisplayCoordinator::applyDefaultDisplay() {
    auto outputs = c_.engine().outputs();
    if (outputs.empty()) return;
    zevor::applyDefaultDisplay(outputs.front(), c_.screens());
    c_.engine().setOutputs(std::move(outputs));
}

void DisplayCoordinator::screensChanged() {
    const auto& screens = c_.screens();
    c_.log().log(controlTexts::logScreens, screensChangedText(screens));
    auto outputs = c_.engine().outputs();
    if (auto text = lostDisplayMessage(lostOutputs(outputs, screens))) c_.setMessage(text);
    // Written back only when an id really changed, and before showOutputs, which plans from the
    // engine's outputs.
    if (reattachByName(outputs, screens)) c_.engine().setOutputs(std::move(outputs));
    if (c_.outputVisible()) showOutputs();
    // A monitor whose display left would stay wherever the system moved its
    // borderless window (over the operator's screen); one whose display came
    // back returns to it.
    refreshMonitors();
}

std::optional<uint32_t> DisplayCoordinator::outputScreenID() const {
    const auto& outputs = c_.engine().outputs();
    return outputs.empty() ? std::nullopt : outputs.front().displayID;
}

void DisplayCoordinator::setOutputScreenID(std::optional<uint32_t> displayID) {
    changeFirstOutput([&](OutputConfig& o) {
        o.displayID = displayID;
        // The old name must go with the old id: findDisplay falls back to the name, and a stale
        // one would lead back to the previous display. An id that is not connected is stored
        // without a name.
        o.displayName.reset();
        if (auto s = findDisplay(c_.screens(), displayID, std::nullopt)) o.displayName = s->name;
    });
}

bool DisplayCoordinator::outputWindowed() const {
    const auto& outputs = c_.engine().outputs();
    return !outputs.empty() && outputs.front().windowed;
}

void DisplayCoordinator::setOutputWindowed(bool windowed) {
    changeFirstOutput([&](OutputConfig& o) { o.windowed = windowed; });
}

bool DisplayCoordinator::outputOnOperatorScreen() const {
    return zevor::outputOnOperatorScreen(c_.engine().outputs(), c_.screens());
}

// Edits a copy and compares it with the original, so setting a value it already has neither marks
// the show as changed nor moves windows. Without outputs nothing happens.
void DisplayCoordinator::changeFirstOutput(const std::function<void(OutputConfig&)>& change) {
    auto outputs = c_.engine().outputs();
    if (outputs.empty()) return;
    OutputConfig first = outputs.front();
    change(first);
    if (first == outputs.front()) return;
    outputs.front() = first;
    c_.engine().setOutputs(std::move(outputs));
    // The outputs are saved with the show.
    c_.setIsDirty(true);
    if (c_.outputVisible()) showOutputs();
}

}  // namespace zevor
