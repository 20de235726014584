#include "app/ShowKeys.h"

#include "control/ShowController.h"

namespace zevor {

bool escapeBelongsToWindow(const QString& windowId) {
    return windowId == u"layout" || windowId == u"mapping" || windowId == u"guide";
}

namespace {
bool documentOnAir(const ShowController& c) {
    auto newest = c.engine().newestClipState();
    return newest && newest->cue.isDocument();
}
}  // namespace

bool handleShowKey(const KeyInput& k, ShowController& c) {
    if (hasBlockingModifier(k.modifiers)) return false;
    switch (k.key) {
    case Qt::Key_Space:
        if (k.textEditing || !k.inMainWindow) return false;
        // A held key repeats: one press is one GO, never a run through the list.
        if (!k.autoRepeat) c.go();
        return true;
    case Qt::Key_Escape:
        // The panic key: also while a text is edited.
        if (escapeBelongsToWindow(k.windowId)) return false;
        c.stopAll();
        return true;
    case Qt::Key_PageUp:
        if (k.textEditing) return false;
        c.previousPage();
        return true;
    case Qt::Key_PageDown:
        if (k.textEditing) return false;
        if (documentOnAir(c)) c.nextPage();
        else if (!k.autoRepeat) c.go();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (k.textEditing || !k.inMainWindow || !documentOnAir(c)) return false;
        if (k.key == Qt::Key_Left) c.previousPage();
        else c.nextPage();
        return true;
    default:
        return false;
    }
}

}  // namespace zevor
