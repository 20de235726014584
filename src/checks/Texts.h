#pragma once
// The Italian texts of the test tools, in one place. The patterns' names and hints live with the
// test signal in playback/Texts.h.

#include <QString>

namespace zevor::checkTexts {

// Caption bar of a test picture: "Uscita 1  ·  1920×1080  ·  Griglia e cerchio".
inline const QString captionSeparator = QStringLiteral("  ·  ");
inline QString captionSize(int w, int h) { return QString::number(w) + QStringLiteral("×") + QString::number(h); }

// Test tone
inline const QString logCategory = QStringLiteral("Test");
inline const QString errorCategory = QStringLiteral("Errore");
inline const QString toneBoth = QStringLiteral("Entrambi i canali");
inline const QString toneLeft = QStringLiteral("Solo sinistra");
inline const QString toneRight = QStringLiteral("Solo destra");
inline QString tonePlaying(const QString& label) { return QStringLiteral("Tono di prova: ") + label; }
inline const QString toneStopped = QStringLiteral("Tono di prova fermato");
inline QString toneFailed(const QString& reason) { return QStringLiteral("Tono di prova non riprodotto: ") + reason; }
inline const QString noAudioOutput = QStringLiteral("nessuna uscita audio disponibile");
inline const QString formatRefused = QStringLiteral("l'uscita audio non accetta né campioni float né a 16 bit a 48 kHz stereo");
inline const QString sinkOpenFailed = QStringLiteral("l'uscita audio non si apre");
inline const QString sinkUnderrun = QStringLiteral("l'uscita audio ha smesso di ricevere campioni");
inline const QString sinkStopped = QStringLiteral("l'uscita audio si è fermata");

}  // namespace zevor::checkTexts
