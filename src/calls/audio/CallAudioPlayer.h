#pragma once
// A guest's voice on one audio output: the player's own ring, fed by the
// slot's media, pulled by a QAudioSink (48 kHz mono float, 100 ms of
// buffer). Silent until its first volume. Main thread, but for the pull.

#include "calls/AudioRing.h"
#include "playback/LiveAudio.h"

#include <QAudioDevice>

#include <memory>
#include <optional>

class QAudioSink;

namespace zevor::calls {

class DecodingSlotMedia;
class RingReader;

class CallAudioPlayer final : public LiveAudio {
public:
    explicit CallAudioPlayer(std::shared_ptr<DecodingSlotMedia> media);
    ~CallAudioPlayer() override;

    void setOutputDeviceUID(const std::optional<QString>& uid) override;
    std::optional<QString> outputDeviceUID() const override { return uid_; }
    void setVolume(double v) override;
    double volume() const override { return volume_; }
    void stop() override;

    // The output whose id is `uid`, the default output otherwise.
    static QAudioDevice device(const std::optional<QString>& uid);
    const std::shared_ptr<AudioRing>& ring() const { return ring_; }
    int starts() const { return starts_; }
    int volumeChanges() const { return volumeChanges_; }

private:
    void start();

    std::shared_ptr<DecodingSlotMedia> media_;
    std::shared_ptr<AudioRing> ring_;
    std::unique_ptr<RingReader> reader_;
    std::unique_ptr<QAudioSink> sink_;
    std::optional<QString> uid_;
    double volume_ = 0;
    int starts_ = 0;
    int volumeChanges_ = 0;
    bool stopped_ = false;
};

}  // namespace zevor::calls
