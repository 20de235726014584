/*
 * Keeps the catalogue of the folders on disk. folders() merges the standard places with the stored
 * ones, scan() hands that list to the runner, and the second callback takes over the result, tells
 * listeners and logs. addFolder and removeFolder change the stored list before they call scan(),
 * which reads it afresh when it starts. scanning_ is raised before the work is handed out and
 * lowered only once the result is stored, which keeps scans from overlapping.
 */
#include "media/library/MediaLibrary.h"

#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <memory>

namespace zevor::media {

namespace {

// canonicalFilePath() resolves links but is empty for a path that does not exist; the cleaned
// absolute path then stands in.
QString resolved(const QString& path) {
    const QFileInfo info(QDir::cleanPath(path));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

LibraryPlaces LibraryPlaces::standard(const QString& programFolder, const QString& videosFolder,
                                      const QString& supportFolder) {
    LibraryPlaces p;
    const QString program = QDir::cleanPath(programFolder);
    // Installed as <prefix>/bin/kivo-zevor with its data in <prefix>/share/kivo-zevor.
    p.bundled = QDir::cleanPath(program + QStringLiteral("/../share/kivo-zevor/") + kLibraryFolderName);
    // An empty base folder leaves its place empty, and folders() skips it.
    if (!videosFolder.isEmpty()) p.movies = QDir::cleanPath(videosFolder) + QLatin1Char('/') + kLibraryFolderName;
    if (!supportFolder.isEmpty()) p.support = QDir::cleanPath(supportFolder) + QStringLiteral("/Libreria");
    p.besideApp = program + QLatin1Char('/') + kLibraryFolderName;
    p.moviesRoot = videosFolder;
    return p;
}

MediaLibrary::MediaLibrary(SettingsStore& settings, WorkRunner& runner, LibraryPlaces places, Log log, QObject* parent)
    : QObject(parent), settings_(settings), runner_(runner), places_(std::move(places)), log_(std::move(log)) {}

QStringList MediaLibrary::addedFolders() const {
    const std::optional<QVariant> v = settings_.value(QString::fromLatin1(kLibraryFoldersKey));
    return v ? v->toStringList() : QStringList();
}

QStringList MediaLibrary::folders() const {
    QStringList candidates{places_.bundled, places_.movies, places_.support, places_.besideApp};
    candidates << addedFolders();
    QStringList out;
    QSet<QString> kept;
    for (const QString& c : candidates) {
        if (c.isEmpty()) continue;
        const QFileInfo info(QDir::cleanPath(c));
        const QString path = info.canonicalFilePath();
        // An empty canonical path means the folder does not exist. Two spellings of one folder, or
        // a link to it, share a canonical path, so the first wins; the list keeps that spelling,
        // not the resolved path.
        if (path.isEmpty() || !info.isDir() || kept.contains(path)) continue;
        kept.insert(path);
        out << QDir::cleanPath(c);
    }
    return out;
}

void MediaLibrary::addFolder(const QString& path) {
    QStringList stored = addedFolders();
    if (stored.contains(path)) return;
    stored << path;
    settings_.setValue(QString::fromLatin1(kLibraryFoldersKey), stored);
    scan();
}

void MediaLibrary::removeFolder(const QString& path) {
    QStringList stored = addedFolders();
    stored.removeAll(path);
    settings_.setValue(QString::fromLatin1(kLibraryFoldersKey), stored);
    scan();
}

bool MediaLibrary::contains(const QString& path) const {
    const QString file = resolved(path);
    // The added slash keeps /m/Lib2/a.mov from counting as inside /m/Lib.
    for (const QString& folder : folders())
        if (file.startsWith(resolved(folder) + QLatin1Char('/'))) return true;
    return false;
}

void MediaLibrary::scan() {
    if (scanning_) return;
    scanning_ = true;
    emit scanningChanged();
    // Read before the work is handed out: the worker gets its own copy and touches neither the
    // library nor the settings.
    const QStringList list = folders();
    // Shared by both callbacks: the first fills it, the second moves the items out.
    auto result = std::make_shared<std::vector<LibraryItem>>();
    QPointer<MediaLibrary> self(this);
    runner_.run([list, result] { *result = collectLibrary(list); },
                [self, list, result] {
                    // The library may have been destroyed while the worker ran.
                    if (!self) return;
                    // A rescan that finds the same items emits no itemsChanged.
                    if (*result != self->items_) {
                        self->items_ = std::move(*result);
                        emit self->itemsChanged();
                    }
                    // Lowered after the items are stored, so a listener to scanningChanged already
                    // sees the new list.
                    self->scanning_ = false;
                    emit self->scanningChanged();
                    // Announced once, when the first scan ends, even if it found nothing.
                    if (!self->scannedOnce_) {
                        self->scannedOnce_ = true;
                        emit self->scannedOnceChanged();
                    }
                    if (self->log_)
                        self->log_(QStringLiteral("Libreria"), QString::number(self->items_.size()) +
                                                                   QStringLiteral(" media in ") +
                                                                   QString::number(list.size()) +
                                                                   QStringLiteral(" cartelle"));
                });
}

}  // namespace zevor::media
