/*
 * Gathers the Italian wording and the service type of the tablet link as inline constants, so the
 * sources that include it share one definition of each. Texts that end in a colon and a space are
 * prefixes, and the caller appends the detail. The server also compares a problem text by value,
 * so two entries meant to be told apart need different wording.
 */
#pragma once
// Every text of the control-room tablets that a user or a tablet sees.

#include <QString>

namespace zevor::zided::texts {

inline const QString serviceType = QStringLiteral("_dorbel-zided._tcp");
inline const QString servicePrefix = QStringLiteral("KIVO Zevor su ");
inline const QString noHostName = QStringLiteral("computer");
// Used when a tablet's name is empty after cleaning, and for a paired device that has no stored
// name.
inline const QString defaultDeviceName = QStringLiteral("iPad");

inline const QString noAvahi =
    QStringLiteral("Avahi non è in esecuzione: gli iPad non trovano KIVO Zevor in rete.");
inline const QString openWindowForPIN =
    QStringLiteral("Apri «iPad di zided» su KIVO Zevor per vedere il PIN.");
// Goes to the tablet through the handshake description; tooManyPINsProblem is the counterpart
// shown on the computer.
inline const QString tooManyPINsTablet =
    QStringLiteral("Troppi PIN sbagliati: riapri «iPad di zided» su KIVO Zevor per un nuovo PIN.");
// pairingStateChanged compares the current problem with this text to know whether the lockout set
// it and may clear it.
inline const QString tooManyPINsProblem =
    QStringLiteral("Troppi PIN sbagliati: chiudi e riapri questa finestra per abbinare un iPad.");
inline const QString tooManyTablets = QStringLiteral("Troppi iPad di zided collegati.");
inline const QString noRandom = QStringLiteral("Generatore casuale non disponibile: abbinamento impossibile.");

// listenFailed appends the system's error text directly, hence the trailing space.
inline const QString cannotOpen = QStringLiteral("Non riesco ad aprire la rete per gli iPad di zided: ");
inline const QString networkDown = QStringLiteral("Rete non disponibile: ");
inline const QString notRecognised =
    QStringLiteral("Abbinamento non riconosciuto: scrivi il PIN mostrato da KIVO Zevor.");
inline const QString wrongPIN = QStringLiteral("PIN sbagliato: guarda quello mostrato su KIVO Zevor.");
inline const QString typePIN = QStringLiteral("Scrivi il PIN che vedi su KIVO Zevor.");

// Why a link ended (the log and the probe).
inline const QString invalidData = QStringLiteral("dati non validi");
inline const QString lostPrefix = QStringLiteral("collegamento perso: ");
inline const QString tooMuchUnsent = QStringLiteral("l'iPad non legge quello che riceve");
inline const QString closedByPeer = QStringLiteral("chiusa dall'iPad");
inline const QString replaced = QStringLiteral("sostituita da un collegamento nuovo");
inline const QString forgotten = QStringLiteral("iPad dimenticato");

}  // namespace zevor::zided::texts
