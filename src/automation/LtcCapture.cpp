/*
 * Joins an audio input stream to a timecode decoder and carries the results to the main thread.
 * Samples are decoded where the stream delivers them; each frame, the start and a failure are then
 * posted as queued calls to a context object owned by the capture. That object's life bounds the
 * posted calls, so the capture has to be built and destroyed on the main thread.
 */
#include "automation/LtcCapture.h"

#include "audio/AudioInputStream.h"
#include "automation/LtcDecoder.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <optional>

namespace zevor {

namespace {

class AudioLtcCapture final : public LtcCapture {
public:
    AudioLtcCapture(const QString& uid, int channel, Handlers handlers) : handlers_(std::move(handlers)) {
        // The posted calls use the bare self pointer. They may do so because they are delivered
        // through context_, a member of the same object: once it is gone, Qt discards what is
        // still queued for it.
        QPointer<QObject> main(&context_);
        auto* self = this;
        AudioInputStream::Handlers h;
        // The decoder is made on the capture thread when the rate is known,
        // and used only there.
        h.started = [this, main, self](const AudioInputStream::Format& f) {
            decoder_.emplace(f.sampleRate);
            decoder_->setOnFrame([main, self](const Timecode& t, int64_t) {
                // The timecode is captured by value, since the decoder's own one ends with its
                // callback.
                QMetaObject::invokeMethod(main.data(), [self, t] {
                    if (self->handlers_.frame) self->handlers_.frame(t);
                }, Qt::QueuedConnection);
            });
            QMetaObject::invokeMethod(main.data(), [self] {
                if (self->handlers_.listening) self->handlers_.listening();
            }, Qt::QueuedConnection);
        };
        h.samples = [this](const float* s, size_t frames, int) {
            // Samples that come before the rate is known have no decoder and are dropped.
            if (decoder_) decoder_->feed(s, frames);
        };
        h.failed = [main, self](const QString& reason) {
            QMetaObject::invokeMethod(main.data(), [self, reason] {
                if (self->handlers_.failed) self->handlers_.failed(reason);
            }, Qt::QueuedConnection);
        };
        stream_ = std::make_unique<AudioInputStream>(uid, channel, false, std::move(h));
        stream_->start();
    }
    ~AudioLtcCapture() override {
        // Stops the capture thread first; then the posted calls, tied to the
        // context, are dropped with it.
        stream_.reset();
    }

private:
    Handlers handlers_;
    // Declared after handlers_, so it is destroyed first and no queued call can find the handlers
    // gone.
    QObject context_;
    std::optional<LtcDecoder> decoder_;
    std::unique_ptr<AudioInputStream> stream_;
};

}  // namespace

LtcCaptureFactory audioLtcCaptures() {
    return [](const QString& uid, int channel, LtcCapture::Handlers handlers) -> std::unique_ptr<LtcCapture> {
        return std::make_unique<AudioLtcCapture>(uid, channel, std::move(handlers));
    };
}

}  // namespace zevor
