#pragma once
// Every text of the guest calls that a guest or the operator reads.

namespace zevor::calls::texts {

// Reasons sent to a guest in the "bye" message before the connection closes.
inline constexpr char kSlotTaken[] =
    "La chiamata è già occupata. Chiedi alla zided di chiudere l'altro collegamento.";
inline constexpr char kRejoined[] = "Sei rientrato da un altro collegamento.";
inline constexpr char kClosedOne[] = "La zided ha chiuso la chiamata.";
inline constexpr char kClosedAll[] = "Chiamate chiuse dalla zided.";

// HTTP answers.
inline constexpr char kBadMethod[] = "Metodo non supportato";
inline constexpr char kBadLink[] = "Link non valido";
inline constexpr char kBadLinkHint[] = "Chiedi alla zided il link aggiornato della chiamata.";
inline constexpr char kPageTitle[] = "KIVO Zevor";

// The HTTPS identity.
inline constexpr char kCertificateFailed[] = "Impossibile creare il certificato HTTPS";
inline constexpr char kCertificateUnreadable[] = "I file del certificato non sono leggibili";
inline constexpr char kCertificateNotRSA[] = "La chiave del certificato non è una chiave RSA";
inline constexpr char kCertificateMismatch[] = "La chiave non corrisponde al certificato";
inline constexpr char kOpensslMissing[] = "Il programma /usr/bin/openssl non si avvia";

// The listener.
inline constexpr char kPortBusy[] = "La porta %1 non è disponibile: %2";

// The call server: its status and the live sources it offers.
inline constexpr char kPortUnusable[] = "Porta %1 non disponibile";
inline constexpr char kPortFailed[] = "Porta %1 non disponibile (%2)";
inline constexpr char kCallsOff[] = "Chiamate spente (Show ▸ Chiamate…)";
inline constexpr char kCallNotFound[] = "Chiamata non trovata";
inline constexpr char kWaitingVideo[] = "In attesa del video dell'ospite";
inline constexpr char kNoGuest[] = "Nessun ospite collegato: manda il link della chiamata %1";
inline constexpr char kSourceName[] = "Chiamata %1";
inline constexpr char kSourceNameWithGuest[] = "Chiamata %1 – %2";
inline constexpr char kVoiceName[] = "Chiamata %1 (voce dell'ospite)";
inline constexpr char kSourceModel[] = "Chiamata";
// The host in the links while this computer has no address.
inline constexpr char kNoAddressHost[] = "indirizzo-del-computer";

}  // namespace zevor::calls::texts
