#pragma once
// What the main window works with. Services that do not exist yet are empty
// functions: their controls stay absent.

#include <QWidget>

#include <functional>

namespace zevor {

class AlertService;
class MediaClock;
class RemoteControlApi;
class Scheduler;
class SettingsStore;
class ShowController;
class WindowRegistry;

struct ShowFileOps {
    std::function<void()> newShow;
    std::function<void()> openShow;    // asks for a file ("Apri uno show di KIVO Zevor")
    std::function<bool()> save;        // the show's file, or a new one; true when written
    std::function<bool()> saveAs;
};

enum class MonitorKind { preview, program };

struct ShellContext {
    ShowController* controller = nullptr;
    WindowRegistry* windows = nullptr;
    RemoteControlApi* remote = nullptr;
    SettingsStore* settings = nullptr;
    AlertService* alerts = nullptr;
    Scheduler* scheduler = nullptr;
    MediaClock* clock = nullptr;
    ShowFileOps files;
    std::function<void()> openSettings;
    std::function<void()> identifyScreens;
    std::function<void()> tapTempo;
    std::function<void()> quit;  // leaves the application (after the questions)
    // The picture of a monitor pane; none: a black placeholder.
    std::function<QWidget*(MonitorKind)> makeStageMonitor;
};

}  // namespace zevor
