#include "audio/AudioInputStream.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zevor {

namespace {
// A source that delivers nothing for this long is taken as lost.
constexpr int kSilentDeviceMs = 2000;

QString text(QAudio::Error e) {
    switch (e) {
    case QAudio::OpenError: return QStringLiteral("il dispositivo non si apre");
    case QAudio::IOError: return QStringLiteral("errore di lettura dal dispositivo");
    case QAudio::UnderrunError: return QStringLiteral("dati audio interrotti");
    case QAudio::FatalError: return QStringLiteral("il dispositivo non è più disponibile");
    default: return QStringLiteral("errore del dispositivo");
    }
}
}  // namespace

class CaptureWorker final : public QObject {
public:
    CaptureWorker(QAudioDevice device, bool missing, int channel, bool all, AudioInputStream::Handlers h)
        : device_(std::move(device)), missing_(missing), channel_(channel), all_(all), h_(std::move(h)) {}

    void open() {
        if (missing_) return fail(QStringLiteral("dispositivo non trovato"));
        const QAudioFormat preferred = device_.preferredFormat();
        const int channels = std::max(device_.maximumChannelCount(), 0);
        if (device_.isNull() || channels < 1) return fail(QStringLiteral("nessun canale d'ingresso"));
        QAudioFormat format;
        format.setSampleRate(preferred.sampleRate() > 0 ? preferred.sampleRate() : 48000);
        format.setChannelCount(preferred.channelCount() > 0 ? preferred.channelCount() : channels);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device_.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);
        if (format.sampleRate() <= 0 || format.channelCount() < 1)
            return fail(QStringLiteral("nessun canale d'ingresso"));
        format_ = format;
        source_ = new QAudioSource(device_, format, this);
        source_->setBufferSize(int(AudioInputStream::kBlockFrames) * format.bytesPerFrame() * 4);
        QObject::connect(source_, &QAudioSource::stateChanged, this, [this](QAudio::State s) {
            if (s == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError) fail(text(source_->error()));
        });
        io_ = source_->start();
        if (!io_ || source_->error() != QAudio::NoError) return fail(text(source_ ? source_->error() : QAudio::OpenError));
        QObject::connect(io_, &QIODevice::readyRead, this, [this] { read(); });
        watchdog_ = new QTimer(this);
        watchdog_->setInterval(kSilentDeviceMs);
        QObject::connect(watchdog_, &QTimer::timeout, this, [this] {
            if (!gotData_) fail(QStringLiteral("il dispositivo non invia dati"));
            gotData_ = false;
        });
        watchdog_->start();
        const int n = format.channelCount();
        AudioInputStream::Format f;
        f.sampleRate = format.sampleRate();
        f.deviceChannels = n;
        f.channel = all_ ? -1 : std::clamp(channel_, 0, n - 1);
        channel_ = f.channel;
        if (h_.started) h_.started(f);
    }

    void close() {
        done_ = true;
        if (watchdog_) watchdog_->stop();
        if (source_) {
            source_->disconnect(this);
            source_->stop();
            delete source_;
            source_ = nullptr;
            io_ = nullptr;
        }
    }

private:
    void fail(const QString& reason) {
        if (done_) return;
        close();
        if (h_.failed) h_.failed(reason);
    }

    void read() {
        if (done_ || !io_) return;
        const int frameBytes = format_.bytesPerFrame();
        const int n = format_.channelCount();
        const bool isFloat = format_.sampleFormat() == QAudioFormat::Float;
        for (;;) {
            const qint64 available = io_->bytesAvailable();
            if (available < frameBytes) break;
            const qint64 frames = std::min<qint64>(available / frameBytes, qint64(AudioInputStream::kBlockFrames));
            raw_.resize(size_t(frames * frameBytes));
            const qint64 got = io_->read(raw_.data(), frames * frameBytes);
            if (got < frameBytes) break;
            gotData_ = true;
            const size_t count = size_t(got / frameBytes);
            const size_t outChannels = channel_ < 0 ? size_t(n) : 1;
            out_.resize(count * outChannels);
            for (size_t i = 0; i < count; ++i) {
                for (size_t c = 0; c < outChannels; ++c) {
                    const size_t src = i * size_t(n) + (channel_ < 0 ? c : size_t(channel_));
                    float v;
                    if (isFloat) std::memcpy(&v, raw_.data() + src * 4, 4);
                    else {
                        int16_t s;
                        std::memcpy(&s, raw_.data() + src * 2, 2);
                        v = float(s) / 32768.0f;
                    }
                    out_[i * outChannels + c] = v;
                }
            }
            if (h_.samples) h_.samples(out_.data(), count, int(outChannels));
            if (done_) return;
        }
    }

    QAudioDevice device_;
    bool missing_;
    int channel_;
    bool all_;
    AudioInputStream::Handlers h_;
    QAudioFormat format_;
    QAudioSource* source_ = nullptr;
    QIODevice* io_ = nullptr;
    QTimer* watchdog_ = nullptr;
    bool gotData_ = false;
    bool done_ = false;
    std::vector<char> raw_;
    std::vector<float> out_;
};

struct AudioInputStream::Impl {
    QString uid;
    int channel = 0;
    bool all = false;
    Handlers handlers;
    QThread thread;
    CaptureWorker* worker = nullptr;
};

AudioInputStream::AudioInputStream(QString deviceUid, int channel, bool allChannels, Handlers handlers)
    : d_(std::make_unique<Impl>()) {
    d_->uid = std::move(deviceUid);
    d_->channel = channel;
    d_->all = allChannels;
    d_->handlers = std::move(handlers);
    d_->thread.setObjectName(QStringLiteral("audio-input"));
}

AudioInputStream::~AudioInputStream() {
    if (d_->worker) {
        QMetaObject::invokeMethod(d_->worker, [w = d_->worker] { w->close(); delete w; }, Qt::BlockingQueuedConnection);
        d_->worker = nullptr;
    }
    d_->thread.quit();
    d_->thread.wait();
}

void AudioInputStream::start() {
    if (d_->worker) return;
    QAudioDevice device;
    if (d_->uid.isEmpty()) device = QMediaDevices::defaultAudioInput();
    else {
        for (const QAudioDevice& candidate : QMediaDevices::audioInputs())
            if (QString::fromUtf8(candidate.id()) == d_->uid) device = candidate;
    }
    const bool missing = !d_->uid.isEmpty() && device.isNull();
    d_->worker = new CaptureWorker(device, missing, d_->channel, d_->all, d_->handlers);
    d_->worker->moveToThread(&d_->thread);
    d_->thread.start();
    QMetaObject::invokeMethod(d_->worker, [w = d_->worker] { w->open(); }, Qt::QueuedConnection);
}

}  // namespace zevor
