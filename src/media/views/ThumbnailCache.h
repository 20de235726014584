#pragma once
// The thumbnails of media files for the views: the library's tiles, the grid's
// cue tiles and the cue sketches. A lookup that misses starts making the
// picture on the given workers once per key and answers nothing; when it
// arrives, thumbnailsChanged asks the views to look again. A key whose making
// failed is never tried again; nothing is ever dropped. Main thread only.

#include "outputs/sketch/CueSketch.h"

#include <QHash>
#include <QSet>

namespace zevor {
class WorkRunner;
}

namespace zevor::media {

class ThumbnailCache final : public ThumbnailProvider {
    Q_OBJECT
public:
    // `runner` makes the pictures (a bounded pool of its own in the application).
    explicit ThumbnailCache(WorkRunner& runner, QObject* parent = nullptr);

    // Video, image and sequence cues with a file that is there, at their in-point.
    std::optional<QImage> image(const Cue& cue) override;
    // A library file (video or image) at 1 s.
    std::optional<QImage> image(const QString& path, CueKind kind);

    bool isRequested(const QString& key) const { return requested_.contains(key); }
    bool has(const QString& key) const { return images_.contains(key); }

private:
    std::optional<QImage> lookUp(const QString& key, const QString& path, CueKind kind, double seconds);

    WorkRunner& runner_;
    QHash<QString, QImage> images_;
    QSet<QString> requested_;
};

}  // namespace zevor::media
