/*
 * Brings MIDI time code and LTC audio to one last value with its arrival time, and derives running
 * state, position and the bar's texts from the two. Both sources end in receive(), which tells
 * observers. The LTC input is opened by restartAudio() and given up by lose(); a retry timer or a
 * device change then leads back to restartAudio(). A generation counter, raised at each opening
 * and each loss, ties a capture's handlers to the capture they were made for.
 */
#include "automation/TimecodeReceiver.h"

#include <QPointer>

#include <algorithm>

namespace zevor {

namespace {
const QString kCategory = QStringLiteral("Timecode");
const QString kUnavailable = QStringLiteral("Ingresso audio non disponibile: ");
}  // namespace

QString rawValue(TimecodeSource s) {
    switch (s) {
    case TimecodeSource::mtc: return QStringLiteral("mtc");
    case TimecodeSource::ltc: return QStringLiteral("ltc");
    default: return QStringLiteral("off");
    }
}

TimecodeReceiver::TimecodeReceiver(Services services, QObject* parent) : QObject(parent), s_(std::move(services)) {
    // Any stored text other than "mtc" or "ltc" leaves the source off.
    const auto text = s_.settings->text(QString::fromLatin1(settingKeys::timecodeSource));
    if (text == QStringLiteral("mtc")) source_ = TimecodeSource::mtc;
    else if (text == QStringLiteral("ltc")) source_ = TimecodeSource::ltc;
    ltcDeviceUid_ = s_.settings->text(QString::fromLatin1(settingKeys::timecodeLTCDevice));
    if (auto v = s_.settings->value(QString::fromLatin1(settingKeys::timecodeLTCChannel))) {
        bool ok = false;
        const qlonglong n = v->toLongLong(&ok);
        // Clamped before it is narrowed to int: a stored 5000 becomes 1024. A value that is no
        // number leaves channel 0.
        if (ok) ltcChannel_ = int(std::clamp<qlonglong>(n, -1, 1024));
    }
    // Handlers stay registered for the list's life; this receiver may go first.
    QPointer<TimecodeReceiver> self(this);
    if (s_.inputs) s_.inputs->observeChanges([self] {
        if (self) self->devicesChanged();
    });
}

TimecodeReceiver::~TimecodeReceiver() { cancelRetry(); }

void TimecodeReceiver::cancelRetry() {
    if (retry_ && s_.scheduler) s_.scheduler->cancel(*retry_);
    retry_.reset();
}

void TimecodeReceiver::retryLost() {
    // The task that called this has already fired, so its id is dropped rather than cancelled.
    retry_.reset();
    if (!lost_ || source_ != TimecodeSource::ltc) return;
    // While the chosen device is missing only the timer is set again. restartAudio() would fall
    // back to the default input here.
    if (lostDevice_ && !lostDevice_->isEmpty() && !presentDevice()) {
        QPointer<TimecodeReceiver> self(this);
        retry_ = s_.scheduler->after(kRetryInterval, [self] {
            if (self) self->retryLost();
        });
        return;
    }
    restartAudio();
}

void TimecodeReceiver::log(const QString& text) {
    if (s_.log) s_.log(kCategory, text);
}

void TimecodeReceiver::setStatus(std::optional<QString> s) {
    if (status_ == s) return;
    status_ = std::move(s);
    emit changed();
}

void TimecodeReceiver::setSource(TimecodeSource s) {
    if (s == source_) return;
    source_ = s;
    s_.settings->setValue(QString::fromLatin1(settingKeys::timecodeSource), rawValue(s));
    // The last value and the decoder's partial state belong to the old source. reset() emits
    // nothing itself; the one signal at the end covers it.
    reset();
    restartAudio();
    emit changed();
}

void TimecodeReceiver::setLtcDeviceUid(const std::optional<QString>& uid) {
    if (uid == ltcDeviceUid_) return;
    ltcDeviceUid_ = uid;
    if (uid) s_.settings->setValue(QString::fromLatin1(settingKeys::timecodeLTCDevice), *uid);
    else s_.settings->remove(QString::fromLatin1(settingKeys::timecodeLTCDevice));
    restartAudio();
    emit changed();
}

void TimecodeReceiver::setLtcChannel(int channel) {
    if (channel == ltcChannel_) return;
    ltcChannel_ = channel;
    s_.settings->setValue(QString::fromLatin1(settingKeys::timecodeLTCChannel), channel);
    restartAudio();
    emit changed();
}

// serial_ is not set back, so it keeps counting across a change of source.
void TimecodeReceiver::reset() {
    last_.reset();
    lastAt_.reset();
    located_ = false;
    status_.reset();
    mtc_ = MtcDecoder();
}

// Empty both when no device is chosen and when the chosen one is not in the list.
std::optional<QString> TimecodeReceiver::presentDevice() const {
    if (!ltcDeviceUid_ || !s_.inputs) return std::nullopt;
    for (const auto& d : s_.inputs->inputDevices())
        if (d.uid == *ltcDeviceUid_) return d.uid;
    return std::nullopt;
}

void TimecodeReceiver::restartAudio() {
    // Raised before the old capture goes, so a late call from it no longer matches. status_ stays
    // as it is: lose() compares with it to log a repeated failure once.
    ++generation_;
    cancelRetry();
    capture_.reset();
    lost_ = false;
    lostDevice_.reset();
    if (source_ != TimecodeSource::ltc) return;
    // A stored device that is not connected now: the default input.
    captureDevice_ = presentDevice().value_or(QString());
    if (!s_.captures) {
        lose(QStringLiteral("nessun ingresso audio"));
        return;
    }
    LtcCapture::Handlers h;
    // Calls of a capture already replaced are dropped.
    const uint64_t g = generation_;
    h.listening = [this, g] {
        if (g == generation_) log(QStringLiteral("LTC in ascolto"));
    };
    h.frame = [this, g](const Timecode& t) {
        // The value passed on is one frame past the decoded one: frame 10 arrives as frame 11.
        if (g == generation_) receive(t.adding(1), false);
    };
    h.failed = [this, g](const QString& reason) {
        if (g == generation_) lose(reason);
    };
    capture_ = s_.captures(captureDevice_, ltcChannel_, std::move(h));
}

void TimecodeReceiver::lose(const QString& reason) {
    // From here on further calls of the failed capture are ignored, so one loss is handled once.
    ++generation_;
    // The capture may be the caller: release it on the next turn, not inside its own handler.
    if (capture_) {
        // Moving out empties capture_ at once, so isListening() is already false. The shared
        // pointer makes the lambda copyable, and the capture dies with the queued call.
        std::shared_ptr<LtcCapture> dead(std::move(capture_));
        QMetaObject::invokeMethod(this, [dead] {}, Qt::QueuedConnection);
    }
    lost_ = true;
    lostDevice_ = captureDevice_;
    const QString text = kUnavailable + reason;
    // Retries that fail alike add no further line.
    if (status_ != text) log(text);
    setStatus(text);
    // One retry is pending at a time; a second loss does not add another.
    if (s_.scheduler && !retry_) {
        QPointer<TimecodeReceiver> self(this);
        retry_ = s_.scheduler->after(kRetryInterval, [self] {
            if (self) self->retryLost();
        });
    }
}

void TimecodeReceiver::devicesChanged() {
    if (source_ != TimecodeSource::ltc) return;
    if (capture_) {
        // A chosen device that leaves the list is lost even before its stream notices.
        if (!captureDevice_.isEmpty() && !presentDevice()) lose(QStringLiteral("dispositivo scollegato"));
        return;
    }
    if (!lost_) return;
    // Open again once the lost device is back (the default input: at any change).
    if (lostDevice_ && !lostDevice_->isEmpty() && !presentDevice()) return;
    restartAudio();
}

void TimecodeReceiver::quarterFrame(uint8_t data) {
    if (source_ != TimecodeSource::mtc) return;
    // The decoder gathers state over several calls and gives a value only at some of them.
    if (auto t = mtc_.quarterFrame(data)) receive(*t, false);
}

void TimecodeReceiver::systemExclusive(std::span<const uint8_t> message) {
    if (source_ != TimecodeSource::mtc) return;
    if (auto t = MtcDecoder::fullFrame(message)) receive(*t, true);
}

void TimecodeReceiver::receive(const Timecode& value, bool locate) {
    // Compared before the fields are overwritten. A repeated value emits no changed(), but still
    // renews the arrival time, raises serial_ and runs onValue.
    const bool differs = last_ != value || located_ != locate || status_.has_value();
    last_ = value;
    lastAt_ = s_.clock->now();
    located_ = locate;
    status_.reset();
    ++serial_;
    if (differs) emit changed();
    if (onValue) onValue();
}

bool TimecodeReceiver::isRunning() const {
    // A located value is a jump while stopped, so it never counts as running, however fresh it is.
    if (source_ == TimecodeSource::off || located_ || !lastAt_) return false;
    const double age = s_.clock->now() - *lastAt_;
    return age < kRunningWindow;
}

std::optional<double> TimecodeReceiver::position() const {
    if (source_ == TimecodeSource::off || !last_ || !lastAt_) return std::nullopt;
    double p = last_->totalSeconds();
    // A value of 10 s that came 0.1 s ago gives 10.1. Once the 0.3 s window has passed the result
    // is the plain 10 again. The lower bound keeps a clock reading before the arrival from moving
    // the position back.
    if (isRunning()) p += std::clamp(s_.clock->now() - *lastAt_, 0.0, kRunningWindow);
    return p;
}

QString TimecodeReceiver::displayText() const {
    if (source_ == TimecodeSource::off) return QStringLiteral("--:--:--:--");
    if (!last_) return QStringLiteral("in attesa…");
    return last_->text();
}

QString TimecodeReceiver::stateLabel() const {
    if (source_ == TimecodeSource::off) return QStringLiteral("Timecode spento");
    // The order matters: a lost input hides older values, and the locate test comes before
    // isRunning(), which is false for a located value too and would give the plain "Fermo".
    if (status_) return *status_;
    if (!last_) return QStringLiteral("Nessun segnale");
    if (located_) return QStringLiteral("Fermo (locate)");
    if (!isRunning()) return QStringLiteral("Fermo");
    return QStringLiteral("In corsa · ") + last_->rateLabel();
}

}  // namespace zevor
