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
    QSize pictureSize;               // 0 × 0 without a video stream
    bool hasVideo = false;
    bool hasAudio = false;
    std::optional<QString> error;    // Italian, when the file cannot be read as media
};

// Blocks on the disk: call it on a worker.
MediaInfo probeMedia(const QString& path);

// The duration of a new video cue: probed through `runner` (a worker in
// production), `done` on the main thread with the seconds, or none.
void probeDuration(const QString& path, WorkRunner& runner, std::function<void(std::optional<double>)> done);

}  // namespace zevor
