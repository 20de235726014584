#pragma once
// What the modulation rows of the cue inspector show and do to a cue's list
// of modulations, without widgets.

#include "model/Modulation.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace zevor::modulationEditing {

QString targetLabel(ModTarget t);  // "Opacità", "Scala"…
QString shapeLabel(LFOShape s);    // "Sinusoide", "Triangolo"…

// Beats per cycle offered while an oscillator follows the tempo.
inline constexpr std::array<double, 7> kSyncedRates = {0.25, 0.5, 1, 2, 4, 8, 16};
// "1/4 di battito", "1 battito", "2 battiti".
QString syncedRateLabel(double beats);
// The index of `rate` among kSyncedRates; none when it is not one of them.
std::optional<int> syncedRateIndex(double rate);

// "-30%", "100%", "1%" for 0.005.
QString amountText(double amount);

// A new modulation: bass onto scale, 30 %, a sine of one beat, on.
Modulation made();
// The list without any element of that id, the others in their order.
std::vector<Modulation> removed(const std::vector<Modulation>& list, const QUuid& id);
// The list with the element of `m`'s id replaced by `m`.
std::vector<Modulation> replaced(const std::vector<Modulation>& list, const Modulation& m);

// The free-running rate's stepper: ±0.1 within 0.01…20.
double steppedRate(double rate, int steps);

inline const QString section = QStringLiteral("Modulazioni");
inline const QString add = QStringLiteral("Aggiungi modulazione");
inline const QString remove = QStringLiteral("Togli questa modulazione");
inline const QString footer = QStringLiteral(
    "Muovono il layer con l'audio, il battito, un oscillatore o una macro. Ingresso audio, BPM e macro: Show ▸ Audio "
    "e tempo…");
inline const QString enabled = QStringLiteral("Attiva");
inline const QString source = QStringLiteral("Sorgente");
inline const QString target = QStringLiteral("Parametro");
inline const QString amount = QStringLiteral("Quantità");
inline const QString shape = QStringLiteral("Forma");
inline const QString sync = QStringLiteral("A tempo (BPM)");
inline const QString cycle = QStringLiteral("Un ciclo ogni");
inline const QString perSecond = QStringLiteral("Cicli al secondo");

}  // namespace zevor::modulationEditing
