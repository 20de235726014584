/*
 * Supplies the console's labels as inline constants, with small functions for the labels that
 * carry a number. The view reads them under the short name T, once while it builds its widgets and
 * again during refreshes for labels that follow the game. Since the constants are inline, the
 * source files that include the header share one object of each. No game state lives here: a
 * function prints the number it is given, unchecked.
 */
#pragma once
// The prize-board console's Italian texts, in one place. Texts made of parts are functions, so
// that each sentence reads whole here.

#include <QString>

namespace zevor::boardTexts {

inline const QString windowTitle = QStringLiteral("Tabellone");
inline const QString emptyTitle = QStringLiteral("Nessun tabellone");
inline const QString emptyHint = QStringLiteral("In PROGRAMMA ▸ AGGIUNGI ▸ «Tabellone premi».");

// Header
inline const QString onAir = QStringLiteral("IN ONDA");
inline const QString offAir = QStringLiteral("NON IN ONDA");
inline const QString putOnAir = QStringLiteral("Manda in onda (sopra)");
// Tooltip for the off-air state only; the view clears it while the board is on air, when the same
// button takes the board off.
inline const QString putOnAirHelp = QStringLiteral("Il tabellone va sopra a ciò che è già in onda, con una dissolvenza");
inline const QString takeOffAir = QStringLiteral("Togli dall'onda");

// Offer panel
inline const QString offerTitle = QStringLiteral("PREMIO AL CENTRO");
inline const QString offerHidden = QStringLiteral("NON MOSTRATO");
inline const QString offerPending = QStringLiteral("IN ATTESA");
inline const QString offerAccepted = QStringLiteral("ACCETTATO");
inline const QString offerRefused = QStringLiteral("RIFIUTATO");
inline const QString offerLive = QStringLiteral("il testo si aggiorna in diretta");
inline const QString offerPlaceholder = QStringLiteral("Scrivi il premio o l'offerta (es. 30.000 €)");
inline const QString offerFieldName = QStringLiteral("Premio al centro");
inline const QString offerShow = QStringLiteral("Mostra");
inline const QString offerAccept = QStringLiteral("Accetta (verde)");
inline const QString offerRefuse = QStringLiteral("Rifiuta (scende)");
inline const QString offerHide = QStringLiteral("Togli");

// Reveal banner
inline const QString noBoxOpen = QStringLiteral("NESSUN PACCO APERTO");
// The ways of confirming named here are wired in the view: the confirm button, a click on a box
// through tap(), and Return through keyPressEvent(). Change the text together with them.
inline const QString howToOpen = QStringLiteral(
    "Clicca un pacco per aprirlo: il premio appare in grande sul tabellone.\n"
    "Poi «Conferma» (o un clic sullo stesso pacco, o Invio) lo elimina.");
inline const QString drawFirst = QStringLiteral("Prima sorteggia i pacchi (in basso) o assegnali a mano nelle proprietà.");
// Boxes count from 1 and the number is printed as passed, so boxOpen(7) reads "PACCO 7 APERTO".
inline QString boxOpen(int box) { return QStringLiteral("PACCO ") + QString::number(box) + QStringLiteral(" APERTO"); }
inline const QString unknownPrize = QStringLiteral("?");
inline const QString closeBox = QStringLiteral("Annulla (richiudi)");
inline const QString confirmBox = QStringLiteral("Conferma: elimina dal tabellone");

// Boxes and prizes
inline const QString boxesTitle = QStringLiteral("PACCHI");
inline const QString toBeDrawn = QStringLiteral("da sorteggiare");
inline const QString emptyBox = QStringLiteral("—");
inline QString boxName(int box) { return QStringLiteral("Pacco ") + QString::number(box); }
inline const QString prizesTitle = QStringLiteral("TABELLONE");
// The remaining count comes first: inPlay(18, 20) reads "in gioco 18 di 20".
inline QString inPlay(int remaining, int total) {
    return QStringLiteral("in gioco ") + QString::number(remaining) + QStringLiteral(" di ") + QString::number(total);
}
// These two hints mirror the click handler in rebuildPrizes(): with boxes a click on a prize
// highlights it, without boxes it goes through tap() and a separate button highlights.
inline const QString hintWithBoxes = QStringLiteral("clic = evidenzia");
inline const QString hintWithoutBoxes = QStringLiteral("clic = elimina · ◎ = evidenzia");
inline const QString pressAgain = QStringLiteral("Di nuovo per eliminare");
inline const QString highlightHelp = QStringLiteral("Evidenzia sul tabellone (suspense)");
// Takes the number counted from 1, so the view passes index + 1 and the prize at index 0 is
// "Premio 1".
inline QString prizeName(int number) { return QStringLiteral("Premio ") + QString::number(number); }
inline QString highlightName(int number) { return QStringLiteral("Evidenzia premio ") + QString::number(number); }

// Footer
inline const QString undoLast = QStringLiteral("Annulla ultimo");
inline const QString restart = QStringLiteral("Ricomincia…");
// The ellipsis marks a button that asks before it acts. The first draw below has none, because it
// runs at once.
inline const QString redrawAgain = QStringLiteral("Sorteggia di nuovo…");
inline const QString drawBoxes = QStringLiteral("Sorteggia i pacchi");
inline const QString showContents = QStringLiteral("Mostra il contenuto dei pacchi");
inline const QString showContentsHelp = QStringLiteral("Solo su questo schermo, mai sulle uscite");
inline const QString confirmTap = QStringLiteral("Doppio clic di sicurezza");
// The 3 seconds are plain text, not taken from the timing of the view's arm_, so a change to that
// time has to be made here too.
inline const QString confirmTapHelp = QStringLiteral(
    "Il primo clic prepara, il secondo (entro 3 secondi) elimina o apre: niente eliminazioni per sbaglio");

// Confirmations
inline const QString restartTitle = QStringLiteral("Ricominciare il gioco?");
inline const QString restartMessage = QStringLiteral("Tutti i premi tornano in gioco. L'abbinamento dei pacchi resta lo stesso.");
// Passed as the first of the two buttons of the question; the view goes ahead only when the answer
// is index 0.
inline const QString restartButton = QStringLiteral("Ricomincia");
inline const QString redrawTitle = QStringLiteral("Sorteggiare di nuovo i pacchi?");
inline const QString redrawMessage = QStringLiteral("Il gioco ricomincia e ogni pacco riceve un premio a caso.");
inline const QString redrawButton = QStringLiteral("Sorteggia");

}  // namespace zevor::boardTexts
