#pragma once
// A monitor pane's picture: the engine's program or preview drawn by a stage
// view inside a layer widget, focused on the standby cue's first screen.


#include "app/ShellContext.h"

#include <QWidget>

#include <memory>

namespace zevor {

class LiveLayerHub;
class PlaybackEngine;
class StageMonitor;

// `engine` is the one the controller plays on; live cues show their source
// through `live` (none: they show nothing).
QWidget* makeStageMonitorWidget(ShowController& controller, PlaybackEngine& engine, MonitorKind kind,
                                const MediaClock& clock, LiveLayerHub* live = nullptr);
// A screen bar thumbnail: the program on that screen (none: the whole canvas);
// live cues show their source through `live`.
QWidget* makeScreenThumbnail(PlaybackEngine& engine, std::optional<QUuid> screen, const MediaClock& clock,
                             LiveLayerHub* live = nullptr);

}  // namespace zevor

