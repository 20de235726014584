#pragma once
// The test tone: a 1 kHz sine at −18 dBFS on both channels, the left or the right one, made in
// memory and looped without a gap on an audio output until it is stopped. Nothing is written to
// disk: a tone file in the shared temporary folder could be replaced by anyone on the machine.
// Main thread only.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zevor {

class Diagnostics;

// Where the tone sounds. `start` plays `loop` (interleaved stereo float at 48 kHz) round and round
// on the output whose id is `deviceUID` (the default output when none or unknown). It returns the
// reason when it cannot start; a failure later goes to `failed`, on the main thread.
class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    virtual std::optional<QString> start(std::shared_ptr<const std::vector<float>> loop,
                                         const std::optional<QString>& deviceUID,
                                         std::function<void(const QString& reason)> failed) = 0;
    virtual void stop() = 0;
};

// Qt Multimedia's audio sink in pull mode: float samples, 16-bit ones when the device refuses float.
std::unique_ptr<ToneOutput> makeAudioSinkToneOutput();

// A sink that plays into memory: the tests' and the probe's `run`.
class RecordingToneOutput final : public ToneOutput {
public:
    std::optional<QString> start(std::shared_ptr<const std::vector<float>> loop, const std::optional<QString>& deviceUID,
                                 std::function<void(const QString&)> failed) override;
    void stop() override;

    // Pulls `frames` stereo frames as a real sink would, from where the last pull ended.
    std::vector<float> pull(int frames);
    // Makes the next start fail with `reason`; `failLater` reports a failure of the running tone.
    std::optional<QString> refuseNext;
    void failLater(const QString& reason);

    bool running() const { return bool(loop_); }
    const std::optional<QString>& device() const { return device_; }
    int starts() const { return starts_; }

private:
    std::shared_ptr<const std::vector<float>> loop_;
    std::optional<QString> device_;
    std::function<void(const QString&)> failed_;
    size_t position_ = 0;
    int starts_ = 0;
};

class TestTone : public QObject {
    Q_OBJECT
public:
    enum class Channel { both, left, right };
    static constexpr Channel allChannels[] = {Channel::both, Channel::left, Channel::right};
    static constexpr int sampleRate = 48000;
    static constexpr double frequency = 1000;
    static constexpr float peak = 0.12589253f;  // 10^(−18/20)

    static QString label(Channel c);
    static QString key(Channel c);  // "both", "left", "right"
    static std::optional<Channel> fromKey(const QString& key);

    // One second of the channel's tone, interleaved left/right: 1000 whole cycles, so the last
    // frame runs on into the first.
    static std::vector<float> samples(Channel c);
    // `seconds` of it as a RIFF WAVE file of 32-bit float samples, 48 kHz, stereo.
    static QByteArray wav(Channel c, double seconds);

    // `log` none: the shared application log.
    TestTone(ToneOutput& output, Diagnostics* log = nullptr, QObject* parent = nullptr);
    ~TestTone() override;

    // The application's one tone, on Qt Multimedia and the shared log.
    static TestTone& shared();

    const std::optional<Channel>& playing() const { return playing_; }
    // Stops what is playing, then plays the channel on the device (none: the default output).
    void play(Channel c, const std::optional<QString>& deviceUID);
    void stop();

signals:
    void playingChanged();

private:
    void log(const QString& category, const QString& text);
    void failed(quint64 generation, const QString& reason);

    ToneOutput& output_;
    Diagnostics* log_;
    std::optional<Channel> playing_;
    quint64 generation_ = 0;
};

}  // namespace zevor
