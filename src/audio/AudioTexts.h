/*
 * Turns numbers into short display texts and keeps the fixed Italian labels used beside them. The
 * formatters taking a double put 0 in place of NaN or infinity before any digits are made, so a
 * bad measurement never reaches the screen. meterFill needs no such test: NaN fails v > 0 and
 * gives 0, while infinity gives 1.
 */
#pragma once
// What the audio-and-tempo window, the mixer and the modulation rows show,
// computed without widgets.

#include <QString>

#include <cmath>

namespace zevor::audioTexts {

// Rounded half away from zero; a value that is no number reads 0.
inline long long rounded(double v) { return std::isfinite(v) ? std::llround(v) : 0; }
// "120 BPM" (120.4 → 120, 120.5 → 121).
inline QString bpm(double tempo) { return QString::number(rounded(tempo)) + QStringLiteral(" BPM"); }
// "TAP 120".
inline QString tap(double tempo) { return QStringLiteral("TAP ") + QString::number(rounded(tempo)); }
// "1.0×".
inline QString gain(double g) { return QString::number(std::isfinite(g) ? g : 0, 'f', 1) + QStringLiteral("×"); }
// "50%" for 0.5.
inline QString percent(double v) { return QString::number(rounded(v * 100)) + QStringLiteral("%"); }
// The share of a meter bar that is filled: 0…1.
inline double meterFill(double v) { return v > 0 ? (v > 1 ? 1 : v) : 0; }

// These labels are QString objects built at program start, so the initializer of a static object
// in another source file should not count on them being ready.
inline const QString analysisSection = QStringLiteral("Analisi audio");
inline const QString listen = QStringLiteral("Ascolta l'ingresso audio");
inline const QString input = QStringLiteral("Ingresso");
inline const QString defaultInput = QStringLiteral("Predefinito del sistema");
inline const QString sensitivity = QStringLiteral("Sensibilità");
inline const QString level = QStringLiteral("Volume");
inline const QString bass = QStringLiteral("Bassi");
inline const QString mid = QStringLiteral("Medi");
inline const QString high = QStringLiteral("Alti");
// The adapting is the division by a running peak in ModulationEngine::tick(); the sensitivity
// multiplies the result afterwards, and the product is capped at 1.
inline const QString analysisFooter = QStringLiteral(
    "Microfono, scheda audio o uscita del mixer. I valori si adattano da soli al volume: la sensibilità li alza o "
    "abbassa.");
inline const QString tempoSection = QStringLiteral("Tempo");
inline const QString beat = QStringLiteral("Battito");
// Beat detection is fed from the analyzer's levels, so without an open input this switch changes
// no tempo.
inline const QString autoBPM = QStringLiteral("BPM dai colpi di basso (serve l'analisi audio)");
inline const QString tapHelp = QStringLiteral("Batti a tempo per impostare i BPM (battito e oscillatori a tempo)");
inline const QString macroSection = QStringLiteral("Macro");
// The number is printed as given, with no offset; macros are numbered from 1 here, while
// ModulationEngine::setMacro counts from 0.
inline QString macro(int i) { return QStringLiteral("Macro ") + QString::number(i); }
inline const QString macroFooter = QStringLiteral(
    "Fader liberi da collegare ai parametri dei cue (Modulazioni). Si comandano anche da MIDI, tastiera e OSC "
    "(/vostrane/macro/1…4).");

}  // namespace zevor::audioTexts
