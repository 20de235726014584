#pragma once
// What the files of the playback engine share: set-up, observed members, the
// tick and look-ups (PlaybackEngine.cpp), GO and the movies still opening
// (PlaybackEngineFiring.cpp), making clips from cues (PlaybackEngineClips.cpp),
// starts, fades and the T-bar (PlaybackEngineFades.cpp), the preview and edits
// on air (PlaybackEnginePreview.cpp), end of media and pages
// (PlaybackEngineEnds.cpp).

#include "playback/PlaybackEngine.h"

#include <QUuid>

#include <algorithm>
#include <vector>

namespace zevor::engineParts {

inline bool contains(const std::vector<QUuid>& ids, const QUuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace zevor::engineParts
