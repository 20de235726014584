/*
 * Turns Qt Multimedia devices into camera streams and live sound. Camera ids listed by the backend
 * are looked up again in open(), which starts a stream whose frames go through deliverVideoFrame()
 * to the caller's sink. Sound takes a separate path: each readyRead of the input copies the
 * waiting bytes to the current output, which can be swapped while the input keeps running. Guest
 * voices come from a supplied function, with a silent object as fallback.
 */
#include "media/qt/QtCapture.h"

#include "media/qt/CaptureFormats.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

namespace zevor::media {

namespace {

// Runs one camera from construction to destruction. The handlers hold copies of the sink's
// functions and no pointer to this object. They are connected before start(), so an early frame or
// error is not missed. The frame handler is a direct connection, so the sink is called on
// whichever thread emits the frame.
class CameraStream final : public CaptureStream {
public:
    CameraStream(const QCameraDevice& device, CaptureSink sink) : sink_(std::move(sink)) {
        camera_ = std::make_unique<QCamera>(device);
        video_ = std::make_unique<QVideoSink>();
        session_.setCamera(camera_.get());
        session_.setVideoSink(video_.get());
        QObject::connect(video_.get(), &QVideoSink::videoFrameChanged, video_.get(),
                         [sink = sink_](const QVideoFrame& f) { deliverVideoFrame(f, sink); }, Qt::DirectConnection);
        auto ended = sink_.ended;
        QObject::connect(camera_.get(), &QCamera::errorOccurred, camera_.get(), [ended](QCamera::Error e, const QString&) {
            if (e != QCamera::NoError) ended();
        });
        camera_->start();
    }
    ~CameraStream() override {
        camera_->stop();
        session_.setVideoSink(nullptr);
    }

private:
    CaptureSink sink_;
    QMediaCaptureSession session_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QVideoSink> video_;
};

// Cameras and capture cards only: the media backend also offers other
// programs' PipeWire streams as cameras, which come as "pipewire:" sources,
// and opening them here would wait on the main thread for a link.
bool isDeviceNode(const QCameraDevice& d) { return d.id().startsWith("/dev/video"); }

// Compares ids as UTF-8 text, the same form the device lists hand out, and returns a copy of the
// first match.
std::optional<QAudioDevice> findDevice(const QList<QAudioDevice>& list, const QString& id) {
    for (const auto& d : list)
        if (QString::fromUtf8(d.id()) == id) return d;
    return std::nullopt;
}

}  // namespace

void deliverVideoFrame(const QVideoFrame& f, const CaptureSink& sink) {
    if (sink.wanted && !sink.wanted()) return;
    QImage img;
    // Past 8192 a side the conversion alone would take a large allocation.
    if (f.isValid() && f.width() <= 8192 && f.height() <= 8192) img = f.toImage();
    // The three 32-bit formats pass through untouched; another one, such as RGBA8888, is
    // converted, so the sink meets no fourth layout.
    if (!img.isNull() && img.format() != QImage::Format_ARGB32 && img.format() != QImage::Format_RGB32 &&
        img.format() != QImage::Format_ARGB32_Premultiplied)
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A sink that has wanted() has just said yes, so it gets the null picture as its answer; one
    // without it is not called. A frame 10000 wide ends here as null.
    if (img.isNull() && !sink.wanted) return;
    sink.frame(std::move(img));
}

// One usable format is enough: a list of SamplerRect and NV12 passes, SamplerRect alone does not.
bool anyConvertible(const QList<QVideoFrameFormat::PixelFormat>& formats) {
    return std::any_of(formats.begin(), formats.end(), [](QVideoFrameFormat::PixelFormat f) {
        // The two sampler formats are GPU textures, never read back here.
        return f != QVideoFrameFormat::Format_Invalid && f != QVideoFrameFormat::Format_SamplerExternalOES &&
               f != QVideoFrameFormat::Format_SamplerRect;
    });
}

bool offersConvertibleFormat(const QCameraDevice& device) {
    QList<QVideoFrameFormat::PixelFormat> formats;
    for (const QCameraFormat& f : device.videoFormats()) formats.push_back(f.pixelFormat());
    return anyConvertible(formats);
}

// The handler reads onDevicesChanged when a signal arrives, so the callback may be set after
// construction or left empty.
QtCaptureBackend::QtCaptureBackend(QObject* parent) : QObject(parent), devices_(new QMediaDevices(this)) {
    auto changed = [this] {
        if (onDevicesChanged) onDevicesChanged();
    };
    // Queued: the first device listing may announce a change from inside
    // itself, and listing again from there would lock up.
    connect(devices_, &QMediaDevices::videoInputsChanged, this, changed, Qt::QueuedConnection);
    connect(devices_, &QMediaDevices::audioInputsChanged, this, changed, Qt::QueuedConnection);
}

QtCaptureBackend::~QtCaptureBackend() = default;

std::vector<LiveSourceInfo> QtCaptureBackend::videoDevices() const {
    std::vector<LiveSourceInfo> out;
    for (const auto& d : QMediaDevices::videoInputs())
        if (isDeviceNode(d)) out.push_back({QString::fromUtf8(d.id()), d.description(), QStringLiteral("V4L2")});
    return out;
}

std::vector<LiveAudioSourceInfo> QtCaptureBackend::audioDevices() const {
    std::vector<LiveAudioSourceInfo> out;
    for (const auto& d : QMediaDevices::audioInputs()) out.push_back({QString::fromUtf8(d.id()), d.description()});
    return out;
}

// Looks the id up in the present device list, with the same filter as videoDevices(), so a camera
// unplugged since the listing gives null.
std::unique_ptr<CaptureStream> QtCaptureBackend::open(const QString& deviceID, CaptureSink sink) {
    for (const auto& d : QMediaDevices::videoInputs())
        if (isDeviceNode(d) && QString::fromUtf8(d.id()) == deviceID) {
            // A stream of frames nothing here can read would look like a camera that shows nothing.
            if (!offersConvertibleFormat(d)) return nullptr;
            return std::make_unique<CameraStream>(d, std::move(sink));
        }
    return nullptr;
}

// Input and output share one format, so pump() can pass bytes on without converting them.
struct CaptureLiveAudio::Impl {
    QAudioDevice input;
    QAudioFormat format;
    std::unique_ptr<QAudioSource> source;
    std::unique_ptr<QAudioSink> sink;
    QPointer<QIODevice> in;
    QPointer<QIODevice> out;
    qint64 moved = 0;

    void openSink(const std::optional<QString>& uid, double volume) {
        if (sink) sink->stop();
        QAudioDevice device = QMediaDevices::defaultAudioOutput();
        // An id that matches no output leaves the default output in place, so the sound still has
        // somewhere to go.
        if (uid)
            if (auto d = findDevice(QMediaDevices::audioOutputs(), *uid)) device = *d;
        sink = std::make_unique<QAudioSink>(device, format);
        sink->setVolume(float(volume));
        out = sink->start();
    }
    // The input is emptied even while there is no output, so old sound does not pile up and play
    // late.
    void pump() {
        if (!in) return;
        const QByteArray data = in->readAll();
        if (out && !data.isEmpty()) moved += out->write(data);
    }
};

CaptureLiveAudio::CaptureLiveAudio() : d_(std::make_unique<Impl>()) {}

std::unique_ptr<CaptureLiveAudio> CaptureLiveAudio::open(const QString& inputID) {
    auto dev = findDevice(QMediaDevices::audioInputs(), inputID);
    if (!dev) return nullptr;
    std::unique_ptr<CaptureLiveAudio> a(new CaptureLiveAudio);
    a->d_->input = *dev;
    QAudioFormat f = dev->preferredFormat();
    // When the device names no usable format, 48000 Hz stereo Int16 is tried: 4 bytes a frame,
    // 192000 bytes a second.
    if (!f.isValid()) {
        f.setSampleRate(48000);
        f.setChannelCount(2);
        f.setSampleFormat(QAudioFormat::Int16);
    }
    a->d_->format = f;
    a->d_->source = std::make_unique<QAudioSource>(*dev, f);
    a->d_->in = a->d_->source->start();
    // Leaving here destroys the half-built object, whose stop() must cope with a sink that was not
    // made yet.
    if (!a->d_->in || a->d_->source->error() != QAudio::NoError) return nullptr;
    a->d_->openSink(std::nullopt, 0);
    Impl* d = a->d_.get();
    // The source is the connection's context, so the handler with its bare pointer goes when
    // stop() destroys the source.
    QObject::connect(a->d_->in, &QIODevice::readyRead, a->d_->source.get(), [d] { d->pump(); });
    return a;
}

CaptureLiveAudio::~CaptureLiveAudio() { stop(); }

// The same id again returns early, since reopening would interrupt the sound. The new sink is
// given the current volume because a fresh one starts at full. After stop() the choice is only
// remembered.
void CaptureLiveAudio::setOutputDeviceUID(const std::optional<QString>& uid) {
    if (uid == output_) return;
    output_ = uid;
    if (d_->source) d_->openSink(output_, volume_);
}

void CaptureLiveAudio::setVolume(double v) {
    v = std::clamp(v, 0.0, 1.0);
    // Compared with the last applied value, so small steps still add up: from 0.5, 0.5004 and
    // 0.5008 are skipped, then 0.5012 is applied.
    if (std::abs(v - volume_) <= 0.001) return;
    volume_ = v;
    if (d_->sink) d_->sink->setVolume(float(v));
}

// Can be called repeatedly, as the destructor does after an explicit stop. The object cannot be
// restarted, but its volume, output choice and byte count stay readable.
void CaptureLiveAudio::stop() {
    if (d_->source) d_->source->stop();
    if (d_->sink) d_->sink->stop();
    d_->source.reset();
    d_->sink.reset();
}

qint64 CaptureLiveAudio::bytesMoved() const { return d_->moved; }

std::unique_ptr<LiveAudio> QtLiveAudioFactory::openCapture(const QString& sourceID) {
    return CaptureLiveAudio::open(sourceID);
}

namespace {

// Keeps the output and volume it is given, so callers read back what they set although nothing
// plays.
class SilentVoice final : public LiveAudio {
public:
    void setOutputDeviceUID(const std::optional<QString>& uid) override { uid_ = uid; }
    std::optional<QString> outputDeviceUID() const override { return uid_; }
    void setVolume(double v) override { volume_ = v; }
    double volume() const override { return volume_; }
    void stop() override {}

private:
    std::optional<QString> uid_;
    double volume_ = 0;
};

}  // namespace

// A missing function and one that returns null both end in a SilentVoice, so the caller always
// gets an object.
std::unique_ptr<LiveAudio> QtLiveAudioFactory::openCall(int slot) {
    if (openCall_)
        if (auto voice = openCall_(slot)) return voice;
    return std::make_unique<SilentVoice>();
}

}  // namespace zevor::media
