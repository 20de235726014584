#pragma once
// Thumbnails of still-picture cues for the grid's tiles: read on a worker,
// kept by path, announced with thumbnailsChanged. Other kinds get none.

#include "outputs/sketch/CueSketch.h"

#include <QHash>
#include <QSet>

namespace zevor {

class WorkRunner;

class StillThumbnails final : public ThumbnailProvider {
    Q_OBJECT
public:
    // `runner` reads the files (none: the shared files pool).
    explicit StillThumbnails(WorkRunner* runner = nullptr, QObject* parent = nullptr);
    std::optional<QImage> image(const Cue& element) override;
    // A picture that could not be read is remembered as an empty image.
    bool failed(const QString& path) const { return done_.contains(path) && done_.value(path).isNull(); }

private:
    WorkRunner* runner_;
    QHash<QString, QImage> done_;
    QSet<QString> reading_;
};

}  // namespace zevor
