// Every text of the window "Chiamate", verbatim.
#include "calls/views/Texts.h"

#include <gtest/gtest.h>

using namespace zevor::calls;

// Each constant is compared with a literal written out here a second time, so a change of wording
// has to be made in both places. The list is kept by hand: a new text is covered only once it has
// a line here.
TEST(CallsViewTexts, Verbatim) {
    namespace vt = viewTexts;
    // Adjacent literals join into one string, so the long notes are split only for width and the
    // space at the end of a piece belongs to the text. The %1 marks are compared unfilled, because
    // the view puts the number in later.
    const std::vector<std::pair<QString, const char*>> all = {
        {vt::switchTitle, "Chiamate attive"},
        {vt::switchNote, "Gli ospiti entrano dal browser (telefono o computer) con il link della loro chiamata, sulla "
                         "stessa rete di questo computer."},
        {vt::readyOnPort, "Pronte sulla porta %1"},
        {vt::starting, "Avvio…"},
        {vt::noNetwork, "Il computer non è collegato a una rete: collegalo al Wi-Fi o via cavo."},
        {vt::addressPicker, "Indirizzo di questo computer"},
        {vt::callsSection, "Chiamate"},
        {vt::callsNote, "In un cue Ingresso live scegli la sorgente «Chiamata N» e, come audio, «Chiamata N (voce "
                        "dell'ospite)»."},
        {vt::slotTitle, "Chiamata %1"},
        {vt::guestWithoutName, "ospite collegato"},
        {vt::freeSlot, "libera"},
        {vt::onAirBadge, "IN ONDA"},
        {vt::copyLink, "Copia link"},
        {vt::copied, "Copiato"},
        {vt::qr, "QR"},
        {vt::closeCall, "Chiudi"},
        {vt::qrCaption, "Inquadralo con la fotocamera del telefono"},
        {vt::returnSection, "Ritorno all'ospite"},
        {vt::returnVideo, "Immagine di PROGRAM"},
        {vt::returnAudio, "Audio di ritorno"},
        {vt::noReturnAudio, "Nessuno"},
        {vt::returnNote, "Un ingresso della scheda audio con il mix da mandare agli ospiti, di solito un'uscita aux del "
                         "mixer senza la voce dell'ospite (mix-minus)."},
        {vt::securitySection, "Sicurezza e rete"},
        {vt::securityNote, "La prima volta il browser dell'ospite avvisa che la connessione non è privata: è il "
                           "certificato di KIVO Zevor, fatto per la rete locale. Tocca «Mostra dettagli» o «Avanzate» e "
                           "poi «Visita il sito» / «Procedi»."},
        {vt::port, "Porta"},
        {vt::newCode, "Nuovo codice (i vecchi link smettono di funzionare)"},
    };
    // The literals hold accents, an ellipsis and « » quotes, so they must be read as UTF-8 or the
    // comparison would fail on those characters.
    for (const auto& [text, want] : all) EXPECT_EQ(text, QString::fromUtf8(want));
}
