#pragma once
// The live pictures of the "SCHERMI" bar's tiles: each tile keeps a stage
// view of the program on its screen; once a frame, the tiles whose picture
// changed have their trees frozen and queued to one drawing thread for the
// bar, and each tile paints the last picture it got back. The main thread
// never waits for the drawing.

#include "platform/Time.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zevor {

class LiveLayerHub;
class PlaybackEngine;

class ScreenTilePictures {
public:
    // A maker of tile pictures sharing one drawing thread, which ends once
    // the maker and every picture it made are gone. The pictures take no clicks.
    static std::function<QWidget*(std::optional<QUuid> screen)> maker(PlaybackEngine& engine, const MediaClock& clock,
                                                                      LiveLayerHub* live = nullptr);

    // Of a picture made above (none for other widgets): pictures received
    // from the drawing thread since it was made.
    static std::optional<uint64_t> framesReceived(const QWidget* picture);
};

}  // namespace zevor
