/*
 * Sorts each path by folder flag and file extension and passes it to a callable of the target, so
 * the routing itself never touches the controller. Unsupported files and those refused in live are
 * gathered by name and reported in one message each after the loop, while a show refused in live
 * gets its message at once. fileArguments supplies paths from a command line, and controllerTarget
 * binds the callables to a ShowController.
 */
#include "app/FileHandOff.h"

#include "shell/Texts.h"
#include "control/ShowController.h"
#include "scan/ModelImporter.h"

#include <QFileInfo>

namespace zevor {

HandedFileKind classifyHandedFile(const QString& path, bool isDirectory) {
    if (isDirectory) return HandedFileKind::Folder;
    // Only the last suffix counts, in any letter case: "Gala.v2.JSON" gives "json" and is a show.
    // The content is not read.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"json") return HandedFileKind::Show;
    static const QStringList layout = {"psd", "psb", "png", "jpg", "jpeg", "tif", "tiff", "heic", "pdf"};
    if (layout.contains(ext)) return HandedFileKind::LayoutImport;
    if (scan::ModelImporter::fileExtensions().contains(ext)) return HandedFileKind::Model;
    return HandedFileKind::Unsupported;
}

void handOffFiles(const QStringList& paths, const FileHandOffTarget& t) {
    QStringList unsupported;
    QStringList refused;
    bool folderTaken = false;
    // Read once for the whole batch of pictures, models and folders; a show asks again at its own
    // turn.
    const bool live = t.isLive && t.isLive();
    for (const QString& path : paths) {
        const bool dir = t.isDirectory ? t.isDirectory(path) : QFileInfo(path).isDir();
        const HandedFileKind kind = classifyHandedFile(path, dir);
        // In LIVE nothing from outside opens a window or a sheet over the
        // live surface, nor starts work beside the show on air.
        if (live && kind != HandedFileKind::Show && kind != HandedFileKind::Unsupported) {
            refused << QFileInfo(path).fileName();
            continue;
        }
        switch (kind) {
        case HandedFileKind::Show:
            if (t.mainWindowExists && t.mainWindowExists() && t.isLive && t.isLive()) {
                if (t.message)
                    t.message(texts::showRefusedInLive(QFileInfo(path).fileName()));
            } else if (t.mainWindowExists && t.mainWindowExists()) {
                // On true the show opens now; on false it may still open later through this
                // callable. It therefore holds copies of openShow and the path, as the target and
                // the list may be gone by then.
                const auto open = [openShow = t.openShow, path] {
                    if (openShow) openShow(path);
                };
                if (t.confirmDiscardThen) {
                    if (t.confirmDiscardThen(open)) open();
                } else if (!t.confirmDiscard || t.confirmDiscard()) {
                    open();
                }
            } else if (t.setPendingOpen) {
                t.setPendingOpen(path);
            }
            break;
        case HandedFileKind::LayoutImport:
            if (t.importLayout) t.importLayout(path);
            break;
        case HandedFileKind::Model:
            if (t.importModel) t.importModel(path);
            break;
        case HandedFileKind::Folder:
            // Only the first folder with photos starts a reconstruction.
            if (!folderTaken && t.acceptedPhotos && t.acceptedPhotos(path) >= 1) {
                folderTaken = true;
                if (t.startPhotogrammetry) t.startPhotogrammetry(path);
            } else if (!t.acceptedPhotos) {
                unsupported << QFileInfo(path).fileName();
            }
            break;
        case HandedFileKind::Unsupported:
            unsupported << QFileInfo(path).fileName();
            break;
        }
    }
    if (!unsupported.isEmpty() && t.message)
        t.message(texts::unsupportedFiles(unsupported));
    if (!refused.isEmpty() && t.message)
        t.message(texts::filesRefusedInLive(refused));
}

QStringList fileArguments(const QStringList& args) {
    QStringList files;
    // Starts at 1 to skip the program name. Run in /tmp, {"zevor", "-x", "a.json"} gives
    // {"/tmp/a.json"}.
    for (int i = 1; i < args.size(); ++i)
        if (!args[i].startsWith(QLatin1Char('-'))) files << QFileInfo(args[i]).absoluteFilePath();
    return files;
}

// The callables keep a reference to the controller, which must outlive the target. With
// acceptedPhotos left empty, handOffFiles reports folders as unsupported; with isDirectory empty,
// it asks the file system.
FileHandOffTarget controllerTarget(ShowController& c) {
    FileHandOffTarget t;
    t.mainWindowExists = [&c] { return c.mainWindow() != nullptr; };
    t.confirmDiscard = [&c] { return c.confirmDiscard(); };
    t.isLive = [&c] { return c.workMode() == WorkMode::live; };
    t.confirmDiscardThen = [&c](std::function<void()> then) { return c.confirmDiscard(std::move(then)); };
    t.openShow = [&c](const QString& path) { c.open(path); };
    t.setPendingOpen = [&c](const QString& path) { c.pendingOpenURL = path; };
    // The path is stored before the window is asked for, so it is already there when the window
    // shows.
    t.importLayout = [&c](const QString& path) {
        c.setPendingLayoutImport(path);
        c.setLayoutEditorVisible(true);
    };
    t.importModel = [&c](const QString& path) {
        c.setPendingModelImport(path);
        c.setScanVisible(true);
    };
    t.message = [&c](const QString& text) { c.setMessage(text); };
    return t;
}

}  // namespace zevor
