/*
 * Holds fixed Italian sentences and name parts as shared constants that other code shows as they
 * are. None has a placeholder, so any number or name in a sentence is part of its wording. As
 * inline variables they exist once in the program, however many sources include them.
 */
#pragma once
// The operator's Italian texts of camera calibration, in one place.

#include <QString>

namespace zevor::calibrationTexts {

// Why a set of photos could not be decoded.
inline const QString missingFrames = QStringLiteral("Mancano alcune foto della sequenza.");
inline const QString sizeMismatch = QStringLiteral("Le foto della camera hanno dimensioni diverse tra loro.");
// The compiler joins the pieces into one string, so the space at the end of a piece is what
// separates the words.
inline const QString noLight = QStringLiteral(
    "La camera non vede la luce del proiettore: controlla che inquadri la superficie illuminata, "
    "che l'uscita sia accesa e che la stanza sia buia.");

// Why a calibration camera cannot be used.
inline const QString cameraNotFound = QStringLiteral("Camera non trovata: è stata scollegata?");
// Group membership is read at login, hence the advice to log out and back in.
inline const QString cameraDenied = QStringLiteral(
    "KIVO Zevor non ha il permesso di usare la camera: l'utente deve far parte del gruppo «video» "
    "(poi esci e rientra).");
inline const QString cameraCannotOpen =
    QStringLiteral("Non riesco ad aprire la camera (forse è usata da un'altra app).");
inline const QString tabletMissing =
    QStringLiteral("L'iPad non è collegato: apri KIVO Scan sull'iPad, nella stessa rete Wi-Fi.");
inline const QString tabletOld =
    QStringLiteral("KIVO Scan sull'iPad è una versione vecchia: aggiornala per usarla come camera.");

// Names in the camera list.
inline const QString simulatedCameraName = QStringLiteral("Camera simulata (prova)");
// Starts with a space, so it can be put straight after a device's name.
inline const QString tabletCameraSuffix = QStringLiteral(" (KIVO Scan)");

// The calibration run and its apply.
inline const QString noCamera = QStringLiteral("Nessuna camera trovata: collega una webcam.");
inline const QString outputsOff = QStringLiteral("Accendi l'uscita: il proiettore deve mostrare i pattern.");
inline const QString outputGone = QStringLiteral("L'uscita scelta non c'è più: scegline un'altra.");
inline const QString noPhoto = QStringLiteral("La camera non ha mandato l'immagine.");
inline const QString invalidQuad = QStringLiteral("Il riquadro non è valido: controlla che i 4 angoli non si incrocino.");
// The canvas caption also calls this zone green; a change of the overlay's colour touches both
// texts.
inline const QString outsideZone = QStringLiteral(
    "Alcuni punti del riquadro cadono dove la camera non vede la luce del proiettore: stringi il "
    "riquadro dentro la zona verde.");
inline const QString appliedCorners = QStringLiteral("Applicato: 4 angoli sull'uscita.");
// A complete name, unlike tabletCameraSuffix, which is only an ending.
inline const QString tabletAwayName = QStringLiteral("iPad (non collegato)");

}  // namespace zevor::calibrationTexts
