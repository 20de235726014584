#pragma once
// The windows that `ui open ID` builds in a `run`, registered by id with their state for `dump`.

#include "Script.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace probe {

using WindowState = std::function<zevor::Json(QWidget*)>;
struct WindowContent {
    std::function<QWidget*(ScriptContext&)> make;
    WindowState state;  // the window's "state" in dump; none: null
};
bool registerWindowContent(const QString& id, WindowContent content);

// Opens the window (or finds it open) and returns its content; null when the id is unknown.
QWidget* openWindow(ScriptContext& ctx, const QString& id);
// One line per control of the window shown now, in reading order.
std::vector<QString> windowControlLines(QWidget* window);

}  // namespace probe
