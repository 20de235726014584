#pragma once
// The show keys as the key router hands them over: the controller's key table
// decides (Space GO, Esc stop everything, Page Up / Page Down, Left / Right
// pages of a document).

#include "app/KeyRouter.h"

namespace zevor {

class ShowController;

// True when the key was used (it then goes no further).
bool handleShowKey(const KeyInput& key, ShowController& controller);

}  // namespace zevor
