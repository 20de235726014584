/*
 * Supplies the built-in user guide as plain data: for a topic it gives a text id, a title, a
 * symbol name and the ordered list of titled paragraphs. The paragraphs are Italian literals, one
 * function per topic, except for the scan topic, whose paragraphs are copied from ScanGuide.
 * sections() picks the list with a switch, while id, title and symbol come from tables indexed by
 * the topic's integer value, so those tables and the enum must keep the same order. No call
 * depends on an earlier one.
 */
#include "guide/Guide.h"

#include "guide/Texts.h"
#include "scan/ScanGuide.h"

namespace zevor::guide {
namespace {

using S = std::vector<GuideSection>;
// Both arguments must be string literals, because QStringLiteral builds the string data at compile
// time; a variable does not compile here. Adjacent literals are joined with nothing between them,
// so when a text is split over several rows each piece but the last needs its own trailing space.
// The title comes first, then the text. The macro is undefined after the last list, which keeps
// its one-letter name out of the functions below.
#define G(h, t) GuideSection{QStringLiteral(h), QStringLiteral(t)}

// The order inside the braces is the reading order, and here it matters: the steps lead from
// setting up the stage to saving the show. The step numbers are typed into the titles, not
// generated, so inserting or moving a step means renumbering the later titles by hand. The mode
// shortcuts Ctrl+1, Ctrl+2 and Ctrl+3 are explained here and are not repeated in
// shortcutsSections(), so a change to them is made in this list.
S startSections() {
    return {
        G("Cos'è KIVO Zevor",
          "KIVO Zevor è un programma che durante uno spettacolo manda ai proiettori video, immagini, testi e camere, con "
          "una lista di cue e una regia con PREVIEW e PROGRAM."),
        G("Tre modalità",
          "In alto scegli cosa stai facendo. PREPARA (Ctrl+1): palco, proiettori, mapping, controller MIDI/OSC. PROGRAMMA "
          "(Ctrl+2): aggiungi media e crea i cue. LIVE (Ctrl+3): solo la zided, con GO, standby e stop; le modifiche sono "
          "bloccate così niente si cambia per sbaglio durante lo spettacolo. Il menu laterale e l'intestazione mostrano "
          "solo i comandi della modalità in corso."),
        G("1. Configura il palco",
          "Modalità PREPARA ▸ PALCO (in alto o nel menu laterale). Aggiungi i tuoi schermi uno alla volta e di' quanti "
          "proiettori usa ognuno; poi come sono messi, la risoluzione e i collegamenti. KIVO Zevor crea da solo la tela, "
          "gli schermi e i proiettori."),
        G("2. Aggiungi i contenuti",
          "Modalità PROGRAMMA: trascina video e immagini nella griglia degli input, oppure usa «Aggiungi media» (Ctrl+I), "
          "o aggiungi un «Riquadro vuoto» e trascinaci dentro quello che vuoi. Dal menu laterale ▸ AGGIUNGI aggiungi anche "
          "testi, camere (Ingresso live), composizioni e cue di nero."),
        G("3. Prova in finestra",
          "Premi USCITA ON in alto: i proiettori senza display collegato si aprono come finestre sul tuo schermo, utile per "
          "provare senza proiettori."),
        G("4. Vai in scena",
          "Passa a LIVE. Il cue in standby è nel PREVIEW (arancione). GO (barra spaziatrice) lo manda in PROGRAM (verde), "
          "cioè ai proiettori. Esc ferma tutto."),
        G("5. Salva", "Ctrl+S salva lo show (un file .json) con cue, palco, uscite e mapping."),
    };
}

// The guided setup comes first and the finer adjustments follow. The paragraph on canvas, screens
// and projectors defines the three words that the other topics use, so a change of wording there
// affects them too. The arrow-key steps of 1 px, or 10 px with Shift, are stated both here and in
// shortcutsSections(); the two texts share no constant and have to be edited together.
S stageSections() {
    return {
        G("Configurazione guidata",
          "PREPARA ▸ PALCO apre «Configura il palco». La configurazione guidata chiede gli schermi, quanti proiettori "
          "usa ognuno, come sono messi, la risoluzione e i collegamenti; alla fine controlli il riepilogo e premi «Crea»."),
        G("Aggiungere uno schermo dopo",
          "In «Configura il palco» premi «Aggiungi schermo»: il nuovo schermo si mette accanto agli altri sulla tela e puoi "
          "spostarlo e ridimensionarlo col mouse o coi campi delle misure."),
        G("Generatori",
          "Nel palco puoi riempire uno schermo con un generatore (colore, sfumatura, griglia, rumore) invece di un media: "
          "sceglilo nelle proprietà dello schermo. Utile per provare o come fondo."),
        G("Velocità e ping-pong",
          "Nelle proprietà del contenuto di uno schermo regoli la velocità di riproduzione; con «Ping-pong» il video va "
          "avanti e poi indietro senza salti."),
        G("Cerchi e forme da SVG",
          "Uno schermo non deve essere rettangolare: scegli «Cerchio» nelle sue proprietà o importa una forma da un file "
          "SVG; fuori dalla forma l'immagine è nera."),
        G("Opacità, bordo sfumato e blocco",
          "Ogni schermo ha un'opacità e un bordo sfumato in pixel. Il lucchetto blocca posizione e misure, così non lo "
          "sposti per sbaglio."),
        G("Capovolgi e Master video",
          "«Capovolgi» ribalta lo schermo in orizzontale o in verticale (proiettori a soffitto o retroproiezione). Il Master "
          "video in basso regola la luminosità di tutte le uscite insieme."),
        G("Fuori dagli schermi: nero",
          "Le parti della tela che non sono coperte da nessuno schermo restano nere, anche se un cue è più grande."),
        G("Tela, schermi e proiettori",
          "La TELA è tutta l'immagine che KIVO Zevor disegna. Uno SCHERMO è una zona della tela che riceve i suoi cue. Un "
          "PROIETTORE prende un pezzo della tela e lo manda a un'uscita."),
        G("Più proiettori per uno schermo",
          "Nella configurazione guidata scegli quanti proiettori usa uno schermo e se sono affiancati o sovrapposti: KIVO "
          "Zevor divide lo schermo e prepara la sovrapposizione per l'edge blending."),
        G("Importare da Photoshop",
          "Trascina un file PSD su «Configura il palco» o usa «Importa da Photoshop»: ogni livello diventa uno schermo con "
          "la sua posizione e le sue misure."),
        G("Modifica a mano",
          "Nella vista del palco trascini gli schermi, ne cambi le misure dagli angoli e scrivi i valori esatti nei campi. "
          "Le frecce spostano lo schermo scelto di 1 px, con Shift di 10 px."),
        G("Immagine di riferimento",
          "Carica un disegno o una foto della scenografia come immagine di riferimento: resta sotto gli schermi mentre li "
          "disegni e non va mai in onda."),
    };
}

// The longest list, covering live operation together with remote stations, timing, audio and
// effects. Several paragraphs overlap other topics: the mixer is also described in
// audioSections(), FTB on a single screen in screensSections(), and live inputs in cuesSections().
// Ctrl+Alt+K for calls and Ctrl+Alt+T for TAP appear here and not in the shortcuts list. The stage
// scan paragraph refers to another guide by its quoted name, which is plain text and does not
// follow if that guide is renamed.
S controlSections() {
    return {
        G("PREVIEW e PROGRAM",
          "PREVIEW (arancione) mostra il cue in standby, già pronto. PROGRAM (verde) mostra ciò che va ai proiettori."),
        G("GO, Cut, Mix, Via nero",
          "GO lancia lo standby con la transizione del cue. Cut, Mix e Via nero lo lanciano con la transizione scelta al "
          "momento; la durata è nel campo col cronometro."),
        G("iPad di zided (app KIVO Zided)",
          "Finestre ▸ iPad di zided… permette a uno o più iPad con l'app KIVO Zided di comandare lo show sulla stessa rete "
          "di questo computer. Accendi il collegamento, abbina ogni iPad col suo PIN e scegli cosa può fare."),
        G("Computer di riserva (due computer, stesso show)",
          "Con «Computer di riserva» un secondo computer segue lo show di questo passo per passo: se il primo si ferma, il "
          "secondo è già al punto giusto e prende il suo posto."),
        G("Più uscite (un computer in più per i proiettori)",
          "Un altro computer sulla stessa rete può fare da uscita: riceve lo show e manda ai suoi proiettori la parte di "
          "tela che gli assegni in PREPARA."),
        G("Più operatori (due persone, stesso show)",
          "Due postazioni possono lavorare sullo stesso show: ogni modifica dell'una compare subito sull'altra, e una sola "
          "lancia i cue."),
        G("Mixer audio",
          "Il mixer in basso ha un fader MASTER e un canale per ogni video in onda; si stacca in una finestra sua."),
        G("Audio che segue il video (AFV)",
          "Con AFV acceso il volume di un cue segue la sua transizione: sale quando entra e scende quando esce."),
        G("Tabellone premi (game show)",
          "In PROGRAMMA ▸ AGGIUNGI ▸ «Tabellone premi» crei il cue del tabellone; in LIVE lo giochi dalla sua consolle: "
          "apri i pacchi, elimina i premi e mostra l'offerta."),
        G("Scegliere cosa va in onda (Serie)",
          "Con «Serie» acceso dopo ogni GO va in standby il cue successivo della lista; spento, scegli tu ogni volta il cue "
          "da mettere in standby."),
        G("Freeze", "Freeze ferma l'immagine in onda sull'ultimo fotogramma; premilo di nuovo per ripartire."),
        G("Sequenze di immagini",
          "Una cartella di immagini numerate si aggiunge come un solo cue e si riproduce come un video, alla frequenza che "
          "scegli nelle proprietà."),
        G("Elenco comandi: MIDI, tastiera, OSC",
          "In Impostazioni l'elenco comandi mostra ogni comando con il suo tasto, la nota MIDI e l'indirizzo OSC; il pulsante "
          "accanto copia l'indirizzo."),
        G("Timeline (scena a tempo)",
          "Un cue Timeline lancia altri cue a tempi stabiliti con un solo GO; si apre col doppio clic sul cue."),
        G("Poi vai a (follow)",
          "Nelle proprietà di un cue «Poi vai a» lancia da solo un altro cue quando questo finisce o dopo un tempo."),
        G("Programmazione oraria",
          "Finestre ▸ Programmazione… lancia cue a orari e giorni stabiliti, all'apertura dello show e dopo un tempo di "
          "inattività: per musei, vetrine e facciate."),
        G("PipeWire e NDI",
          "Nelle Impostazioni puoi condividere il PROGRAM con altri programmi di questo computer attraverso PipeWire, o in "
          "rete come sorgente NDI; gli stessi arrivano in un cue Ingresso live."),
        G("Scansione del palco con iPad (LiDAR)",
          "Finestre ▸ Scansione palco… riceve da un iPad Pro con LiDAR e l'app KIVO Scan il modello 3D del palco. La guida "
          "«Scansione con iPad» spiega il percorso."),
        G("Abbinare l'iPad (PIN)",
          "La prima volta l'iPad mostra un PIN di sei cifre: scrivilo in KIVO Zevor quando lo chiede. Da allora l'iPad si "
          "collega da solo; «Dimentica» toglie l'abbinamento."),
        G("Chiamate (ospiti da remoto)",
          "Show ▸ Chiamate… (Ctrl+Alt+K) o il menu laterale in Live. Accendi «Chiamate attive»: ogni chiamata (1–4) ha un "
          "link e un QR. L'ospite, sulla stessa rete di questo computer (Wi-Fi o cavo), lo apre nel browser del telefono o del "
          "computer, scrive il nome ed entra: niente da installare. La prima volta il browser avvisa che la connessione non "
          "è privata (è il certificato di KIVO Zevor): «Mostra dettagli» o «Avanzate» ▸ «Visita il sito». In un cue Ingresso "
          "live scegli la sorgente «Chiamata N» e come audio «Chiamata N (voce dell'ospite)». L'ospite vede PROGRAM e la "
          "scritta IN ONDA quando è in onda; come audio di ritorno scegli un ingresso della scheda (es. un'uscita aux del "
          "mixer senza la sua voce). «Nuovo codice» cambia tutti i link."),
        G("Modulazioni (audio, battito, oscillatori)",
          "Nelle proprietà di un cue, «Modulazioni» fa muovere un valore (opacità, scala, un effetto) con il volume "
          "dell'audio, il battito del tempo o un oscillatore."),
        G("Effetti video in tempo reale",
          "Nella sezione Effetti di un cue aggiungi colore, sfocature, stile e distorsioni; li regoli e li riordini anche "
          "mentre il cue è in onda."),
        G("Timeline a timecode (MTC, LTC)",
          "Una timeline può seguire un timecode esterno, MIDI (MTC) o audio (LTC): sceglilo nelle sue proprietà e la "
          "timeline parte, si ferma e salta con lui."),
        G("Audio e tempo, TAP, macro",
          "Finestre ▸ Audio e tempo… sceglie l'ingresso da ascoltare e il tempo in BPM; batti il tempo con TAP (Ctrl+Alt+T). "
          "Le macro muovono più valori insieme con una sola manopola."),
        G("T-bar",
          "Trascinala verso il basso per dissolvere a mano: oltre metà corsa il passaggio si completa, altrimenti torna "
          "indietro."),
        G("FTB e Stop",
          "FTB sfuma a nero (solo lo schermo di destinazione, se ne hai scelto uno). STOP (Esc) ferma tutto subito."),
        G("Griglia degli input",
          "La griglia in PROGRAMMA mostra un riquadro per ogni cue: un clic lo mette in standby, Cut e Mix sotto il riquadro "
          "lo mandano in onda subito."),
    };
}

S cuesSections() {
    return {
        G("Video e immagini",
          "Trascina file video e immagini nella griglia degli input o usa «Aggiungi media» (Ctrl+I): ogni file diventa un cue."),
        G("Riquadro vuoto",
          "Menu laterale ▸ AGGIUNGI ▸ «Riquadro vuoto» crea un cue senza contenuto: trascinaci dentro un file o un media "
          "della libreria quando vuoi."),
        G("Proprietà di un cue",
          "Seleziona un cue: a destra trovi nome, transizione, durata, schermo, audio, loop, effetti e modulazioni."),
        G("Ingressi live",
          "AGGIUNGI ▸ «Ingresso live» porta in onda una camera, una scheda di acquisizione, una sorgente NDI o una chiamata."),
        G("Inquadrature",
          "In un cue Ingresso live puoi salvare più inquadrature (zoom e posizione) e passare dall'una all'altra in onda."),
        G("Nero", "AGGIUNGI ▸ «Cue di nero» (Ctrl+B) crea un cue che porta a nero lo schermo con la sua transizione."),
        G("Play in griglia",
          "In basso a sinistra «Play in griglia» dispone i cue a linee e colonne: un clic sul numero di una colonna lancia "
          "tutta la scena."),
        G("Un ingresso per volta e sovrapposizione",
          "Con «Un ingresso per volta» ogni cue sostituisce quello in onda, come su un mixer video. Il tasto sovrapposizione "
          "manda un cue sopra gli altri, per loghi e video trasparenti."),
        G("Libreria media",
          "Finestre ▸ Libreria media… raccoglie i loop e i media pronti: trascinane uno nella griglia per farne un cue; "
          "«Mostra nel file manager» apre la sua cartella."),
    };
}

// Text, placement and compositions. The first and last paragraphs start from the same AGGIUNGI
// menu that step 2 of startSections() lists, so a renamed menu entry concerns both functions.
S layersSections() {
    return {
        G("Testi",
          "AGGIUNGI ▸ «Testo» crea un cue di testo: scrivi nelle proprietà e scegli carattere, misura, colore e fondo."),
        G("Posizione e ritaglio",
          "Nelle proprietà di un cue trovi posizione, scala e ritaglio: per sottopancia, picture-in-picture e loghi in un angolo."),
        G("Composizioni",
          "AGGIUNGI ▸ «Composizione» crea una scena di più layer: ogni layer ha il suo media, la sua posizione e la sua "
          "opacità, e il cue va in onda tutto insieme."),
    };
}

// Explains the two ways to aim a cue at a screen: the target chosen in the bar for the next
// launch, and screens fixed in the cue's own properties, which hold whatever the bar says. The
// last paragraph uses that same target for FTB, so it reads correctly only after the first one.
S screensSections() {
    return {
        G("Scegliere lo schermo",
          "Nella barra SCHERMI, sotto i monitor, scegli lo schermo di destinazione: GO, Cut e Mix mandano il cue solo lì. «Tutti» li usa tutti."),
        G("Schermi nel cue",
          "Nelle proprietà di un cue puoi fissare gli schermi su cui va sempre, qualunque sia lo schermo scelto in alto."),
        G("Spegnere uno schermo",
          "Scegli lo schermo e premi FTB: solo quello sfuma a nero, gli altri restano in onda."),
    };
}

// Outputs and their planning tools. That an output without its display opens as a window is also
// told in step 3 of startSections(), and overlapping projectors are introduced in stageSections()
// before edge blending is explained here. Keep the facts the same in both places.
S outputsSections() {
    return {
        G("Monitor di zided",
          "Menu laterale ▸ Monitor: mostra PREVIEW e PROGRAM su un altro display di questo computer, per la regia."),
        G("Uscite",
          "In PREPARA ▸ USCITE ogni proiettore ha la sua uscita: scegli il display, la risoluzione e la parte di tela che manda."),
        G("In finestra",
          "Un'uscita il cui display manca si apre come finestra: così provi lo show senza proiettori."),
        G("LED wall e pixel map",
          "In «Proiettori e mapping» attiva il LED wall su un'uscita: indica posizione, misure dei cabinet e il loro ordine, "
          "e KIVO Zevor taglia la tela sulla mappa dei pixel."),
        G("Template per i creativi",
          "In PREPARA «Crea i template» salva immagini con le misure esatte della tela e di ogni schermo, da mandare a chi "
          "prepara i contenuti; la cartella si apre nel file manager."),
        G("Studio di proiezione 3D",
          "Finestre ▸ Studio di proiezione 3D… calcola prima del montaggio quanti lumen e che ottica servono e dove mettere "
          "i proiettori."),
        G("Edge blending",
          "Quando due proiettori si sovrappongono, in «Proiettori e mapping» indica la larghezza della sovrapposizione e la "
          "curva: la zona doppia si sfuma e non si vede la giunta."),
    };
}

// Goes from the simple corner adjustment to masks, surfaces and camera calibration. Enter closes a
// shape and Esc cancels the drawing, as the Layout entry of shortcutsSections() repeats; outside
// drawing, the guide describes Esc as the key that stops everything, so the text must keep saying
// which situation it means. The reference photo here lies under the warp of one projector, unlike
// the reference image in stageSections(), which lies under the screens.
S mappingSections() {
    return {
        G("Base e Avanzate",
          "«Proiettori e mapping» ha due schede: Base per angoli, capovolgi e luminosità; Avanzate per griglia, maschere e "
          "superfici."),
        G("Deformazione",
          "Trascina i quattro angoli per far coincidere l'immagine con la superficie; con la griglia correggi anche le curve."),
        G("Maschere",
          "Disegna una maschera per nascondere le parti dell'immagine che non devono cadere sulla scenografia; Invio chiude "
          "la forma, Esc annulla il disegno."),
        G("Superfici",
          "Una superficie è una zona del proiettore con la sua deformazione: serve per cubi, colonne e oggetti con più facce."),
        G("Griglia di prova",
          "Accendi la griglia di prova per vedere linee e cerchi sull'uscita mentre regoli: si spegne da sola chiudendo la finestra."),
        G("Calibrazione con camera",
          "Finestre ▸ Calibrazione proiettore… allinea da solo un proiettore guardandolo con una camera, anche quella "
          "dell'iPad."),
        G("Foto di riferimento (facciate)",
          "Per una facciata carica una foto presa dal punto del proiettore: la vedi sotto la deformazione e ci disegni "
          "sopra maschere e superfici."),
    };
}

// A short list for choosing the sound card and using the mixer. The MASTER fader and the channel
// per playing video are described in controlSections() as well, so a change to the mixer touches
// two texts.
S audioSections() {
    return {
        G("Scheda audio",
          "In alto nel mixer scegli la scheda audio dello show (Dante, USB, HDMI del proiettore…). Ogni cue può averne una "
          "sua nelle proprietà."),
        G("Mixer",
          "Fader MASTER e un canale per ogni video in onda, con Mute. Doppio clic su un fader lo riporta al 100%."),
    };
}

// The OSC addresses, their value ranges and the default port are typed out as text and not read
// from a command table or a setting, so changing a command does not update them. In the examples
// the 3 in /vostrane/cue/3/go stands inside the address, while output and master show their value
// after a space: 1 or 0 for output, 0 to 1 for master.
S remoteSections() {
    return {
        G("OSC",
          "Show ▸ Impostazioni… (Ctrl+,). Porta predefinita 8000. Indirizzi principali: /vostrane/go, /vostrane/stop, "
          "/vostrane/fadeout, /vostrane/cut, /vostrane/mix, /vostrane/next, /vostrane/previous, /vostrane/cue/3/go, "
          "/vostrane/output 1/0, /vostrane/master 0–1."),
        G("MIDI e MIDI Show Control",
          "Ascolta tutte le sorgenti MIDI collegate. Nelle impostazioni assegni GO, Stop, FTB e gli altri comandi con "
          "«Learn»; MSC riconosce GO, STOP, ALL_OFF e RESET."),
        G("MIDI Learn",
          "Premi MIDI LEARN: i comandi diventano viola. Clicca un comando e premi il tasto o muovi il fader sul "
          "controller. Tasto destro su un comando per togliere l'assegnazione."),
    };
}

// A summary for quick lookup, one entry per area, with a middle dot between the keys. It repeats a
// selection of the shortcuts explained in the other lists and is not generated from them, so a
// changed key has to be corrected in both places.
S shortcutsSections() {
    return {
        G("Zided", "Spazio: GO · Esc: stop tutto · Ctrl+Shift+O: uscita on/off"),
        G("Show", "Ctrl+N nuovo · Ctrl+O apri · Ctrl+S salva"),
        G("Cue", "Ctrl+I aggiungi media · Ctrl+B cue nero"),
        G("Layout",
          "Frecce: sposta lo schermo di 1 px (Shift 10 px) · Backspace elimina · Invio chiude una forma · Esc annulla il "
          "disegno"),
        G("Guida", "Ctrl+? (o F1) apre questa guida"),
    };
}
#undef G

}  // namespace

// The text form of a topic, which topicFromId() turns back. Each id has to be unique, because the
// reverse lookup stops at the first match.
QString topicId(GuideTopic t) {
    // Indexed by the enum's integer value, so the rows follow the order of GuideTopic, counting
    // from 0: value 8 gives "scan". A new topic needs an entry at the same position here, in
    // titles and in symbols. Adding it in the middle of one table alone would shift the later
    // topics to wrong texts.
    static const char* const ids[] = {"start",   "stage",   "control", "cues",  "layers", "screens",
                                      "outputs", "mapping", "scan",    "audio", "remote", "shortcuts"};
    // There is no range check, so `t` must be a real enumerator; a number cast from outside has to
    // be checked first. The ids are plain ASCII, which fromLatin1() converts unchanged.
    return QString::fromLatin1(ids[int(t)]);
}

// Undoes topicId() by comparing against the id of each topic in kAllTopics, so there is no second
// table to maintain. A topic left out of kAllTopics still has an id but cannot be found by it.
std::optional<GuideTopic> topicFromId(const QString& id) {
    for (GuideTopic t : kAllTopics)
        if (topicId(t) == id) return t;
    // Reached for an empty or unknown id. The comparison is exact, so "Stage" does not match
    // "stage"; the caller decides which topic to fall back to.
    return std::nullopt;
}

QString title(GuideTopic t) {
    namespace T = guideTexts;
    // Holds addresses instead of copies, so each call reads the text as it stands in guideTexts at
    // that moment. The positions match the ids table: entry 8 is topicScan, as the id there is
    // "scan".
    static const QString* const titles[] = {&T::topicStart,   &T::topicStage,   &T::topicControl, &T::topicCues,
                                            &T::topicLayers,  &T::topicScreens, &T::topicOutputs, &T::topicMapping,
                                            &T::topicScan,    &T::topicAudio,   &T::topicRemote,  &T::topicShortcuts};
    return *titles[int(t)];
}

QString symbol(GuideTopic t) {
    // Same order as the ids: position 0 belongs to "start" and position 11 to "shortcuts". The
    // names are returned as text, and nothing here checks that a symbol of that name exists, so a
    // misspelling compiles without complaint.
    static const char* const symbols[] = {"flag.checkered",      "rectangle.3.group", "play.rectangle", "square.grid.2x2",
                                          "square.3.layers.3d",  "rectangle.split.3x1", "videoprojector", "skew",
                                          "cube.transparent",    "speaker.wave.2",    "pianokeys",      "keyboard"};
    return QString::fromLatin1(symbols[int(t)]);
}

// Builds a new vector on each call and returns it by value, so the caller may keep or alter its
// copy without affecting later calls. Code that needs the same list repeatedly can hold on to the
// result.
std::vector<GuideSection> sections(GuideTopic t) {
    // There is no default label, which lets a compiler with switch warnings enabled point out a
    // topic that was added to the enum but not here. Unlike the three tables, this switch does not
    // depend on the order of the enumerators.
    switch (t) {
    case GuideTopic::start: return startSections();
    case GuideTopic::stage: return stageSections();
    case GuideTopic::control: return controlSections();
    case GuideTopic::cues: return cuesSections();
    case GuideTopic::layers: return layersSections();
    case GuideTopic::screens: return screensSections();
    case GuideTopic::outputs: return outputsSections();
    case GuideTopic::mapping: return mappingSections();
    // The braces give `out` its own scope; without them the later case labels would jump over its
    // initialization, which C++ rejects.
    case GuideTopic::scan: {
        std::vector<GuideSection> out;
        // The scan texts stay in ScanGuide, so this topic follows them without a second copy to
        // edit. Each entry is converted field by field, title first and text second, in the order
        // GuideSection expects, and the sequence is kept. An empty source list simply gives an
        // empty topic.
        for (const auto& e : scan::ScanGuide::sections()) out.push_back({e.title, e.text});
        return out;
    }
    case GuideTopic::audio: return audioSections();
    case GuideTopic::remote: return remoteSections();
    case GuideTopic::shortcuts: return shortcutsSections();
    }
    // Reached when `t` matches no case, for instance after a cast from an unknown number: the
    // result is an empty list, whereas the table lookups above have no such fallback.
    return {};
}

}  // namespace zevor::guide
