// The test tools' texts, word for word as the operator reads them.
#include "checks/TestTone.h"
#include "checks/Texts.h"
#include "checks/views/Texts.h"
#include "checks/views/TestToolsView.h"
#include "playback/EngineOverlays.h"

#include <gtest/gtest.h>

using namespace zevor;

// Pairs the strings that the test tools return with the exact Italian wording expected and
// compares them in one loop. They come from the pattern hints, the picture's caption, the tone's
// labels and messages, and the tools window. Functions that take values are called with samples,
// so the joined result is checked too: 1920 and 1080 must give "1920×1080". Rewording a text in
// the program means changing its row here as well.
TEST(CheckTexts, EveryTextIsVerbatim) {
    namespace T = checkTexts;
    namespace V = checkViewTexts;
    struct Row {
        // Held as a QString, so constants and the results of function calls fit in the same table.
        QString text;
        // The literals hold characters beyond ASCII, such as "×", "−" and accented letters, so
        // they have to be read as UTF-8. Spaces count too: the caption separator has two on each
        // side of its dot.
        const char* verbatim;
    };
    const Row rows[] = {
        {testSignalHint(TestSignalPattern::grid),
         "Geometria, fuoco e bordi: il cerchio deve essere rotondo, gli angoli colorati tutti visibili."},
        {testSignalHint(TestSignalPattern::bars), "Colori e cavo: barre nitide, nessun colore mancante o invertito."},
        {testSignalHint(TestSignalPattern::white), "Uniformità e luminosità: niente macchie o angoli scuri."},
        {testSignalHint(TestSignalPattern::black), "Livello del nero e luce parassita."},
        {testSignalHint(TestSignalPattern::gray), "Tinta: il grigio deve restare neutro su tutta l'immagine."},
        {testSignalHint(TestSignalPattern::ramp),
         "Gamma e livelli: si devono distinguere tutti i gradini, dal nero al bianco."},
        {T::captionSeparator, "  ·  "},
        {T::captionSize(1920, 1080), "1920×1080"},
        {TestTone::label(TestTone::Channel::both), "Entrambi i canali"},
        {TestTone::label(TestTone::Channel::left), "Solo sinistra"},
        {TestTone::label(TestTone::Channel::right), "Solo destra"},
        {T::tonePlaying(T::toneLeft), "Tono di prova: Solo sinistra"},
        {T::toneStopped, "Tono di prova fermato"},
        {T::toneFailed(QStringLiteral("x")), "Tono di prova non riprodotto: x"},
        {V::windowTitle, "Strumenti di test"},
        {TestToolsView::label(TestToolsView::Tab::output), "Test uscita"},
        {TestToolsView::label(TestToolsView::Tab::check), "Controllo show"},
        {TestToolsView::label(TestToolsView::Tab::diagnostics), "Diagnostica"},
        {V::signalToggle, "Segnale di prova sulle uscite"},
        {V::signalFooter,
         "Il pattern copre l'intera uscita, sopra a tutto e senza mapping: mostra i pixel reali del proiettore."},
        {V::audienceWarning, "Il pubblico vede il pattern, non lo show. Spegnilo prima di andare in scena."},
        {V::outputsOff, "Le uscite sono spente."},
        {V::turnOutputsOn, "Accendi le uscite"},
        {V::pictureHeader, "Immagine"},
        {V::labelToggle, "Scrivi nome e risoluzione dell'uscita"},
        {V::outputsHeader, "Uscite"},
        {V::showOn, "Mostra su"},
        {V::allOutputs, "Tutte le uscite"},
        {V::toneHeader, "Tono di prova"},
        {V::toneFooter, "1 kHz a −18 dBFS sull'uscita audio dello show. Abbassa l'impianto prima di farlo suonare."},
        {V::play, "Suona"},
        {V::stop, "Ferma"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows all the texts that differ. A
    // failure prints both strings, which is enough to find the row.
    for (const Row& r : rows) EXPECT_EQ(r.text, QString::fromUtf8(r.verbatim));
}
