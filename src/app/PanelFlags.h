#pragma once
// Panel flags are requests: when one turns true the main window sets it back
// to false and opens the window with the matching id. The flags are those of
// the window catalogue.

#include <QObject>
#include <QString>

#include <vector>

namespace zevor {

class ShowController;
class WindowRegistry;

struct PanelFlag {
    const char* name;  // the controller member
    QString windowId;
    bool (ShowController::*get)() const;
    void (ShowController::*set)(bool);
    void (ShowController::*changed)();
};

const std::vector<PanelFlag>& panelFlags();

// Connects every flag of `c` to `registry`; the connections live as long as `context`.
void connectPanelFlags(ShowController& c, WindowRegistry& registry, QObject* context);

}  // namespace zevor
