// The console's texts, word for word as the operator reads them.
#include "board/Texts.h"

#include <gtest/gtest.h>

using namespace zevor;

// Checks each listed constant against its literal in one loop, then calls the functions that build
// a text around a number and compares those results too.
TEST(BoardTexts, EveryTextIsVerbatim) {
    namespace T = boardTexts;
    struct Row {
        const QString& text;
        // UTF-8 bytes: the texts hold characters beyond ASCII, such as ▸, «», ◎, è and €, so the
        // loop decodes them with fromUtf8 before it compares.
        const char* verbatim;
    };
    // The loop sees just what is listed here. A constant added to boardTexts goes unchecked until
    // it gets a row, and a reworded one needs its literal changed in the same step.
    const Row rows[] = {
        {T::windowTitle, "Tabellone"},
        {T::emptyTitle, "Nessun tabellone"},
        {T::emptyHint, "In PROGRAMMA ▸ AGGIUNGI ▸ «Tabellone premi»."},
        {T::onAir, "IN ONDA"},
        {T::offAir, "NON IN ONDA"},
        {T::putOnAir, "Manda in onda (sopra)"},
        {T::putOnAirHelp, "Il tabellone va sopra a ciò che è già in onda, con una dissolvenza"},
        {T::takeOffAir, "Togli dall'onda"},
        {T::offerTitle, "PREMIO AL CENTRO"},
        {T::offerHidden, "NON MOSTRATO"},
        {T::offerPending, "IN ATTESA"},
        {T::offerAccepted, "ACCETTATO"},
        {T::offerRefused, "RIFIUTATO"},
        {T::offerLive, "il testo si aggiorna in diretta"},
        {T::offerPlaceholder, "Scrivi il premio o l'offerta (es. 30.000 €)"},
        {T::offerShow, "Mostra"},
        {T::offerAccept, "Accetta (verde)"},
        {T::offerRefuse, "Rifiuta (scende)"},
        {T::offerHide, "Togli"},
        {T::noBoxOpen, "NESSUN PACCO APERTO"},
        {T::howToOpen, "Clicca un pacco per aprirlo: il premio appare in grande sul tabellone.\n"
                       "Poi «Conferma» (o un clic sullo stesso pacco, o Invio) lo elimina."},
        {T::drawFirst, "Prima sorteggia i pacchi (in basso) o assegnali a mano nelle proprietà."},
        {T::closeBox, "Annulla (richiudi)"},
        {T::confirmBox, "Conferma: elimina dal tabellone"},
        {T::boxesTitle, "PACCHI"},
        {T::toBeDrawn, "da sorteggiare"},
        {T::prizesTitle, "TABELLONE"},
        {T::hintWithBoxes, "clic = evidenzia"},
        {T::hintWithoutBoxes, "clic = elimina · ◎ = evidenzia"},
        {T::pressAgain, "Di nuovo per eliminare"},
        {T::highlightHelp, "Evidenzia sul tabellone (suspense)"},
        {T::undoLast, "Annulla ultimo"},
        {T::restart, "Ricomincia…"},
        {T::redrawAgain, "Sorteggia di nuovo…"},
        {T::drawBoxes, "Sorteggia i pacchi"},
        {T::showContents, "Mostra il contenuto dei pacchi"},
        {T::showContentsHelp, "Solo su questo schermo, mai sulle uscite"},
        {T::confirmTap, "Doppio clic di sicurezza"},
        {T::confirmTapHelp, "Il primo clic prepara, il secondo (entro 3 secondi) elimina o apre: niente eliminazioni per sbaglio"},
        {T::restartTitle, "Ricominciare il gioco?"},
        {T::restartMessage, "Tutti i premi tornano in gioco. L'abbinamento dei pacchi resta lo stesso."},
        {T::restartButton, "Ricomincia"},
        {T::redrawTitle, "Sorteggiare di nuovo i pacchi?"},
        {T::redrawMessage, "Il gioco ricomincia e ogni pacco riceve un premio a caso."},
        {T::redrawButton, "Sorteggia"},
    };
    // EXPECT rather than ASSERT, so one changed text does not hide the others that changed with
    // it.
    for (const Row& r : rows) EXPECT_EQ(r.text, QString::fromUtf8(r.verbatim));
    EXPECT_EQ(T::boxOpen(5), "PACCO 5 APERTO");
    // Two different numbers pin the order of the arguments: with them swapped the text would read
    // "in gioco 16 di 3".
    EXPECT_EQ(T::inPlay(3, 16), "in gioco 3 di 16");
    // The next three take the same number, so only the words tell them apart and a mix-up between
    // them would show.
    EXPECT_EQ(T::boxName(2), "Pacco 2");
    EXPECT_EQ(T::prizeName(2), "Premio 2");
    EXPECT_EQ(T::highlightName(2), "Evidenzia premio 2");
}
