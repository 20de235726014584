/*
 * Keeps the wording of both windows in one place, as whole labels and as fragments to be joined
 * with numbers or other text. Being inline, each string is one object shared by every file that
 * includes it.
 */
#pragma once
// The guide's and the tutorial window's Italian words.

#include <QString>

namespace zevor::guideViewTexts {

inline const QString guideTitle = QStringLiteral("Guida KIVO Zevor");
inline const QString tutorialButton = QStringLiteral("Tutorial passo passo");
inline const QString tutorialButtonTip = QStringLiteral("Lezioni guidate, un passo alla volta");
inline const QString openStageSetup = QStringLiteral("Apri «Configura il palco»");

inline const QString tutorialTitle = QStringLiteral("Tutorial KIVO Zevor");
// The fragments carry their own spaces, so numbers can be joined directly: 3, this, 24 and the
// next one give "3 di 24 lezioni completate".
inline const QString progressOf = QStringLiteral(" di ");
inline const QString progressDone = QStringLiteral(" lezioni completate");
inline const QString chooseLesson = QStringLiteral("Scegli una lezione");
inline const QString steps = QStringLiteral(" passi");
inline const QString about = QStringLiteral("circa ");
inline const QString minutes = QStringLiteral(" minuti");
inline const QString completed = QStringLiteral("Completata");
inline const QString zoomTip = QStringLiteral("Clic per ingrandire");
// Ends in a space because an action's label follows it on the button.
inline const QString showMe = QStringLiteral("Mostrami: ");
inline const QString back = QStringLiteral("Indietro");
inline const QString next = QStringLiteral("Avanti");
inline const QString deepen = QStringLiteral("Approfondisci nella Guida");
inline const QString doneNext = QStringLiteral("Completata · Prossima lezione");
inline const QString doneLast = QStringLiteral("Completa il tutorial");
inline const QString zoomHint = QStringLiteral("Il riquadro arancione indica dove guardare.");
inline const QString close = QStringLiteral("Chiudi");

}  // namespace zevor::guideViewTexts
