#pragma once
// What the main window works with. Services that do not exist yet are empty
// functions: their controls stay absent. The show itself (files, questions,
// editing) is the controller's.

#include <QWidget>

#include <functional>
#include <vector>
#include <optional>
#include <utility>

namespace zevor {

class MediaClock;
class PlaybackEngine;
class RemoteControlApi;
class Scheduler;
class SettingsStore;
class ThumbnailProvider;
class ShowController;
class WindowRegistry;

enum class MonitorKind { preview, program };

struct ShellContext {
    ShowController* controller = nullptr;
    WindowRegistry* windows = nullptr;
    RemoteControlApi* remote = nullptr;
    SettingsStore* settings = nullptr;
    Scheduler* scheduler = nullptr;
    MediaClock* clock = nullptr;
    // The engine the windows draw, for the views that read its clips; none in
    // shells without playback.
    PlaybackEngine* playback = nullptr;
    std::function<void()> openSettings;
    std::function<void()> tapTempo;
    // The panel under the CUE area (the audio mixer); it asks the window for
    // a height through the function it is given (0: its header alone). None:
    // no panel.
    std::function<QWidget*(QWidget* parent, std::function<void(int)> askHeight)> makeMixerPanel;
    std::function<void()> quit;  // leaves the application (after the questions)
    // The picture of a monitor pane; none: a black placeholder.
    std::function<QWidget*(MonitorKind)> makeStageMonitor;
    // The "SCHERMI" bar under the monitors; none: no bar.
    std::function<QWidget*()> makeScreenBar;
    // The live sources on offer as (source id, name); none: no live inputs.
    std::function<std::vector<std::pair<QString, QString>>()> liveSources;
    // The thumbnails of media files the views share; none: the grid reads stills only.
    ThumbnailProvider* thumbnails = nullptr;
};

}  // namespace zevor
