#pragma once
// The timecode bar's rules without its widgets: the frame rate it works at,
// the start a switched-on cue gets, what a typed start stores, and the end
// text.

#include "automation/Timecode.h"
#include "automation/TimecodeReceiver.h"

#include <QString>

#include <optional>
#include <vector>

namespace zevor {

// The rate of the last received value, else 25.
double barFrameRate(const std::optional<Timecode>& last);

// The cue's start after the switch: on gives the last value's second with
// frames 00 (01:00:00:00 when nothing came yet), off gives none.
std::optional<QString> switchedStart(bool on, const std::optional<Timecode>& last);

// What `typed` stores: the normalised text when it parses at `fps` and
// differs from `current`; none when nothing is to change (no start, a text
// that does not parse yet, or the same time).
std::optional<QString> committedStart(const std::optional<QString>& current, const QString& typed, double fps);

// "fine HH:MM:SS:FF", where a timeline starting at `start` and lasting
// `length` seconds ends; none when the start does not parse.
std::optional<QString> endText(const std::optional<QString>& start, double length, double fps);

struct SourceChoice {
    TimecodeSource value;
    QString text;
};
extern const std::vector<SourceChoice> kTimecodeSourceChoices;
inline constexpr int kLtcChannelChoices = 16;
QString channelChoiceText(int channel);  // "Canale 1" for 0

}  // namespace zevor
