#pragma once
// The one service that turns remote inputs (OSC, MIDI, learned keys) into
// show commands: it owns the OSC listener, the MIDI input and the feedback
// output, keeps this machine's remote settings, runs MIDI and key learning
// and keeps the log of received messages. Every command goes through the
// show controller's public command methods, like a click.
//
// Main thread only.

#include "control/Services.h"
#include "remote/MidiParser.h"
#include "remote/OscCommandTree.h"
#include "remote/RemoteSettings.h"
#include "remote/RemoteVocabulary.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zevor {

class MediaClock;
class MidiPorts;
class MIDIInput;
class MIDIOutput;
class OSCServer;
class Scheduler;
class SettingsStore;
class ShowController;
class WallClock;

// One key-down as the service sees it; the shell fills in what only the
// widgets know.
struct RemoteKeyPress {
    uint32_t keyCode = 0;  // Qt::Key
    QString characters;    // without modifiers
    uint32_t modifiers = 0;
    bool autoRepeat = false;
    bool textEditing = false;  // the focus widget edits text
};

// Control characters and direction overrides from a sender never reach the
// log as they are: they are written as \xNN or \u{NNNN}; a text is cut at
// `kMaxLogText` characters.
QString escapedForLog(const QString& text);

class RemoteControl : public QObject, public RemoteControlService {
    Q_OBJECT
public:
    static constexpr int kMaxLog = 200;
    static constexpr int kMaxLogText = 300;
    static constexpr double kFeedbackSeconds = 0.2;
    // Dropped OSC messages are logged at most this often.
    static constexpr double kDropLogSeconds = 1.0;
    // After an OSC flood is over, the heap is trimmed this much later.
    static constexpr double kTrimDelaySeconds = 1.0;

    struct Services {
        ShowController* show = nullptr;  // required
        SettingsStore* settings = nullptr;
        MediaClock* clock = nullptr;
        WallClock* wall = nullptr;
        Scheduler* scheduler = nullptr;
        MidiPorts* midiPorts = nullptr;  // none: no MIDI
        MidiTimecodeSink* timecode = nullptr;
        RemoteModulation* modulation = nullptr;
        // The engine's T-bar position 0…1, for feedback; none gives no T-bar feedback.
        std::function<double()> tbarPosition;
        // Asks the timecode receiver to restart its audio input at start.
        std::function<void()> restartTimecodeAudio;
    };

    explicit RemoteControl(Services services, QObject* parent = nullptr);
    ~RemoteControl() override;

    // Connects the inputs; runs once.
    void start();

    const RemoteSettings& settings() const { return settings_; }
    // Saved when different; only OSC on/off and port restart the listener.
    void setSettings(const RemoteSettings& settings);
    const QStringList& settingsProblems() const { return problems_; }

    OSCServer& oscServer() { return *osc_; }
    bool oscListening() const { return oscListening_; }
    const QString& oscStatus() const { return oscStatus_; }
    const QStringList& midiSources() const { return midiSources_; }
    const std::optional<QString>& midiStatus() const { return midiStatus_; }
    const QStringList& midiDestinations() const { return midiDestinations_; }
    const std::deque<RemoteLogEntry>& log() const { return log_; }
    // Heap trims after OSC floods, so far.
    uint64_t heapTrims() const { return trims_; }
    // Media-clock seconds of the last log entry.
    std::optional<double> lastActivity() const { return lastActivity_; }
    const std::optional<QString>& lastAssignment() const { return lastAssignment_; }

    // Bottom-bar badge: "OSC 8000 · MIDI 2", "OSC ✕", "Remoto spento".
    QString statusLabel() const;
    bool isActive() const;

    // ---- learning ----
    bool learnMode() const override { return learnMode_; }
    void setLearnMode(bool on) override;
    const std::optional<RemoteTarget>& learnTarget() const { return learnTarget_; }
    void setLearnTarget(const std::optional<RemoteTarget>& target);
    const std::optional<RemoteAction>& learnKeyAction() const { return learnKeyAction_; }
    void setLearnKeyAction(const std::optional<RemoteAction>& action);

    // ---- inputs ----
    void handleOSC(const OSCMessage& message, const QString& host);
    void handleMIDI(const MIDIEvent& event, const QString& source);
    // True when the key was used and goes no further.
    bool handleKey(const RemoteKeyPress& key);
    // Whether handleKey would use the key (learning, or a learned key that fires).
    bool wouldUseKey(const RemoteKeyPress& key) const;

    bool dispatchOSC(const OSCMessage& message);
    bool dispatchMSC(const MSCCommand& command);
    void perform(RemoteAction action, std::optional<double> value = std::nullopt);
    void perform(const RemoteTarget& target, std::optional<double> value = std::nullopt);
    void moveTBar(double value);

    // ---- learned triggers ----
    void assign(const MIDITrigger& trigger, const RemoteTarget& target);
    void clearMapping(const RemoteTarget& target);
    std::optional<MIDITrigger> trigger(const RemoteTarget& target) const;
    void assignKey(const KeyTrigger& key, RemoteAction action);
    void clearKey(RemoteAction action);

    // ---- log ----
    void addLog(const QString& source, const QString& text, bool handled);
    void clearLog();

    // ---- feedback ----
    // The target's state 0…127, or none when it gives no feedback.
    std::optional<uint8_t> feedbackValue(const RemoteTarget& target) const;
    // One pass: every value that changed since it was last sent goes out.
    void sendFeedback();
    // Everything is sent again on the next pass (new destination or sources).
    void resendFeedback() { sentFeedback_.clear(); }
    static uint8_t scaled(double level);

signals:
    void settingsChanged();
    void stateChanged();  // OSC state, MIDI sources and status, destinations
    void logChanged();
    void learnChanged();
    void mappingsChanged();

private:
    void applyListener();
    void noteDropped(uint64_t count);
    void trimSoon();
    void logDrops();
    std::optional<std::pair<RemoteAction, KeyTrigger>> firedKey(const RemoteKeyPress& key) const;
    void storeSettings(RemoteSettings next);

    Services s_;
    RemoteSettings settings_;
    QStringList problems_;
    std::unique_ptr<OSCServer> osc_;
    std::unique_ptr<MIDIInput> midi_;
    std::unique_ptr<MIDIOutput> midiOut_;
    RemoteTBar tbar_;
    RefusedSenderLog refused_;
    bool started_ = false;
    bool oscListening_ = false;
    QString oscStatus_ = QStringLiteral("Spento");
    QStringList midiSources_;
    std::optional<QString> midiStatus_;
    QStringList midiDestinations_;
    std::deque<RemoteLogEntry> log_;
    std::optional<double> lastActivity_;
    bool learnMode_ = false;
    std::optional<RemoteTarget> learnTarget_;
    std::optional<RemoteAction> learnKeyAction_;
    std::optional<QString> lastAssignment_;
    std::map<QString, uint8_t> sentFeedback_;
    uint64_t feedbackTask_ = 0;
    bool inOSC_ = false;
    uint64_t dropsToLog_ = 0;
    std::optional<double> lastDropLog_;
    uint64_t dropLogTask_ = 0;
    uint64_t trimTask_ = 0;
    uint64_t trims_ = 0;
};

}  // namespace zevor
