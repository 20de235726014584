#pragma once
// Facts about media files read with FFmpeg, away from the main thread.

#include "platform/RegularFile.h"

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace zevor {

class WorkRunner;

struct MediaInfo {
    std::optional<double> duration;  // seconds, when the container or a stream knows it
    QSize pictureSize;               // displayed size (rotation applied); 0 × 0 without a video stream
    int rotation = 0;                // clockwise turn to show the picture upright: 0, 90, 180 or 270
    bool hasVideo = false;
    bool hasAudio = false;
    std::optional<QString> error;    // Italian, when the file cannot be read as media
};

// Blocks on the disk: call it on a worker.
MediaInfo probeMedia(const QString& path);

// The clockwise turn (0, 90, 180 or 270) that shows the first video stream
// upright, from its display matrix (phone footage); 0 without one. Reads the
// container's header only. Blocks on the disk: call it on a worker.
int videoRotation(const QString& path);

// The duration of a new video cue: probed through `runner` (a worker in
// production), `done` on the main thread with the seconds, or none.
void probeDuration(const QString& path, WorkRunner& runner, std::function<void(std::optional<double>)> done);

}  // namespace zevor
