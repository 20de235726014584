#pragma once
// The work runners the playback library uses (see platform/WorkRunner.h).

#include "platform/WorkRunner.h"

namespace zevor {

// Media reads and decodes: the files pool.
WorkRunner& threadPoolRunner();

}  // namespace zevor
