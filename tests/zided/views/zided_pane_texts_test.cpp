// The pane's texts, byte for byte: the guide and the tablets' users quote them.
#include "zided/views/Texts.h"

#include <gtest/gtest.h>

using namespace zevor::zided;

// The expected texts are typed out again instead of being built from the constants, so one changed
// accent, guillemet or ellipsis fails here. Texts with a variable part are called with a sample
// value, which also checks where it lands: board("12", "Gioco finale") has to give "Tabellone 12 ·
// Gioco finale".
TEST(ZidedPaneTexts, Verbatim) {
    namespace t = paneTexts;
    // The first half is a QString held by value, so the results of the text functions live as long
    // as the table.
    const std::pair<QString, const char*> cases[] = {
        {t::enable, "Gli iPad di zided possono collegarsi"},
        {t::enableCaption, "Sull'iPad apri l'app «KIVO Zided», nella stessa rete Wi-Fi del computer. La prima volta "
                           "chiede il PIN che compare qui."},
        {t::onNetwork("KIVO Zevor su regia"), "In rete come «KIVO Zevor su regia»"},
        {t::opening, "Apertura della rete…"},
        {t::localNetwork(50123), "Avvia il servizio Avahi (avahi-daemon) e lascia passare nel firewall UDP 5353 e la "
                                 "porta TCP 50123 di KIVO Zevor. KIVO Zevor riprova da sola ogni pochi secondi: non "
                                 "serve riavviarla."},
        {t::pairingAsk("iPad"), "«iPad» chiede di collegarsi. Scrivi questo PIN su KIVO Zided:"},
        {t::pairingNote, "Se non sei stato tu a collegare un iPad, ignora: senza il PIN non entra."},
        {t::devicesHeader, "iPad e cosa fanno"},
        {t::devicesFooter, "L'iPad mostra solo il pannello scelto qui e può usare solo quello. Del tabellone non "
                           "riceve mai il contenuto dei pacchi chiusi."},
        {t::noDevices, "Nessun iPad abbinato."},
        {t::connected, "Collegato"},
        {t::notConnected, "Non collegato"},
        {t::pickerLabel, "Cosa fa"},
        {t::waiting, "In attesa"},
        {t::showCommands, "Comandi show (GO, Stop)"},
        {t::board("12", "Gioco finale"), "Tabellone 12 · Gioco finale"},
        {t::staleBoard, "Tabellone non più nello show"},
        {t::forgetHelp, "Dimentica questo iPad"},
        {t::forgetTitle("iPad di regia"), "Dimenticare «iPad di regia»?"},
        {t::forgetText, "Per ricollegarsi dovrà scrivere di nuovo il PIN."},
        {t::cancel, "Annulla"},
        {t::forget, "Dimentica"},
    };
    // The expected bytes are decoded as UTF-8 because they hold accents, «», "…" and "·", which
    // take several bytes each. EXPECT rather than ASSERT keeps the loop going, so one run lists
    // every text that differs.
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, QString::fromUtf8(expected));
}
