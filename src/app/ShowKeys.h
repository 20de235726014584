#pragma once
// The show keys: Space GO, Esc stop everything, Page Up / Page Down pages
// (Page Down GOes when no document is on air), Left / Right pages of a document.

#include "app/KeyRouter.h"

namespace zevor {

class ShowController;

// Window ids in which Escape is left to the window (it cancels their own edits).
bool escapeBelongsToWindow(const QString& windowId);

// True when the key was used (it then goes no further).
bool handleShowKey(const KeyInput& key, ShowController& controller);

}  // namespace zevor
