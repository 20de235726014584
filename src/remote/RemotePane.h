#pragma once
// What the "Controllo remoto" pane shows and how its controls write the
// service, without widgets: the open-network warning, the port field, the
// address and sources lines, the pickers' entries, the command and
// assignment rows' cells, the copy confirmation and the monitor's lines.
// The pane keeps no copy of a setting; it reads the service each time.

#include "remote/RemoteControl.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zevor {

class Scheduler;

namespace remotepane {

// OSC on and no host in the allowed list: anyone on the network may send GO.
bool showsOpenNetworkWarning(const RemoteSettings& settings);

// A whole number 0…65535 in the locale's digits, without grouping; none otherwise.
std::optional<uint16_t> readPort(const QString& text, const QLocale& locale = QLocale());
QString portText(uint16_t port, const QLocale& locale = QLocale());
// Writes the port when the entry reads as one; false leaves the settings alone.
bool commitPort(RemoteControl& remote, const QString& text, const QLocale& locale = QLocale());

// This machine's IPv4 addresses joined, or "—".
QString addressLine(const QStringList& addresses);

struct SourcesLine {
    QString text;
    bool failed = false;  // MIDI did not start: the status text, shown in red
};
SourcesLine sourcesLine(const std::optional<QString>& midiStatus, const QStringList& sources);

struct FeedbackChoice {
    QString text;
    std::optional<QString> destination;  // none: "Spento"
};
std::vector<FeedbackChoice> feedbackChoices(const QStringList& destinations);
// The entry of the stored destination; -1 when it is no longer offered.
int feedbackIndex(const std::vector<FeedbackChoice>& choices, const std::optional<QString>& stored);
// Stores the destination and sends every feedback value again.
void chooseFeedback(RemoteControl& remote, const std::optional<QString>& destination);

struct MscChoice {
    QString text;
    uint8_t id = 127;
};
// "Tutti" (127), then 0…111; the group ids are not offered.
std::vector<MscChoice> mscChoices();
int mscIndex(uint8_t id);

// The show's assignments in plain text order of their keys; keys that name no
// target are skipped.
struct Assignment {
    RemoteTarget target;
    QString label;
};
std::vector<Assignment> cueAssignments(const std::map<QString, MIDITrigger>& mappings, const std::vector<Cue>& cues);

// The MIDI cell of a command row or of an assignment row.
struct MidiCell {
    bool learning = false;  // waiting: "Muovi…" / "Premi o muovi un controllo…" and "Annulla"
    QString text;           // the trigger, or "—"
    bool learnEnabled = false;
    bool removable = false;
};
MidiCell commandMidiCell(const RemoteControl& remote, RemoteAction action);
MidiCell assignmentMidiCell(const RemoteControl& remote, const RemoteTarget& target);

struct KeyCell {
    enum class Kind { fader, learning, idle };
    Kind kind = Kind::idle;
    QString text;  // the key, or "—"
    bool removable = false;
};
KeyCell commandKeyCell(const RemoteControl& remote, RemoteAction action);

// What the copy button puts on the clipboard: the address without its range note.
QString copiedAddress(RemoteAction action);
QString copyTooltip(RemoteAction action);

// The copy button's confirmation: on at each press, off 1.2 s after that
// press; a later press does not move an earlier reset.
class CopyFlash {
public:
    static constexpr double kSeconds = 1.2;
    CopyFlash(Scheduler& scheduler, std::function<void()> changed);
    ~CopyFlash();
    CopyFlash(const CopyFlash&) = delete;
    CopyFlash& operator=(const CopyFlash&) = delete;

    void press();
    bool copied() const { return copied_; }

private:
    Scheduler& scheduler_;
    std::function<void()> changed_;
    bool copied_ = false;
    std::set<uint64_t> pending_;
};

// The monitor's second line: the time (hours, minutes, seconds) and the source.
QString monitorDetail(const RemoteLogEntry& entry, const QLocale& locale = QLocale());
// The list follows the newest entry when the number of entries changed and the log is not empty.
inline bool monitorFollows(size_t before, size_t after) { return after != before && after > 0; }

}  // namespace remotepane

namespace texts::pane {
inline const QString osc = QStringLiteral("OSC");
inline const QString oscReceive = QStringLiteral("Ricevi OSC (UDP)");
inline const QString port = QStringLiteral("Porta");
inline const QString state = QStringLiteral("Stato");
inline const QString thisAddress = QStringLiteral("Indirizzo di questo computer");
inline const QString allowOnly = QStringLiteral("Accetta solo da");
inline const QString allowTitle = QStringLiteral("tutti");
inline const QString allowPlaceholder = QStringLiteral("es. 192.168.1.20, 192.168.1.21");
inline const QString openNetwork = QStringLiteral(
    "Rete aperta: qualunque computer o telefono sulla stessa rete può mandare GO, STOP e nero. Nei teatri con "
    "Wi-Fi condivisa scrivi qui l'indirizzo IP della console o del controller.");
inline const QString oscCommands = QStringLiteral("Comandi OSC");
inline const QString oscNote =
    QStringLiteral("I pulsanti che inviano 1 alla pressione e 0 al rilascio sono gestiti: conta solo la pressione.");
inline const QString midi = QStringLiteral("MIDI");
inline const QString midiReceive = QStringLiteral("Ricevi MIDI");
inline const QString sources = QStringLiteral("Sorgenti collegate");
inline const QString noSources = QStringLiteral("nessuna");
inline const QString feedback = QStringLiteral("Feedback MIDI");
inline const QString feedbackTip = QStringLiteral(
    "Rimanda lo stato al controller: LED dei pulsanti (uscita, freeze, cue in onda) e fader motorizzati (master, "
    "volumi)");
inline const QString feedbackOff = QStringLiteral("Spento");
inline const QString msc = QStringLiteral("MIDI Show Control (MSC)");
inline const QString mscDevice = QStringLiteral("Device ID MSC");
inline const QString mscAll = QStringLiteral("Tutti");
inline const QString mscNote = QStringLiteral(
    "GO (con o senza numero cue), STOP, ALL_OFF e RESET. Il numero cue MSC corrisponde al numero del cue.");
inline const QString commands = QStringLiteral("Elenco comandi");
inline const QString commandsFooter = QStringLiteral(
    "MIDI: «Learn» e poi la nota o il controllo sul dispositivo (master, master video e T-bar seguono un fader CC). "
    "Tastiera: «Learn» e poi il tasto, anche con Ctrl Alt Shift Meta; Esc annulla. I tasti assegnati vincono su "
    "Spazio ed Esc, e non scattano mentre si scrive in un campo. OSC: copia l'indirizzo da incollare nel controller "
    "o nel software esterno.");
inline const QString learnSwitch = QStringLiteral("MIDI Learn sull'interfaccia");
inline const QString learnSwitchTip = QStringLiteral(
    "Colora i comandi assegnabili nella finestra principale: cliccane uno e poi premi o muovi il controllo MIDI.");
inline const QString columnCommand = QStringLiteral("Comando");
inline const QString columnMidi = QStringLiteral("MIDI");
inline const QString columnKey = QStringLiteral("Tastiera");
inline const QString columnOsc = QStringLiteral("OSC");
inline const QString assignments = QStringLiteral("Assegnazioni dei cue (salvate nello show)");
inline const QString none = QStringLiteral("—");
inline const QString learn = QStringLiteral("Learn");
inline const QString cancel = QStringLiteral("Annulla");
inline const QString move = QStringLiteral("Muovi…");
inline const QString pressKey = QStringLiteral("Premi un tasto…");
inline const QString pressOrMove = QStringLiteral("Premi o muovi un controllo…");
inline const QString removeMidi = QStringLiteral("Rimuovi assegnazione MIDI");
inline const QString removeKey = QStringLiteral("Rimuovi il tasto");
inline const QString removeAssignment = QStringLiteral("Rimuovi assegnazione");
inline const QString faderKeys = QStringLiteral("I fader si comandano con MIDI o OSC");
inline const QString copy = QStringLiteral("Copia ");
inline const QString received = QStringLiteral("Messaggi ricevuti");
inline const QString clear = QStringLiteral("Pulisci");
inline const QString noMessages = QStringLiteral("Nessun messaggio");
inline const QString noMessagesHint = QStringLiteral("I comandi OSC e MIDI ricevuti compaiono qui.");
}  // namespace texts::pane

// The fixed OSC reference of the pane: address and meaning.
struct OscReferenceRow {
    QString address;
    QString meaning;
};
const std::vector<OscReferenceRow>& oscReference();

}  // namespace zevor
