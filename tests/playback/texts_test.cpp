// Playback's Italian texts, byte for byte: the operator reads them in the
// bottom bar and the log, and the guide quotes them.
#include "playback/Texts.h"

#include <gtest/gtest.h>

using namespace zevor;
namespace t = zevor::playbackTexts;

// Each row pairs a text, read from a constant or built by a call with fixed arguments, with the
// exact result expected, and one loop compares them all. The table is kept by hand, so a changed
// wording must be changed here too, and a new text is checked only once it has a row.
TEST(PlaybackTexts, EveryTextIsVerbatim) {
    // The sample values differ from each other, so arguments put in the wrong places would show:
    // cueError(n, r) must give "Cue 3 – motivo", not "Cue motivo – 3".
    const QString n = QStringLiteral("3");
    const QString f = QStringLiteral("serata.mov");
    const QString r = QStringLiteral("motivo");
    // A QString member takes constants and call results alike. The expected side stays a plain
    // literal, so its bytes come straight from this source, which must be compiled as UTF-8 for
    // "–", "×" and "«" to match.
    struct Row {
        QString text;
        const char* verbatim;
    };
    // Some texts have two rows because an empty reason changes their shape: unreadable(f, {}) ends
    // after the file name, while with r it adds " (motivo)". Other rows fix formatting: "heic"
    // comes out as HEIC, and 20000 gets no thousands separator.
    const Row rows[] = {
        {t::firstOutput, "Uscita 1"},
        {t::testSignalOff, "Segnale di prova spento"},
        {t::testSignalOn(t::barsPattern), "Segnale di prova: Barre colore"},
        {t::gridPattern, "Griglia e cerchio"},
        {t::whitePattern, "Bianco pieno"},
        {t::blackPattern, "Nero pieno"},
        {t::grayPattern, "Grigio 50%"},
        {t::rampPattern, "Scala di grigi"},
        {t::cueError(n, r), "Cue 3 – motivo"},
        {t::compositionElementError(n, r), "Cue 3: motivo"},
        {t::emptyComposition(n), "La composizione 3 non ha elementi"},
        {t::noMedia, "nessun media"},
        {t::noLiveSource, "nessuna sorgente live scelta"},
        {t::notInComposition, "tipo non valido in una composizione"},
        {t::missingFile(f), "file mancante (serata.mov)"},
        {t::notARegularFile(f), "non è un file normale (serata.mov)"},
        {t::missingFolder(f), "cartella di immagini mancante o vuota (serata.mov)"},
        {t::imageTooLarge(20000, 9000), "immagine troppo grande: 20000 × 9000 pixel"},
        {t::unsupportedFormat(QStringLiteral("heic")), "formato HEIC non supportato"},
        {t::unreadable(f, {}), "impossibile leggere serata.mov"},
        {t::unreadable(f, r), "impossibile leggere serata.mov (motivo)"},
        {t::unreadablePdf(f), "impossibile leggere il PDF serata.mov"},
        {t::unreadablePage(4, f), "Impossibile leggere la pagina 4 di «serata.mov»"},
        {t::needsLibreOffice(f),
         "Per usare «serata.mov» serve LibreOffice (pacchetto Debian libreoffice-impress). In alternativa esporta la "
         "presentazione in PDF e aggiungi il PDF."},
        {t::noFolderForPdf(f), "Non trovo una cartella dove salvare il PDF di «serata.mov»."},
        {t::exportFailed(f, {}), "LibreOffice non è riuscito a esportare «serata.mov» in PDF."},
        {t::exportFailed(f, t::timedOut), "LibreOffice non è riuscito a esportare «serata.mov» in PDF. (tempo scaduto)"},
        {t::libreOfficeMissing, "LibreOffice non è installato"},
        {t::noTemporaryFolder, "impossibile creare una cartella temporanea"},
        {t::noPdfMade, "nessun PDF prodotto"},
        {t::cannotWrite(f), "impossibile scrivere serata.mov"},
        {t::notARegularMovie(f), "«serata.mov» non è un file normale"},
        {t::unreadableMovie(f), "impossibile leggere il filmato «serata.mov»"},
        {t::noStreams(f), "«serata.mov» non contiene né video né audio"},
        {t::cannotPlay(f, t::fileDoesNotExist), "impossibile riprodurre «serata.mov»: il file non esiste"},
        {t::unknownFormat, "formato non riconosciuto"},
        {t::nothingToPlay, "nessun video né audio decodificabile"},
        {t::loadingFailed, "file illeggibile o formato non supportato"},
        {t::noAudioOutput, "uscita audio non disponibile"},
        {t::noVideoOutput, "uscita video non disponibile"},
        {t::playerNotStarted, "impossibile avviare il lettore video"},
        {t::notARegularFileReason, "non è un file normale"},
        {t::videoOpenGL, "Video: OpenGL"},
        {t::videoSoftware, "Video: software"},
        {t::parcel(7), "Pacco 7"},
    };
    // toStdString encodes as UTF-8, and wrapping the literal in std::string compares contents
    // instead of pointers. EXPECT lets the loop go on after a mismatch, so one run reports every
    // wrong text.
    for (const auto& row : rows) EXPECT_EQ(row.text.toStdString(), std::string(row.verbatim));
}
