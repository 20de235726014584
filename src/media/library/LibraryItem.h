#pragma once
// One media file of the media library, and the walk that finds them.

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zevor::media {

struct LibraryItem {
    QString path;      // the media file
    QString folder;    // the library folder it was found in, as listed
    QString name;      // file name without its extension
    QString category;  // first-level subfolder, or "Altro" directly in the folder
    bool isVideo = false;
    QSizeF size{0, 0};  // picture size after the track's rotation; 0 × 0 when unknown
    double duration = 0;  // seconds of a video; 0 for images and when unknown
    bool hasAlpha = false;

    // Unique within a catalogue: two files of one name differ by path, and a
    // folder nested in another library folder lists its files once per folder.
    QString id() const { return folder + QLatin1Char('\n') + path; }

    bool operator==(const LibraryItem&) const = default;
};

inline const QString kOtherCategory = QStringLiteral("Altro");

// Whether a file name is library media, by its extension only (the file is
// never opened): none when it is not; true for movies and sound, false for
// pictures.
std::optional<bool> libraryKindOf(const QString& fileName);

// The category of `path` found under `folder`.
QString libraryCategory(const QString& folder, const QString& path);

// Every media file under the folders, in order, not yet probed. Hidden files
// and folders are skipped, links are followed, a folder reached twice through
// links is walked once (a link loop ends), and anything that is not a regular
// file (FIFO, device, socket, dangling link) is passed over without opening it.
std::vector<LibraryItem> findLibraryFiles(const QStringList& folders);

// Fills size, duration and alpha from the file's headers (FFmpeg for
// movies, the image reader for pictures). Blocks on the disk.
void probeLibraryItem(LibraryItem& item);

// Library order: by category, then by name, both as the file manager sorts
// names (case ignored, numbers by value); stable.
void sortLibraryItems(std::vector<LibraryItem>& items);

// find, probe one after another, sort.
std::vector<LibraryItem> collectLibrary(const QStringList& folders);

// The distinct categories in the order of their first item.
QStringList libraryCategories(const std::vector<LibraryItem>& items);

}  // namespace zevor::media
