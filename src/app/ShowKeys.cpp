/*
 * Copies a routed key press field by field into the controller's own type and returns the
 * controller's verdict unchanged.
 */
#include "app/ShowKeys.h"

#include "control/ShowController.h"

namespace zevor {

bool handleShowKey(const KeyInput& k, ShowController& c) {
    ShowKeyPress press;
    press.key = k.key;
    press.modifiers = k.modifiers;
    press.autoRepeat = k.autoRepeat;
    press.textEditing = k.textEditing;
    press.windowId = k.windowId;
    press.inMainWindow = k.inMainWindow;
    return c.handleKey(press);
}

}  // namespace zevor
