/*
 * Builds one second of stereo sine, hands it to a ToneOutput to be looped and tracks which channel
 * is sounding. play() goes through stop() first, so each tone starts from rest; the samples then
 * go to the output together with a callback that leads back to failed(). generation_ ties that
 * callback to its tone: play(), stop() and an accepted failure raise it, so a late report falls
 * through. RecordingToneOutput takes the same calls, but gives the samples out through pull().
 */
#include "checks/TestTone.h"

#include "checks/Texts.h"
#include "control/Diagnostics.h"

#include <QPointer>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace zevor {

QString TestTone::label(Channel c) {
    switch (c) {
    case Channel::both: return checkTexts::toneBoth;
    case Channel::left: return checkTexts::toneLeft;
    case Channel::right: return checkTexts::toneRight;
    }
    return {};
}

QString TestTone::key(Channel c) {
    switch (c) {
    case Channel::both: return QStringLiteral("both");
    case Channel::left: return QStringLiteral("left");
    case Channel::right: return QStringLiteral("right");
    }
    return {};
}

// Compares with what key() returns, so the two cannot drift apart. The match is exact: "Left" or
// an empty string gives none.
std::optional<TestTone::Channel> TestTone::fromKey(const QString& k) {
    for (Channel c : allChannels)
        if (key(c) == k) return c;
    return std::nullopt;
}

// One cycle takes 48 frames (48000 / 1000), so frame 12 is the crest and holds 0.12589. A silent
// side is written as 0, which keeps two samples in each frame.
std::vector<float> TestTone::samples(Channel c) {
    std::vector<float> out(size_t(sampleRate) * 2);
    for (int i = 0; i < sampleRate; ++i) {
        const float v = float(std::sin(2 * std::numbers::pi * frequency * i / sampleRate)) * peak;
        out[size_t(i) * 2] = c == Channel::right ? 0.0f : v;
        out[size_t(i) * 2 + 1] = c == Channel::left ? 0.0f : v;
    }
    return out;
}

QByteArray TestTone::wav(Channel c, double seconds) {
    const std::vector<float> loop = samples(c);
    // Half a second gives 24000 frames and 192000 data bytes. A zero, negative or non-finite
    // length gives no frames, only the 44 header bytes.
    const qint64 frames = std::isfinite(seconds) && seconds > 0 ? qint64(std::llround(seconds * sampleRate)) : 0;
    const quint32 dataBytes = quint32(frames * 2 * 4);
    QByteArray out;
    out.reserve(qsizetype(44) + qsizetype(dataBytes));
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The size leaves out the RIFF tag and itself: 4 bytes of WAVE, 24 of the fmt chunk and 8 of
    // the data header make 36.
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(sampleRate);
    u32(sampleRate * 2 * 4);
    u16(8);
    u16(32);
    out.append("data");
    u32(dataBytes);
    for (qint64 f = 0; f < frames; ++f) {
        const size_t i = size_t(f % sampleRate) * 2;
        for (int ch = 0; ch < 2; ++ch) {
            char b[4];
            qToLittleEndian(loop[i + size_t(ch)], b);
            out.append(b, 4);
        }
    }
    return out;
}

TestTone::TestTone(ToneOutput& output, Diagnostics* log, QObject* parent)
    : QObject(parent), output_(output), log_(log) {}

TestTone::~TestTone() { output_.stop(); }

TestTone& TestTone::shared() {
    // Declared before the tone, so it is destroyed after it: the tone's destructor still calls
    // stop() on it.
    static std::unique_ptr<ToneOutput> output = makeAudioSinkToneOutput();
    static TestTone tone(*output);
    return tone;
}

void TestTone::log(const QString& category, const QString& text) {
    (log_ ? *log_ : Diagnostics::shared()).log(category, text);
}

void TestTone::play(Channel c, const std::optional<QString>& deviceUID) {
    stop();
    const quint64 generation = ++generation_;
    auto loop = std::make_shared<const std::vector<float>>(samples(c));
    // The guarded pointer covers a report that comes after this object is gone, the generation one
    // that comes after the tone was replaced.
    QPointer<TestTone> self(this);
    const auto refused = output_.start(std::move(loop), deviceUID, [self, generation](const QString& reason) {
        if (self) self->failed(generation, reason);
    });
    if (refused) {
        output_.stop();
        log(checkTexts::errorCategory, checkTexts::toneFailed(*refused));
        return;
    }
    playing_ = c;
    emit playingChanged();
    log(checkTexts::logCategory, checkTexts::tonePlaying(label(c)));
}

void TestTone::stop() {
    // Raised before the output stops, so a failure reported during the stop is already out of
    // date.
    ++generation_;
    output_.stop();
    if (!playing_) return;
    log(checkTexts::logCategory, checkTexts::toneStopped);
    playing_.reset();
    emit playingChanged();
}

void TestTone::failed(quint64 generation, const QString& reason) {
    // A report of a tone already stopped or replaced says nothing about the one playing now.
    if (generation != generation_ || !playing_) return;
    ++generation_;
    output_.stop();
    playing_.reset();
    log(checkTexts::errorCategory, checkTexts::toneFailed(reason));
    emit playingChanged();
}

// ---- the recording sink ----------------------------------------------------------------------

std::optional<QString> RecordingToneOutput::start(std::shared_ptr<const std::vector<float>> loop,
                                                  const std::optional<QString>& deviceUID,
                                                  std::function<void(const QString&)> failed) {
    ++starts_;
    if (refuseNext) {
        // Moving out of an optional leaves it engaged, so the reset is what limits the refusal to
        // one start.
        auto reason = std::move(refuseNext);
        refuseNext.reset();
        return reason;
    }
    loop_ = std::move(loop);
    device_ = deviceUID;
    failed_ = std::move(failed);
    position_ = 0;
    return std::nullopt;
}

void RecordingToneOutput::stop() {
    loop_.reset();
    failed_ = nullptr;
}

std::vector<float> RecordingToneOutput::pull(int frames) {
    std::vector<float> out;
    if (!loop_ || loop_->empty() || frames <= 0) return out;
    out.reserve(size_t(frames) * 2);
    for (size_t n = 0; n < size_t(frames) * 2; ++n) {
        out.push_back((*loop_)[position_]);
        position_ = (position_ + 1) % loop_->size();
    }
    return out;
}

void RecordingToneOutput::failLater(const QString& reason) {
    // Called through a copy: the callback can end in stop(), which clears failed_ while it is
    // still running.
    if (auto f = failed_) f(reason);
}

}  // namespace zevor
