/*
 * Supplies the wording as constants and as small functions that insert names and counts. Other
 * code adds these texts to log lines, messages, window titles and the support report, often
 * joining several, so leading and trailing spaces are part of the contract. The constants are
 * inline, which gives the whole program one object of each. They are built during static
 * initialisation, so the initialiser of a static object in another source file must not rely on
 * them.
 */
#pragma once
// The operator's Italian texts of the controller, in one place: messages,
// errors, log lines, questions and panel titles (cue labels are in
// CueVocabulary, the shell's texts in shell/Texts.h). Texts made of parts are
// functions, so that each sentence reads whole here.

#include <QString>
#include <QStringList>

namespace zevor::controlTexts {

// Log categories
inline const QString logStart = QStringLiteral("Avvio");
inline const QString logControl = QStringLiteral("Controllo");
inline const QString logGo = QStringLiteral("GO");
inline const QString logStop = QStringLiteral("Stop");
inline const QString logGrid = QStringLiteral("Griglia");
// The category is the first argument of a log call; identifyScreens files its line under this one.
inline const QString logOutputs = QStringLiteral("Uscite");
inline const QString logNotice = QStringLiteral("Avviso");
inline const QString logShow = QStringLiteral("Show");
inline const QString logPresentations = QStringLiteral("Presentazioni");
inline const QString logLibrary = QStringLiteral("Libreria");

// Start-up
inline QString missingServices(const QStringList& names) {
    // The names are joined by commas and closed with a full stop. An empty list would leave the
    // sentence without its object, so it needs at least one name.
    return QStringLiteral("Avvio non possibile: mancano i servizi ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
}
inline const QString keepDisplaysAwake = QStringLiteral("Show video in corso");

// The command path
inline QString commandRefused(const QString& action) {
    // The action is set between guillemets exactly as given, which keeps it apart from the
    // sentence around it.
    return QStringLiteral("Comando «") + action + QStringLiteral("» ignorato: valore non valido");
}

// Transport
inline QString fired(const QString& number, const QString& name, const QString& kind) {
    // Number "3", name "Intro" and kind "video" give "Cue 3 «Intro» (video)". Cue numbers are
    // text, so they are not formatted here.
    return QStringLiteral("Cue ") + number + QStringLiteral(" «") + name + QStringLiteral("» (") + kind + QLatin1Char(')');
}
inline QString chainStopped(const QString& number) {
    // Names the cue at which the chain ended, because that cue had already started in the same
    // chain.
    return QStringLiteral("Catena interrotta: il cue ") + number + QStringLiteral(" è già partito in questa catena");
}
inline const QString stopEverything = QStringLiteral("Stop tutto");
// The T-bar texts share their opening words, so the operator sees which control refused.
inline const QString tbarNoStandby = QStringLiteral("T-bar: scegli prima un cue in standby (clic su un riquadro)");
inline QString tbarAlreadyOnAir(const QString& number) {
    return QStringLiteral("T-bar: il cue ") + number + QStringLiteral(" è già in onda, scegline un altro in standby");
}
inline const QString tbarBusy = QStringLiteral("T-bar: un passaggio è già in corso, rilascia prima la T-bar");
inline QString tbarNotForBlack(const QString& number) {
    // Black cues and timelines cannot be mixed by hand, so this text and the next send the
    // operator to GO.
    return QStringLiteral("T-bar: il cue ") + number + QStringLiteral(" è un nero: con la T-bar non si mescola, usa GO");
}
inline QString tbarNotForTimeline(const QString& number) {
    return QStringLiteral("T-bar: il cue ") + number + QStringLiteral(" è una timeline: con la T-bar non si mescola, usa GO");
}
inline QString tbarCannotPrepare(const QString& number) {
    return QStringLiteral("T-bar: il cue ") + number + QStringLiteral(" non si può preparare per la T-bar");
}
// The number is printed as received; the caller passes the one shown on screen, and no offset is
// added here.
inline QString gridColumn(int64_t shownNumber) { return QStringLiteral("Colonna ") + QString::number(shownNumber); }
inline const QString outputsOn = QStringLiteral("Uscite accese");
inline const QString outputsOff = QStringLiteral("Uscite spente");

// Audio devices
inline const QString showDeviceMissing = QStringLiteral("Scheda audio dello show non collegata: uso l'uscita di sistema.");
// The fallback differs from the text above: a cue without its device goes to the show's output,
// while a show without its device goes to the system output.
inline QString cueDevicesMissing(qsizetype cues) {
    return QString::number(cues) + QStringLiteral(" cue usano una scheda audio non collegata: uso l'uscita dello show.");
}

// Show files
inline QString openFailed(const QString& reason) { return QStringLiteral("Impossibile aprire lo show: ") + reason; }
// File "gala.json" with 12 cues gives "Aperto: gala.json · 12 cue".
inline QString opened(const QString& fileName, size_t cues) {
    return QStringLiteral("Aperto: ") + fileName + QStringLiteral(" · ") + QString::number(cues) + QStringLiteral(" cue");
}
// This text and the next have no full stop because they are fragments for openWarning.
inline QString cuesWithMissingMedia(qsizetype cues) {
    return QString::number(cues) + QStringLiteral(" cue con media mancante");
}
inline QString cuesWithIrregularMedia(qsizetype cues) {
    return QString::number(cues) + QStringLiteral(" cue con media che non è un file normale");
}
// Two fragments become one sentence: "Attenzione: 2 cue con media mancante, 1 cue con media che
// non è un file normale."
inline QString openWarning(const QStringList& problems) {
    return QStringLiteral("Attenzione: ") + problems.join(QStringLiteral(", ")) + QLatin1Char('.');
}
inline const QString openPanelTitle = QStringLiteral("Apri uno show di KIVO Zevor");
// Qt file dialogs read the patterns from the parentheses, so these must stay when the wording
// changes.
inline const QString showFilter = QStringLiteral("Show (*.json)");
inline QString saveFailed(const QString& reason) { return QStringLiteral("Salvataggio non riuscito: ") + reason; }
inline QString saved(const QString& fileName) { return QStringLiteral("Salvato: ") + fileName; }
inline const QString savePanelTitle = QStringLiteral("Salva lo show");
// Must read the same as outputName(1), so that the output added next continues the series as
// "Uscita 2".
inline const QString firstOutputName = QStringLiteral("Uscita 1");
inline const QString untitledShow = QStringLiteral("Senza titolo");
inline const QString discardTitle = QStringLiteral("Salvare le modifiche allo show?");
inline const QString discardText = QStringLiteral("Se non salvi, le modifiche andranno perse.");
inline const QString save = QStringLiteral("Salva");
inline const QString cancel = QStringLiteral("Annulla");
inline const QString dontSave = QStringLiteral("Non salvare");
inline const QString quitLiveTitle = QStringLiteral("Uscire da KIVO Zevor durante lo show?");
inline const QString quitLiveText = QStringLiteral("Sei in modalità In scena: le uscite verso i proiettori si spegneranno.");
inline const QString quit = QStringLiteral("Esci");

// Cue creation and editing
inline const QString conversionUnavailable = QStringLiteral("Conversione delle presentazioni non disponibile");
inline const QString liveNotConnected = QStringLiteral("Non collegata");
inline const QString compositionName = QStringLiteral("Composizione");
inline const QString sequencePanelTitle = QStringLiteral("Scegli una o più cartelle di immagini numerate (PNG, JPG, TIFF…)");
// Qt expects the patterns separated by spaces, such as "*.mp4 *.png"; the parentheses are added
// here and must not be in the argument.
inline QString mediaFilter(const QString& patterns) {
    return QStringLiteral("Video, immagini, PDF e presentazioni (") + patterns + QLatin1Char(')');
}
// The start of the converting message, by which it is taken away again.
inline const QString convertingPrefix = QStringLiteral("Converto");
inline QString converting(const QString& name) {
    return QStringLiteral("Converto «") + name + QStringLiteral("» in PDF con LibreOffice…");
}
inline QString converted(const QString& name) { return name + QStringLiteral(" convertita in PDF"); }
inline QString conversionFailed(const QString& name, const QString& error) { return name + QStringLiteral(": ") + error; }
inline QString unsupportedFiles(const QStringList& names) {
    return QStringLiteral("File non supportati: ") + names.join(QStringLiteral(", "));
}
inline const QString addMediaPanelTitle =
    QStringLiteral("Scegli video, immagini, PDF o presentazioni (Keynote, PowerPoint) da aggiungere come cue");
inline QString addedFromLibrary(size_t count) {
    // The cast selects one overload of QString::number, whatever type size_t is on the platform.
    return QStringLiteral("Aggiunti ") + QString::number(qulonglong(count)) + QStringLiteral(" media");
}
// Begins with its own space and dash, so it can be appended directly to a title.
inline const QString editedSuffix = QStringLiteral(" — modificato");
inline QString placedOnLayer(const QString& number, const QString& layer) {
    return QStringLiteral("Cue ") + number + QStringLiteral(" su «") + layer + QStringLiteral("»");
}
inline const QString fillPanelTitle = QStringLiteral("Scegli il video, l'immagine o il PDF per il riquadro");
inline const QString imagePanelTitle = QStringLiteral("Scegli l'immagine o il PDF");
inline QString imageFilter(const QString& patterns) { return QStringLiteral("Immagini e PDF (") + patterns + QLatin1Char(')'); }
inline const QString videoPanelTitle = QStringLiteral("Scegli il video");
inline QString videoFilter(const QString& patterns) { return QStringLiteral("Video e audio (") + patterns + QLatin1Char(')'); }
// Base "Intro" and count 4 give "Intro · inq. 4".
inline QString shotName(const QString& base, qlonglong count) {
    return base + QStringLiteral(" · inq. ") + QString::number(count);
}

// Outputs, monitors and their captions
inline QString outputName(size_t number) { return QStringLiteral("Uscita ") + QString::number(number); }
inline QString monitorName(size_t number) { return QStringLiteral("Monitor di zided ") + QString::number(number); }
// The two leading spaces part the arrow from the title before it: previewTitle appends this
// straight after the cue's name. Two screens read "  → Sinistra + Destra".
inline QString onScreens(const QStringList& names) { return QStringLiteral("  → ") + names.join(QStringLiteral(" + ")); }
// destinationText adds this only behind screen names, hence the leading space.
inline const QString fromTheCue = QStringLiteral(" (dal cue)");
inline const QString onEveryScreen = QStringLiteral("  → Tutti gli schermi");
// Ends without a space, because the destination text that follows brings its own.
inline QString previewOf(const QString& number, const QString& name) {
    return QStringLiteral("PREVIEW ") + number + QStringLiteral(" · ") + name;
}
inline const QString previewEndOfList = QStringLiteral("PREVIEW — fine lista");
inline const QString previewChooseACue = QStringLiteral("PREVIEW — scegli un cue");
// The hints carry no full stop, since identificationCards may join several with a middle dot.
inline const QString mainDisplayHint = QStringLiteral("Schermo principale del computer");
inline const QString outputOffHint = QStringLiteral("Uscita spenta: l'immagine andrà qui quando accendi l'uscita");
inline const QString noOutputHereHint = QStringLiteral("Nessuna uscita di KIVO Zevor su questo schermo");
inline const QString noOutput = QStringLiteral("Nessuna uscita");
inline const QString windowedOutput = QStringLiteral("Uscita in finestra");
// The first count is of connected displays, the second of outputs in the show, and the two may
// differ.
inline QString identifyingScreens(size_t displays, size_t outputs) {
    return QStringLiteral("Identifica schermi: ") + QString::number(displays) + QStringLiteral(" display, ") +
           QString::number(outputs) + QStringLiteral(" uscite");
}
// Base "Relazione" and page 2 give "Relazione – pag. 2".
inline QString pageName(const QString& base, int page) { return base + QStringLiteral(" – pag. ") + QString::number(page); }
inline QString splitIntoPages(int cues) {
    return QStringLiteral("Creati ") + QString::number(cues) + QStringLiteral(" cue, uno per pagina.");
}
inline const QString systemOutput = QStringLiteral("Uscita di sistema");
// The uid is all that is known of a device that is not in the list, so it stands in the place of a
// name.
inline QString deviceNotConnected(const QString& uid) { return QStringLiteral("Non collegato (") + uid + QStringLiteral(")"); }

// Displays
inline QString lostDisplays(const QStringList& outputs) {
    return QStringLiteral("Display scollegato: ") + outputs.join(QStringLiteral(", ")) +
           QStringLiteral(" passa in finestra finché non torna.");
}
// The labels are separated by a bar, as in the display line of the support report.
inline QString screensChanged(const QStringList& labels) {
    return QStringLiteral("Schermi cambiati: ") + labels.join(QStringLiteral(" | "));
}
// The compiler joins neighbouring literals into one string, so every part except the last needs
// its closing space.
inline const QString windowedSession =
    QStringLiteral("Sessione Wayland: le uscite e i monitor si aprono in finestra, perché Wayland non "
                   "permette di scegliere il display. Per il tutto schermo sui proiettori accedi con una "
                   "sessione X11 (Xorg).");
inline const QString logScreens = QStringLiteral("Schermi");

// Work modes
inline const QString modePrepare = QStringLiteral("Prepara");
inline const QString modeProgram = QStringLiteral("Programma");
inline const QString modeLive = QStringLiteral("Live");

// The log and the support report
inline const QString logDiagnostics = QStringLiteral("Diagnostica");
inline const QString logError = QStringLiteral("Errore");
inline const QString logCleared = QStringLiteral("Registro svuotato");
// The report puts one of these three words in square brackets before each finding, according to
// its severity.
inline const QString reportProblem = QStringLiteral("PROBLEMA");
inline const QString reportWarning = QStringLiteral("ATTENZIONE");
inline const QString reportNote = QStringLiteral("NOTA");
// The closing space is needed because fileName appends the date directly.
inline const QString reportFilePrefix = QStringLiteral("KIVO Zevor diagnostica ");
inline const QString reportTitle = QStringLiteral("KIVO ZEVOR — RESOCONTO DIAGNOSTICO");
inline const QString reportCreated = QStringLiteral("Creato: ");
inline const QString reportVersion = QStringLiteral("Versione: ");
inline const QString reportSystem = QStringLiteral("Sistema: ");
inline QString reportShow(const QString& title, size_t cues, const QString& mode) {
    return QStringLiteral("SHOW: ") + title + QStringLiteral(" · ") + QString::number(cues) +
           QStringLiteral(" cue · modalità ") + mode;
}
inline const QString reportScreens = QStringLiteral("Schermi: ");
// Follows the stored name of a display, hence the leading space.
inline const QString reportNotConnected = QStringLiteral(" (non collegato)");
inline const QString reportNowhere = QStringLiteral("nessuno");
// An output "Uscita 1" that is full screen and has no display reads "Uscita «Uscita 1»: tutto
// schermo su nessuno".
inline QString reportOutput(const QString& name, bool windowed, const QString& where) {
    return QStringLiteral("Uscita «") + name + QStringLiteral("»: ") +
           (windowed ? QStringLiteral("in finestra") : QStringLiteral("tutto schermo")) + QStringLiteral(" su ") + where;
}
inline QString reportOutputsOn(bool on) {
    return QStringLiteral("Uscite accese: ") + (on ? QStringLiteral("sì") : QStringLiteral("no"));
}
inline const QString reportCheck = QStringLiteral("CONTROLLO DELLO SHOW");
// Used when the check ran and returned nothing; the next text is for a controller without a check
// service.
inline const QString reportNoIssues = QStringLiteral("Nessun problema trovato.");
inline const QString reportNoCheck = QStringLiteral("Controllo dello show non disponibile in questa versione.");
inline const QString reportLog = QStringLiteral("REGISTRO (dal file, ultime voci)");
inline QString reportNotWritten(const QString& reason) { return QStringLiteral("Resoconto non creato: ") + reason; }
// Receives the file name alone, so the log line does not show the folder.
inline QString reportWritten(const QString& name) { return QStringLiteral("Resoconto creato: ") + name; }

}  // namespace zevor::controlTexts
