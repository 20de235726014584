// Every text a guest or the operator reads, verbatim, and the invalid-link page.
#include "calls/CallProtocol.h"
#include "calls/Texts.h"

#include <gtest/gtest.h>

using namespace zevor::calls;

// EXPECT_STREQ compares the characters, not the pointers, so accents, dashes and final full stops
// count too. A change of wording has to be made here as well as in the texts.
TEST(CallTexts, Verbatim) {
    EXPECT_STREQ(texts::kSlotTaken, "La chiamata è già occupata. Chiedi alla zided di chiudere l'altro collegamento.");
    EXPECT_STREQ(texts::kRejoined, "Sei rientrato da un altro collegamento.");
    EXPECT_STREQ(texts::kClosedOne, "La zided ha chiuso la chiamata.");
    EXPECT_STREQ(texts::kClosedAll, "Chiamate chiuse dalla zided.");
    EXPECT_STREQ(texts::kBadMethod, "Metodo non supportato");
    EXPECT_STREQ(texts::kBadLink, "Link non valido");
    EXPECT_STREQ(texts::kBadLinkHint, "Chiedi alla zided il link aggiornato della chiamata.");
    EXPECT_STREQ(texts::kPageTitle, "KIVO Zevor");
    EXPECT_STREQ(texts::kCertificateFailed, "Impossibile creare il certificato HTTPS");
    EXPECT_STREQ(texts::kCertificateUnreadable, "I file del certificato non sono leggibili");
    EXPECT_STREQ(texts::kCertificateNotRSA, "La chiave del certificato non è una chiave RSA");
    EXPECT_STREQ(texts::kCertificateMismatch, "La chiave non corrisponde al certificato");
    EXPECT_STREQ(texts::kOpensslMissing, "Il programma /usr/bin/openssl non si avvia");
    // The numbered places are part of the text: %1 takes the port and %2 the reason. With 8443,
    // kPortUnusable reads "Porta 8443 non disponibile".
    EXPECT_STREQ(texts::kPortBusy, "La porta %1 non è disponibile: %2");
    EXPECT_STREQ(texts::kPortUnusable, "Porta %1 non disponibile");
    EXPECT_STREQ(texts::kPortFailed, "Porta %1 non disponibile (%2)");
    EXPECT_STREQ(texts::kCallsOff, "Chiamate spente (Show ▸ Chiamate…)");
    EXPECT_STREQ(texts::kCallNotFound, "Chiamata non trovata");
    EXPECT_STREQ(texts::kWaitingVideo, "In attesa del video dell'ospite");
    EXPECT_STREQ(texts::kNoGuest, "Nessun ospite collegato: manda il link della chiamata %1");
    EXPECT_STREQ(texts::kSourceName, "Chiamata %1");
    // The separator is an en dash, not a hyphen: slot 1 with Anna gives "Chiamata 1 – Anna".
    EXPECT_STREQ(texts::kSourceNameWithGuest, "Chiamata %1 – %2");
    EXPECT_STREQ(texts::kVoiceName, "Chiamata %1 (voce dell'ospite)");
    EXPECT_STREQ(texts::kSourceModel, "Chiamata");
    // Takes the host's place in a link while the computer has no address.
    EXPECT_STREQ(texts::kNoAddressHost, "indirizzo-del-computer");
}

// Looks for fragments instead of comparing the whole page, so the markup around them may change
// while language, encoding, colours and wording stay fixed. Each fragment is printed when it is
// missing, which tells the failures apart.
TEST(CallTexts, InvalidLinkPage) {
    const QByteArray page = invalidLinkPage();
    for (const char* part : {"<html lang=\"it\">", "<meta charset=\"utf-8\">", "name=\"viewport\"", "<title>KIVO Zevor</title>",
                             "background:#141416", "color:#eee", "16px", "sans-serif", "padding:24px",
                             "<h2>Link non valido</h2>", "color:#a9a9b2",
                             "<p>Chiedi alla zided il link aggiornato della chiamata.</p>"})
        EXPECT_TRUE(page.contains(part)) << part;
}
