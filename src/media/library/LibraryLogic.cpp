/*
 * Turns the catalogue and the folder lists into what the library window shows. The functions keep
 * no state and change none of their arguments, so each result depends on its inputs alone. Items
 * and categories come out in the order they came in, which carries the sort done by the scan
 * through to the filtered list, the chips and the selection.
 */
#include "media/library/LibraryLogic.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace zevor::media {

std::vector<LibraryItem> visibleLibraryItems(const std::vector<LibraryItem>& items,
                                             const std::optional<QString>& category, const QString& search) {
    std::vector<LibraryItem> out;
    for (const LibraryItem& item : items) {
        if (category && item.category != *category) continue;
        // The category's name is searched too, so "tun" keeps an item of "Tunnel" whatever its own
        // name.
        if (!search.isEmpty() && !item.name.contains(search, Qt::CaseInsensitive) &&
            !item.category.contains(search, Qt::CaseInsensitive))
            continue;
        out.push_back(item);
    }
    return out;
}

std::vector<LibraryChip> libraryChips(const std::vector<LibraryItem>& items) {
    std::vector<LibraryChip> out{{QStringLiteral("Tutti ") + QString::number(items.size()), std::nullopt}};
    QHash<QString, int> counts;
    // QHash has no fixed order, so the categories are also listed as they first appear.
    QStringList order;
    for (const LibraryItem& item : items) {
        auto it = counts.find(item.category);
        if (it == counts.end()) {
            counts.insert(item.category, 1);
            order << item.category;
        } else {
            ++*it;
        }
    }
    for (const QString& c : order) out.push_back({c + QLatin1Char(' ') + QString::number(counts.value(c)), c});
    return out;
}

std::vector<LibraryBadge> libraryBadges(const LibraryItem& item) {
    std::vector<LibraryBadge> out;
    if (item.hasAlpha) out.push_back({QStringLiteral("ALFA"), BadgeColour::preview});
    // The longer side decides: 3840 × 2160 and 2160 × 3840 both get 4K, and the second gets VERT
    // as well. An unknown size of 0 × 0 gets neither.
    if (std::max(item.size.width(), item.size.height()) >= 3800) out.push_back({QStringLiteral("4K"), BadgeColour::grey});
    if (item.size.height() > item.size.width()) out.push_back({QStringLiteral("VERT"), BadgeColour::grey});
    if (item.isVideo && item.duration > 0)
        out.push_back({QString::asprintf("%.1fs", item.duration), BadgeColour::black, true});
    return out;
}

QString libraryDetailLine(const LibraryItem& item) {
    if (item.size.width() == 0 && item.size.height() == 0) return item.category;
    return item.category + QStringLiteral(" · ") + QString::number(qint64(item.size.width())) + QStringLiteral("×") +
           QString::number(qint64(item.size.height()));
}

QString libraryTileHelp(const LibraryItem& item) {
    if (item.hasAlpha) return QStringLiteral("Trasparente: va sulla linea Sovraimpressioni");
    return QFileInfo(item.path).fileName();
}

QString libraryAddButtonText(int selected) {
    // 0 and 1 share the plain text; the count appears from 2 on.
    if (selected < 2) return QStringLiteral("Aggiungi allo show");
    return QStringLiteral("Aggiungi ") + QString::number(selected) + QStringLiteral(" media");
}

QString libraryStatusText(bool scanning, int count) {
    if (scanning) return QStringLiteral("Lettura della libreria…");
    return QString::number(count) + QStringLiteral(" media · trascina nella griglia o doppio clic per aggiungere");
}

std::vector<LibraryItem> selectedLibraryItems(const std::vector<LibraryItem>& items, const std::set<QString>& ids) {
    std::vector<LibraryItem> out;
    if (ids.empty()) return out;
    // Walks the items rather than the ids, because the set is sorted by its text and not in
    // library order. An id that matches no item is passed over.
    for (const LibraryItem& item : items)
        if (ids.count(item.id())) out.push_back(item);
    return out;
}

std::vector<FolderMenuEntry> libraryFolderMenu(const QStringList& folders, const QStringList& added) {
    using K = FolderMenuEntry::Kind;
    std::vector<FolderMenuEntry> out;
    for (const QString& f : folders)
        out.push_back({K::open, QStringLiteral("Apri «") + QFileInfo(f).fileName() + QStringLiteral("»"), f});
    if (!added.isEmpty()) {
        out.push_back({K::separator, {}, {}});
        // A stored text may end in a slash, which would make fileName() empty: "/media/Clip/" is
        // cleaned to show «Clip». The path stays as stored, since MediaLibrary::removeFolder drops
        // only entries with exactly that text.
        for (const QString& p : added)
            out.push_back({K::remove, QStringLiteral("Togli «") + QFileInfo(QDir::cleanPath(p)).fileName() + QStringLiteral("»"), p});
    }
    out.push_back({K::separator, {}, {}});
    out.push_back({K::add, QStringLiteral("Aggiungi cartella…"), {}});
    return out;
}

}  // namespace zevor::media
