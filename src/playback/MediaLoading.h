#pragma once
// What a clip needs from disk (file checks, decoded stills, document pages),
// read on a worker thread so that nothing on the main thread waits for a file.

#include "model/Cue.h"
#include "playback/WorkRunner.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace zevor {

// The longer side of rasterised vector images and document pages.
inline constexpr int kRasterPixels = 3840;

struct ElementMedia {
    QUuid id;
    std::optional<QString> error;  // the element's failure text
    QImage image;                  // stills, vector images, document pages
    bool animated = false;         // an image file with more than one frame
};

struct ClipMedia {
    std::vector<ElementMedia> elements;  // in element order
    const ElementMedia* find(const QUuid& id) const;
};

// True when making a clip for `cue` reads files (so it must be loaded first).
bool needsMediaLoad(const Cue& cue);

// Reads every file the clip of `cue` needs. Thread-safe; blocks on the disk.
ClipMedia loadClipMedia(const Cue& cue);

// A vector image rasterised so that its longer side is exactly `maxPixels`
// (small drawings are enlarged); a null image when it cannot be read.
QImage vectorImage(const QString& path, int maxPixels);

}  // namespace zevor
