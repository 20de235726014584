#pragma once
// The media library window's rules without widgets: filtering, chips,
// badges, texts and the folder menu.

#include "media/library/LibraryItem.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace zevor::media {

// The items in library order kept by the chosen category (none: all, else an
// exact match) and, when `search` is not empty, whose name or category holds
// it, case ignored.
std::vector<LibraryItem> visibleLibraryItems(const std::vector<LibraryItem>& items,
                                             const std::optional<QString>& category, const QString& search);

struct LibraryChip {
    QString title;                    // "Tutti 12", "Tunnel 4"
    std::optional<QString> category;  // none for "Tutti"
};
// "Tutti" then one chip per category, each with its count of the whole library.
std::vector<LibraryChip> libraryChips(const std::vector<LibraryItem>& items);

enum class BadgeColour { preview, grey, black };
struct LibraryBadge {
    QString text;
    BadgeColour colour;
    bool trailing = false;  // after the flexible space
};
// "ALFA", "4K", "VERT", then the duration of a video ("12.3s").
std::vector<LibraryBadge> libraryBadges(const LibraryItem& item);

// "Tunnel" or "Tunnel · 1920×1080".
QString libraryDetailLine(const LibraryItem& item);
// "Trasparente: va sulla linea Sovraimpressioni", else the file name.
QString libraryTileHelp(const LibraryItem& item);
// "Aggiungi allo show", or "Aggiungi 3 media".
QString libraryAddButtonText(int selected);
// "Lettura della libreria…" while scanning, else "12 media · trascina …".
QString libraryStatusText(bool scanning, int count);

// The items whose ids are selected, in library order (hidden ones too).
std::vector<LibraryItem> selectedLibraryItems(const std::vector<LibraryItem>& items, const std::set<QString>& ids);

// The "Cartelle" menu: an "Apri «…»" entry per folder, a separator and a
// "Togli «…»" entry per added folder when there are any, a separator and
// "Aggiungi cartella…".
struct FolderMenuEntry {
    enum class Kind { open, remove, add, separator };
    Kind kind;
    QString text;
    QString path;  // the folder to open, or the stored text to remove
};
std::vector<FolderMenuEntry> libraryFolderMenu(const QStringList& folders, const QStringList& added);

}  // namespace zevor::media
