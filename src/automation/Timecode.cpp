/*
 * Converts between time-of-day digits, seconds and frame counts at a whole-number rate. Frame
 * arithmetic goes through a count of frames since midnight, kept within one day, while parse
 * refuses bad input instead of correcting it. The dropFrame flag changes only the texts; the
 * arithmetic counts every frame number.
 */
#include "automation/Timecode.h"

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {
constexpr int64_t kSecondsPerDay = 86400;

// Nine digits at most keep the sum far from overflow. A sign is accepted here; parse turns
// negative values away.
std::optional<int64_t> readInteger(QStringView piece) {
    piece = piece.trimmed();
    if (piece.isEmpty()) return std::nullopt;
    bool negative = false;
    if (piece.front() == u'+' || piece.front() == u'-') {
        negative = piece.front() == u'-';
        piece = piece.mid(1);
    }
    if (piece.isEmpty() || piece.size() > 9) return std::nullopt;
    int64_t v = 0;
    for (QChar c : piece) {
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    return negative ? -v : v;
}
}  // namespace

int Timecode::integerRate(double fps) {
    if (!std::isfinite(fps)) return 1;
    // Rates beyond any real one are held there, so the frame count of a day fits.
    const double r = std::round(std::clamp(fps, -1000.0, 1000.0));
    // At least 1, because callers divide by this rate. 29.97 becomes 30.
    return std::max(1, int(r));
}

QString Timecode::text() const {
    return QString::asprintf("%02d:%02d:%02d%c%02d", hours, minutes, seconds, dropFrame ? ';' : ':', frames);
}

QString Timecode::rateLabel() const {
    const int r = rate();
    if (r == 24) return QStringLiteral("24 fps");
    if (r == 25) return QStringLiteral("25 fps");
    if (dropFrame) return QStringLiteral("29,97 drop");
    // Tells 30 from 29.97, which share the integer rate 30: 29.97 is 0.03 away and falls through
    // to the last label.
    if (std::abs(fps - 30) < 0.01) return QStringLiteral("30 fps");
    return QStringLiteral("29,97 fps");
}

// 01:00:00:12 at 25 fps gives 3600.48.
double Timecode::totalSeconds() const {
    return hours * 3600.0 + minutes * 60.0 + seconds + double(frames) / rate();
}

Timecode Timecode::adding(int64_t n) const {
    const int64_t r = rate();
    const int64_t day = r * kSecondsPerDay;
    int64_t total = (int64_t(hours) * 3600 + int64_t(minutes) * 60 + seconds) * r + frames;
    // Reduce each part on its own so that no sum overflows.
    total = (total % day + n % day) % day;
    // The remainder keeps its sign in C++: one frame before midnight at 25 fps is -1, which
    // becomes 2159999, or 23:59:59:24.
    if (total < 0) total += day;
    Timecode t = *this;
    const int64_t secondsOfDay = total / r;
    t.frames = int(total % r);
    t.hours = int(secondsOfDay / 3600);
    t.minutes = int((secondsOfDay / 60) % 60);
    t.seconds = int(secondsOfDay % 60);
    return t;
}

// Empty pieces are skipped and the frames may be left out, so "10.30.00" reads as 10:30:00:00.
std::optional<Timecode> Timecode::parse(const QString& text, double fps) {
    QList<QStringView> pieces;
    qsizetype start = 0;
    const QStringView all(text);
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == u':' || all[i] == u';' || all[i] == u'.' || all[i] == u',') {
            if (i > start) pieces.push_back(all.mid(start, i - start));
            start = i + 1;
        }
    }
    if (pieces.size() < 3 || pieces.size() > 4) return std::nullopt;
    int64_t v[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        auto n = readInteger(pieces[i]);
        if (!n || *n < 0) return std::nullopt;
        v[i] = *n;
    }
    if (v[2] > 59 || v[1] > 59 || v[0] > 23) return std::nullopt;
    // Frames count from 0, so 24 is the last one at 25 fps.
    if (v[3] >= integerRate(fps)) return std::nullopt;
    Timecode t;
    t.hours = int(v[0]);
    t.minutes = int(v[1]);
    t.seconds = int(v[2]);
    t.frames = int(v[3]);
    t.fps = fps;
    t.dropFrame = text.contains(u';');
    return t;
}

Timecode Timecode::from(double seconds, double fps) {
    Timecode zero;
    zero.fps = fps;
    const int64_t r = integerRate(fps);
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        // Not a number and negative give midnight; +infinity has no moment.
        return zero;
    }
    // Wrap whole days first so the frame count stays exact and in range.
    const double inDay = std::fmod(seconds, double(kSecondsPerDay));
    // Rounds down to the frame already begun: 1.99 s at 25 fps is 49.75, so frame 49, or
    // 00:00:01:24.
    const auto n = int64_t(std::floor(inDay * double(r)));
    return zero.adding(n);
}

}  // namespace zevor
