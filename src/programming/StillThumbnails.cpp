/*
 * Answers a request for a still's picture from done_, and on the first request for a path starts a
 * read through the runner and answers none. When the read completes, the path moves from reading_
 * to done_ and thumbnailsChanged lets views ask again.
 */
#include "programming/StillThumbnails.h"

#include "platform/WorkRunner.h"
#include "playback/ImageDecoding.h"

#include <QPointer>

#include <memory>

namespace zevor {

StillThumbnails::StillThumbnails(WorkRunner* runner, QObject* parent)
    : ThumbnailProvider(parent), runner_(runner ? runner : &workPools::files()) {}

std::optional<QImage> StillThumbnails::image(const Cue& element) {
    if (element.kind != CueKind::image || !element.filePath || element.filePath->isEmpty()) return std::nullopt;
    const QString path = *element.filePath;
    // A null image answers none but still counts as done, so a failed path is not read again.
    if (auto it = done_.constFind(path); it != done_.constEnd())
        return it->isNull() ? std::nullopt : std::optional<QImage>(*it);
    if (reading_.contains(path)) return std::nullopt;
    reading_.insert(path);
    auto result = std::make_shared<QImage>();
    QPointer<StillThumbnails> self(this);
    runner_->run([path, result] { *result = readStill(path, 360).image; },
                 [self, path, result] {
                     if (!self) return;
                     self->reading_.remove(path);
                     self->done_.insert(path, *result);
                     emit self->thumbnailsChanged();
                 });
    return std::nullopt;
}

}  // namespace zevor
