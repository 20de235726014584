/*
 * Carries input samples to the sender: the input's callback copies each block onto the queue,
 * whose thread encodes it and sends every whole payload behind a kind byte.
 */
#include "calls/audio/ReturnAudioCapture.h"

#include "audio/AudioInputStream.h"

#include <atomic>
#include <vector>

namespace zevor::calls {

ReturnAudioCapture::ReturnAudioCapture(QString uid, std::function<void(const QByteArray&)> send)
    : send_(std::move(send)), running_(std::make_shared<std::atomic<bool>>(false)), queue_("dorbel.call.return") {
    encoder_.onPayload = [this](const QByteArray& payload) {
        if (!send_) return;
        QByteArray message;
        message.reserve(payload.size() + 1);
        message.append(kReturnAudioKind);
        message.append(payload);
        send_(message);
    };
    if (uid.isEmpty()) return;
    // Set before start(), so a failure reported during it is not overwritten.
    running_->store(true);
    auto running = running_;
    AudioInputStream::Handlers handlers;
    handlers.samples = [this](const float* samples, size_t frames, int channels) {
        std::vector<float> block(samples, samples + frames * size_t(channels));
        queue_.post([this, block = std::move(block), frames, channels] {
            // Until the started handler has stored a rate this is 0, and feed() drops the block.
            encoder_.feed(block.data(), frames, channels, rate_.load());
        });
    };
    handlers.started = [this](const AudioInputStream::Format& format) { rate_.store(format.sampleRate); };
    handlers.failed = [running](const QString&) { running->store(false); };
    input_ = std::make_unique<AudioInputStream>(uid, -1, true, std::move(handlers));
    input_->start();
}

// Without the input nothing new is posted; queue_ then runs what is left while encoder_ and send_
// still exist.
ReturnAudioCapture::~ReturnAudioCapture() { input_.reset(); }

bool ReturnAudioCapture::running() const { return running_->load(); }

}  // namespace zevor::calls
