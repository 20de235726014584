/*
 * Derives the panel flags from the window catalogue and answers a raised flag by clearing it and
 * opening its window.
 */
#include "app/PanelFlags.h"

#include "app/WindowRegistry.h"
#include "control/ShowController.h"

namespace zevor {

const std::vector<PanelFlag>& panelFlags() {
    static const std::vector<PanelFlag> flags = [] {
        std::vector<PanelFlag> f;
        for (const WindowSpec& s : windowSpecs())
            if (s.hasFlag()) f.push_back({s.flag, s.id, s.get, s.set, s.changed});
        return f;
    }();
    return flags;
}

void connectPanelFlags(ShowController& c, WindowRegistry& registry, QObject* context) {
    for (const PanelFlag& f : panelFlags()) {
        QObject::connect(&c, f.changed, context, [&c, &registry, f] {
            // Clearing the flag can emit the same signal again, and this test ends that second
            // call.
            if (!(c.*f.get)()) return;  // a change to false asks for nothing
            (c.*f.set)(false);
            registry.open(f.windowId);
        });
    }
}

}  // namespace zevor
