#pragma once
// The operator's Italian texts of camera calibration, in one place.

#include <QString>

namespace zevor::calibrationTexts {

// Why a set of photos could not be decoded.
inline const QString missingFrames = QStringLiteral("Mancano alcune foto della sequenza.");
inline const QString sizeMismatch = QStringLiteral("Le foto della camera hanno dimensioni diverse tra loro.");
inline const QString noLight = QStringLiteral(
    "La camera non vede la luce del proiettore: controlla che inquadri la superficie illuminata, "
    "che l'uscita sia accesa e che la stanza sia buia.");

// Why a calibration camera cannot be used.
inline const QString cameraNotFound = QStringLiteral("Camera non trovata: è stata scollegata?");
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
inline const QString tabletCameraSuffix = QStringLiteral(" (KIVO Scan)");

}  // namespace zevor::calibrationTexts
