// The controller's Italian texts, byte for byte: a changed word is a changed
// message in the guide, the support reports and the operator's habits.
#include "control/Texts.h"

#include <gtest/gtest.h>

using namespace zevor;
namespace t = zevor::controlTexts;

// Compares what the operator reads with a second copy kept in this table, so a text changes only
// when both places are edited. Functions are called with sample values, which fixes the wording
// around the values as well as the order in which they are put in. A text added to the controller
// needs its own row, as nothing here compares the table with the header.
TEST(ControllerTexts, EveryTextIsVerbatim) {
    // Constants and the results of functions both end up as a QString, so one table serves for the
    // two. The expected side is a plain UTF-8 literal: accents, guillemets, the middle dot and the
    // ellipsis are part of the comparison, and three dots in place of the one character would
    // fail.
    struct Row {
        QString text;
        const char* verbatim;
    };
    // Cue numbers are handed over as text. The grid column is a plain integer and is printed as
    // given: 3 reads "Colonna 3", so the step from a column index to the number shown has to be
    // made by the caller.
    const QString n = QStringLiteral("4");
    // Some rows depend on each other or on where the text is used. The prefix "Converto" is also
    // how the full conversion message begins, so the two must change together. The suffix for an
    // edited show starts with a space because it is put after a name. Lists are joined with a
    // comma and a space; missing services and warnings close with a full stop, unsupported files
    // do not. Counts do not change the wording: 1 and 3 both read "cue con media".
    const Row rows[] = {
        {t::logStart, "Avvio"},
        {t::logControl, "Controllo"},
        {t::logGo, "GO"},
        {t::logStop, "Stop"},
        {t::logGrid, "Griglia"},
        {t::logOutputs, "Uscite"},
        {t::logNotice, "Avviso"},
        {t::logShow, "Show"},
        {t::logPresentations, "Presentazioni"},
        {t::logLibrary, "Libreria"},
        {t::missingServices({QStringLiteral("engine"), QStringLiteral("log")}), "Avvio non possibile: mancano i servizi engine, log."},
        {t::keepDisplaysAwake, "Show video in corso"},
        {t::commandRefused(QStringLiteral("tbarMove")), "Comando «tbarMove» ignorato: valore non valido"},
        {t::fired(n, QStringLiteral("Apertura"), QStringLiteral("video")), "Cue 4 «Apertura» (video)"},
        {t::chainStopped(n), "Catena interrotta: il cue 4 è già partito in questa catena"},
        {t::stopEverything, "Stop tutto"},
        {t::tbarNoStandby, "T-bar: scegli prima un cue in standby (clic su un riquadro)"},
        {t::tbarAlreadyOnAir(n), "T-bar: il cue 4 è già in onda, scegline un altro in standby"},
        {t::tbarBusy, "T-bar: un passaggio è già in corso, rilascia prima la T-bar"},
        {t::tbarNotForBlack(n), "T-bar: il cue 4 è un nero: con la T-bar non si mescola, usa GO"},
        {t::tbarNotForTimeline(n), "T-bar: il cue 4 è una timeline: con la T-bar non si mescola, usa GO"},
        {t::tbarCannotPrepare(n), "T-bar: il cue 4 non si può preparare per la T-bar"},
        {t::gridColumn(3), "Colonna 3"},
        {t::outputsOn, "Uscite accese"},
        {t::outputsOff, "Uscite spente"},
        {t::showDeviceMissing, "Scheda audio dello show non collegata: uso l'uscita di sistema."},
        {t::cueDevicesMissing(2), "2 cue usano una scheda audio non collegata: uso l'uscita dello show."},
        {t::openFailed(QStringLiteral("file vuoto")), "Impossibile aprire lo show: file vuoto"},
        {t::opened(QStringLiteral("gala.json"), 12), "Aperto: gala.json · 12 cue"},
        {t::cuesWithMissingMedia(3), "3 cue con media mancante"},
        {t::cuesWithIrregularMedia(1), "1 cue con media che non è un file normale"},
        {t::openWarning({QStringLiteral("a"), QStringLiteral("b")}), "Attenzione: a, b."},
        {t::openPanelTitle, "Apri uno show di KIVO Zevor"},
        {t::showFilter, "Show (*.json)"},
        {t::saveFailed(QStringLiteral("disco pieno")), "Salvataggio non riuscito: disco pieno"},
        {t::saved(QStringLiteral("gala.json")), "Salvato: gala.json"},
        {t::savePanelTitle, "Salva lo show"},
        {t::firstOutputName, "Uscita 1"},
        {t::untitledShow, "Senza titolo"},
        {t::discardTitle, "Salvare le modifiche allo show?"},
        {t::discardText, "Se non salvi, le modifiche andranno perse."},
        {t::save, "Salva"},
        {t::cancel, "Annulla"},
        {t::dontSave, "Non salvare"},
        {t::quitLiveTitle, "Uscire da KIVO Zevor durante lo show?"},
        {t::quitLiveText, "Sei in modalità In scena: le uscite verso i proiettori si spegneranno."},
        {t::quit, "Esci"},
        {t::conversionUnavailable, "Conversione delle presentazioni non disponibile"},
        {t::liveNotConnected, "Non collegata"},
        {t::compositionName, "Composizione"},
        {t::sequencePanelTitle, "Scegli una o più cartelle di immagini numerate (PNG, JPG, TIFF…)"},
        {t::mediaFilter(QStringLiteral("*.mov *.pdf")), "Video, immagini, PDF e presentazioni (*.mov *.pdf)"},
        {t::convertingPrefix, "Converto"},
        {t::converting(QStringLiteral("deck.pptx")), "Converto «deck.pptx» in PDF con LibreOffice…"},
        {t::converted(QStringLiteral("deck.pptx")), "deck.pptx convertita in PDF"},
        {t::conversionFailed(QStringLiteral("deck.pptx"), QStringLiteral("errore")), "deck.pptx: errore"},
        {t::unsupportedFiles({QStringLiteral("a.txt"), QStringLiteral("b.doc")}), "File non supportati: a.txt, b.doc"},
        {t::addMediaPanelTitle, "Scegli video, immagini, PDF o presentazioni (Keynote, PowerPoint) da aggiungere come cue"},
        {t::addedFromLibrary(5), "Aggiunti 5 media"},
        {t::editedSuffix, " — modificato"},
        {t::placedOnLayer(n, QStringLiteral("Sfondo")), "Cue 4 su «Sfondo»"},
        {t::fillPanelTitle, "Scegli il video, l'immagine o il PDF per il riquadro"},
        {t::imagePanelTitle, "Scegli l'immagine o il PDF"},
        {t::imageFilter(QStringLiteral("*.png")), "Immagini e PDF (*.png)"},
        {t::videoPanelTitle, "Scegli il video"},
        {t::videoFilter(QStringLiteral("*.mov")), "Video e audio (*.mov)"},
        {t::shotName(QStringLiteral("Palco"), 2), "Palco · inq. 2"},
    };
    // A difference does not end the loop, so one run lists every text that changed. The comparison
    // is by UTF-8 bytes: an è written as e plus a combining accent would not match.
    for (const auto& r : rows) EXPECT_EQ(r.text.toStdString(), std::string(r.verbatim));
}
