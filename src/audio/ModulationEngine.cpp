/*
 * Turns audio levels, a tempo and macro values into modulation signals. On each tick the engine
 * takes the analyzer's levels, normalises and smooths them, may correct the tempo from bass hits,
 * updates the beat pulse and finally calls the apply hook, which can then read value(). Settings,
 * permission answers and device changes lead to open(), which replaces the input; a lost input is
 * retried on a timer. generation_ ties an input's callbacks to the opening that created it, so
 * late ones are ignored.
 */
#include "audio/ModulationEngine.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zevor {

namespace {
const QString kCategory = QStringLiteral("Modulazione");

// Stores a value and tells whether it differed, so that callers emit their change signal only for
// a real change.
template <typename T> bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}
}  // namespace

ModulationEngine::ModulationEngine(Services services, QObject* parent)
    : QObject(parent), s_(std::move(services)) {
    // Two time origins: free-running oscillators count from launchTime_, which stays put, while
    // beats and synced oscillators count from beatAnchor_, which taps and detected hits move.
    launchTime_ = s_.clock->now();
    beatAnchor_ = launchTime_;
    analysisEnabled_ = s_.settings->boolean(QString::fromLatin1(settingKeys::audioAnalysis), false);
    inputDeviceUID_ = s_.settings->text(QString::fromLatin1(settingKeys::audioInputUID));
    if (auto v = s_.settings->value(QString::fromLatin1(settingKeys::audioGain))) {
        bool ok = false;
        const double g = v->toDouble(&ok);
        if (ok && std::isfinite(g)) gain_ = std::clamp(g, 0.0, kMaxGain);
    }
    autoBPM_ = s_.settings->boolean(QString::fromLatin1(settingKeys::autoBPM), false);
    // The device list may keep this handler longer than the engine lives; the QPointer is null by
    // then and the call does nothing. The scheduler and input callbacks use the same guard.
    QPointer<ModulationEngine> self(this);
    if (s_.inputs) s_.inputs->observeChanges([self] {
        if (self) self->devicesChanged();
    });
}

ModulationEngine::~ModulationEngine() {
    cancelRetry();
    if (timer_ && s_.scheduler) s_.scheduler->cancel(*timer_);
}

// Construction only reads settings; the input opens here. A second call does nothing.
void ModulationEngine::start() {
    if (started_) return;
    started_ = true;
    restartAnalyzer();
    if (!s_.scheduler) return;
    QPointer<ModulationEngine> self(this);
    timer_ = s_.scheduler->every(kTickInterval, [self] {
        if (self) self->tick();
    });
}

void ModulationEngine::tick() {
    dropped_.reset();
    const double now = s_.clock->now();
    if (analyzer_) {
        const AudioLevels snap = analyzer_->take();
        const double raw[4] = {snap.level, snap.bass, snap.mid, snap.high};
        double* published[4] = {&level_, &bass_, &mid_, &high_};
        double normalisedBass = 0;
        bool changed = false;
        for (int i = 0; i < 4; ++i) {
            // A value that is no number (a broken block) counts as silence, so no peak is poisoned.
            const double r = std::isfinite(raw[i]) && raw[i] > 0 ? raw[i] : 0.0;
            // The peak jumps up at once and sinks by 0.3 % a tick, so the scale follows the
            // loudness of the input. Its floor of 0.02 keeps faint noise from filling the meters:
            // a raw 0.01 at gain 1 gives 0.01 / 0.02 = 0.5, not 1.
            const double decayed = peaks_[size_t(i)] * 0.997;
            const double peak = r > decayed ? r : decayed;
            peaks_[size_t(i)] = std::max(peak, 0.02);
            const double normalised = std::min(r / peaks_[size_t(i)] * gain_, 1.0);
            if (i == 1) normalisedBass = normalised;
            double& old = *published[i];
            // Rises quickly and falls slowly: from 0 towards 1 the first tick gives 0.6, from 1
            // towards 0 it gives 0.85.
            const double k = normalised > old ? 0.6 : 0.15;
            // assign stands first in the || because a band after a changed one would otherwise be
            // skipped and never stored.
            changed = assign(old, old + (normalised - old) * k) || changed;
        }
        if (changed) emit levelsChanged();
        // Detection gets the bass before smoothing, whose slow fall would blur the hits.
        if (autoBPM_) detectBeat(normalisedBass, now);
    } else if (level_ + bass_ + mid_ + high_ > 0) {
        // With the input gone the levels drop to 0 and are announced once; after that the sum is 0
        // and this branch stays quiet.
        level_ = bass_ = mid_ = high_ = 0;
        emit levelsChanged();
    }
    // Beats since the anchor: at 120 BPM, 0.75 s gives 1.5, so index 1 and half a beat elapsed.
    const double phase = (now - beatAnchor_) * tempo_ / 60;
    const double index = std::floor(phase);
    bool beat = false;
    // The bounds keep the conversion to int64_t defined.
    if (std::isfinite(index) && std::abs(index) < 9e15) {
        const auto i = int64_t(index);
        // Several beats passed between two ticks count as one.
        if (i != lastBeatIndex_) {
            lastBeatIndex_ = i;
            ++beatCount_;
            beat = true;
        }
        // The pulse is 1 on the beat and decays to e^-5, about 0.007, just before the next; half
        // way it is about 0.08.
        beat = assign(beatPulse_, std::exp(-5 * (phase - index))) || beat;
    }
    if (beat) emit beatChanged();
    // Comes last so that the hook reads the levels and pulse of this tick.
    if (s_.apply) s_.apply(now);
}

// A hash rather than a generator: the same cycle number gives the same value, so a random
// oscillator holds still within a cycle. Results run from 0 to 0.9999, and negative numbers simply
// wrap.
double ModulationEngine::randomValue(int64_t n) {
    uint64_t h = uint64_t(n) * 11400714819323198485ull;
    h ^= h >> 31;
    return double(h % 10000) / 10000.0;
}

double ModulationEngine::lfo(const Modulation& m, double at) const {
    const double rate = std::isnan(m.rate) ? kMinRate : std::clamp(m.rate, kMinRate, kMaxRate);
    // The rate means beats per cycle when synced and cycles per second otherwise, hence the
    // division in one case and the product in the other. At 120 BPM, 1 s after the anchor, a
    // synced rate of 4 gives phase 0.5; a free rate of 4 gives 4 cycles in 1 s.
    double phase = m.syncToBPM ? (at - beatAnchor_) * tempo_ / 60 / rate : (at - launchTime_) * rate;
    if (!std::isfinite(phase)) return 0;
    // Far beyond any show's length the cycle count no longer fits; keep the phase in range.
    constexpr double kWrap = 4503599627370496.0;  // 2^52
    if (std::abs(phase) >= kWrap) phase = std::fmod(phase, kWrap);
    // floor, not truncation, keeps the fraction within 0…1 for times before the origin: -0.25
    // gives cycle -1 and fraction 0.75.
    const double n = std::floor(phase);
    const double f = phase - n;
    switch (m.shape) {
    // Sine and triangle start a cycle at 0 and reach 1 half way; the square starts high.
    case LFOShape::sine: return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * f);
    case LFOShape::triangle: return 1 - std::abs(2 * f - 1);
    case LFOShape::square: return f < 0.5 ? 1 : 0;
    case LFOShape::saw: return f;
    case LFOShape::random: return randomValue(int64_t(n));
    }
    return 0;
}

// Only the oscillator depends on `at`; the other sources return their latest stored value.
double ModulationEngine::value(const Modulation& m, double at) const {
    switch (m.source) {
    case ModSource::level: return level_;
    case ModSource::bass: return bass_;
    case ModSource::mid: return mid_;
    case ModSource::high: return high_;
    case ModSource::beat: return beatPulse_;
    case ModSource::lfo: return lfo(m, at);
    case ModSource::macro1: return macros_[0];
    case ModSource::macro2: return macros_[1];
    case ModSource::macro3: return macros_[2];
    case ModSource::macro4: return macros_[3];
    }
    return 0;
}

void ModulationEngine::setTempo(double t) {
    if (assign(tempo_, std::clamp(t, kMinBPM, kMaxBPM))) emit tempoChanged();
}

void ModulationEngine::setBPM(double bpm) {
    // std::clamp lets NaN through, so it is stopped here before it can reach tempo_ and every beat
    // phase.
    if (std::isfinite(bpm)) setTempo(bpm);
}

void ModulationEngine::setMacro(int index, double value) {
    // Infinity is accepted and held to the range. An accepted value is announced even when it
    // equals the old one.
    if (index < 0 || index >= kMacros || std::isnan(value)) return;
    macros_[size_t(index)] = std::clamp(value, 0.0, 1.0);
    emit macrosChanged();
}

void ModulationEngine::tap() {
    const double now = s_.clock->now();
    // A pause of more than 2 s starts a new series; the tempo then stays as it was until the
    // second tap.
    if (tapCount_ > 0 && now - taps_[size_t(tapCount_ - 1)] > 2) tapCount_ = 0;
    if (tapCount_ == int(taps_.size())) {
        // When the array is full the oldest tap is shifted out, so the mean follows recent taps.
        std::move(taps_.begin() + 1, taps_.end(), taps_.begin());
        --tapCount_;
    }
    taps_[size_t(tapCount_++)] = now;
    if (tapCount_ >= 2) {
        // The mean gap is the whole span over the number of gaps: taps at 0, 0.5 and 1 s give 1 /
        // 2 = 0.5 s, so 120 BPM. A span of 0 would divide by zero and takes the top tempo instead.
        const double mean = (taps_[size_t(tapCount_ - 1)] - taps_[0]) / (tapCount_ - 1);
        if (mean > 0) setTempo(60 / mean);
        else setTempo(kMaxBPM);
    }
    // Even a single tap moves the beat onto itself. With the index set to 0, beatCount_ next grows
    // a full beat later.
    beatAnchor_ = now;
    lastBeatIndex_ = 0;
}

void ModulationEngine::detectBeat(double b, double now) {
    bassAverage_ = 0.05 * b + 0.95 * bassAverage_;
    // A hit must be strong, stand out from the slow average, which already includes it, and come
    // over 0.28 s after the last, so one drum stroke is not counted twice.
    if (!(b > 0.35 && b > 1.5 * bassAverage_ && now - lastOnset_ > 0.28)) return;
    const double interval = now - lastOnset_;
    lastOnset_ = now;
    // A long gap is a break in the music, not a beat length; the hit still serves as the start of
    // the next interval.
    if (interval >= 2) return;
    if (onsetCount_ == int(onsets_.size())) {
        std::move(onsets_.begin() + 1, onsets_.end(), onsets_.begin());
        --onsetCount_;
    }
    onsets_[size_t(onsetCount_++)] = interval;
    if (onsetCount_ < 4) return;
    // Sorts a copy, since onsets_ must stay in time order for the oldest interval to be dropped.
    std::array<double, 12> sorted = onsets_;
    std::sort(sorted.begin(), sorted.begin() + onsetCount_);
    // The median ignores a missed hit: 0.5, 0.5, 0.5 and 1 s give 0.5, so 120 BPM. Results are
    // then folded by octaves into 70…180: 60 becomes 120, 200 becomes 100.
    double detected = 60 / sorted[size_t(onsetCount_ / 2)];
    while (detected < 70) detected *= 2;
    while (detected > 180) detected /= 2;
    // Moves only 30 % of the way, so one odd estimate cannot throw the tempo: from 100 with 120
    // detected it becomes 106.
    setTempo(0.3 * detected + 0.7 * tempo_);
    ++tempoDetections_;
    beatAnchor_ = now;
    lastBeatIndex_ = 0;
}

void ModulationEngine::setAnalysisEnabled(bool on) {
    const bool changed = assign(analysisEnabled_, on);
    s_.settings->setValue(QString::fromLatin1(settingKeys::audioAnalysis), on);
    if (changed) emit settingsChanged();
    // Runs even when the switch did not change, so turning analysis on again reopens the input.
    restartAnalyzer();
}

void ModulationEngine::setInputDeviceUID(const std::optional<QString>& uid) {
    const QString key = QString::fromLatin1(settingKeys::audioInputUID);
    if (uid) s_.settings->setValue(key, *uid);
    else s_.settings->remove(key);
    // No uid means the default input and is stored as a missing key. Choosing the same device
    // again does not interrupt the capture.
    if (!assign(inputDeviceUID_, uid)) return;
    emit settingsChanged();
    restartAnalyzer();
}

void ModulationEngine::setGain(double gain) {
    if (!std::isfinite(gain)) return;
    gain = std::clamp(gain, 0.0, kMaxGain);
    s_.settings->setValue(QString::fromLatin1(settingKeys::audioGain), gain);
    // The next tick picks up the new gain, so the input need not reopen.
    if (assign(gain_, gain)) emit settingsChanged();
}

void ModulationEngine::setAutoBPM(bool on) {
    s_.settings->setValue(QString::fromLatin1(settingKeys::autoBPM), on);
    if (assign(autoBPM_, on)) emit settingsChanged();
}

void ModulationEngine::setProblem(std::optional<QString> p) {
    if (assign(problem_, p)) emit problemChanged();
}

// Empty both when no device is chosen and when the chosen one is absent; callers tell these apart
// through openedDevice_.
std::optional<QString> ModulationEngine::presentDevice() const {
    if (!inputDeviceUID_ || !s_.inputs) return std::nullopt;
    for (const auto& d : s_.inputs->inputDevices())
        if (d.uid == *inputDeviceUID_) return d.uid;
    return std::nullopt;
}

void ModulationEngine::restartAnalyzer() {
    cancelRetry();
    lost_ = false;
    open(false);
}

void ModulationEngine::open(bool keepProblem) {
    // Raised before the old input is released, so its handlers are already outdated if they fire
    // during the teardown.
    ++generation_;
    dropped_.reset();
    analyzer_.reset();
    if (!keepProblem) setProblem(std::nullopt);
    if (!analysisEnabled_) {
        setProblem(std::nullopt);
        return;
    }
    if (s_.permission) {
        switch (s_.permission->state()) {
        case MicrophonePermission::State::denied: setProblem(modulationTexts::denied); return;
        case MicrophonePermission::State::undecided: {
            setProblem(modulationTexts::waiting);
            QPointer<ModulationEngine> self(this);
            s_.permission->request([self] {
                if (self) self->restartAnalyzer();
            });
            // Nothing opens until the answer arrives, which starts again from the permission
            // check.
            return;
        }
        case MicrophonePermission::State::granted: break;
        }
    }
    // A stored device that is not connected now: the default input.
    openedDevice_ = presentDevice().value_or(QString());
    if (!s_.analyzers) {
        lose(QStringLiteral("nessun ingresso audio"));
        return;
    }
    AnalysisInput::Handlers h;
    QPointer<ModulationEngine> self(this);
    const uint64_t g = generation_;
    h.listening = [self, g] {
        if (self && g == self->generation_) {
            self->lost_ = false;
            self->cancelRetry();
            self->setProblem(std::nullopt);
        }
    };
    h.failed = [self, g](const QString& reason) {
        if (self && g == self->generation_) self->lose(reason);
    };
    analyzer_ = s_.analyzers(openedDevice_, std::move(h));
}

void ModulationEngine::lose(const QString& reason) {
    ++generation_;
    // The input may be the caller: it is released at the next tick or opening.
    if (analyzer_) dropped_ = std::move(analyzer_);
    const QString text = modulationTexts::unavailable + reason;
    // Retries keep the shown problem, so a repeated failure with the same reason is logged once.
    if (problem_ != text && s_.log) s_.log(kCategory, text);
    setProblem(text);
    lost_ = true;
    // At most one retry is pending, however many failures arrive.
    if (s_.scheduler && !retry_) {
        QPointer<ModulationEngine> self(this);
        retry_ = s_.scheduler->after(kRetryInterval, [self] {
            if (self) self->retryLost();
        });
    }
}

void ModulationEngine::cancelRetry() {
    if (retry_ && s_.scheduler) s_.scheduler->cancel(*retry_);
    retry_.reset();
}

void ModulationEngine::retryLost() {
    // This timer has fired; a leftover id would make lose() believe a retry is still pending and
    // schedule none.
    retry_.reset();
    if (!lost_ || !analysisEnabled_) return;
    // While the device that was in use is away, only wait: open() would fall back to the default
    // input.
    if (!openedDevice_.isEmpty() && !presentDevice()) {
        QPointer<ModulationEngine> self(this);
        retry_ = s_.scheduler->after(kRetryInterval, [self] {
            if (self) self->retryLost();
        });
        return;
    }
    // The problem stays shown until the input really opens.
    open(true);
}

void ModulationEngine::devicesChanged() {
    if (!analysisEnabled_) return;
    if (analyzer_) {
        // A chosen device that leaves the list is lost even before its stream notices.
        if (!openedDevice_.isEmpty() && !presentDevice()) lose(QStringLiteral("dispositivo scollegato"));
        return;
    }
    // Without a loss there is nothing to reopen, for instance while permission is awaited.
    // Otherwise a device that returns is opened at once, ahead of the pending retry.
    if (!lost_) return;
    if (!openedDevice_.isEmpty() && !presentDevice()) return;
    cancelRetry();
    open(true);
}

}  // namespace zevor
