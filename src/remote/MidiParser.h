#pragma once
// MIDI bytes into events, MIDI Show Control read out of system exclusive
// messages, and where MIDI time code goes.

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace zevor {

struct MIDIEvent {
    struct NoteOn {
        uint8_t channel, note, velocity;
        bool operator==(const NoteOn&) const = default;
    };
    struct NoteOff {
        uint8_t channel, note;
        bool operator==(const NoteOff&) const = default;
    };
    struct ControlChange {
        uint8_t channel, controller, value;
        bool operator==(const ControlChange&) const = default;
    };
    struct ProgramChange {
        uint8_t channel, program;
        bool operator==(const ProgramChange&) const = default;
    };
    struct SysEx {
        std::vector<uint8_t> bytes;  // F0 … F7
        bool operator==(const SysEx&) const = default;
    };
    struct QuarterFrame {
        uint8_t data;
        bool operator==(const QuarterFrame&) const = default;
    };
    std::variant<NoteOn, NoteOff, ControlChange, ProgramChange, SysEx, QuarterFrame> value;

    bool operator==(const MIDIEvent&) const = default;
    // The log text: "Note On C4 vel 100 · ch 1", "SysEx F0 7F …".
    QString description() const;
};

// One per source: running status and an unfinished system exclusive message
// stay apart per source.
class MIDIByteParser {
public:
    // A longer system exclusive message is abandoned (no event) up to its F7.
    static constexpr size_t kMaxSysEx = 4096;

    std::vector<MIDIEvent> feed(std::span<const uint8_t> bytes);
    // Appends to `out` instead of returning a new list.
    void feed(std::span<const uint8_t> bytes, std::vector<MIDIEvent>& out);

private:
    uint8_t status_ = 0;  // 80…EF, F1 awaiting a quarter frame's byte, 0: data ignored
    uint8_t data_[2] = {};
    uint8_t count_ = 0;
    bool collecting_ = false;
    bool overflowed_ = false;  // the current system exclusive message grew past the cap
    std::vector<uint8_t> sysex_;
};

struct MSCCommand {
    uint8_t deviceID = 0x7f;  // 7F addresses every device
    uint8_t command = 0;
    std::optional<QString> cue;

    static constexpr uint8_t go = 0x01, stop = 0x02, allOff = 0x08, reset = 0x0a;

    bool operator==(const MSCCommand&) const = default;
    // None when the bytes are no MIDI Show Control message.
    static std::optional<MSCCommand> fromSysEx(std::span<const uint8_t> bytes);
    // "GO", "STOP", "ALL_OFF", "RESET", else "comando %02X".
    QString name() const;
    // Whether this machine, answering to `ownDeviceID`, takes the command.
    bool addresses(uint8_t ownDeviceID) const { return deviceID == 0x7f || ownDeviceID == 0x7f || deviceID == ownDeviceID; }
};

// Where MIDI time code goes: the timecode receiver implements it. Both calls
// come on the main thread in arrival order.
class MidiTimecodeSink {
public:
    virtual ~MidiTimecodeSink() = default;
    // The data byte of one quarter frame (F1 xx).
    virtual void quarterFrame(uint8_t data) = 0;
    // Only MTC full frames arrive here: F0 7F <device> 01 01 hh mm ss ff F7,
    // as received; hh carries the rate in bits 5 and 6.
    virtual void systemExclusive(std::span<const uint8_t> message) = 0;
};

// The layout of an MTC full-frame message.
bool isMtcFullFrame(std::span<const uint8_t> sysex);
// Hands a quarter frame or a full frame to `sink`; true when the event was
// MIDI time code (and so nothing else should act on it). A null sink takes nothing.
bool routeTimecode(const MIDIEvent& event, MidiTimecodeSink* sink);

}  // namespace zevor
