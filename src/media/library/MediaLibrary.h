#pragma once
// The media library: the catalogue of ready-made movies and pictures found in
// the library folders. A scan walks and probes the files on a worker and
// stores the sorted list on the main thread in one step; at most one scan
// runs, and a scan asked for meanwhile is dropped. Main thread only.

#include "media/library/LibraryItem.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

namespace zevor {
class SettingsStore;
class WorkRunner;
}  // namespace zevor

namespace zevor::media {

inline constexpr const char* kLibraryFoldersKey = "libraryFolders";
inline const QString kLibraryFolderName = QStringLiteral("Dorbel Libreria media");

// The places a library may be, before the operator's own folders.
struct LibraryPlaces {
    QString bundled;     // the one installed with the application
    QString movies;      // "Dorbel Libreria media" in the user's videos folder
    QString support;     // "Dorbel/Libreria" in the user's data folder
    QString besideApp;   // "Dorbel Libreria media" next to the program
    QString moviesRoot;  // the user's videos folder itself ("Apri Filmati")

    // From the program's folder, the user's videos folder and the data folder.
    static LibraryPlaces standard(const QString& programFolder, const QString& videosFolder, const QString& supportFolder);
};

class MediaLibrary final : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const QString& category, const QString& text)>;
    // `runner` walks and probes off the main thread.
    MediaLibrary(SettingsStore& settings, WorkRunner& runner, LibraryPlaces places, Log log = {},
                 QObject* parent = nullptr);

    const std::vector<LibraryItem>& items() const { return items_; }
    bool isScanning() const { return scanning_; }
    bool scannedOnce() const { return scannedOnce_; }
    QStringList categories() const { return libraryCategories(items_); }
    const LibraryPlaces& places() const { return places_; }

    // The existing library folders, each once by its resolved path, in the
    // order bundled, videos, data, beside the program, then the added ones.
    // Read from the disk on every call.
    QStringList folders() const;
    // The folders the operator added, as stored.
    QStringList addedFolders() const;

    void scan();
    // Stores the folder (unless the same text is stored) and rescans.
    void addFolder(const QString& path);
    // Drops every stored entry equal to `path` and rescans.
    void removeFolder(const QString& path);
    // Whether the file lies inside one of the folders (links resolved).
    bool contains(const QString& path) const;

signals:
    void itemsChanged();
    void scanningChanged();
    void scannedOnceChanged();

private:
    SettingsStore& settings_;
    WorkRunner& runner_;
    LibraryPlaces places_;
    Log log_;
    std::vector<LibraryItem> items_;
    bool scanning_ = false;
    bool scannedOnce_ = false;
};

}  // namespace zevor::media
