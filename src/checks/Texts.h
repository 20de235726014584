/*
 * Fixed phrases are inline constants, one object for the whole program, and phrases with a
 * variable part are small functions that join the pieces in Italian word order. Many are fragments
 * rather than sentences: a text that begins with a colon continues a title, and a lower-case
 * reason continues toneFailed(). The log categories are more than display text, because the
 * diagnostics pane sorts and colours entries by comparing them.
 */
#pragma once
// The Italian texts of the test tools, in one place. The patterns' names and hints live with the
// test signal in playback/Texts.h.

#include <QString>

namespace zevor::checkTexts {

// Caption bar of a test picture: "Uscita 1  ·  1920×1080  ·  Griglia e cerchio".
inline const QString captionSeparator = QStringLiteral("  ·  ");
// The sign is the multiplication sign, not the letter x. QString::number puts in no thousands
// separators, so 1920 stays "1920" in any locale.
inline QString captionSize(int w, int h) { return QString::number(w) + QStringLiteral("×") + QString::number(h); }

// Test tone
inline const QString logCategory = QStringLiteral("Test");
// DiagnosticsPane.cpp compares categories with its own copy of this word. If only one of the two
// changes, tone failures lose their red colour and drop out of the problems filter.
inline const QString errorCategory = QStringLiteral("Errore");
inline const QString toneBoth = QStringLiteral("Entrambi i canali");
inline const QString toneLeft = QStringLiteral("Solo sinistra");
inline const QString toneRight = QStringLiteral("Solo destra");
inline QString tonePlaying(const QString& label) { return QStringLiteral("Tono di prova: ") + label; }
inline const QString toneStopped = QStringLiteral("Tono di prova fermato");
// The reason follows a colon, so it starts in lower case and has no full stop: with noAudioOutput
// the line reads "Tono di prova non riprodotto: nessuna uscita audio disponibile".
inline QString toneFailed(const QString& reason) { return QStringLiteral("Tono di prova non riprodotto: ") + reason; }
inline const QString noAudioOutput = QStringLiteral("nessuna uscita audio disponibile");
inline const QString formatRefused = QStringLiteral("l'uscita audio non accetta né campioni float né a 16 bit a 48 kHz stereo");
inline const QString sinkOpenFailed = QStringLiteral("l'uscita audio non si apre");
inline const QString sinkUnderrun = QStringLiteral("l'uscita audio ha smesso di ricevere campioni");
inline const QString sinkStopped = QStringLiteral("l'uscita audio si è fermata");

}  // namespace zevor::checkTexts

// The pre-show check
namespace zevor::checkTexts {
// Neither the error nor the warning word, so DiagnosticsLogModel::isProblem() is false for an
// entry of this category and the problems filter hides it.
inline const QString checkCategory = QStringLiteral("Controllo");
inline const QString emptyShow = QStringLiteral("Lo show è vuoto");
inline const QString emptyShowDetail = QStringLiteral("Non ci sono cue da mandare in onda.");
// The wording is plural, so it fits counts from 2 up: number "7" and count 2 give "Numero 7 usato
// 2 volte".
inline QString duplicateNumber(const QString& n, int count) {
    return QStringLiteral("Numero ") + n + QStringLiteral(" usato ") + QString::number(count) + QStringLiteral(" volte");
}
// The number lands inside the quotation marks, right after the word cue, so "7" reads as the
// command «cue 7».
inline QString duplicateNumberDetail(const QString& n) {
    return QStringLiteral("I comandi «cue ") + n + QStringLiteral("» da MIDI, OSC o iPad non sanno quale scegliere. Usa «Rinumera».");
}
// Has no closing punctuation, so that a fragment can follow: "3" and "Sigla" with emptySlot give
// "Cue 3 «Sigla»: riquadro vuoto".
inline QString cueBase(const QString& number, const QString& name) {
    return QStringLiteral("Cue ") + number + QStringLiteral(" «") + name + QStringLiteral("»");
}
// Takes the number of the top cue and the name of the element inside it: "3" and "Logo" give "Cue
// 3, elemento «Logo»".
inline QString elementBase(const QString& topNumber, const QString& name) {
    return QStringLiteral("Cue ") + topNumber + QStringLiteral(", elemento «") + name + QStringLiteral("»");
}
// This and the fragments below carry their own colon and space; a caller that adds another
// separator would double it.
inline const QString emptySlot = QStringLiteral(": riquadro vuoto");
inline const QString emptySlotDetail = QStringLiteral("Manca il file da mostrare.");
inline const QString missingFile = QStringLiteral(": file mancante");
inline const QString noInput = QStringLiteral(": nessun ingresso scelto");
inline const QString noInputDetail = QStringLiteral("Scegli la telecamera o la scheda di acquisizione.");
inline const QString inputAbsent = QStringLiteral(": ingresso non collegato");
inline const QString inputAbsentDetail = QStringLiteral("La telecamera o la scheda di acquisizione non è disponibile ora.");
inline const QString emptyText = QStringLiteral(": testo vuoto");
inline const QString emptyTextDetail = QStringLiteral("Sullo schermo non apparirà nulla.");
inline const QString emptyComposition = QStringLiteral(": composizione vuota");
inline const QString emptyCompositionDetail = QStringLiteral("Non contiene elementi.");
inline const QString noPrizes = QStringLiteral(": nessun premio");
inline const QString noPrizesDetail = QStringLiteral("Aggiungi i premi nelle proprietà del tabellone.");
inline const QString boxesToDraw = QStringLiteral(": pacchi da sorteggiare");
inline const QString boxesToDrawDetail =
    QStringLiteral("Con la rivelazione dei pacchi, prima sorteggiali (consolle del tabellone).");
inline const QString gameStarted = QStringLiteral(": gioco già iniziato");
inline QString gameStartedDetail(int n) {
    return QString::number(n) + QStringLiteral(" premi già eliminati. Per ripartire: «Ricomincia il gioco».");
}
// A fragment like the constants around it, but a function because the prize's label sits in the
// middle of the phrase.
inline QString prizeSoundMissing(const QString& label) {
    return QStringLiteral(": suono del premio «") + label + QStringLiteral("» mancante");
}
inline const QString followGone = QStringLiteral(": segue un cue che non c'è più");
inline const QString followGoneDetail = QStringLiteral("Il cue collegato è stato eliminato.");
inline QString outputWindowed(const QString& n) { return QStringLiteral("Uscita «") + n + QStringLiteral("» in finestra"); }
inline const QString outputWindowedDetail = QStringLiteral("Non è a tutto schermo su un proiettore.");
inline QString outputNoDisplay(const QString& n) {
    return QStringLiteral("Uscita «") + n + QStringLiteral("»: display non collegato");
}
inline const QString noDisplayChosen = QStringLiteral("Nessun display scelto");
// Unlike the other details this one opens with a colon, so it needs words before it, such as
// noDisplayChosen.
inline const QString outputNoDisplayDetail = QStringLiteral(": finché non torna, l'uscita resta in finestra.");
inline QString outputOnMain(const QString& n) {
    return QStringLiteral("Uscita «") + n + QStringLiteral("» sullo schermo della zided");
}
inline const QString outputOnMainDetail = QStringLiteral("A tutto schermo coprirà l'interfaccia di KIVO Zevor.");
inline const QString outputsOff = QStringLiteral("Uscite spente");
inline const QString outputsOffDetail = QStringLiteral("Il pubblico non vede nulla finché non accendi l'uscita.");
inline const QString audioAbsent = QStringLiteral("Scheda audio non collegata");
inline const QString audioAbsentDetail =
    QStringLiteral("L'uscita audio scelta per lo show non c'è: il suono andrà all'uscita predefinita.");
inline const QString volumeZero = QStringLiteral("Volume generale a zero");
inline const QString volumeZeroDetail = QStringLiteral("I video saranno muti.");
inline const QString videoZero = QStringLiteral("Master video a zero");
inline const QString videoZeroDetail = QStringLiteral("Le uscite resteranno nere.");
inline const QString testSignalOn = QStringLiteral("Segnale di prova acceso");
inline const QString testSignalOnDetail = QStringLiteral("Le uscite mostrano il pattern di test invece dello show.");
inline const QString unsaved = QStringLiteral("Modifiche non salvate");
inline const QString unsavedDetail = QStringLiteral("Salva lo show prima di andare in scena.");
}  // namespace zevor::checkTexts
