#pragma once
// The media player the playback engine drives: one movie (or sound file) per
// player, with rate, seeking, an out point, a loop range, hold-last-frame,
// audio device and volume, and the events the engine hangs its end handling on.
//
// Threading: every call is made on the main thread, and every callback is
// delivered on the main thread, never from inside a call into the player (a
// backend whose decoder runs elsewhere hands its events over with a queued
// call). Destroying a player drops its callbacks: none fires afterwards, and a
// callback may itself destroy the player.

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zevor {

class MediaClock;
class Scheduler;

// A range of media time in seconds.
struct MediaTimeRange {
    double start = 0;
    double end = 0;
    bool operator==(const MediaTimeRange&) const = default;
};

// Where the renderer takes a player's picture from. Main thread only.
class VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;

    // Raised by one every time a newer picture is ready (0 before the first).
    virtual uint64_t frameSerial() const = 0;
    // Pixel size of the picture (0 × 0 before the first frame).
    virtual QSize frameSize() const = 0;
    // The latest picture in memory; a null image before the first frame. On an
    // OpenGL source this reads the texture back (slow: for probes and tests).
    virtual QImage currentImage() = 0;
    // The latest picture as an RGBA OpenGL texture of frameSize(), first row at
    // the top, in the share group of render::shareContext(); 0 for a software source or
    // before the first frame. Valid until the next frame or the player's end.
    virtual unsigned currentTexture() = 0;
    // A GL sync object (GLsync) in the same share group, set when the texture
    // was last drawn: another context must wait on it before sampling, since a
    // flush alone does not make the drawing visible there. Null when none.
    virtual void* textureFence() { return nullptr; }
    // Called (main thread) whenever frameSerial() moved; one callback per source.
    virtual void setOnFrame(std::function<void()> fn) = 0;
};

class MediaPlayer {
public:
    using ObserverId = uint64_t;  // never 0, never reused by one player

    enum class Status { empty, loading, ready, failed };

    virtual ~MediaPlayer() = default;

    // ---- the item --------------------------------------------------------------
    // Opens a file (asynchronously: status() is `loading` until it is `ready` or
    // `failed`). Only regular files are opened; a missing, unreadable, special
    // (FIFO, device) or undecodable file fails with an Italian errorText().
    // Loading again replaces the item; rate, volume, device, out point and loop
    // range stay as set.
    virtual void load(const QString& path) = 0;
    virtual QString path() const = 0;
    virtual Status status() const = 0;
    // The Italian reason for `failed` (e.g. "impossibile aprire il filmato «x.mov»: …").
    virtual QString errorText() const = 0;

    // ---- transport -------------------------------------------------------------
    // The rate play() uses (the cue's speed, 0.1 … 4; values outside are clamped).
    virtual void setDefaultRate(double rate) = 0;
    virtual double defaultRate() const = 0;
    // play() = setRate(defaultRate()); pause() = setRate(0).
    virtual void play() = 0;
    virtual void pause() = 0;
    // 0 is paused; a negative rate plays backwards where canPlayReverse().
    // A backend that cannot play backwards takes a negative rate as 0.
    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0;
    virtual bool canPlayReverse() const = 0;
    // Exact seek (no tolerance); allowed while loading (applied once ready).
    virtual void seek(double seconds) = 0;
    // Media time in seconds (the in point before the first frame when seeked).
    virtual double currentTime() const = 0;
    // Known once ready and finite.
    virtual std::optional<double> duration() const = 0;
    // Presentation size; 0 × 0 until known or for sound only.
    virtual QSize pictureSize() const = 0;

    // ---- ranges and end --------------------------------------------------------
    // Forward play stops at this time (paused, last picture kept) and the end
    // observers fire once, as at the end of the file. None: the file's end.
    virtual void setEndTime(std::optional<double> seconds) = 0;
    virtual std::optional<double> endTime() const = 0;
    // Repeats [start, end) for good (no end event). None: no loop.
    virtual void setLoopRange(std::optional<MediaTimeRange> range) = 0;
    virtual std::optional<MediaTimeRange> loopRange() const = 0;
    // Repeat the whole file for good (no end event). Off by default.
    virtual void setLoopWhole(bool on) = 0;
    virtual bool loopWhole() const = 0;
    // On (the default): reaching the end pauses on the last picture. Off: the
    // backend may let the picture go at the end (the engine hides a cleared
    // element itself, so nothing relies on it going).
    virtual void setHoldLastFrame(bool on) = 0;
    virtual bool holdLastFrame() const = 0;

    // ---- sound -----------------------------------------------------------------
    // Linear gain 0 … 1 (clamped); the backend maps it to its own scale.
    virtual void setVolume(double linear) = 0;
    virtual double volume() const = 0;
    virtual void setMuted(bool muted) = 0;
    virtual bool muted() const = 0;
    // Sound-server sink name; none plays on the system default output.
    virtual void setAudioDevice(const std::optional<QString>& deviceId) = 0;
    virtual std::optional<QString> audioDevice() const = 0;

    // ---- observers (main thread; removing an unknown id does nothing) ----------
    // End of the file, or of the end time, while playing forwards.
    virtual ObserverId addEndObserver(std::function<void()> fn) = 0;
    // Fires when playback crosses `seconds` in either direction (not on seeks).
    virtual ObserverId addBoundaryObserver(double seconds, std::function<void()> fn) = 0;
    // Every `interval` seconds while playing (rate not 0), with currentTime().
    virtual ObserverId addPeriodicObserver(double interval, std::function<void(double)> fn) = 0;
    virtual void removeObserver(ObserverId id) = 0;
    // Single callbacks; setting one replaces the previous.
    virtual void setOnStatus(std::function<void(Status)> fn) = 0;       // ready / failed
    virtual void setOnSize(std::function<void(QSize)> fn) = 0;          // pictureSize() changed
    virtual void setOnDuration(std::function<void(std::optional<double>)> fn) = 0;

    // ---- picture ---------------------------------------------------------------
    // Never null; lives as long as the player.
    virtual VideoFrameSource& frameSource() = 0;
};

// Makes players. The application makes one backend (libmpv) at start-up;
// tests use FakeMediaBackend.
class MediaBackend {
public:
    virtual ~MediaBackend() = default;
    // A player for a movie or a sound file; `video` false opens sound only.
    virtual std::unique_ptr<MediaPlayer> createPlayer(bool video = true) = 0;
};

// Clamps a cue's speed to what every player accepts (0.1 … 4; NaN gives 1).
inline double clampedSpeed(double speed) {
    if (!(speed == speed)) return 1.0;
    return speed < 0.1 ? 0.1 : (speed > 4.0 ? 4.0 : speed);
}

}  // namespace zevor
