/*
 * Turns the raw MIDI bytes of one source into events, reads MIDI Show Control commands out of
 * complete system exclusive messages and tells time code from the rest. The parser's state
 * outlives each feed() call, so a message may arrive split over several calls, and two sources
 * must not share a parser. SysEx events keep their F0 and F7, because fromSysEx() and
 * isMtcFullFrame() check both ends of the message.
 */
#include "remote/MidiParser.h"

#include "remote/RemoteVocabulary.h"

#include <cstdio>

namespace zevor {

namespace {

// Gathers the call operators of several lambdas into one object, from which std::visit picks by
// the type held. An event type added to the variant without a lambda here fails to compile.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Channels are held as 0 to 15 and shown as 1 to 16.
QString channelText(uint8_t channel) { return QStringLiteral(" · ch ") + QString::number(int(channel) + 1); }

QString hex2(uint8_t b) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    return QString::fromLatin1(buf);
}

}  // namespace

QString MIDIEvent::description() const {
    return std::visit(
        Overloaded{
            [](const NoteOn& e) {
                return QStringLiteral("Note On ") + noteName(e.note) + QStringLiteral(" vel ") + QString::number(e.velocity) +
                       channelText(e.channel);
            },
            [](const NoteOff& e) { return QStringLiteral("Note Off ") + noteName(e.note) + channelText(e.channel); },
            [](const ControlChange& e) {
                return QStringLiteral("CC ") + QString::number(e.controller) + QStringLiteral(" = ") +
                       QString::number(e.value) + channelText(e.channel);
            },
            [](const ProgramChange& e) {
                return QStringLiteral("Program ") + QString::number(int(e.program) + 1) + channelText(e.channel);
            },
            [](const SysEx& e) {
                QString out = QStringLiteral("SysEx");
                // A system exclusive message can hold 4096 bytes; the text shows the first 16 at
                // most.
                for (size_t i = 0; i < e.bytes.size() && i < 16; ++i) out += QLatin1Char(' ') + hex2(e.bytes[i]);
                return out;
            },
            [](const QuarterFrame& e) { return QStringLiteral("MTC quarter frame ") + hex2(e.data); },
        },
        value);
}

std::vector<MIDIEvent> MIDIByteParser::feed(std::span<const uint8_t> bytes) {
    std::vector<MIDIEvent> out;
    feed(bytes, out);
    return out;
}

// The order of the tests matters. Real-time bytes may fall inside any message, so they go before
// they can touch its state. F7 and F0 come before the collecting_ branch, which takes any other
// status byte as the end of an unfinished message.
void MIDIByteParser::feed(std::span<const uint8_t> bytes, std::vector<MIDIEvent>& out) {
    for (const uint8_t b : bytes) {
        if (b >= 0xf8) continue;  // real time and undefined: ignored anywhere
        if (b == 0xf7) {
            if (collecting_ && !overflowed_) {
                sysex_.push_back(0xf7);
                out.push_back({MIDIEvent::SysEx{std::move(sysex_)}});
            }
            // The vector may have been moved from just above; clear() brings it back to a known
            // empty state.
            sysex_.clear();
            collecting_ = overflowed_ = false;
            continue;
        }
        if (b == 0xf0) {
            sysex_.clear();
            sysex_.push_back(0xf0);
            collecting_ = true;
            overflowed_ = false;
            continue;
        }
        if (collecting_) {
            if (b < 0x80) {
                if (overflowed_) continue;
                // Room is kept for the closing F7: with 4095 bytes held one more data byte
                // overflows, so the longest message passed on has 4096.
                if (sysex_.size() + 1 >= kMaxSysEx) {
                    // collecting_ stays true, so the rest of the message is swallowed here and not
                    // taken for data of an earlier status.
                    overflowed_ = true;
                    sysex_.clear();
                    sysex_.shrink_to_fit();
                    continue;
                }
                sysex_.push_back(b);
                continue;
            }
            sysex_.clear();
            collecting_ = overflowed_ = false;  // abandoned; the status byte is read below
        }
        if (b == 0xf1) {
            status_ = 0xf1;
            count_ = 0;
            continue;
        }
        if (b >= 0x80) {
            // F2 to F6 set 0, which makes their data bytes fall away until the next status byte.
            status_ = b <= 0xef ? b : 0;
            count_ = 0;
            continue;
        }
        if (status_ == 0) continue;
        if (status_ == 0xf1) {
            out.push_back({MIDIEvent::QuarterFrame{b}});
            // A quarter frame has one data byte and no running status; whatever status was in
            // force before F1 is not restored.
            status_ = 0;
            continue;
        }
        data_[count_++] = b;
        const uint8_t kind = status_ & 0xf0;
        const uint8_t need = (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
        if (count_ < need) continue;
        // Only the count restarts. status_ stays for running status: 90 3C 64 3E 00 gives a note
        // on for 60 at velocity 100, then a note off for 62.
        count_ = 0;
        const uint8_t ch = status_ & 0x0f;
        switch (kind) {
        case 0x80: out.push_back({MIDIEvent::NoteOff{ch, data_[0]}}); break;
        case 0x90:
            // By MIDI convention a note on with velocity 0 is a note off.
            if (data_[1] == 0)
                out.push_back({MIDIEvent::NoteOff{ch, data_[0]}});
            else
                out.push_back({MIDIEvent::NoteOn{ch, data_[0], data_[1]}});
            break;
        case 0xb0: out.push_back({MIDIEvent::ControlChange{ch, data_[0], data_[1]}}); break;
        case 0xc0: out.push_back({MIDIEvent::ProgramChange{ch, data_[0]}}); break;
        default: break;  // pressure and pitch bend
        }
    }
}

// After F0 7F come the device, 02, the command format, the command and the cue, then F7. The
// format byte is not compared. F0 7F 01 02 01 01 31 32 F7 is GO for device 1 with cue "12"; a zero
// byte would end the cue earlier.
std::optional<MSCCommand> MSCCommand::fromSysEx(std::span<const uint8_t> b) {
    if (b.size() < 7 || b[0] != 0xf0 || b[1] != 0x7f || b[3] != 0x02 || b.back() != 0xf7) return std::nullopt;
    MSCCommand c;
    c.deviceID = b[2];
    c.command = b[5];
    size_t end = 6;
    while (end < b.size() - 1 && b[end] != 0) ++end;
    const QString cue =
        QString::fromUtf8(reinterpret_cast<const char*>(b.data() + 6), qsizetype(end - 6)).trimmed();
    // Blank text leaves the cue unset, which dispatchMSC() takes as a command without a cue.
    if (!cue.isEmpty()) c.cue = cue;
    return c;
}

QString MSCCommand::name() const {
    switch (command) {
    case go: return QStringLiteral("GO");
    case stop: return QStringLiteral("STOP");
    case allOff: return QStringLiteral("ALL_OFF");
    case reset: return QStringLiteral("RESET");
    default: return QStringLiteral("comando ") + hex2(command);
    }
}

bool isMtcFullFrame(std::span<const uint8_t> b) {
    return b.size() == 10 && b[0] == 0xf0 && b[1] == 0x7f && b[3] == 0x01 && b[4] == 0x01 && b[9] == 0xf7;
}

// The answer depends on the event alone, so time code is claimed even when there is no sink to
// take it.
bool routeTimecode(const MIDIEvent& event, MidiTimecodeSink* sink) {
    if (const auto* q = std::get_if<MIDIEvent::QuarterFrame>(&event.value)) {
        if (sink) sink->quarterFrame(q->data);
        return true;
    }
    if (const auto* s = std::get_if<MIDIEvent::SysEx>(&event.value); s && isMtcFullFrame(s->bytes)) {
        if (sink) sink->systemExclusive(s->bytes);
        return true;
    }
    return false;
}

}  // namespace zevor
