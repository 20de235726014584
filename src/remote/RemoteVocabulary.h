#pragma once
// What every remote input shares: the fixed remote commands, the per-cue
// controls, what a learned trigger acts on and the key it is stored under, and
// the learned keyboard shortcuts. Plain values, no threads.

#include "model/Cue.h"
#include "model/MidiTrigger.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace zevor {

enum class RemoteAction {
    go, stop, fadeOut, cut, mix, next, previous, outputToggle, masterVolume, masterVideo, throughBlack,
    tbar, freeze, tapTempo, macro1, macro2, macro3, macro4, boardUndo, boardConfirm, boardOfferShow,
    boardOfferAccept, boardOfferRefuse, boardOfferHide,
};

struct RemoteActionInfo {
    RemoteAction action;
    const char* raw;
    const char* label;
    const char* oscAddress;  // as the command list shows it
    bool continuous;         // takes a value 0…1
};

// Every action in declaration order.
std::span<const RemoteActionInfo> remoteActions();
const RemoteActionInfo& info(RemoteAction a);
QString rawValue(RemoteAction a);
QString label(RemoteAction a);
// Exact, case-sensitive.
std::optional<RemoteAction> remoteActionFromRaw(const QString& raw);

enum class CueControl { cut, mix, stop, volume, mute };
inline constexpr std::array<CueControl, 5> kCueControls{CueControl::cut, CueControl::mix, CueControl::stop,
                                                        CueControl::volume, CueControl::mute};
QString rawValue(CueControl c);
std::optional<CueControl> cueControlFromRaw(const QString& raw);

struct RemoteTarget {
    struct Action {
        RemoteAction action;
        bool operator==(const Action&) const = default;
    };
    struct CueTarget {
        QUuid id;
        CueControl control;
        bool operator==(const CueTarget&) const = default;
    };
    struct Board {
        int box;  // from 1
        bool operator==(const Board&) const = default;
    };
    std::variant<Action, CueTarget, Board> value;

    static RemoteTarget action(RemoteAction a) { return {Action{a}}; }
    static RemoteTarget cue(const QUuid& id, CueControl c) { return {CueTarget{id, c}}; }
    static RemoteTarget board(int box) { return {Board{box}}; }

    bool operator==(const RemoteTarget&) const = default;

    // "tbar", "cue.<UUID upper case>.volume", "board.3".
    QString key() const;
    // None for a key that names no target.
    static std::optional<RemoteTarget> fromKey(const QString& key);
    // The cue of a cue target is looked up in `cues` (first with that id).
    QString label(const std::vector<Cue>& cues) const;
};

size_t qHash(const RemoteTarget& t, size_t seed = 0);

// A learned keyboard shortcut: a Qt key code and the Ctrl, Alt, Shift and Meta
// modifiers (Qt::KeyboardModifier bits).
struct KeyTrigger {
    static constexpr uint32_t kModifierMask = 0x02000000u | 0x04000000u | 0x08000000u | 0x10000000u;

    uint32_t keyCode = 0;  // Qt::Key
    QString characters;    // the key's text without modifiers, for the label
    uint32_t modifiers = 0;

    static KeyTrigger make(uint32_t keyCode, const QString& characters, uint32_t modifiers) {
        return {keyCode, characters, modifiers & kModifierMask};
    }
    // Matching looks at the key and the masked modifiers only.
    bool matches(uint32_t key, uint32_t mods) const {
        return key == keyCode && (mods & kModifierMask) == (modifiers & kModifierMask);
    }
    // "Ctrl+Shift+G", "Spazio", "A".
    QString label() const;

    bool operator==(const KeyTrigger&) const = default;
    static KeyTrigger fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

// One line of the log of received remote messages.
struct RemoteLogEntry {
    QUuid id = QUuid::createUuid();
    QDateTime date;
    QString source;  // "OSC " + host, "MIDI " + source, "MSC " + source, or "Tastiera"
    QString text;    // what arrived and, when learning, what was assigned
    bool handled = false;
};

// "C4" for 60: the note name with octave every MIDI text uses.
QString noteName(uint8_t note);
// "Nota C4 · ch 1", "CC 7 · ch 1", "Program 1 · ch 16".
QString triggerLabel(const MIDITrigger& t);
// "C4·1", "CC7·1", "PC1·16".
QString triggerShortLabel(const MIDITrigger& t);

}  // namespace zevor
