#include "calls/audio/CallAudioPlayer.h"

#include "calls/DecodingSlotMedia.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <cmath>

namespace zevor::calls {

// The sink's pull side: reads the ring and nothing else.
class RingReader final : public QIODevice {
public:
    explicit RingReader(std::shared_ptr<AudioRing> ring) : ring_(std::move(ring)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const auto count = size_t(maxSize) / sizeof(float);
        ring_->read(reinterpret_cast<float*>(data), count);
        return qint64(count * sizeof(float));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<AudioRing> ring_;
};

namespace {

QAudioFormat voiceFormat() {
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

}  // namespace

CallAudioPlayer::CallAudioPlayer(std::shared_ptr<DecodingSlotMedia> media)
    : media_(std::move(media)), ring_(std::make_shared<AudioRing>()), reader_(std::make_unique<RingReader>(ring_)) {
    if (media_) media_->addSink(ring_);
    start();
}

CallAudioPlayer::~CallAudioPlayer() { stop(); }

QAudioDevice CallAudioPlayer::device(const std::optional<QString>& uid) {
    if (uid) {
        for (const QAudioDevice& d : QMediaDevices::audioOutputs())
            if (QString::fromUtf8(d.id()) == *uid) return d;
    }
    return QMediaDevices::defaultAudioOutput();
}

void CallAudioPlayer::start() {
    if (sink_) sink_->stop();
    sink_ = std::make_unique<QAudioSink>(device(uid_), voiceFormat());
    // 100 ms. Qt's PulseAudio sink writes whole 20 ms periods and restarts a
    // stream only once its prebuffer (the buffer less one request) is full:
    // with a buffer of one or two periods it never got there and the guest
    // was silent.
    sink_->setBufferSize(qsizetype(48000 * sizeof(float) / 10));
    sink_->setVolume(volume_);
    ++starts_;
    // A sink that cannot start stays silent; nothing is reported.
    sink_->start(reader_.get());
}

void CallAudioPlayer::setOutputDeviceUID(const std::optional<QString>& uid) {
    if (uid == uid_ || stopped_) return;
    uid_ = uid;
    start();
}

void CallAudioPlayer::setVolume(double v) {
    if (stopped_ || std::abs(v - volume_) <= 0.001) return;
    volume_ = v;
    ++volumeChanges_;
    if (sink_) sink_->setVolume(v);
}

void CallAudioPlayer::stop() {
    if (stopped_) return;
    stopped_ = true;
    if (media_) media_->removeSink(ring_);
    if (sink_) sink_->stop();
    sink_.reset();
}

}  // namespace zevor::calls
