/*
 * Derives what the mixer shows from the cue list and the clips on air, keeping no state of its
 * own. mixerCues picks the cues, and stripOf and isLit then work on one cue at a time. The text
 * functions turn a linear volume, where 1 is full level, into decibels or a percentage.
 */
#include "audio/MixerLogic.h"

#include <cmath>

namespace zevor::mixer {

std::vector<Cue> mixerCues(const std::vector<Cue>& cues) {
    std::vector<Cue> out;
    for (const Cue& c : cues) {
        switch (c.kind) {
        case CueKind::video:
        case CueKind::live:
        case CueKind::board: out.push_back(c); break;
        case CueKind::composition:
            // A composition without sound would give a fader that moves nothing, so it gets no
            // strip.
            if (c.hasAudio()) out.push_back(c);
            break;
        default: break;
        }
    }
    return out;
}

Strip stripOf(const Cue& cue) {
    Strip s;
    s.title = cue.number + QLatin1Char(' ') + cue.displayName();
    switch (cue.kind) {
    case CueKind::video: s.subtitle = cue.isEmptySlot() ? QStringLiteral("vuoto") : QStringLiteral("video"); break;
    case CueKind::live:
        // A live cue keeps its source menu even without a source, since that is where one is
        // chosen; the always-on switch needs a source first.
        s.subtitle = cue.liveAudioSourceID ? QStringLiteral("live") : QStringLiteral("senza audio");
        s.hasSource = true;
        s.hasAlwaysOn = cue.liveAudioSourceID.has_value();
        break;
    case CueKind::composition: s.subtitle = QStringLiteral("composizione"); break;
    case CueKind::board: s.subtitle = QStringLiteral("effetti"); break;
    default: break;
    }
    // Keys are built from the cue's id, not its number or title, so a learned MIDI control
    // survives renaming. The upper-case form without braces is part of the key: changing it would
    // orphan stored assignments.
    const QString id = cue.id.toString(QUuid::WithoutBraces).toUpper();
    s.faderKey = QStringLiteral("cue.") + id + QStringLiteral(".volume");
    s.muteKey = QStringLiteral("cue.") + id + QStringLiteral(".mute");
    return s;
}

QString levelText(double v) {
    // Written as a negation so that NaN also reads -∞ and never reaches the logarithm.
    if (!(v > 0)) return QStringLiteral("-∞");
    const double db = 20 * std::log10(v);
    // "%.0f" rounds half to even and keeps the sign of a small negative: −0.26 reads -0.
    return QString::asprintf("%.0f dB", db);
}

QString percentText(double v) {
    return QString::number(std::isfinite(v) ? std::llround(v * 100) : 0) + QStringLiteral("%");
}

bool isLit(const Cue& cue, const std::vector<ClipState>& onAir) {
    for (const auto& c : onAir)
        if (c.cue.id == cue.id) return true;
    // Off air, the always-on flag counts only together with a source.
    return cue.kind == CueKind::live && cue.audioAlwaysOn && cue.liveAudioSourceID.has_value();
}

}  // namespace zevor::mixer
