/*
 * Holds the Italian wording as inline constants, so the files that include it share one object per
 * text. The strings with %1 are templates: the number has to be put in with arg() before they are
 * shown. The others are ready as they stand.
 */
#pragma once
// Every text of the window "Chiamate".

#include <QString>

namespace zevor::calls::viewTexts {

// QStringLiteral lays the characters out as UTF-16 at compile time, so these constants need no
// conversion when the program starts.
inline const QString switchTitle = QStringLiteral("Chiamate attive");
inline const QString switchNote = QStringLiteral(
    "Gli ospiti entrano dal browser (telefono o computer) con il link della loro chiamata, sulla stessa rete di questo computer.");
inline const QString readyOnPort = QStringLiteral("Pronte sulla porta %1");
inline const QString starting = QStringLiteral("Avvio…");
inline const QString noNetwork = QStringLiteral("Il computer non è collegato a una rete: collegalo al Wi-Fi o via cavo.");
inline const QString addressPicker = QStringLiteral("Indirizzo di questo computer");

inline const QString callsSection = QStringLiteral("Chiamate");
// The quoted name repeats the wording of slotTitle, which gives "Chiamata 3" for slot 3; change
// the two together.
inline const QString callsNote =
    QStringLiteral("In un cue Ingresso live scegli la sorgente «Chiamata N» e, come audio, «Chiamata N (voce dell'ospite)».");
inline const QString slotTitle = QStringLiteral("Chiamata %1");
inline const QString guestWithoutName = QStringLiteral("ospite collegato");
inline const QString freeSlot = QStringLiteral("libera");
// The capitals are in the text itself, not left to a style.
inline const QString onAirBadge = QStringLiteral("IN ONDA");
inline const QString copyLink = QStringLiteral("Copia link");
inline const QString copied = QStringLiteral("Copiato");
inline const QString qr = QStringLiteral("QR");
inline const QString closeCall = QStringLiteral("Chiudi");
inline const QString qrCaption = QStringLiteral("Inquadralo con la fotocamera del telefono");

inline const QString returnSection = QStringLiteral("Ritorno all'ospite");
inline const QString returnVideo = QStringLiteral("Immagine di PROGRAM");
inline const QString returnAudio = QStringLiteral("Audio di ritorno");
inline const QString noReturnAudio = QStringLiteral("Nessuno");
// The two literals are joined into one string; the space before the first closing quote keeps the
// words apart.
inline const QString returnNote = QStringLiteral(
    "Un ingresso della scheda audio con il mix da mandare agli ospiti, di solito un'uscita aux del mixer senza la voce "
    "dell'ospite (mix-minus).");

inline const QString securitySection = QStringLiteral("Sicurezza e rete");
inline const QString securityNote = QStringLiteral(
    "La prima volta il browser dell'ospite avvisa che la connessione non è privata: è il certificato di KIVO Zevor, fatto "
    "per la rete locale. Tocca «Mostra dettagli» o «Avanzate» e poi «Visita il sito» / «Procedi».");
inline const QString port = QStringLiteral("Porta");
inline const QString newCode = QStringLiteral("Nuovo codice (i vecchi link smettono di funzionare)");

}  // namespace zevor::calls::viewTexts
