#pragma once
// The one source of the values that move picture properties of the cues on
// air: the level and three bands of an analysed audio input, a beat pulse
// following the tempo (set, tapped or found in the bass), oscillators and four
// macros. Ticks 60 times a second on the main thread and hands each tick's
// time to the playback engine, whose element nodes ask value() back.

#include "audio/AudioAnalyzer.h"
#include "audio/AudioInputs.h"
#include "audio/MicrophonePermission.h"
#include "control/Services.h"
#include "platform/Settings.h"
#include "platform/Time.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zevor {

namespace settingKeys {
inline constexpr const char* audioAnalysis = "audioAnalysis";  // Boolean, false when missing
inline constexpr const char* audioInputUID = "audioInputUID";  // input device id; absent = default input
inline constexpr const char* audioGain = "audioGain";          // number, 1 when missing
inline constexpr const char* autoBPM = "autoBPM";              // Boolean, false when missing
}  // namespace settingKeys

namespace modulationTexts {
inline const QString denied =
    QStringLiteral("Accesso al microfono negato (Impostazioni di Sistema ▸ Privacy ▸ Microfono)");
inline const QString waiting = QStringLiteral("In attesa del permesso per il microfono");
inline const QString unavailable = QStringLiteral("Ingresso audio non disponibile: ");
}  // namespace modulationTexts

class ModulationEngine final : public QObject, public ModulationService {
    Q_OBJECT
public:
    struct Services {
        SettingsStore* settings = nullptr;        // required
        MediaClock* clock = nullptr;              // required
        Scheduler* scheduler = nullptr;           // the ticks and retries; none: tick() by hand
        AudioInputList* inputs = nullptr;         // none: no devices are known
        AnalysisInputFactory analyzers;           // none: analysis cannot run
        MicrophonePermission* permission = nullptr;  // none: always granted
        std::function<void(double now)> apply;    // the playback engine's applyModulations
        std::function<void(const QString& category, const QString& text)> log;
    };
    static constexpr double kTickInterval = 1.0 / 60;
    static constexpr double kRetryInterval = 2.0;
    static constexpr int kMacros = 4;
    static constexpr double kMinBPM = 20, kMaxBPM = 300;
    static constexpr double kMaxGain = 16;
    static constexpr double kMinRate = 0.01, kMaxRate = 1000;

    // Reads the four settings; opens no input.
    explicit ModulationEngine(Services services, QObject* parent = nullptr);
    ~ModulationEngine() override;

    // Opens the analysis and starts the ticks; a second call does nothing.
    void start();
    // One tick at the clock's time (the timer's work; tests call it).
    void tick();

    // ModulationService: the source's value at `at` (media-clock seconds), 0…1.
    double value(const Modulation& m, double at) const override;
    // The oscillator alone.
    double lfo(const Modulation& m, double at) const;
    // The held value of the random shape for cycle `n`.
    static double randomValue(int64_t n);

    void tap();
    // Index 0…3, value held to 0…1; other indices and non-finite values change nothing.
    void setMacro(int index, double value);
    const std::array<double, kMacros>& macros() const { return macros_; }
    double bpm() const { return tempo_; }
    // Held to 20…300; a non-finite value changes nothing. The beat anchor stays.
    void setBPM(double bpm);

    double level() const { return level_; }
    double bass() const { return bass_; }
    double mid() const { return mid_; }
    double high() const { return high_; }
    double beatPulse() const { return beatPulse_; }
    int64_t beatCount() const { return beatCount_; }

    bool analysisEnabled() const { return analysisEnabled_; }
    void setAnalysisEnabled(bool on);
    const std::optional<QString>& inputDeviceUID() const { return inputDeviceUID_; }
    void setInputDeviceUID(const std::optional<QString>& uid);
    double gain() const { return gain_; }
    // Held to 0…16; a non-finite value changes nothing.
    void setGain(double gain);
    bool autoBPM() const { return autoBPM_; }
    void setAutoBPM(bool on);
    // Why the analysis is not running; none when there is nothing to report.
    const std::optional<QString>& problem() const { return problem_; }
    bool isAnalyzing() const { return analyzer_ != nullptr; }
    // How often the automatic tempo has set the beat since launch.
    int64_t tempoDetections() const { return tempoDetections_; }

    // Stops any analysis and, when it is on and allowed, opens the input again.
    void restartAnalyzer();

signals:
    void levelsChanged();  // level, bass, mid or high
    void beatChanged();    // beat pulse or count
    void tempoChanged();
    void macrosChanged();  // at every setMacro that was not ignored
    void settingsChanged();
    void problemChanged();

private:
    void open(bool keepProblem);
    void lose(const QString& reason);
    void devicesChanged();
    void retryLost();
    void cancelRetry();
    void detectBeat(double bass, double now);
    void setTempo(double t);
    void setProblem(std::optional<QString> p);
    std::optional<QString> presentDevice() const;

    Services s_;
    bool started_ = false;
    std::optional<Scheduler::TaskId> timer_;
    double launchTime_;
    double beatAnchor_;
    int64_t lastBeatIndex_ = 0;
    std::array<double, 8> taps_{};
    int tapCount_ = 0;
    std::array<double, 4> peaks_{0.05, 0.05, 0.05, 0.05};
    double bassAverage_ = 0;
    double lastOnset_ = 0;
    std::array<double, 12> onsets_{};
    int onsetCount_ = 0;
    int64_t tempoDetections_ = 0;

    double level_ = 0, bass_ = 0, mid_ = 0, high_ = 0;
    double beatPulse_ = 0;
    int64_t beatCount_ = 0;
    double tempo_ = 120;
    std::array<double, kMacros> macros_{};
    bool analysisEnabled_ = false;
    std::optional<QString> inputDeviceUID_;
    double gain_ = 1;
    bool autoBPM_ = false;
    std::optional<QString> problem_;

    std::unique_ptr<AnalysisInput> analyzer_;
    // A lost input, released outside its own handler.
    std::unique_ptr<AnalysisInput> dropped_;
    QString openedDevice_;  // "" = the default input
    uint64_t generation_ = 0;
    bool lost_ = false;
    std::optional<Scheduler::TaskId> retry_;
};

}  // namespace zevor
