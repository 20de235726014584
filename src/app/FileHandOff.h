#pragma once
// Files handed to the application (command line, or a second launch): show
// files open (or wait for the main window), pictures and PDFs go to the stage
// setup, 3D models and photo folders to the scan window.

#include <QString>
#include <QStringList>

#include <functional>

namespace zevor {

enum class HandedFileKind { Show, LayoutImport, Model, Folder, Unsupported };

HandedFileKind classifyHandedFile(const QString& path, bool isDirectory);

struct FileHandOffTarget {
    std::function<bool()> mainWindowExists;
    std::function<bool()> confirmDiscard;
    // While live no other process may replace the show on air: a show handed
    // over then is refused with a message, and so is every other file (none
    // opens a window over the live surface).
    std::function<bool()> isLive;
    // When set, used instead of confirmDiscard: false while the show is still
    // being saved, the function given then runs once it is saved.
    std::function<bool(std::function<void()>)> confirmDiscardThen;
    std::function<void(const QString&)> openShow;
    std::function<void(const QString&)> setPendingOpen;    // replaces an earlier one
    std::function<void(const QString&)> importLayout;      // pendingLayoutImport + layoutEditorVisible
    std::function<void(const QString&)> importModel;       // pendingModelImport + scanVisible
    std::function<int(const QString&)> acceptedPhotos;     // null while photogrammetry is absent
    std::function<void(const QString&)> startPhotogrammetry;  // + scanVisible
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> isDirectory;
};

void handOffFiles(const QStringList& paths, const FileHandOffTarget& target);

class ShowController;

// The arguments that name files, as absolute paths (options and the program
// name left out).
QStringList fileArguments(const QStringList& arguments);

// Every kind handed to the controller: a show opens through `open` after
// `confirmDiscard` once the main window is known, else it waits in
// `pendingOpenURL` for the main window's hand-over.
FileHandOffTarget controllerTarget(ShowController& controller);

}  // namespace zevor
