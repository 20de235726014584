// The test tone on Qt Multimedia: a pull-mode sink that reads the one-second loop round and round,
// so the seam is never waited for and never fed twice.
#include "checks/TestTone.h"
#include "checks/Texts.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zevor {

namespace {

// Serves the shared loop as an endless stream of interleaved stereo, converting to 16 bits on the
// way out when asked. It keeps a share of the samples, so the caller may drop its own.
class LoopReader final : public QIODevice {
public:
    LoopReader(std::shared_ptr<const std::vector<float>> loop, bool int16) : loop_(std::move(loop)), int16_(int16) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // There is no end to the data, so a constant 65536 bytes is reported as ready.
    qint64 bytesAvailable() const override { return 1 << 16; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const size_t bytesPerSample = int16_ ? 2 : 4;
        // With floats, a request of 4099 bytes gives 4099 / 8 = 512 frames, so 1024 samples and
        // 4096 bytes; the rest is left unfilled.
        const size_t count = (size_t(maxSize) / (bytesPerSample * 2)) * 2;  // whole frames only
        for (size_t n = 0; n < count; ++n) {
            const float v = (*loop_)[position_];
            // The position survives between calls and counts samples, not frames, so the next read
            // goes on exactly where this one ended, across the seam too.
            position_ = (position_ + 1) % loop_->size();
            if (int16_) {
                // Clamping comes first, as a sample beyond full scale would not fit 16 bits. A
                // value of 0.5 becomes 16384, and -1 becomes -32767.
                const auto s = qint16(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
                std::memcpy(data + n * 2, &s, 2);
            } else {
                std::memcpy(data + n * 4, &v, 4);
            }
        }
        return qint64(count * bytesPerSample);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<const std::vector<float>> loop_;
    bool int16_;
    size_t position_ = 0;
};

QAudioFormat toneFormat(QAudioFormat::SampleFormat sample) {
    QAudioFormat f;
    f.setSampleRate(TestTone::sampleRate);
    f.setChannelCount(2);
    f.setChannelConfig(QAudioFormat::ChannelConfigStereo);
    f.setSampleFormat(sample);
    return f;
}

QString reasonOf(QAudio::Error e) {
    switch (e) {
    case QAudio::OpenError: return checkTexts::sinkOpenFailed;
    case QAudio::UnderrunError: return checkTexts::sinkUnderrun;
    default: return checkTexts::sinkStopped;
    }
}

class AudioSinkToneOutput final : public ToneOutput {
public:
    ~AudioSinkToneOutput() override { stop(); }

    std::optional<QString> start(std::shared_ptr<const std::vector<float>> loop, const std::optional<QString>& uid,
                                 std::function<void(const QString&)> failed) override {
        // A second start replaces the tone that is playing.
        stop();
        QAudioDevice device;
        if (uid) {
            for (const QAudioDevice& d : QMediaDevices::audioOutputs())
                if (QString::fromUtf8(d.id()) == *uid) device = d;
        }
        // Reached with no uid, and also when the uid matches no present output.
        if (device.isNull()) device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return checkTexts::noAudioOutput;
        QAudioFormat format = toneFormat(QAudioFormat::Float);
        // Float is preferred; 16-bit integers are the fallback, and the reader is told which one
        // won.
        if (!device.isFormatSupported(format)) format = toneFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) return checkTexts::formatRefused;
        reader_ = std::make_unique<LoopReader>(std::move(loop), format.sampleFormat() == QAudioFormat::Int16);
        sink_ = std::make_unique<QAudioSink>(device, format);
        sink_->setVolume(1.0);  // the tone's level is its own: no master, no mixer
        QAudioSink* sink = sink_.get();
        // The sink is also the context object, so the connection ends with it. The lambda holds
        // its own copy of the callback.
        QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink, failed](QAudio::State state) {
            if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) failed(reasonOf(sink->error()));
        });
        sink_->start(reader_.get());
        if (sink_->error() != QAudio::NoError) {
            const QString reason = reasonOf(sink_->error());
            stop();
            return reason;
        }
        return std::nullopt;
    }

    void stop() override {
        if (sink_) {
            // Disconnecting first keeps a deliberate stop from reaching the failure callback.
            QObject::disconnect(sink_.get(), nullptr, nullptr, nullptr);
            sink_->stop();
        }
        // The sink pulls from the reader through a plain pointer, so it has to go first.
        sink_.reset();
        reader_.reset();
    }

private:
    std::unique_ptr<LoopReader> reader_;
    std::unique_ptr<QAudioSink> sink_;
};

}  // namespace

std::unique_ptr<ToneOutput> makeAudioSinkToneOutput() { return std::make_unique<AudioSinkToneOutput>(); }

}  // namespace zevor
