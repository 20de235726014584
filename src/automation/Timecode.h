#pragma once
// An SMPTE time of day with its frame rate: display texts, seconds, frame
// arithmetic and the parsing of the start times operators type.

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace zevor {

struct Timecode {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    double fps = 25;
    bool dropFrame = false;

    bool operator==(const Timecode&) const = default;

    // The integer nearest to `fps` (halves away from zero), at least 1; a rate
    // that is not a finite number counts as 1.
    static int integerRate(double fps);
    int rate() const { return integerRate(fps); }

    // "HH:MM:SS:FF", with ";" before the frames for drop-frame.
    QString text() const;
    // "24 fps", "25 fps", "29,97 drop", "30 fps" or "29,97 fps".
    QString rateLabel() const;
    double totalSeconds() const;
    // The value n frames later (n may be negative), wrapped into one day.
    Timecode adding(int64_t n) const;

    // None when the text is not a valid time at that rate.
    static std::optional<Timecode> parse(const QString& text, double fps);
    // The moment `seconds` after midnight; negative or not-a-number seconds
    // give midnight, huge ones wrap within the day.
    static Timecode from(double seconds, double fps);
};

}  // namespace zevor
