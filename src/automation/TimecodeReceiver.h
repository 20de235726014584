#pragma once
// Where incoming timecode lands, for the whole application: the chosen source
// (none, MIDI time code, LTC on an audio input), the last value and when it
// came, and from these whether the timecode runs, where it is and what the
// timecode bar shows. Main thread only.

#include "audio/AudioInputs.h"
#include "automation/LtcCapture.h"
#include "automation/MtcDecoder.h"
#include "automation/Timecode.h"
#include "platform/Settings.h"
#include "platform/Time.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zevor {

namespace settingKeys {
inline constexpr const char* timecodeSource = "timecodeSource";          // "off", "mtc" or "ltc"
inline constexpr const char* timecodeLTCDevice = "timecodeLTCDevice";    // input device id; absent = default input
inline constexpr const char* timecodeLTCChannel = "timecodeLTCChannel";  // channel counted from 0
}  // namespace settingKeys

enum class TimecodeSource { off, mtc, ltc };
QString rawValue(TimecodeSource s);

class TimecodeReceiver final : public QObject, public MtcInput {
    Q_OBJECT
public:
    struct Services {
        SettingsStore* settings = nullptr;  // required
        MediaClock* clock = nullptr;        // required
        AudioInputList* inputs = nullptr;   // none: no devices are known
        LtcCaptureFactory captures;         // none: LTC cannot be opened
        Scheduler* scheduler = nullptr;     // retries a lost input; none: only device changes do
        std::function<void(const QString& category, const QString& text)> log;
    };
    // A running timecode is one whose last value is younger than this.
    static constexpr double kRunningWindow = 0.3;
    // A lost input is tried again this often: a device list that is only
    // compared now and then can miss a device that left and came back.
    static constexpr double kRetryInterval = 2.0;

    // Reads the settings; opens no input and writes nothing.
    explicit TimecodeReceiver(Services services, QObject* parent = nullptr);
    ~TimecodeReceiver() override;

    TimecodeSource source() const { return source_; }
    void setSource(TimecodeSource s);
    const std::optional<QString>& ltcDeviceUid() const { return ltcDeviceUid_; }
    void setLtcDeviceUid(const std::optional<QString>& uid);
    int ltcChannel() const { return ltcChannel_; }
    void setLtcChannel(int channel);

    // Stops any LTC input and, when the source is LTC, opens a new one.
    void restartAudio();

    // MtcInput: quarter frames and full frames count only while the source is MTC.
    void quarterFrame(uint8_t data) override;
    void systemExclusive(std::span<const uint8_t> message) override;

    // A value received (frame offsets already applied); `locate` for a jump
    // while stopped (an MTC full frame). Also used by zevor-probe scripts.
    void receive(const Timecode& value, bool locate);

    const std::optional<Timecode>& last() const { return last_; }
    bool located() const { return located_; }
    const std::optional<QString>& status() const { return status_; }
    int64_t serial() const { return serial_; }
    bool isListening() const { return capture_ != nullptr; }

    bool isRunning() const;
    // Seconds of the current timecode, extrapolated while it runs.
    std::optional<double> position() const;
    QString displayText() const;
    QString stateLabel() const;

    // Runs after every received value (the automation starts its clock).
    std::function<void()> onValue;

signals:
    // An observed field changed: source, device, channel, last value, locate, status.
    void changed();

private:
    void reset();
    void log(const QString& text);
    void lose(const QString& reason);
    void devicesChanged();
    std::optional<QString> presentDevice() const;
    void setStatus(std::optional<QString> s);
    void retryLost();
    void cancelRetry();

    Services s_;
    TimecodeSource source_ = TimecodeSource::off;
    std::optional<QString> ltcDeviceUid_;
    int ltcChannel_ = 0;
    std::optional<Timecode> last_;
    std::optional<double> lastAt_;
    bool located_ = false;
    std::optional<QString> status_;
    int64_t serial_ = 0;
    MtcDecoder mtc_;
    std::unique_ptr<LtcCapture> capture_;
    // The device of the capture that was lost; a capture opens again when
    // the device list shows it back.
    std::optional<QString> lostDevice_;
    bool lost_ = false;
    uint64_t generation_ = 0;
    std::optional<Scheduler::TaskId> retry_;
    QString captureDevice_;  // what the running capture opened ("" = default input)
};

}  // namespace zevor
