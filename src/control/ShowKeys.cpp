// The show keys of the main window: which key does what, and when a key is
// left to the window or the text being edited.

#include "control/ShowController.h"

namespace zevor {

ShowKeyPress ShowKeyPress::from(const QKeyEvent& event, bool textEditing, const QString& windowId, bool inMainWindow) {
    ShowKeyPress k;
    k.key = event.key();
    // The keypad flag is no modifier the operator holds.
    k.modifiers = event.modifiers() & ~Qt::KeypadModifier;
    k.autoRepeat = event.isAutoRepeat();
    k.textEditing = textEditing;
    k.windowId = windowId;
    k.inMainWindow = inMainWindow;
    return k;
}

bool ShowController::escapeBelongsToWindow(const QString& windowId) {
    // Stage layout, projection mapping and the guide: Escape ends their own edits.
    return windowId == u"layout" || windowId == u"mapping" || windowId == u"guide";
}

ShowKeyAction ShowController::keyAction(const ShowKeyPress& k, bool documentOnAir) {
    if (k.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return ShowKeyAction::none;
    switch (k.key) {
    case Qt::Key_Space:
        return k.textEditing || !k.inMainWindow ? ShowKeyAction::none : ShowKeyAction::go;
    case Qt::Key_Escape:
        // The panic key: also while a text is being edited.
        return escapeBelongsToWindow(k.windowId) ? ShowKeyAction::none : ShowKeyAction::stopAll;
    case Qt::Key_PageUp:
        return k.textEditing ? ShowKeyAction::none : ShowKeyAction::previousPage;
    case Qt::Key_PageDown:
        if (k.textEditing) return ShowKeyAction::none;
        return documentOnAir ? ShowKeyAction::nextPage : ShowKeyAction::go;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (k.textEditing || !k.inMainWindow || !documentOnAir) return ShowKeyAction::none;
        return k.key == Qt::Key_Left ? ShowKeyAction::previousPage : ShowKeyAction::nextPage;
    default:
        return ShowKeyAction::none;
    }
}

bool ShowController::handleKey(const ShowKeyPress& key) {
    const auto newest = engine_->newestClipState();
    const ShowKeyAction action = keyAction(key, newest && newest->cue.isDocument());
    switch (action) {
    case ShowKeyAction::none: return false;
    case ShowKeyAction::go:
        // A held key repeats: one press is one GO, never a run down the list.
        if (!key.autoRepeat) go();
        return true;
    case ShowKeyAction::stopAll: stopAll(); return true;
    case ShowKeyAction::previousPage: previousPage(); return true;
    case ShowKeyAction::nextPage: nextPage(); return true;
    }
    return false;
}

}  // namespace zevor
