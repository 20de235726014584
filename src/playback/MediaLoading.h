#pragma once
// What a clip needs from disk (file checks, decoded stills, document pages),
// read on a worker thread so that nothing on the main thread waits for a file.

#include "model/Cue.h"
#include "playback/WorkRunner.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zevor {

class ImageSequencePlayer;
class Scheduler;

// The longer side of rasterised vector images and document pages.
inline constexpr int kRasterPixels = 3840;

struct ElementMedia {
    QUuid id;
    std::optional<QString> error;  // the element's failure text
    QImage image;                  // stills, vector images, document pages
    // Image sequences and animated images: made on the worker (making one
    // reads the folder listing and the first frame).
    std::shared_ptr<ImageSequencePlayer> sequence;
    int pageCount = 0;  // documents
};

struct ClipMedia {
    std::vector<ElementMedia> elements;  // in element order
    const ElementMedia* find(const QUuid& id) const;
};

// Why the file of a video or image cue (not its elements) cannot be read:
// "file mancante (…)" or "non è un file normale (…)"; none when it can.
std::optional<QString> mediaFileProblem(const Cue& cue);

// True when making a clip for `cue` reads files (so it must be loaded first).
bool needsMediaLoad(const Cue& cue);

// Reads every file the clip of `cue` needs. Thread-safe; blocks on the disk.
// The scheduler and runner are handed to the sequence players it makes (they
// use them only on the main thread, once started).
ClipMedia loadClipMedia(const Cue& cue, Scheduler& scheduler, WorkRunner& runner);

// A vector image rasterised so that its longer side is exactly `maxPixels`
// (small drawings are enlarged); a null image when it cannot be read.
QImage vectorImage(const QString& path, int maxPixels);

}  // namespace zevor
