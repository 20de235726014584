#pragma once
// The one list of the application's windows: id, title, sizes, the controller
// flag that asks for the window, and the text (and shortcut) of its menu and
// side-menu entry. The registry, the panel flags, the menus and the side menu
// all read it.

#include <QKeySequence>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace zevor {

class ShowController;

struct WindowSpec {
    QString id;
    QString title;
    std::optional<QSize> defaultSize;
    std::optional<QSize> minimumSize;
    // The controller flag that opens the window (none for "main", "mixer" and "settings").
    const char* flag = nullptr;
    bool (ShowController::*get)() const = nullptr;
    void (ShowController::*set)(bool) = nullptr;
    void (ShowController::*changed)() = nullptr;
    // The entry in the menus and the side menu ("" when the window has none).
    QString entryText;
    QKeySequence menuKey;

    bool hasFlag() const { return set != nullptr; }
};

// Every window id the application declares, in a fixed order.
const std::vector<WindowSpec>& windowSpecs();
const WindowSpec* windowSpec(const QString& id);

}  // namespace zevor
