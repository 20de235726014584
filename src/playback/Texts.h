/*
 * Builds the operator's messages from constants and small functions that insert names, numbers and
 * reasons. Texts beginning in lower case are mostly reasons without a full stop, made to follow a
 * prefix such as the one from cueError() or cannotPlay(). Names and reasons are joined with + and
 * not with arg(), so a file called "%1.mp4" appears as it is.
 */
#pragma once
// The operator's Italian texts of playback, in one place: errors shown in the
// bottom bar and the log, the test signal's names, the players' reasons.

#include <QString>

namespace zevor::playbackTexts {

// Outputs and the test signal
inline const QString firstOutput = QStringLiteral("Uscita 1");
inline const QString testSignalOff = QStringLiteral("Segnale di prova spento");
// Takes the displayed name, not an identifier: gridPattern gives "Segnale di prova: Griglia e
// cerchio".
inline QString testSignalOn(const QString& pattern) { return QStringLiteral("Segnale di prova: ") + pattern; }
inline const QString gridPattern = QStringLiteral("Griglia e cerchio");
inline const QString barsPattern = QStringLiteral("Barre colore");
inline const QString whitePattern = QStringLiteral("Bianco pieno");
inline const QString blackPattern = QStringLiteral("Nero pieno");
inline const QString grayPattern = QStringLiteral("Grigio 50%");
inline const QString rampPattern = QStringLiteral("Scala di grigi");
// What the operator looks at on each pattern.
inline const QString gridHint = QStringLiteral("Geometria, fuoco e bordi: il cerchio deve essere rotondo, gli angoli colorati tutti visibili.");
inline const QString barsHint = QStringLiteral("Colori e cavo: barre nitide, nessun colore mancante o invertito.");
inline const QString whiteHint = QStringLiteral("Uniformità e luminosità: niente macchie o angoli scuri.");
inline const QString blackHint = QStringLiteral("Livello del nero e luce parassita.");
inline const QString grayHint = QStringLiteral("Tinta: il grigio deve restare neutro su tutta l'immagine.");
inline const QString rampHint = QStringLiteral("Gamma e livelli: si devono distinguere tutti i gradini, dal nero al bianco.");

// A cue that cannot play: "Cue 3 – file mancante (…)"; a composition playing
// without one of its elements: "Cue 3: …".
inline QString cueError(const QString& number, const QString& reason) {
    // The reason goes in unchanged, so it should start in lower case: "3" with noMedia gives "Cue
    // 3 – nessun media".
    return QStringLiteral("Cue ") + number + QStringLiteral(" – ") + reason;
}
inline QString compositionElementError(const QString& number, const QString& reason) {
    return QStringLiteral("Cue ") + number + QStringLiteral(": ") + reason;
}
inline QString emptyComposition(const QString& number) {
    return QStringLiteral("La composizione ") + number + QStringLiteral(" non ha elementi");
}
inline const QString noMedia = QStringLiteral("nessun media");
inline const QString noLiveSource = QStringLiteral("nessuna sorgente live scelta");
inline const QString notInComposition = QStringLiteral("tipo non valido in una composizione");
// Brings its own brackets, so it nests in cueError(): "Cue 3 – file mancante (a.mp4)".
inline QString missingFile(const QString& name) { return QStringLiteral("file mancante (") + name + QStringLiteral(")"); }
inline QString notARegularFile(const QString& name) {
    return QStringLiteral("non è un file normale (") + name + QStringLiteral(")");
}
inline QString missingFolder(const QString& name) {
    return QStringLiteral("cartella di immagini mancante o vuota (") + name + QStringLiteral(")");
}

// Stills and documents
inline QString imageTooLarge(int width, int height) {
    // Chained arg() calls are fine here because only digits are inserted: 20000 and 300 give
    // "20000 × 300 pixel".
    return QStringLiteral("immagine troppo grande: %1 × %2 pixel").arg(width).arg(height);
}
inline QString unsupportedFormat(const QString& extension) {
    // Expects the extension without its dot: "key" gives "formato KEY non supportato". toUpper()
    // does not depend on the system's locale.
    return QStringLiteral("formato ") + extension.toUpper() + QStringLiteral(" non supportato");
}
inline QString unreadable(const QString& fileName, const QString& reason) {
    QString text = QStringLiteral("impossibile leggere ") + fileName;
    // Without a reason the brackets are left out too, so the text ends with the file name.
    if (!reason.isEmpty()) text += QStringLiteral(" (") + reason + QStringLiteral(")");
    return text;
}
inline QString unreadablePdf(const QString& fileName) { return QStringLiteral("impossibile leggere il PDF ") + fileName; }
inline QString unreadablePage(int page, const QString& fileName) {
    // The page is printed as passed, with no offset: a caller counting from 0 has to add 1 for the
    // operator.
    return QStringLiteral("Impossibile leggere la pagina ") + QString::number(page) + QStringLiteral(" di «") + fileName +
           QStringLiteral("»");
}

// Presentations turned into PDF
inline QString needsLibreOffice(const QString& name) {
    // Unlike the short reasons, these are full sentences with their own capital and full stop, to
    // be shown alone and not after a cue prefix.
    return QStringLiteral("Per usare «") + name +
           QStringLiteral("» serve LibreOffice (pacchetto Debian libreoffice-impress). "
                          "In alternativa esporta la presentazione in PDF e aggiungi il PDF.");
}
inline QString noFolderForPdf(const QString& name) {
    return QStringLiteral("Non trovo una cartella dove salvare il PDF di «") + name + QStringLiteral("».");
}
inline QString exportFailed(const QString& name, const QString& detail) {
    QString text = QStringLiteral("LibreOffice non è riuscito a esportare «") + name + QStringLiteral("» in PDF.");
    // The detail follows the full stop: with timedOut the text ends in "in PDF. (tempo scaduto)".
    if (!detail.isEmpty()) text += QStringLiteral(" (") + detail + QStringLiteral(")");
    return text;
}
// LibreOfficeConverter does not put this in errorText: it reports a timeout through
// ConversionRun::timedOut and leaves the child's standard error in the text, so whoever shows the
// result has to choose this from the flag.
inline const QString timedOut = QStringLiteral("tempo scaduto");
inline const QString libreOfficeMissing = QStringLiteral("LibreOffice non è installato");
inline const QString noTemporaryFolder = QStringLiteral("impossibile creare una cartella temporanea");
// Used by the converter only when the child exits with 0, leaves no PDF and writes nothing but
// blanks to standard error.
inline const QString noPdfMade = QStringLiteral("nessun PDF prodotto");
// The converter passes the whole target path here, not just the file name, so the operator sees
// which folder refused the file.
inline QString cannotWrite(const QString& path) { return QStringLiteral("impossibile scrivere ") + path; }

// Movies: probing and playing
inline QString notARegularMovie(const QString& name) {
    return QStringLiteral("«") + name + QStringLiteral("» non è un file normale");
}
inline QString unreadableMovie(const QString& name) {
    return QStringLiteral("impossibile leggere il filmato «") + name + QStringLiteral("»");
}
inline QString noStreams(const QString& name) {
    return QStringLiteral("«") + name + QStringLiteral("» non contiene né video né audio");
}
inline QString cannotPlay(const QString& name, const QString& reason) {
    // The name is already in this text, so the reason should not repeat it: "a.mp4" with
    // notARegularFileReason gives "impossibile riprodurre «a.mp4»: non è un file normale".
    return QStringLiteral("impossibile riprodurre «") + name + QStringLiteral("»: ") + reason;
}
inline const QString unknownFormat = QStringLiteral("formato non riconosciuto");
inline const QString nothingToPlay = QStringLiteral("nessun video né audio decodificabile");
inline const QString loadingFailed = QStringLiteral("file illeggibile o formato non supportato");
inline const QString noAudioOutput = QStringLiteral("uscita audio non disponibile");
inline const QString noVideoOutput = QStringLiteral("uscita video non disponibile");
inline const QString playerNotStarted = QStringLiteral("impossibile avviare il lettore video");
inline const QString fileDoesNotExist = QStringLiteral("il file non esiste");
// The bare form of notARegularFile() and notARegularMovie(), for messages that name the file
// themselves.
inline const QString notARegularFileReason = QStringLiteral("non è un file normale");
inline const QString videoOpenGL = QStringLiteral("Video: OpenGL");
inline const QString videoSoftware = QStringLiteral("Video: software");

// The prize board
inline QString parcel(int number) { return QStringLiteral("Pacco ") + QString::number(number); }

}  // namespace zevor::playbackTexts
