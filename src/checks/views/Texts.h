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
inline const QString toneFooter =
    QStringLiteral("1 kHz a −18 dBFS sull'uscita audio dello show. Abbassa l'impianto prima di farlo suonare.");
inline const QString play = QStringLiteral("Suona");
inline const QString stop = QStringLiteral("Ferma");

// Symbols standing in for the system ones: a warning triangle, a marked and an empty circle.
inline const QString warningSymbol = QStringLiteral("⚠");
inline const QString markedSymbol = QStringLiteral("◉");
inline const QString unmarkedSymbol = QStringLiteral("○");

}  // namespace zevor::checkViewTexts
