#pragma once
// One audio input of the sound server (PulseAudio, or PipeWire through its
// PulseAudio service), captured on a thread of its own: float samples of one
// channel, or of all channels interleaved, in blocks of at most 1024 frames.
// The LTC reader uses it, and any later analysis of an input.

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace zevor {

class AudioInputStream {
public:
    struct Format {
        double sampleRate = 0;
        int deviceChannels = 0;
        int channel = -1;  // the channel delivered (held to the device's), -1 for all
    };
    // Every handler runs on the capture thread; none runs once the stream is destroyed.
    struct Handlers {
        std::function<void(const Format&)> started;
        // `frames` frames of `channels` interleaved floats (1 when one channel was chosen).
        std::function<void(const float* samples, size_t frames, int channels)> samples;
        // The input could not be opened or was lost; an Italian text. Nothing follows it.
        std::function<void(const QString& reason)> failed;
    };
    static constexpr size_t kBlockFrames = 1024;

    // `deviceUid` empty: the system's default input. `channel` below 0 with
    // `allChannels` false is held to 0, beyond the last to the last.
    AudioInputStream(QString deviceUid, int channel, bool allChannels, Handlers handlers);
    ~AudioInputStream();
    AudioInputStream(const AudioInputStream&) = delete;
    AudioInputStream& operator=(const AudioInputStream&) = delete;

    // Opens the input on the capture thread and returns at once.
    void start();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace zevor
