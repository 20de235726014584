// The tablets' texts, byte for byte: the tablet shows them and the guide quotes them.
#include "zided/Texts.h"

#include <gtest/gtest.h>

using namespace zevor::zided;

// Compares each text constant with a literal copy kept here, so a change of wording, accent or
// punctuation fails until both sides are changed together.
TEST(ZidedTexts, Verbatim) {
    // Some entries end in a space, such as servicePrefix and networkDown. That space is part of
    // the comparison, so trimming it on one side fails the test.
    const std::pair<QString, const char*> cases[] = {
        {texts::serviceType, "_dorbel-zided._tcp"},
        {texts::servicePrefix, "KIVO Zevor su "},
        {texts::noHostName, "computer"},
        {texts::defaultDeviceName, "iPad"},
        {texts::noAvahi, "Avahi non è in esecuzione: gli iPad non trovano KIVO Zevor in rete."},
        {texts::openWindowForPIN, "Apri «iPad di zided» su KIVO Zevor per vedere il PIN."},
        {texts::tooManyPINsTablet, "Troppi PIN sbagliati: riapri «iPad di zided» su KIVO Zevor per un nuovo PIN."},
        {texts::tooManyPINsProblem, "Troppi PIN sbagliati: chiudi e riapri questa finestra per abbinare un iPad."},
        {texts::tooManyTablets, "Troppi iPad di zided collegati."},
        {texts::noRandom, "Generatore casuale non disponibile: abbinamento impossibile."},
        {texts::cannotOpen, "Non riesco ad aprire la rete per gli iPad di zided: "},
        {texts::networkDown, "Rete non disponibile: "},
        {texts::notRecognised, "Abbinamento non riconosciuto: scrivi il PIN mostrato da KIVO Zevor."},
        {texts::wrongPIN, "PIN sbagliato: guarda quello mostrato su KIVO Zevor."},
        {texts::typePIN, "Scrivi il PIN che vedi su KIVO Zevor."},
    };
    // The literals hold accents and « » as UTF-8, hence the explicit conversion. EXPECT_EQ does
    // not stop the loop, so one run reports every text that differs.
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, QString::fromUtf8(expected));
}
