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

}  // namespace zevor::calibrationTexts
