/*
 * Holds the Italian wording as shared constants, so that widgets and figure lines take their text
 * from one place. Some constants are whole labels or sentences; others are pieces to be joined
 * with figures and names, and their leading and trailing spaces, brackets and quotation marks are
 * part of the joining. Being inline, a constant is one object for the whole program however many
 * sources include it, and QStringLiteral lays out its characters at compile time.
 */
#pragma once
// Every fixed text of the study window and its projector cards.

#include <QString>

namespace zevor::study::texts {

inline const QString kWindowTitle = QStringLiteral("Studio di proiezione");

// The bar over the room.
inline const QString kWallContent = QStringLiteral("Telo");
inline const QString kProgram = QStringLiteral("In onda");
inline const QString kScreens = QStringLiteral("Schermi");
inline const QString kBeams = QStringLiteral("Fasci");
inline const QString kShadows = QStringLiteral("Ombre");
inline const QString kView = QStringLiteral("Vista");
inline const QString kAudience = QStringLiteral("Pubblico");
inline const QString kTop = QStringLiteral("Dall'alto");
inline const QString kSide = QStringLiteral("Di lato");
inline const QString kFromProjector = QStringLiteral("Dal proiettore");

// Section "Palco".
inline const QString kStage = QStringLiteral("Palco");
inline const QString kWallWidth = QStringLiteral("Larghezza della tela");
inline const QString kWallHeight = QStringLiteral("Altezza della tela");
inline const QString kWallBottom = QStringLiteral("Bordo basso da terra");
// Same word as kWallContent but a separate constant, so rewording one leaves the other as it is.
inline const QString kGain = QStringLiteral("Telo");
inline const QString kPerformerDistance = QStringLiteral("Attore: distanza dalla tela");
inline const QString kPerformerHeight = QStringLiteral("Attore: altezza");
inline const QString kAudienceDistance = QStringLiteral("Prima fila: distanza");
// The gain is written into the label with a decimal comma, here and in the next three, so it
// follows neither the locale nor a change of the value it describes.
inline const QString kGainGray = QStringLiteral("Grigio (guadagno 0,8)");
inline const QString kGainMatte = QStringLiteral("Bianco opaco (1,0)");
inline const QString kGainHigh = QStringLiteral("Bianco ad alto guadagno (1,3)");
inline const QString kGainWall = QStringLiteral("Muro chiaro (0,7)");
inline const QString kGainOther = QStringLiteral("Guadagno ");  // + the value, one decimal
// Has no space in front because it stands in a label of its own beside the field; kLumenUnit
// carries its own space.
inline const QString kMetre = QStringLiteral("m");

// Section "Proiettori".
inline const QString kProjectors = QStringLiteral("Proiettori");
inline const QString kAddProjector = QStringLiteral("Aggiungi proiettore");
inline const QString kForEachOutput = QStringLiteral("Uno per ogni uscita");
inline const QString kForEachOutputHelp = QStringLiteral(
    "Crea un proiettore per ogni uscita che non ne ha ancora uno, già messo davanti alla sua porzione di tela");
// The compiler joins the pieces as they stand, so the space before each break has to stay. The
// straight aim described here is also what the scene draws: an upright rectangle as image, without
// keystone.
inline const QString kFooter = QStringLiteral(
    "Posizioni in metri: orizzontale dal centro della tela, altezza dell'obiettivo da terra, distanza dalla "
    "tela. I proiettori puntano dritti sulla tela; il trapezio di un proiettore inclinato si corregge con il "
    "mapping. Luminosità stimata con i lumen dichiarati: con le lampade usate e i filtri dei colori può essere "
    "più bassa.");
inline const QString kNewProjector = QStringLiteral("Proiettore ");  // + its number

// The card.
inline const QString kNamePlaceholder = QStringLiteral("Nome");
inline const QString kLookFrom = QStringLiteral("Guarda dal proiettore");
inline const QString kRemove = QStringLiteral("Togli il proiettore");
inline const QString kOutput = QStringLiteral("Uscita");
inline const QString kNoOutput = QStringLiteral("Nessuna");
inline const QString kX = QStringLiteral("Orizzontale");
inline const QString kY = QStringLiteral("Altezza");
inline const QString kZ = QStringLiteral("Distanza");
inline const QString kThrowRatio = QStringLiteral("Rapporto di tiro");
// Follows the figure directly: 1,5 reads "1,5:1".
inline const QString kThrowUnit = QStringLiteral(":1");
inline const QString kLumens = QStringLiteral("Lumen");
inline const QString kLumenUnit = QStringLiteral(" lumen");
inline const QString kResolution = QStringLiteral("Risoluzione");
inline const QString kShiftV = QStringLiteral("Lens shift vert.");
inline const QString kShiftH = QStringLiteral("Lens shift oriz.");
inline const QString kPlaceFront = QStringLiteral("Davanti alla sua porzione");
// The opening ellipsis makes it read on from kPlaceFront.
inline const QString kPlaceHeight = QStringLiteral("…a questa altezza");
inline const QString kPlaceHeightHelp = QStringLiteral(
    "Resta appeso all'altezza scelta e porta l'immagine sulla porzione con il lens shift verticale");

// The figure lines (pieces around the figures).
inline const QString kImage = QStringLiteral("Immagine ");
// Stands between two figures and brings the spaces for both: 350, kLux, 110 and kNit read "350 lux
// · 110 nit — ", ready for more text.
inline const QString kLux = QStringLiteral(" lux · ");
inline const QString kNit = QStringLiteral(" nit — ");
// Leaves a bracket open that the text after it has to close, as in "480 pixel al metro (1 pixel =
// 2,1 mm)".
inline const QString kPixelsPerMetre = QStringLiteral(" pixel al metro (1 pixel = ");
// Opens the quotation mark before a name; kUses does not close it, so the mark has to be added
// after the name.
inline const QString kCovers = QStringLiteral("Copre tutta la porzione di «");
inline const QString kUses = QStringLiteral(" · usa il ");
inline const QString kUsesTail = QStringLiteral("% dei pixel");
// A length and one of the four sides below follow, as in "mancano 0,30 m a sinistra"; the sides
// start with their own space.
inline const QString kMissing = QStringLiteral("Non copre la porzione: mancano ");
inline const QString kLeft = QStringLiteral(" a sinistra");
inline const QString kRight = QStringLiteral(" a destra");
inline const QString kAbove = QStringLiteral(" sopra");
inline const QString kBelow = QStringLiteral(" sotto");
// A whole sentence, for the case in which StudyScene::shadow takes the image's top as the shadow's
// top.
inline const QString kShadowAll =
    QStringLiteral("Più basso della testa dell'attore: fa ombra su tutta la parte alta dell'immagine");
inline const QString kNoShadow = QStringLiteral("Nessuna ombra dell'attore sull'immagine");
// Joined with the two pieces below around two lengths: "Un attore a 2 m dalla tela fa ombra fino a
// 1,2 m da terra".
inline const QString kShadowFrom = QStringLiteral("Un attore a ");
inline const QString kShadowUpTo = QStringLiteral(" dalla tela fa ombra fino a ");
inline const QString kShadowTail = QStringLiteral(" da terra");
// Opens the quotation mark that kOverlapBy closes, so just the name goes between them; the width
// comes before kOverlapTail.
inline const QString kOverlap = QStringLiteral("Si sovrappone a «");
inline const QString kOverlapBy = QStringLiteral("» per ");
inline const QString kOverlapTail = QStringLiteral(": usa l'edge blending");

// Shown for a figure that has no sound value (not finite, beyond 64 bits).
inline const QString kNoFigure = QStringLiteral("—");

}  // namespace zevor::study::texts
