#include "app/FileHandOff.h"

#include <QFileInfo>

namespace zevor {

HandedFileKind classifyHandedFile(const QString& path, bool isDirectory) {
    if (isDirectory) return HandedFileKind::Folder;
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"json") return HandedFileKind::Show;
    static const QStringList layout = {"psd", "psb", "png", "jpg", "jpeg", "tif", "tiff", "heic", "pdf"};
    if (layout.contains(ext)) return HandedFileKind::LayoutImport;
    static const QStringList models = {"obj", "usdz", "usd", "usda", "usdc", "ply", "stl", "abc"};
    if (models.contains(ext)) return HandedFileKind::Model;
    return HandedFileKind::Unsupported;
}

void handOffFiles(const QStringList& paths, const FileHandOffTarget& t) {
    QStringList unsupported;
    bool folderTaken = false;
    for (const QString& path : paths) {
        const bool dir = t.isDirectory ? t.isDirectory(path) : QFileInfo(path).isDir();
        switch (classifyHandedFile(path, dir)) {
        case HandedFileKind::Show:
            if (t.mainWindowExists && t.mainWindowExists()) {
                if (!t.confirmDiscard || t.confirmDiscard()) {
                    if (t.openShow) t.openShow(path);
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
        t.message(QStringLiteral("File non supportati: ") + unsupported.join(QStringLiteral(", ")));
}

}  // namespace zevor
