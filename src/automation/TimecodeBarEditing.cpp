/*
 * Builds the texts for editing a timeline's timecode start and showing its end, parsing and
 * formatting through Timecode.
 */
#include "automation/TimecodeBarEditing.h"

namespace zevor {

double barFrameRate(const std::optional<Timecode>& last) { return last ? last->fps : 25.0; }

std::optional<QString> switchedStart(bool on, const std::optional<Timecode>& last) {
    if (!on) return std::nullopt;
    if (!last) return QStringLiteral("01:00:00:00");
    // Starts on the whole second: 10:20:30:17 gives 10:20:30:00.
    return QString::asprintf("%02d:%02d:%02d:%02d", last->hours, last->minutes, last->seconds, 0);
}

// None means nothing to store: the start is off, the text is invalid, or it equals the current one
// once normalised, as "1:2:3" becomes "01:02:03:00".
std::optional<QString> committedStart(const std::optional<QString>& current, const QString& typed, double fps) {
    if (!current) return std::nullopt;
    const auto value = Timecode::parse(typed, fps);
    if (!value) return std::nullopt;
    const QString text = value->text();
    if (text == *current) return std::nullopt;
    return text;
}

std::optional<QString> endText(const std::optional<QString>& start, double length, double fps) {
    if (!start) return std::nullopt;
    const auto value = Timecode::parse(*start, fps);
    if (!value) return std::nullopt;
    // Wraps at midnight: 23:59:50:00 plus 20 s ends at 00:00:10:00.
    return QStringLiteral("fine ") + Timecode::from(value->totalSeconds() + length, fps).text();
}

const std::vector<SourceChoice> kTimecodeSourceChoices = {
    {TimecodeSource::off, QStringLiteral("Spento")},
    {TimecodeSource::mtc, QStringLiteral("MTC (MIDI)")},
    {TimecodeSource::ltc, QStringLiteral("LTC (ingresso audio)")},
};

QString channelChoiceText(int channel) { return QStringLiteral("Canale ") + QString::number(channel + 1); }

}  // namespace zevor
