/*
 * Holds the interface strings as inline constants, so every source file that includes it shares
 * one object per text, and as small functions where a name or number has to be put in. Constants
 * are complete labels and tips, except for a few fragments with a leading or trailing space and
 * the patterns with %1 and %2, which the caller completes. The functions build their result by
 * joining pieces, so a percent sign in a file or device name is copied as it is. Key names and
 * colours inside tips are plain text, tied to nothing in the code.
 */
#pragma once
// The operator's Italian texts of the shell, in one place (the window titles and
// their entries are in the window catalogue, cue labels in CueVocabulary).

#include <QString>
#include <QStringList>

namespace zevor::texts {

// The top bar
inline const QString edited = QStringLiteral(" — modificato");
inline const QString sidebarTip = QStringLiteral("Mostra o nascondi il menu laterale");
inline const QString newButton = QStringLiteral("Nuovo");
// The shortcut is part of the text here and in the other tips that name one. Changing a key
// binding therefore means changing its tip by hand; withShortcut below builds such a tip from a
// separate key instead.
inline const QString newTip = QStringLiteral("Nuovo show (Ctrl+N)");
inline const QString openButton = QStringLiteral("Apri");
inline const QString openTip = QStringLiteral("Apri uno show (Ctrl+O)");
inline const QString save = QStringLiteral("Salva");
inline const QString saveTip = QStringLiteral("Salva lo show (Ctrl+S)");
// The three mode tips share one form: the mode's name in capitals, its key from Ctrl+1 to Ctrl+3,
// then what the mode is for.
inline const QString prepareTip = QStringLiteral("PREPARA (Ctrl+1): palco, proiettori, mapping, controller MIDI/OSC");
inline const QString programTip = QStringLiteral("PROGRAMMA (Ctrl+2): aggiungi media e crea i cue");
inline const QString liveTip = QStringLiteral("LIVE (Ctrl+3): GO, standby e stop; le modifiche sono bloccate");
inline const QString saveAsButton = QStringLiteral("Salva come…");
// The button has the shorter "Salva come…", while this tip uses the same wording as the menu entry
// saveAs.
inline const QString saveAsTip = QStringLiteral("Salva con nome… (Ctrl+Maiusc+S)");
inline const QString stage = QStringLiteral("PALCO");
inline const QString stageTip = QStringLiteral("Configura il palco: schermi e uscite");
// The warning sign is followed by an invisible variation selector that asks for the plain text
// glyph instead of the colour emoji. Retyping the sign can lose it; the not-connected texts use
// the same pair.
inline const QString operatorScreenWarning = QStringLiteral("⚠︎ Uscita sullo schermo di regia");
inline const QString operatorScreenWarningTip = QStringLiteral("Un'uscita è a tutto schermo sul display principale: copre lo schermo da cui comandi lo show.");
inline const QString outputDisplayTip = QStringLiteral("Display della prima uscita");
inline const QString windowed = QStringLiteral("In finestra");
inline const QString windowedTip = QStringLiteral("La prima uscita si apre in una finestra invece che a tutto schermo");
inline const QString outputOn = QStringLiteral("USCITA ON");
inline const QString outputOnTip = QStringLiteral("Accende o spegne le uscite verso i proiettori (Ctrl+Shift+O)");
inline const QString midiLearn = QStringLiteral("MIDI LEARN");
// This describes what MidiLearn does: a click on an outlined control sets the learn target, and a
// right click offers the removal of its assignment. A change of the outline colour or of those
// gestures makes this text wrong.
inline const QString midiLearnTip = QStringLiteral("Premi MIDI LEARN: i comandi diventano viola. Clicca un comando e premi il tasto o muovi il fader sul controller. Tasto destro su un comando per togliere l'assegnazione.");
inline const QString guideTip = QStringLiteral("Guida di KIVO Zevor (F1)");
inline const QString tutorialTip = QStringLiteral("Tutorial: lezioni passo passo");
inline const QString noDisplay = QStringLiteral("Nessun display");
// Masculine, agreeing with "display", as in notConnectedNamed. Audio outputs are feminine in
// Italian and have audioNotConnected, so the two endings must not be merged.
inline const QString notConnected = QStringLiteral("⚠︎ Non collegato");

// Monitors and the live surface
inline const QString program = QStringLiteral("PROGRAM");
inline const QString preview = QStringLiteral("PREVIEW");
// The colours are named in words here and in the next caption, so they have to follow the colours
// the monitors are drawn in.
inline const QString programTipCaption = QStringLiteral("PROGRAM (verde) mostra ciò che va ai proiettori.");
inline const QString previewTipCaption = QStringLiteral("PREVIEW (arancione) mostra il cue in standby, già pronto.");
inline const QString go = QStringLiteral("GO");
inline const QString goTip = QStringLiteral("GO lancia lo standby con la transizione del cue (barra spaziatrice)");
inline const QString cut = QStringLiteral("Cut");
inline const QString cutTip = QStringLiteral("Lancia lo standby con uno stacco");
inline const QString mix = QStringLiteral("Mix");
// The duration field is described by its stopwatch, here and in throughBlackTip. durationTip is
// the other side of the same statement: one field serves Mix, Via nero and FTB.
inline const QString mixTip = QStringLiteral("Lancia lo standby in dissolvenza, nella durata del campo col cronometro");
inline const QString throughBlack = QStringLiteral("Via nero");
inline const QString throughBlackTip = QStringLiteral("Lancia lo standby passando dal nero, nella durata del campo col cronometro");
inline const QString durationTip = QStringLiteral("Durata di Mix, Via nero e FTB");
// The leading space separates the unit from the number before it: 2 becomes "2 s".
inline const QString seconds = QStringLiteral(" s");
inline const QString ftb = QStringLiteral("FTB");
inline const QString ftbTip = QStringLiteral("FTB sfuma a nero (solo lo schermo di destinazione, se ne hai scelto uno)");
inline const QString freeze = QStringLiteral("Freeze");
inline const QString freezeTip = QStringLiteral("Congela l'immagine in uscita");
inline const QString series = QStringLiteral("Serie");
inline const QString seriesTip = QStringLiteral("Dopo ogni GO lo standby passa al cue successivo");
inline const QString previousStandbyTip = QStringLiteral("Standby sul cue precedente");
inline const QString nextStandbyTip = QStringLiteral("Standby sul cue successivo");
inline const QString masterVideoTip = QStringLiteral("Master video: luminosità di tutte le uscite (doppio clic: 100 %)");
inline const QString stop = QStringLiteral("STOP");
// The two bar tips differ in the direction alone. Both promise completion past half the travel and
// a return otherwise, so a different threshold has to be written into both.
inline const QString tbarTip = QStringLiteral(
    "Trascinala verso il basso per dissolvere a mano: oltre metà corsa il passaggio si completa, "
    "altrimenti torna indietro.");
// After a completed move the bar rests at the bottom and the next one goes up.
inline const QString tbarTipUp = QStringLiteral(
    "Trascinala verso l'alto per dissolvere a mano: oltre metà corsa il passaggio si completa, "
    "altrimenti torna indietro.");
inline const QString stopTip = QStringLiteral("STOP (Esc) ferma tutto subito");
// Dashes in the shape of a time, for when there is no time to show.
inline const QString noClock = QStringLiteral("--:--");

// Cue area, inspector and bottom bar
inline const QString cues = QStringLiteral("CUE");
inline const QString grid = QStringLiteral("Griglia");
inline const QString list = QStringLiteral("Lista");
inline const QString inspector = QStringLiteral("INSPECTOR");
inline const QString gridPlay = QStringLiteral("Play in griglia");
inline const QString gridPlayTip = QStringLiteral("Ogni cue sostituisce solo ciò che suona sulla sua riga della griglia");
inline const QString clearMessageTip = QStringLiteral("Cancella il messaggio");
inline const QString identifyScreens = QStringLiteral("Identifica schermi");
inline const QString identifyScreensTip = QStringLiteral("Mostra su ogni display il suo nome e le uscite");

// Menus
inline const QString showMenu = QStringLiteral("Show");
inline const QString newShow = QStringLiteral("Nuovo show");
// By the usual menu convention the closing "…" announces that something more will be asked or
// opened first. Entries that act directly, such as duplicateCue, go without it.
inline const QString openShow = QStringLiteral("Apri…");
inline const QString saveAs = QStringLiteral("Salva con nome…");
inline const QString settingsEntry = QStringLiteral("Impostazioni…");
inline const QString quit = QStringLiteral("Esci");
inline const QString cueMenu = QStringLiteral("Cue");
// The plain name for a menu; generatorEntry is the same word with an arrow showing that it opens
// further choices.
inline const QString generator = QStringLiteral("Generatore");
inline const QString duplicateCue = QStringLiteral("Duplica cue");
inline const QString deleteCue = QStringLiteral("Elimina cue");
inline const QString renumberCues = QStringLiteral("Rinumera i cue");
inline const QString modeMenu = QStringLiteral("Modalità");
inline const QString outputMenu = QStringLiteral("Uscita");
inline const QString outputLit = QStringLiteral("Uscita accesa");
inline const QString windowsMenu = QStringLiteral("Finestre");
inline const QString helpMenu = QStringLiteral("Aiuto");
inline const QString tapTempo = QStringLiteral("Tap tempo");

// Creation items (Cue menu and side menu)
inline const QString addMedia = QStringLiteral("Aggiungi media");
inline const QString addBlackout = QStringLiteral("Cue di nero");
inline const QString addText = QStringLiteral("Testo");
inline const QString addEmptySlot = QStringLiteral("Riquadro vuoto");
inline const QString addComposition = QStringLiteral("Composizione");
inline const QString addSequence = QStringLiteral("Sequenza di immagini…");
inline const QString addTimeline = QStringLiteral("Timeline");
inline const QString addBoard = QStringLiteral("Tabellone a premi");
inline const QString addLive = QStringLiteral("Ingresso dal vivo…");
// Stands in for the list of sources when there are none to choose from.
inline const QString noLiveSources = QStringLiteral("Nessuna sorgente dal vivo trovata");

// Side menu
inline const QString monitorsEntry = QStringLiteral("Monitor di controllo…");
inline const QString add = QStringLiteral("AGGIUNGI");
inline const QString live = QStringLiteral("LIVE");
inline const QString generatorEntry = QStringLiteral("Generatore ▸");
// Control monitors sheet
inline const QString multiview = QStringLiteral("Multiview");
inline const QString monitorsTitle = QStringLiteral("Monitor di controllo");
// Names PREVIEW and PROGRAM exactly as the monitor labels do, so the operator can match them; keep
// the spelling the same.
inline const QString monitorsHint = QStringLiteral("Schermi per la regia: mostrano PREVIEW, PROGRAM o entrambi con gli schermi del palco.");
inline const QString addMonitor = QStringLiteral("Aggiungi monitor");
inline const QString refreshDisplays = QStringLiteral("Aggiorna display");
inline const QString done = QStringLiteral("Fine");
inline const QString noMonitors = QStringLiteral("Nessun monitor di controllo.");
inline const QString monitorOnTip = QStringLiteral("Acceso");
inline const QString remove = QStringLiteral("Rimuovi");

// Settings
inline const QString settingsTitle = QStringLiteral("Impostazioni");
inline const QString showSplash = QStringLiteral("Mostra la schermata iniziale");
inline const QString showSplashTip = QStringLiteral("All'avvio mostra per un attimo il nome e la versione di KIVO Zevor");
inline const QString generalTab = QStringLiteral("Generale");
inline const QString remoteTab = QStringLiteral("Controllo remoto");
inline const QString videoShareTab = QStringLiteral("PipeWire e NDI");
// This text and the next stand in for the contents of a tab whose settings are not available, each
// naming the subject of its tab.
inline const QString remoteTabPending = QStringLiteral("Le impostazioni del controllo remoto non sono ancora disponibili.");
inline const QString videoShareTabPending = QStringLiteral("Le impostazioni di PipeWire e NDI non sono ancora disponibili.");

// Start-up, legal notes and splash
inline const QString legalTitle = QStringLiteral("Note legali");
inline const QString accept = QStringLiteral("Accetto");
// Other texts here, such as guideTip, showSplashTip and legalNotice, spell the program's name out
// themselves, so changing this constant alone does not rename it everywhere.
inline const QString appName = QStringLiteral("KIVO Zevor");
// The adjacent literals are joined into one string at compile time. A piece that ends in
// mid-sentence needs its trailing space, or two words would run together; each "\n\n" starts a new
// paragraph, three in all.
inline const QString legalNotice = QStringLiteral(
    "KIVO Zevor è uno strumento di regia per spettacoli dal vivo.\n\n"
    "Usi il programma sotto la tua responsabilità: prima di ogni spettacolo verifica uscite, "
    "proiettori e audio. I media che proietti devono essere tuoi o usati con il permesso di chi "
    "ne detiene i diritti.\n\n"
    "Il programma usa librerie di terze parti (tra cui Qt, FFmpeg, libmpv, Poppler), ciascuna "
    "con la propria licenza.");
inline const QString startLog = QStringLiteral("Avvio");
// Ends in a colon and a space because a reason follows. The reasons below that begin with a word
// start in lower case to continue this sentence.
inline const QString singleInstanceUnavailable = QStringLiteral("Istanza unica non disponibile: ");

// Single instance: why it is unavailable (%1 the folder or file, %2 the system's reason)
inline const QString folderNotCreated = QStringLiteral("la cartella «%1» non si può creare: %2");
// Fill both places in one call, arg(path, reason). With chained calls a path that itself contains
// "%2" would have the reason inserted into it.
inline const QString folderNotReadable = QStringLiteral("la cartella «%1» non si può leggere: %2");
// This reason and the next have no %2: there is no system error to quote, and passing a second
// argument would make Qt print a warning.
inline const QString folderNotOurs = QStringLiteral("«%1» non è una cartella di questo utente");
inline const QString folderOpenToOthers = QStringLiteral("la cartella «%1» è aperta ad altri utenti");
inline const QString lockNotOpened = QStringLiteral("il file «%1» non si può aprire: %2");

// Remote control and audio
inline const QString removeMidiAssignment = QStringLiteral("Rimuovi assegnazione MIDI");
inline const QString remoteBadgeTip = QStringLiteral("Controllo remoto OSC/MIDI — clic per le impostazioni (Ctrl+,)");
// Also the fixed status label of LocalRemoteControl, which has no inputs.
inline const QString remoteOff = QStringLiteral("Remoto spento");
inline const QString audioOutput = QStringLiteral("Uscita audio");

// "Versione 1.2" under the name on the splash.
inline QString version(const QString& v) { return QStringLiteral("Versione ") + v; }
// A display or monitor that is chosen but not connected.
inline QString notConnectedNamed(const QString& name) { return QStringLiteral("⚠︎ Non collegato (") + name + QStringLiteral(")"); }
// An audio output that is chosen but not connected.
inline QString audioNotConnected(const QString& name) { return QStringLiteral("⚠︎ Non collegata (") + name + QStringLiteral(")"); }
// "Altoparlanti (2 ch)".
inline QString audioDevice(const QString& name, int channels) {
    // The count is written whatever it is, so 0 gives "(0 ch)"; a caller that wants the bare name
    // for an unknown count has to leave this function out.
    return name + QStringLiteral(" (") + QString::number(channels) + QStringLiteral(" ch)");
}
// A show handed over from outside while LIVE.
inline QString showRefusedInLive(const QString& fileName) {
    // The text gives both the reason and the way out, and puts the name in guillemets so that
    // spaces in it stay readable.
    return QStringLiteral("Show «") + fileName +
           QStringLiteral("» non aperto: in LIVE lo show in onda non si interrompe. Passa a PROGRAMMA per aprirlo.");
}
// Pictures, Photoshop, PDF files, 3D models or photo folders handed over in LIVE.
inline QString filesRefusedInLive(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names) quoted << QStringLiteral("«") + n + QStringLiteral("»");
    // "File" is the same in singular and plural, so only the participle and the pronoun change.
    // One name ends in "non aperto … aprirlo."; "a.pdf" and "b.psd" give "File «a.pdf», «b.psd»
    // non aperti … aprirli." The list should hold at least one name, as an empty one takes the
    // plural with nothing to list.
    const bool one = names.size() == 1;
    return QStringLiteral("File ") + quoted.join(QStringLiteral(", ")) +
           (one ? QStringLiteral(" non aperto") : QStringLiteral(" non aperti")) +
           QStringLiteral(": in LIVE nulla da fuori cambia lo show in onda. Passa a PROGRAMMA per ") +
           (one ? QStringLiteral("aprirlo.") : QStringLiteral("aprirli."));
}
// The names are joined bare, without guillemets, and the heading is plural whatever their number.
inline QString unsupportedFiles(const QStringList& names) {
    return QStringLiteral("File non supportati: ") + names.join(QStringLiteral(", "));
}

// "Pagina 3 di 12": the page of the document on air.
inline QString pageOf(int page, int count) {
    // The page is written as given, so it must already count from 1: 3 and 12 give "Pagina 3 di
    // 12".
    return QStringLiteral("Pagina ") + QString::number(page) + QStringLiteral(" di ") + QString::number(count);
}
// An entry's tip with its shortcut: "Aggiungi media (Ctrl+I)".
inline QString withShortcut(const QString& text, const QString& key) {
    // An empty key would still leave a pair of brackets, so entries without a shortcut should use
    // their text directly.
    return text + QStringLiteral(" (") + key + QStringLiteral(")");
}

}  // namespace zevor::texts
