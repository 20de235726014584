/*
 * Supplies the wording and symbols the panes display, as inline constants that including files
 * share and as small functions where a count, a time or a name goes into the sentence. Some
 * constants do more than label: the output pane reads its own state back by comparing widget texts
 * with them. The last function works out a time format with seconds from the user's locale.
 */
#pragma once
// The Italian texts of the window "Strumenti di test", in one place.

#include <QString>

namespace zevor::checkViewTexts {

inline const QString windowTitle = QStringLiteral("Strumenti di test");
inline const QString tabOutput = QStringLiteral("Test uscita");
inline const QString tabCheck = QStringLiteral("Controllo show");
inline const QString tabDiagnostics = QStringLiteral("Diagnostica");

// Output test pane
inline const QString signalToggle = QStringLiteral("Segnale di prova sulle uscite");
// Shown under the switch at all times, unlike the warning below, which appears while the signal is
// on.
inline const QString signalFooter =
    QStringLiteral("Il pattern copre l'intera uscita, sopra a tutto e senza mapping: mostra i pixel reali del proiettore.");
inline const QString audienceWarning =
    QStringLiteral("Il pubblico vede il pattern, non lo show. Spegnilo prima di andare in scena.");
inline const QString outputsOff = QStringLiteral("Le uscite sono spente.");
inline const QString turnOutputsOn = QStringLiteral("Accendi le uscite");
inline const QString pictureHeader = QStringLiteral("Immagine");
inline const QString labelToggle = QStringLiteral("Scrivi nome e risoluzione dell'uscita");
inline const QString outputsHeader = QStringLiteral("Uscite");
inline const QString showOn = QStringLiteral("Mostra su");
inline const QString allOutputs = QStringLiteral("Tutte le uscite");
inline const QString toneHeader = QStringLiteral("Tono di prova");
// The figures are plain text and not read from the tone, so a change to its pitch or level has to
// be made here too.
inline const QString toneFooter =
    QStringLiteral("1 kHz a −18 dBFS sull'uscita audio dello show. Abbassa l'impianto prima di farlo suonare.");
inline const QString play = QStringLiteral("Suona");
// Must differ from the text for play: the output pane finds the sounding row by looking for this
// one on its buttons.
inline const QString stop = QStringLiteral("Ferma");

// Symbols standing in for the system ones: a warning triangle, a marked and an empty circle.
inline const QString warningSymbol = QStringLiteral("⚠");
// Must differ from the unmarked symbol, since the output pane tells the chosen pattern by
// comparing with it.
inline const QString markedSymbol = QStringLiteral("◉");
inline const QString unmarkedSymbol = QStringLiteral("○");

}  // namespace zevor::checkViewTexts

// Check pane and diagnostics pane
#include <QDateTime>
#include <QLocale>

namespace zevor::checkViewTexts {

inline const QString checkAgain = QStringLiteral("Controlla di nuovo");
// The wording suits one as well as many: 1 gives "1 da sistemare prima dello show".
inline QString toFix(int n) { return QString::number(n) + QStringLiteral(" da sistemare prima dello show"); }
inline QString toLook(int n) { return QString::number(n) + QStringLiteral(" da controllare"); }
// Also the headline when the list holds nothing but notes, so it must not claim that the list is
// empty.
inline const QString ready = QStringLiteral("Pronto per andare in scena");
// Expects a time that is already formatted, and adds the hint that entries can be clicked.
inline QString checkedAt(const QString& time) {
    return QStringLiteral("Controllato alle ") + time + QStringLiteral(" · tocca una voce per selezionare il cue");
}
// Both counts are written even when zero: 0 and 0 give "Controllo dello show: 0 problemi, 0
// attenzioni". Errors come first; swapped arguments would compile without complaint.
inline QString checkLog(int errors, int warnings) {
    return QStringLiteral("Controllo dello show: ") + QString::number(errors) + QStringLiteral(" problemi, ") +
           QString::number(warnings) + QStringLiteral(" attenzioni");
}
// Title of the page shown when the check returns no issue at all, notes included.
inline const QString allReady = QStringLiteral("Tutto pronto");
inline const QString allReadyDetail = QStringLiteral("Nessun file mancante, tabelloni pronti, uscite collegate.");
// Used in the check list beside the warning triangle defined further up, which both panes share.
inline const QString errorSymbol = QStringLiteral("✖");
inline const QString infoSymbol = QStringLiteral("ℹ");
inline const QString arrowSymbol = QStringLiteral("➜");
inline const QString sealSymbol = QStringLiteral("✔");

inline const QString onlyProblems = QStringLiteral("Solo avvisi ed errori");
inline const QString clearLog = QStringLiteral("Svuota…");
inline const QString clearQuestion = QStringLiteral("Svuotare il registro diagnostico?");
inline const QString clearConfirm = QStringLiteral("Svuota");
inline const QString cancel = QStringLiteral("Annulla");
inline const QString makeReport = QStringLiteral("Crea resoconto");
inline const QString send = QStringLiteral("Invia…");
inline const QString sendMail = QStringLiteral("E-mail…");
inline const QString copyFile = QStringLiteral("Copia il file");
inline const QString reveal = QStringLiteral("Mostra nella cartella");
// The name is inserted as given, between the opening words and the list of contents.
inline QString reportReady(const QString& name) {
    return QStringLiteral("Resoconto pronto: ") + name +
           QStringLiteral(". Contiene versione, sistema, uscite, controllo dello show e registro.");
}
inline const QString noProblems = QStringLiteral("Nessun avviso o errore.");
inline const QString emptyLog = QStringLiteral("Registro vuoto.");
// The folder is likewise inserted as given, so the caller decides how the path is written.
inline QString footer(const QString& folder) {
    return QStringLiteral("Il registro si salva da solo in ") + folder + QStringLiteral(" e resta tra un avvio e l'altro.");
}

// Colour words of the probe's state.
inline const QString red = QStringLiteral("rosso");
// The check pane reports these words in its state in place of colour values, so changing a shade
// leaves them as they are.
inline const QString orange = QStringLiteral("arancione");
inline const QString green = QStringLiteral("verde");
inline const QString secondary = QStringLiteral("secondario");

// The user's standard time format, with seconds even where the short form has none.
inline QString timeWithSeconds(const QDateTime& when) {
    // A default-constructed QLocale follows the application's default locale, normally that of the
    // system.
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // A format that already has seconds is used unchanged.
    if (!format.contains(QLatin1Char('s'))) {
        // The last m is sought so that the seconds follow the whole minutes field: HH:mm has it at
        // index 4 and becomes HH:mm:ss, and h:mm AP becomes h:mm:ss AP. Starting from the first m
        // would split the field. A format without minutes is left as it is.
        const qsizetype m = format.lastIndexOf(QLatin1Char('m'));
        if (m >= 0) format.insert(m + 1, QStringLiteral(":ss"));
    }
    // Just the time of day is formatted; the date is left out.
    return locale.toString(when.time(), format);
}

}  // namespace zevor::checkViewTexts
