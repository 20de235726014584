/*
 * Holds the wording as inline constants, so sources that include the header share one object per
 * text, and QStringLiteral lays the characters out at build time instead of allocating them at
 * start-up. Nothing here has logic or depends on order; what matters is that the wording stays
 * true to the controls it describes.
 */
#pragma once
// The operator's Italian texts of the layer editor and its sections.

#include <QString>

namespace zevor::layerTexts {

inline const QString modePosition = QStringLiteral("Posizione sullo schermo");
inline const QString modeCrop = QStringLiteral("Ritaglio sorgente (inquadratura)");
// Ends in a space because it is a prefix: what is joined to it would otherwise run into the word.
inline const QString cuePrefix = QStringLiteral("Cue ");
inline const QString onAir = QStringLiteral("IN ONDA");
inline const QString done = QStringLiteral("Fine");
inline const QString cueGone = QStringLiteral("Il cue non esiste più.");
inline const QString close = QStringLiteral("Chiudi");
inline const QString keep169 = QStringLiteral("Mantieni 16:9");
inline const QString wholeSource = QStringLiteral("Sorgente intera");
inline const QString cropHint = QStringLiteral("Trascina il riquadro per scegliere l'inquadratura; gli angoli lo ridimensionano.");
inline const QString positionHint = QStringLiteral(
    "Trascina il riquadro per spostare il layer; gli angoli lo ridimensionano. Clic su un contorno per sceglierlo.");
// Names the kinds that can be cropped, so a change to that set needs this sentence changed too.
inline const QString cropOnlyFor = QStringLiteral("Il ritaglio vale per video, immagini e ingressi live.");
inline const QString addAnElement = QStringLiteral("Aggiungi un elemento alla composizione.");
inline const QString mapping = QStringLiteral("Mapping");
inline const QString screens = QStringLiteral("Schermi");
inline const QString composition = QStringLiteral("Composizione");
inline const QString masterVolume = QStringLiteral("Volume generale");
inline const QString overlayOnAir = QStringLiteral("Sovrapponi ai layer in onda");
inline const QString cropLabel = QStringLiteral("Inquadratura");

// Element list
inline const QString elementsHeader = QStringLiteral("Elementi (l'ultimo è davanti)");
inline const QString elementsFooter = QStringLiteral("Gli elementi partono e vanno in onda insieme, ognuno nella sua posizione.");
// "Lower" means the stacking, not the place in the list: the header says the last element is in
// front, so going behind means moving toward the start of the list.
inline const QString moveBack = QStringLiteral("Più in basso (dietro)");
inline const QString moveFront = QStringLiteral("Più in alto (davanti)");
inline const QString remove = QStringLiteral("Elimina");
inline const QString addElement = QStringLiteral("Aggiungi elemento");
inline const QString addFiles = QStringLiteral("Video o immagine…");
inline const QString addLive = QStringLiteral("Ingresso live");
inline const QString addText = QStringLiteral("Testo");
inline const QString addGenerator = QStringLiteral("Generatore");
inline const QString copyFromCue = QStringLiteral("Copia da un cue");

// Element properties
inline const QString element = QStringLiteral("Elemento");
inline const QString layer = QStringLiteral("Layer");
inline const QString name = QStringLiteral("Nome");
inline const QString file = QStringLiteral("File");
// The three words for "none" are not interchangeable: this one is lower case and masculine for the
// file, while the pickers use the feminine for the video source and the masculine for the audio.
inline const QString noFile = QStringLiteral("nessuno");
inline const QString choose = QStringLiteral("Scegli…");
inline const QString fit = QStringLiteral("Adattamento");
inline const QString endOfMedia = QStringLiteral("A fine media");
inline const QString inPoint = QStringLiteral("In (s)");
// Tells the operator that 0 means the end of the media, so a field under this label has to accept
// 0.
inline const QString outPoint = QStringLiteral("Out (s, 0 = fine)");
inline const QString volume = QStringLiteral("Volume");
inline const QString mute = QStringLiteral("Mute");
inline const QString textContent = QStringLiteral("Testo");
inline const QString speed = QStringLiteral("Velocità");
// Promises a double click on the value, so the gesture and this tip have to change together.
inline const QString speedTip = QStringLiteral("Rallenta o accelera il video. Doppio clic sul valore per tornare al 100%");

// Generator
inline const QString generator = QStringLiteral("Generatore");

// Live pickers
inline const QString videoSource = QStringLiteral("Sorgente video");
inline const QString noVideo = QStringLiteral("Nessuna");
inline const QString audioSource = QStringLiteral("Audio dell'ingresso");
inline const QString audioTip = QStringLiteral(
    "Per una scheda di acquisizione HDMI/SDI scegli il suo ingresso audio: va al mixer e all'uscita audio dello show.");
inline const QString noAudio = QStringLiteral("Nessuno");
// An invisible variation selector follows the warning sign and asks for the plain glyph instead of
// the emoji; it is easily lost when the text is retyped.
inline const QString notConnected = QStringLiteral("⚠︎ Non collegata");
// Follows the names macOS uses in its Italian settings, so the operator can find the page.
inline const QString cameraDenied = QStringLiteral(
    "Accesso alla telecamera negato: abilitalo in Impostazioni di Sistema ▸ Privacy ▸ Videocamera.");

// Layout
inline const QString frameHeader = QStringLiteral("Posizione sullo schermo (%)");
inline const QString cropHeader = QStringLiteral("Ritaglio della sorgente (%)");
inline const QString quickPositions = QStringLiteral("Posizioni rapide");
// No unit here, because the headers above the fields already say percent.
inline const QString x = QStringLiteral("X");
inline const QString y = QStringLiteral("Y");
inline const QString width = QStringLiteral("Larghezza");
inline const QString height = QStringLiteral("Altezza");
inline const QString surface = QStringLiteral("Superficie");
inline const QString wholeCanvas = QStringLiteral("Schermo intero");
inline const QString wholeCanvasAll = QStringLiteral("Schermo intero (tutte le uscite)");
// Stands for a stored surface id that no longer exists, which stays selected rather than turning
// into the whole canvas.
inline const QString surfaceDeleted = QStringLiteral("⚠︎ Superficie eliminata");
// Opposite of the fixed screens below: here the target is decided at the GO, there the preview has
// no say.
inline const QString controlScreen = QStringLiteral("Schermo scelto in zided");
inline const QString controlScreenTip = QStringLiteral("Il cue va dove punta la zided al momento del GO");
inline const QString fixedScreens = QStringLiteral("Il cue va sempre su questi schermi, qualunque sia lo schermo in preview.");

}  // namespace zevor::layerTexts
