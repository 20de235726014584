/*
 * Holds fixed Italian texts as inline constants, so the sources that include the header share one
 * object for each text. Some entries are whole labels or tooltips, while others are fragments with
 * a space or an open quote at an end, made to be joined with a value. The texts do not pass
 * through tr(), so they stay Italian whatever the locale.
 */
#pragma once
// The operator's Italian texts of the input grid and its tiles.

#include <QString>

namespace zevor::gridTexts {

inline const QString dragHere = QStringLiteral("Trascina qui");
inline const QString emptySlot = QStringLiteral("Riquadro vuoto");
inline const QString addMedia = QStringLiteral("Aggiungi media…");
inline const QString fromLibrary = QStringLiteral("Dalla libreria…");
inline const QString text = QStringLiteral("Testo");
inline const QString blackout = QStringLiteral("Cue nero");
inline const QString stopLine = QStringLiteral("Spegni");
inline const QString stopLineTip = QStringLiteral("Sfuma e spegne quello che c'è in onda su questa linea");
// The final space separates the label from a value joined after it; trimming it would run the two
// together.
inline const QString opacityTip = QStringLiteral("Opacità della linea: ");
inline const QString nothingOnAir = QStringLiteral("—");
inline const QString emptyStops = QStringLiteral("Celle vuote spengono");
inline const QString emptyStopsTip = QStringLiteral(
    "Quando parte una colonna, le linee senza riquadro in quella colonna si spengono: la colonna diventa una scena esatta");
// Also a prefix: joined with 3 it reads Colonna 3.
inline const QString column = QStringLiteral("Colonna ");
inline const QString columnTip = QStringLiteral("Lancia tutti i riquadri di questa colonna, ognuno con la sua transizione");

// Tiles
inline const QString propertiesTip = QStringLiteral("Proprietà del cue");
// Opens a quotation mark that it does not close, so the joined name needs a closing » after it.
inline const QString goesTo = QStringLiteral("Va sempre su «");
// Fits between a count and a further text, with its own spaces and dot as separators.
inline const QString events = QStringLiteral(" eventi · ");
inline const QString openTimeline = QStringLiteral("Apri timeline…");
inline const QString fadeToBlack = QStringLiteral("Fade a nero ");
// The line break splits the prompt in two, so whatever shows it needs the height of both lines.
inline const QString dropPrompt = QStringLiteral("Trascina qui un video,\nun'immagine o una cartella");
inline const QString chooseFile = QStringLiteral("Scegli file…");
inline const QString missingMedia = QStringLiteral("Media mancante");
inline const QString cut = QStringLiteral("Cut");
inline const QString cutTip = QStringLiteral("Manda subito in onda");
inline const QString mix = QStringLiteral("Mix");
inline const QString mixTip = QStringLiteral("Dissolvenza in onda");
// Describes the on state and what a click does then; the next text describes the off state, so the
// two should change together.
inline const QString onTopOnTip = QStringLiteral(
    "Sovrapposto: va sopra a ciò che è in onda e ci resta (clic per farlo sostituire)");
inline const QString onTopOffTip = QStringLiteral(
    "Sovrapponi: va sopra a ciò che è in onda invece di sostituirlo (logo, sottotitolo, video trasparente)");
inline const QString loop = QStringLiteral("Loop");
inline const QString audio = QStringLiteral("Audio on/off");
inline const QString stopCueTip = QStringLiteral("Ferma questo cue");
inline const QString inspectorTitle = QStringLiteral("Ispettore del cue");
inline const QString noCue = QStringLiteral("Il cue non c'è più");

// Tile menu
inline const QString standby = QStringLiteral("Metti in standby (preview)");
inline const QString lockedInLive = QStringLiteral("Modifiche bloccate in LIVE");
inline const QString properties = QStringLiteral("Proprietà…");
inline const QString editLayer = QStringLiteral("Modifica layer (posizione, ritaglio, testo)…");
inline const QString newShot = QStringLiteral("Nuova inquadratura da questo ingresso");
inline const QString cueScreens = QStringLiteral("Schermi del cue");
inline const QString deskScreens = QStringLiteral("Schermo scelto in zided");
inline const QString line = QStringLiteral("Linea");
inline const QString moveBefore = QStringLiteral("Sposta prima");
inline const QString moveAfter = QStringLiteral("Sposta dopo");
inline const QString duplicate = QStringLiteral("Duplica");
inline const QString remove = QStringLiteral("Elimina");
// A mark that brings its own space, to go directly before another text.
inline const QString check = QStringLiteral("✓ ");

}  // namespace zevor::gridTexts
