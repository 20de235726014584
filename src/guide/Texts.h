/*
 * Keeps the Italian titles and button labels as shared constants, so code that shows a word and
 * code that compares against it use the same object. Each is an inline variable, which gives one
 * instance across all including sources, and QStringLiteral lays the characters out at compile
 * time. Some constants are whole labels, while others are pieces that the caller joins around a
 * name.
 */
#pragma once
// The guide's and the tutorial catalogue's fixed Italian words.

#include <QString>

namespace zevor::guideTexts {

inline const QString topicStart = QStringLiteral("Primi passi");
inline const QString topicStage = QStringLiteral("Configurare il palco");
inline const QString topicControl = QStringLiteral("Zided: preview e program");
inline const QString topicCues = QStringLiteral("Cue e input");
inline const QString topicLayers = QStringLiteral("Testi, layer e composizioni");
inline const QString topicScreens = QStringLiteral("Schermi in zided");
inline const QString topicOutputs = QStringLiteral("Proiettori e uscite");
inline const QString topicMapping = QStringLiteral("Mapping e deformazione");
inline const QString topicScan = QStringLiteral("Scansione con iPad");
inline const QString topicAudio = QStringLiteral("Audio");
inline const QString topicRemote = QStringLiteral("OSC, MIDI e MIDI Learn");
inline const QString topicShortcuts = QStringLiteral("Scorciatoie");

// These level titles also serve as lookup keys: tutorialLevelFromTitle compares its input with
// them exactly. They must stay distinct, and a changed word also changes which text is recognised.
inline const QString levelStart = QStringLiteral("Per iniziare");
inline const QString levelControl = QStringLiteral("In zided");
inline const QString levelCreative = QStringLiteral("Contenuti e creatività");
inline const QString levelProjection = QStringLiteral("Proiettori, mapping e LED");
inline const QString levelShow = QStringLiteral("Controllo e spettacolo");

// The joining pieces carry their own spaces and quotation marks, because TutorialAction::label
// adds none. With a topic title of "Audio" the two guide pieces give "Leggi «Audio» nella Guida".
inline const QString modeLabelPrefix = QStringLiteral("Passa a ");
inline const QString guideLabelPrefix = QStringLiteral("Leggi «");
inline const QString guideLabelSuffix = QStringLiteral("» nella Guida");
inline const QString actionStage = QStringLiteral("Apri «Configura il palco»");
inline const QString actionMapping = QStringLiteral("Apri «Proiettori e mapping»");
inline const QString actionLibrary = QStringLiteral("Apri la Libreria media");
inline const QString actionProjection = QStringLiteral("Apri lo Studio di proiezione 3D");
inline const QString actionCalibration = QStringLiteral("Apri la Calibrazione con camera");
inline const QString actionScan = QStringLiteral("Apri la Scansione palco");
inline const QString actionZided = QStringLiteral("Apri «iPad di zided»");
inline const QString actionCalls = QStringLiteral("Apri «Chiamate»");
inline const QString actionSchedule = QStringLiteral("Apri la Programmazione oraria");
inline const QString actionBoard = QStringLiteral("Apri la consolle del tabellone");
inline const QString actionAudioTempo = QStringLiteral("Apri «Audio e tempo»");
inline const QString actionSettings = QStringLiteral("Apri le Impostazioni");

}  // namespace zevor::guideTexts
