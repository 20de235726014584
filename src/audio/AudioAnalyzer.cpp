/*
 * Feeds captured audio through the gatherer and the analysis on the capture thread and leaves the
 * maxima in the snapshot, where take() collects them from the main thread. Start and failure
 * notices go to the main thread as calls queued on context_, so the handlers run there.
 */
#include "audio/AudioAnalyzer.h"

#include "audio/AudioInputStream.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace zevor {

namespace {

class StreamAnalyzer final : public AnalysisInput {
public:
    StreamAnalyzer(const QString& uid, Handlers handlers) : handlers_(std::move(handlers)) {
        QPointer<QObject> main(&context_);
        auto* self = this;
        auto fail = [main, self](const QString& reason) {
            QMetaObject::invokeMethod(main.data(), [self, reason] {
                if (self->handlers_.failed) self->handlers_.failed(reason);
            }, Qt::QueuedConnection);
        };
        AudioInputStream::Handlers h;
        // The rate is written and read on the capture thread only.
        h.started = [this, main, self, fail](const AudioInputStream::Format& f) {
            if (!(f.sampleRate > 0) || f.deviceChannels <= 0) {
                // With a zero rate the sample handler drops whatever follows.
                rate_ = 0;
                fail(QStringLiteral("nessun canale d'ingresso"));
                return;
            }
            rate_ = f.sampleRate;
            // Made only once the device's format is known, because the gatherer's buffer is sized
            // by the channel count.
            gatherer_.emplace(f.channel < 0 ? f.deviceChannels : 1);
            QMetaObject::invokeMethod(main.data(), [self] {
                if (self->handlers_.listening) self->handlers_.listening();
            }, Qt::QueuedConnection);
        };
        h.samples = [this](const float* s, size_t frames, int channels) {
            // The gatherer copies by its own channel count, so a block with another count would be
            // cut at the wrong frame boundaries.
            if (!(rate_ > 0) || !gatherer_ || channels != gatherer_->channels()) return;
            gatherer_->feed(s, frames, [this](const float* block, size_t n, int ch) {
                snapshot_.merge(analysis_.analyze(block, n, ch, rate_));
            });
        };
        h.failed = fail;
        // Created and started last, because its thread uses the members set up before it. With all
        // channels requested, the channel argument 0 has no effect.
        stream_ = std::make_unique<AudioInputStream>(uid, 0, true, std::move(h));
        stream_->start();
    }
    ~StreamAnalyzer() override {
        // The capture thread ends first; calls posted to the context go with it.
        stream_.reset();
    }
    AudioLevels take() override { return snapshot_.take(); }

private:
    Handlers handlers_;
    QObject context_;
    AudioAnalysis analysis_;
    LevelsSnapshot snapshot_;
    double rate_ = 0;
    std::optional<BlockGatherer> gatherer_;  // capture thread only
    std::unique_ptr<AudioInputStream> stream_;
};

}  // namespace

// Each call of the returned factory starts a separate capture at once, from the constructor.
AnalysisInputFactory audioAnalyzers() {
    return [](const QString& uid, AnalysisInput::Handlers handlers) -> std::unique_ptr<AnalysisInput> {
        return std::make_unique<StreamAnalyzer>(uid, std::move(handlers));
    };
}

}  // namespace zevor
