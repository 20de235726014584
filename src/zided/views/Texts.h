/*
 * Supplies the pane's Italian wording, as constants where the sentence is fixed and as small
 * functions where a name or port goes in. The view copies these into labels, tooltips and the
 * forget question. Those that name a role also become picker entries, which the view's
 * chooseRole() finds by comparing text, so rewording one changes what its callers must pass.
 */
#pragma once
// Every text of the pane «iPad di zided» that the operator reads.

#include <QString>

namespace zevor::zided::paneTexts {

// Section 1: the service.
inline const QString enable = QStringLiteral("Gli iPad di zided possono collegarsi");
inline const QString enableCaption = QStringLiteral(
    "Sull'iPad apri l'app «KIVO Zided», nella stessa rete Wi-Fi del computer. La prima volta chiede il PIN che "
    "compare qui.");
// The name goes between the quotation marks by concatenation, so a percent sign in it stays as it
// is.
inline QString onNetwork(const QString& serviceName) {
    return QStringLiteral("In rete come «") + serviceName + QStringLiteral("»");
}
inline const QString opening = QStringLiteral("Apertura della rete…");
// No Avahi daemon: what to start and what the firewall must let through.
inline QString localNetwork(quint16 port) {
    // %1 takes the port in plain decimal digits, without grouping: 8080 reads 8080.
    return QStringLiteral("Avvia il servizio Avahi (avahi-daemon) e lascia passare nel firewall UDP 5353 e la porta "
                          "TCP %1 di KIVO Zevor. KIVO Zevor riprova da sola ogni pochi secondi: non serve riavviarla.")
        .arg(port);
}

// Section 2: a tablet asks to pair.
inline const QString unnamedDevice = QStringLiteral("iPad");
// The PIN is not part of this sentence; the view shows it in a label of its own.
inline QString pairingAsk(const QString& device) {
    return QStringLiteral("«") + device + QStringLiteral("» chiede di collegarsi. Scrivi questo PIN su KIVO Zided:");
}
inline const QString pairingNote = QStringLiteral("Se non sei stato tu a collegare un iPad, ignora: senza il PIN non entra.");

// Section 3: the paired tablets.
inline const QString devicesHeader = QStringLiteral("iPad e cosa fanno");
inline const QString devicesFooter = QStringLiteral(
    "L'iPad mostra solo il pannello scelto qui e può usare solo quello. Del tabellone non riceve mai il contenuto dei "
    "pacchi chiusi.");
inline const QString noDevices = QStringLiteral("Nessun iPad abbinato.");
inline const QString connected = QStringLiteral("Collegato");
inline const QString notConnected = QStringLiteral("Non collegato");
inline const QString pickerLabel = QStringLiteral("Cosa fa");
inline const QString waiting = QStringLiteral("In attesa");
inline const QString showCommands = QStringLiteral("Comandi show (GO, Stop)");
// Number "2" and name "Finale" give "Tabellone 2 · Finale". Two boards with the same number and
// name get the same text, and a lookup by text then finds the first.
inline QString board(const QString& number, const QString& name) {
    return QStringLiteral("Tabellone ") + number + QStringLiteral(" · ") + name;
}
// Stands in for a board entry when the role's cue is not among the current ones, so the picker
// still has something to select.
inline const QString staleBoard = QStringLiteral("Tabellone non più nello show");
inline const QString forgetHelp = QStringLiteral("Dimentica questo iPad");

// The forget confirmation.
inline QString forgetTitle(const QString& name) { return QStringLiteral("Dimenticare «") + name + QStringLiteral("»?"); }
inline const QString forgetText = QStringLiteral("Per ricollegarsi dovrà scrivere di nuovo il PIN.");
inline const QString cancel = QStringLiteral("Annulla");
inline const QString forget = QStringLiteral("Dimentica");

}  // namespace zevor::zided::paneTexts
