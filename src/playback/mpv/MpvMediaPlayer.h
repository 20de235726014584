#pragma once
// MediaPlayer on libmpv: one mpv handle per player, video through mpv's render
// API (OpenGL into a texture in render::shareContext()'s group, or the software
// renderer into a QImage where there is no OpenGL), sound through the sound
// server. mpv runs its own threads; its events reach the main thread through
// a wake-up callback and a queued call, so every MediaPlayer callback arrives
// on the main thread.

#include "playback/MediaPlayer.h"

#include <QString>

#include <memory>
#include <optional>

namespace zevor {

class Scheduler;

struct MpvOptions {
    enum class Render { automatic, software, opengl };
    // automatic: OpenGL when a context can be made on a GPU, else software
    // (also for OpenGL drawn by the CPU, which is slower than mpv's own).
    Render render = Render::automatic;
    // mpv's "ao": "pulse" in production, "null" for tests and benchmarks.
    QString audioOutput = QStringLiteral("pulse");
    // The software renderer draws at most this many pixels on the longer side
    // (0: the movie's own size). It runs on the CPU, on the main thread.
    int softwareMaxPixels = 0;
    // Backwards play through mpv's "play-dir" (decodes and caches heavily; with
    // libmpv 0.35 here the position did not move backwards, so keep it off);
    // off: a negative rate pauses and ping-pong restarts from the in point.
    bool reversePlayback = false;
};

// The render path named by ZEVOR_MEDIA_RENDER's value ("automatic", "opengl",
// "software"; empty: automatic); none for anything else.
std::optional<MpvOptions::Render> parseMediaRender(const QString& value);
// "Video: OpenGL" or "Video: software": the line the start-up log and the
// support report show.
QString mediaRenderLine(bool openGL);

class MpvBackend final : public MediaBackend {
public:
    MpvBackend(Scheduler& scheduler, MpvOptions options = {});
    ~MpvBackend() override;
    std::unique_ptr<MediaPlayer> createPlayer(bool video = true) override;
    const MpvOptions& options() const { return options_; }
    // True when players render through OpenGL.
    bool usesOpenGL() const;

    struct Gl;
    struct Spares;

private:
    void initOpenGL();
    // Starts making a core of that kind ahead on a worker, unless one is ready or coming.
    void makeSpare(bool video);

    Scheduler& scheduler_;
    MpvOptions options_;
    std::shared_ptr<Gl> gl_;  // shared with players, which may outlive nothing but need it to free
    std::shared_ptr<Spares> spares_;
};

// Exposed for tests and probes: the value of an mpv property as text.
QString mpvProperty(MediaPlayer& player, const char* name);
// Frames mpv dropped so far (decoder and output), -1 when unknown.
int64_t mpvDroppedFrames(MediaPlayer& player);

}  // namespace zevor
