/*
 * Answers thumbnail requests from an in-memory map and hands whatever is missing to the worker
 * runner. Both public lookups reduce their request to a key, a path and a time in seconds, and
 * meet in lookUp. The key is marked as requested before the work starts, so repeated repaints
 * queue one job; the finished picture is stored and announced by a signal, after which the same
 * lookup succeeds.
 */
#include "media/views/ThumbnailCache.h"

#include "media/library/ThumbnailMaking.h"
#include "platform/WorkRunner.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace zevor::media {

ThumbnailCache::ThumbnailCache(WorkRunner& runner, QObject* parent) : ThumbnailProvider(parent), runner_(runner) {}

std::optional<QImage> ThumbnailCache::image(const Cue& cue) {
    if (cue.kind != CueKind::video && cue.kind != CueKind::image && cue.kind != CueKind::sequence) return std::nullopt;
    if (!cue.filePath || cue.filePath->isEmpty()) return std::nullopt;
    const QString& path = *cue.filePath;
    const QString key = cueThumbnailKey(path, cue.inPoint);
    // Looked up before the missing-file test, so a picture already made is still shown after its
    // file has gone.
    if (auto it = images_.constFind(key); it != images_.constEnd()) return *it;
    if (requested_.contains(key)) return std::nullopt;
    // A missing file starts nothing, so its key stays free for when it is back.
    if (cue.isMissingMedia()) return std::nullopt;
    return lookUp(key, path, cue.kind, std::max(cue.inPoint, kEarliestCueFrame));
}

std::optional<QImage> ThumbnailCache::image(const QString& path, CueKind kind) {
    return lookUp(libraryThumbnailKey(path), path, kind, kLibraryFrame);
}

std::optional<QImage> ThumbnailCache::lookUp(const QString& key, const QString& path, CueKind kind, double seconds) {
    if (auto it = images_.constFind(key); it != images_.constEnd()) return *it;
    if (requested_.contains(key)) return std::nullopt;
    requested_.insert(key);
    auto result = std::make_shared<QImage>();
    QPointer<ThumbnailCache> self(this);
    runner_.run([result, path, kind, seconds] { *result = makeThumbnail(path, kind, seconds); },
                [self, key, result] {
                    // The cache may have been destroyed while the worker ran. A null picture is
                    // not stored, and its key stays in requested_.
                    if (!self || result->isNull()) return;
                    self->images_.insert(key, *result);
                    emit self->thumbnailsChanged();
                });
    return std::nullopt;
}

}  // namespace zevor::media
