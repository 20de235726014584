#pragma once
// What the audio mixer shows, without widgets: which cues get a channel,
// each strip's texts and MIDI-learn keys, the level texts and which strips
// are lit.

#include "control/PlaybackApi.h"
#include "model/Cue.h"

#include <QString>

#include <vector>

namespace zevor::mixer {

// Video, live and prize-board cues, and compositions with audio, in list order.
std::vector<Cue> mixerCues(const std::vector<Cue>& cues);

struct Strip {
    QString title;     // "3 Intro"
    QString subtitle;  // "video", "vuoto", "live", "senza audio", "composizione", "effetti"
    bool hasSource = false;    // a live cue: the source menu
    bool hasAlwaysOn = false;  // a live cue with a source: "AFV" / "SEMPRE"
    QString faderKey;  // MIDI-learn targets
    QString muteKey;
};
Strip stripOf(const Cue& cue);
// The master's MIDI-learn target.
inline const QString masterKey = QStringLiteral("masterVolume");

// "-∞" at 0 or below, else "%.0f dB" of 20·log10(v): 0 dB, -6 dB, -20 dB.
QString levelText(double v);
// "100%", "50%".
QString percentText(double v);

// A cue's strip is lit when a clip of it is on air, or when it is a live cue
// heard all the time; the master while anything is on air.
bool isLit(const Cue& cue, const std::vector<ClipState>& onAir);
inline bool masterLit(const std::vector<ClipState>& onAir) { return !onAir.empty(); }

// The fader height under `height` points of panel (docked, detached) or window.
inline double panelFaderHeight(double height) { return std::max(80.0, height - 16 - 96); }
inline double windowFaderHeight(double height) { return std::max(80.0, height - 16 - 120); }

// "AUDIO MIXER · 3 canali".
inline QString windowTitle(size_t channels) {
    return QStringLiteral("AUDIO MIXER · ") + QString::number(channels) + QStringLiteral(" canali");
}

inline const QString empty =
    QStringLiteral("Nessun media con audio.\nI video, gli ingressi live e il tabellone compaiono qui.");
inline const QString header = QStringLiteral("AUDIO MIXER");
inline const QString masterHeader = QStringLiteral("MASTER");
inline const QString master = QStringLiteral("MASTER");
inline const QString detachHelp = QStringLiteral("Stacca i canali in una finestra a parte (il master resta qui)");
inline const QString redockHelp = QStringLiteral("Riaggancia i canali qui");
inline const QString foldHelp = QStringLiteral("Riduci il mixer alla sua intestazione");
inline const QString unfoldHelp = QStringLiteral("Mostra il mixer");
inline const QString redock = QStringLiteral("Riaggancia");
inline const QString redockWindowHelp = QStringLiteral("Rimette i canali nella schermata principale");
inline const QString muteHelp = QStringLiteral("Mute");
inline const QString sourceHelp = QStringLiteral("Sorgente audio dell'ingresso (es. l'audio della scheda di acquisizione)");
inline const QString sourceTitle = QStringLiteral("Audio dell'ingresso");
inline const QString noSource = QStringLiteral("Nessuno");
inline const QString alwaysOnHelp = QStringLiteral("Audio sempre attivo: si sente anche quando l'ingresso non è in onda");
inline const QString followsHelp = QStringLiteral("AFV, audio segue il video: si sente solo quando l'ingresso è in onda");
inline const QString settingDetached = QStringLiteral("mixerDetached");

}  // namespace zevor::mixer
