/*
 * Supplies the tutorial's lessons, the labels of the buttons inside them and the screenshot that
 * belongs to a step. The lesson list and the picture table are each built on first use and then
 * kept unchanged for the rest of the run. A step finds its picture through a text key made of the
 * lesson id and the step title, so the two tables are tied together only by matching words. The
 * key leads to an image name and a highlight rectangle, and the JPEG itself is read from the
 * current picture root when it is asked for.
 */
#include "guide/Tutorial.h"

#include "guide/Guide.h"
#include "guide/Texts.h"

#include <QFile>
#include <QImageReader>

// Registers the compiled-in pictures with Qt's resource system, which is needed when they sit in a
// static library whose registration object the linker may drop. It has to stay outside any
// namespace: the macro declares an external function, and inside zevor that declaration would name
// a function that does not exist, so linking would fail.
static void initTutorialShots() { Q_INIT_RESOURCE(tutorial_shots); }

namespace zevor {

// Maps a level to its heading, and is also the base of the reverse lookup below, so both
// directions follow the same constants.
QString title(TutorialLevel level) {
    namespace T = guideTexts;
    // There is no default case, so a compiler that checks switches over enums can report a level
    // added without a title.
    switch (level) {
    case TutorialLevel::start: return T::levelStart;
    case TutorialLevel::control: return T::levelControl;
    case TutorialLevel::creative: return T::levelCreative;
    case TutorialLevel::projection: return T::levelProjection;
    case TutorialLevel::show: return T::levelShow;
    }
    // Reached only by a value outside the five cases, for example one cast from an integer; the
    // caller then gets a null string.
    return {};
}

// Finds the level by asking title() for each candidate, so there is no second table to keep in
// step. The match is exact and case-sensitive: "Per iniziare" gives start, while "per iniziare" or
// a title with a trailing space gives nothing.
std::optional<TutorialLevel> tutorialLevelFromTitle(const QString& text) {
    for (TutorialLevel l : kAllTutorialLevels)
        if (title(l) == text) return l;
    return std::nullopt;
}

// Builds the button text from the action's kind. The mode field is read only for Kind::mode and
// the topic field only for Kind::guide; for the other kinds their values have no effect on the
// label.
QString TutorialAction::label() const {
    namespace T = guideTexts;
    switch (kind) {
    // The zevor:: qualifier is required, since a plain label would find this member function
    // instead of the free function that names a work mode. Upper case matches the way the lesson
    // texts write the modes: a mode labelled "Live" gives "Passa a LIVE".
    case Kind::mode: return T::modeLabelPrefix + zevor::label(mode).toUpper();
    // The topic's title is fetched from the guide at each call, not copied into the action, so the
    // button and the guide page carry the same name.
    case Kind::guide: return T::guideLabelPrefix + guide::title(topic) + T::guideLabelSuffix;
    case Kind::stage: return T::actionStage;
    case Kind::mapping: return T::actionMapping;
    case Kind::library: return T::actionLibrary;
    case Kind::projection: return T::actionProjection;
    case Kind::calibration: return T::actionCalibration;
    case Kind::scan: return T::actionScan;
    case Kind::zided: return T::actionZided;
    case Kind::calls: return T::actionCalls;
    case Kind::schedule: return T::actionSchedule;
    case Kind::board: return T::actionBoard;
    case Kind::audioTempo: return T::actionAudioTempo;
    case Kind::settings: return T::actionSettings;
    }
    // A kind without a case ends up here and yields a null string, which would leave its button
    // without text. A new kind therefore needs both a constant in guideTexts and a case above.
    return {};
}

namespace tutorial {
namespace {

using K = TutorialAction::Kind;
using A = TutorialAction;
using L = TutorialLevel;

// Makes one step from plain literals. They are decoded as UTF-8 because the texts hold accents,
// guillemets and arrows, so this source must be saved and compiled as UTF-8. Leaving out the
// action gives a step with no button.
TutorialStep st(const char* title, const char* text, std::optional<TutorialAction> action = std::nullopt) {
    return {QString::fromUtf8(title), QString::fromUtf8(text), action};
}

// Makes one lesson and takes over its steps. The arguments follow the order in which a lesson is
// easiest to read in build(), which is not the order of the struct's fields.
TutorialLesson lesson(const char* id, L level, const char* title, const char* symbol, int minutes, GuideTopic guide,
                      const char* summary, std::vector<TutorialStep> steps) {
    // The braces fill the fields by position, so summary comes before guide here although the
    // parameters are the other way round. The steps vector is a by-value parameter and is moved,
    // which avoids a second copy of all its strings.
    return {QString::fromUtf8(id),     level, QString::fromUtf8(title), QString::fromUtf8(symbol), minutes,
            QString::fromUtf8(summary), guide, std::move(steps)};
}

// Writes out the whole catalogue. The order of the push_back calls is the order lessons() returns,
// and lessons of one level stand together, from start through control, creative and projection to
// show. Ids must stay unique, because an id is the first half of every picture key; changing an id
// or a step title means changing the matching row in kShots too.
std::vector<TutorialLesson> build() {
    // Shared by the steps that begin in the same work mode. Each step receives its own copy, so
    // nothing refers to this local after build() returns.
    const A program = A::switchMode(WorkMode::program);
    std::vector<TutorialLesson> out;
    // The duration appears twice, in the title's words and in the minutes argument, and both must
    // say 10. This is one of the lessons in which each step has a picture row: eight steps, eight
    // keys starting with "first-show|".
    out.push_back(lesson("first-show", L::start, "Il tuo primo show in 10 minuti", "flag.checkered", 10, GuideTopic::start,
        "Dal programma vuoto a un video in onda: aggiungi i loop della libreria, provali in finestra e mandali in scena.", {
        st("Le tre modalità", "In alto ci sono PREPARA (palco, proiettori, mapping), PROGRAMMA (aggiungi media e crea i cue) e LIVE (solo zided, le modifiche sono bloccate). Si cambiano anche con Ctrl+1, Ctrl+2, Ctrl+3. Per costruire lo show si lavora in PROGRAMMA.", program),
        st("Aggiungi dei media dalla libreria", "Apri la Libreria media: trovi dei loop pronti da usare. Trascinane due o tre nella griglia degli input, oppure selezionali e premi «Aggiungi allo show»: ognuno diventa un cue.", A::open(K::library)),
        st("Oppure i tuoi file", "Puoi anche trascinare i tuoi video e le tue immagini dal file manager nella griglia, oppure premere «Aggiungi media» (Ctrl+I) e sceglierli."),
        st("Metti un cue in standby", "Clicca un riquadro della griglia: il cue va in standby e compare nel PREVIEW (il monitor arancione), pronto a partire."),
        st("Prova le uscite in finestra", "Premi USCITA ON in alto (Ctrl+Shift+O): senza proiettori collegati le uscite si aprono come finestre sul tuo schermo, così vedi cosa andrebbe in onda."),
        st("Manda in onda", "Premi GO (o la barra spaziatrice): il cue passa nel PROGRAM (il monitor verde), cioè sui proiettori, con la sua transizione. Sotto ogni riquadro, Cut lo manda in onda subito e Mix con una dissolvenza, senza passare dallo standby."),
        st("Vai in LIVE", "Passa a LIVE (Ctrl+3) prima dello spettacolo: restano solo i comandi della zided e le modifiche sono bloccate, così niente si cambia per sbaglio.", A::switchMode(WorkMode::live)),
        st("Salva", "Premi Ctrl+S e scegli dove salvare lo show: un file .json con cue, palco, uscite e mapping."),
    }));
    // The window name quoted in these steps is the one guideTexts::actionStage puts on the button,
    // so renaming the window means changing both. Only three of the seven steps have a picture;
    // the others give no shot, which is a normal result.
    out.push_back(lesson("stage", L::start, "Configurare il palco", "rectangle.3.group", 8, GuideTopic::stage,
        "Descrivi a KIVO Zevor i tuoi schermi e i tuoi proiettori: tela, schermi e uscite si creano da soli.", {
        st("Tela, schermi e proiettori", "La TELA è tutta l'immagine che KIVO Zevor disegna. Uno SCHERMO è una zona della tela che riceve i suoi cue (es. «Fondale», «Laterale sinistro»). Un PROIETTORE prende un pezzo della tela e lo proietta: uno schermo largo può usare più proiettori."),
        st("Apri la configurazione guidata", "In PREPARA premi PALCO in alto: si apre «Configura il palco» con la configurazione guidata.", A::open(K::stage)),
        st("Aggiungi gli schermi", "Aggiungi i tuoi schermi uno alla volta: dai a ognuno un nome e le misure, e di' quanti proiettori lo illuminano."),
        st("Come sono messi i proiettori", "Per uno schermo con più proiettori scegli se sono affiancati o uno sopra l'altro e quanto si sovrappongono: KIVO Zevor prepara la sfumatura della giunta."),
        st("Risoluzione e collegamenti", "Indica la risoluzione di ogni proiettore e a quale uscita del computer è collegato; se non lo sai ancora, lasciala in finestra e sceglila dopo."),
        st("Controlla il riepilogo e crea", "L'ultima pagina riassume tela, schermi e uscite. Se è tutto giusto premi «Crea»: il palco è pronto e lo ritrovi in PREPARA."),
        st("Hai il disegno della scenografia?", "Se hai un file di Photoshop con gli schermi come livelli, trascinalo su «Configura il palco»: ogni livello diventa uno schermo con la sua posizione."),
    }));
    // The library step here and the one in "first-show" point to the same image and the same
    // rectangle through two separate rows. If that screenshot is replaced, both rows need the new
    // measurements.
    out.push_back(lesson("media", L::start, "Media, riquadri e libreria", "square.grid.2x2", 7, GuideTopic::cues,
        "Tutti i modi di portare contenuti nello show e di regolarli.", {
        st("Riquadro vuoto", "In PROGRAMMA apri AGGIUNGI nel menu laterale e scegli «Riquadro vuoto»: compare un riquadro senza contenuto in cui trascinare quello che vuoi.", program),
        st("La libreria media", "La Libreria media raccoglie loop e media pronti. Trascina un elemento su un riquadro vuoto o nella griglia, oppure fai doppio clic, per farne un cue.", A::open(K::library)),
        st("Ingressi live", "AGGIUNGI ▸ «Ingresso live» porta in onda una camera, una scheda di acquisizione o una sorgente NDI: scegli la sorgente nelle proprietà del cue."),
        st("Sequenze di immagini e generatori", "Trascina una cartella di immagini numerate per farne un cue che si riproduce come un video; dal menu AGGIUNGI crei anche generatori di colore, sfumature e griglie."),
        st("Le proprietà di un cue", "Seleziona un riquadro: a destra trovi nome, transizione, durata, schermo e audio del cue. Le modifiche valgono subito."),
        st("Loop e audio dal riquadro", "Sotto ogni riquadro accendi il loop e regola il volume senza aprire le proprietà."),
    }));
    // The step titles contain commas and other punctuation, which is fine in a key because the
    // whole string is compared and never split. A title must not be tidied up here alone: one
    // changed comma and the step loses its picture.
    out.push_back(lesson("control", L::control, "Preview, Program e transizioni", "play.rectangle", 8, GuideTopic::control,
        "Come si manda in onda: standby, GO, Cut, Mix, T-bar, nero e freeze.", {
        st("PREVIEW e PROGRAM", "Il monitor arancione, PREVIEW, mostra il cue in standby; quello verde, PROGRAM, mostra ciò che va ai proiettori."),
        st("GO, Cut, Mix e Via nero", "GO lancia lo standby con la transizione del cue. Cut, Mix e Via nero lo lanciano con la transizione scelta al momento; la durata si regola nel campo col cronometro."),
        st("La T-bar", "Trascina la T-bar verso il basso per dissolvere a mano verso lo standby. Oltre metà corsa il passaggio si completa, altrimenti torna indietro. Dopo il passaggio il cue uscito torna in standby: trascinandola di nuovo torni indietro, come su un mixer video."),
        st("Serie o scelta libera", "Con «Serie» acceso, dopo ogni GO va in standby il cue successivo; spento, scegli tu quale cue mettere in standby."),
        st("FTB, Stop e Master video", "FTB sfuma tutto a nero, STOP (Esc) ferma subito. Il Master video abbassa la luminosità di tutte le uscite insieme."),
        st("Freeze", "Premi Freeze per fermare l'immagine in onda sull'ultimo fotogramma; premilo di nuovo per ripartire."),
    }));
    out.push_back(lesson("overlay", L::control, "Un ingresso per volta e sovrapposizioni", "square.3.layers.3d.top.filled", 4, GuideTopic::cues,
        "Lavorare come un mixer video classico e mettere loghi o video trasparenti sopra.", {
        st("Un ingresso per volta", "Con «Play in griglia» spento, in basso a sinistra, ogni cue che mandi in onda sostituisce quello di prima, come su un mixer video classico."),
        st("Il tasto sovrapposizione", "Sul riquadro di un logo o di un video trasparente premi il tasto sovrapposizione: quel cue andrà sopra gli altri invece di sostituirli."),
        st("Mandalo in onda", "Premi Cut o Mix sul riquadro sovrapposto: compare sopra ciò che è in onda, e lo togli allo stesso modo."),
    }));
    out.push_back(lesson("grid", L::control, "Play in griglia: scene a colonne", "square.grid.3x3", 5, GuideTopic::cues,
        "Più linee una sopra l'altra e colonne che lanciano una scena intera con un clic.", {
        st("Accendi Play in griglia", "In basso a sinistra accendi «Play in griglia»: i riquadri si dispongono a linee e colonne."),
        st("Componi le scene", "Ogni linea è un livello, una sopra l'altra; trascina i riquadri nelle colonne per comporre le scene."),
        st("Lancia una colonna", "Clicca il numero in cima a una colonna: tutti i suoi riquadri vanno in onda insieme."),
        st("Celle vuote", "Con «Celle vuote spengono» acceso (di base) la colonna è la scena esatta: le linee senza riquadro in quella colonna si spengono. Spegnilo se vuoi tenere in onda, per esempio, un logo fisso."),
        st("Spegnere una linea", "Il pulsante all'inizio di una linea la spegne da sola, senza toccare le altre."),
    }));
    out.push_back(lesson("screens", L::control, "Schermi e destinazioni", "rectangle.split.3x1", 4, GuideTopic::screens,
        "Mandare cue diversi a schermi diversi.", {
        st("Scegli lo schermo", "Nella barra SCHERMI, sotto i monitor, scegli lo schermo di destinazione: GO, Cut e Mix mandano il cue solo lì."),
        st("Tutti gli schermi", "Scegli «Tutti» per mandare il cue su ogni schermo insieme."),
        st("Schermi fissi per un cue", "Nelle proprietà del cue indica gli schermi su cui va sempre, qualunque sia la scelta in alto."),
        st("Spegnere uno schermo", "Scegli lo schermo e premi FTB: solo quello sfuma a nero."),
    }));
    out.push_back(lesson("audio", L::control, "Audio", "speaker.wave.2", 4, GuideTopic::audio,
        "Scheda audio, mixer e audio che segue il video.", {
        st("Scegli la scheda audio", "In alto nel mixer scegli la scheda audio dello show; ogni cue può averne una sua nelle proprietà."),
        st("Il mixer", "Il fader MASTER regola tutto, e ogni video in onda ha il suo canale con Mute. Doppio clic su un fader per riportarlo al 100%."),
        st("L'audio segue il video", "Con AFV acceso il volume di un cue segue la transizione: sale quando entra e scende quando esce."),
    }));
    // None of this lesson's steps has a row in kShots, so shot() returns nothing for them. The
    // same holds for effects, timeline, led, calls, board and portable.
    out.push_back(lesson("layers", L::creative, "Testi, layer e composizioni", "textformat", 6, GuideTopic::layers,
        "Sottopancia, picture-in-picture e scene fatte di più media.", {
        st("Un testo", "In PROGRAMMA apri AGGIUNGI ▸ «Testo»: scrivi nelle proprietà e scegli carattere, misura e colore.", program),
        st("Posizione e ritaglio", "Nelle proprietà del cue sposta, ridimensiona e ritaglia: così fai un sottopancia o un picture-in-picture."),
        st("Composizioni", "AGGIUNGI ▸ «Composizione» crea una scena di più layer, ognuno col suo media e la sua posizione."),
        st("Generatori", "Come layer puoi usare anche un generatore di colore o di sfumatura, per esempio come fondo di un testo."),
    }));
    out.push_back(lesson("effects", L::creative, "Effetti video in tempo reale", "wand.and.stars", 5, GuideTopic::control,
        "Colore, sfocature, stile e distorsioni su qualunque cue, anche in onda.", {
        st("Aggiungi un effetto", "Seleziona un cue e nella sezione Effetti delle proprietà premi «+»: scegli fra colore, sfocature, stile e distorsioni."),
        st("Regola e ordina", "Ogni effetto ha i suoi cursori; trascinali per cambiare l'ordine in cui si applicano."),
        st("Anche in onda", "Gli effetti si regolano anche mentre il cue è in onda: il PROGRAM cambia subito."),
        st("Effetti che pulsano", "Aggiungi una modulazione a un cursore dell'effetto per farlo pulsare col battito o con l'audio."),
    }));
    // The first step opens the window that two of the later steps also rely on, and its quoted
    // name matches guideTexts::actionAudioTempo. Three of the four steps share the image "audio",
    // each with its own band of it highlighted.
    out.push_back(lesson("modulation", L::creative, "Modulazioni, BPM e macro", "waveform.path", 6, GuideTopic::control,
        "Far muovere le immagini con la musica.", {
        st("Ascolta l'audio", "Apri «Audio e tempo» e scegli l'ingresso da ascoltare: vedi subito il livello e le bande.", A::open(K::audioTempo)),
        st("Il tempo (BPM)", "Il tempo si rileva da solo dall'audio, oppure battilo con TAP (Ctrl+Alt+T) o scrivilo a mano."),
        st("Aggiungi una modulazione", "Nelle proprietà di un cue apri «Modulazioni» e scegli cosa muovere e con cosa: volume, battito o un oscillatore."),
        st("Le macro", "Una macro muove più valori insieme con una sola manopola, anche da MIDI."),
    }));
    out.push_back(lesson("timeline", L::creative, "Timeline e timecode", "timeline.selection", 6, GuideTopic::control,
        "Scene a tempo con un solo GO, anche agganciate al timecode.", {
        st("Crea una timeline", "In PROGRAMMA apri AGGIUNGI ▸ «Timeline» e fai doppio clic sul nuovo cue per aprirla.", program),
        st("Aggiungi gli eventi", "Trascina i cue sulla timeline: ognuno parte al suo tempo quando lanci la timeline con GO."),
        st("Alla fine", "Scegli cosa succede alla fine: fermarsi, ripartire da capo o passare al cue successivo."),
        st("Agganciala al timecode", "Nelle proprietà della timeline scegli un timecode MIDI (MTC) o audio (LTC): la timeline lo segue da sola."),
    }));
    out.push_back(lesson("mapping", L::projection, "Proiettori e mapping", "skew", 8, GuideTopic::mapping,
        "Adattare l'immagine alla superficie reale: angoli, griglia, maschere e sfumature.", {
        st("Apri Proiettori e mapping", "In PREPARA apri «Proiettori e mapping»: a sinistra i proiettori, al centro la loro immagine.", A::open(K::mapping)),
        st("Accendi la griglia di prova", "Accendi la griglia di prova: sulle uscite compaiono linee e cerchi che aiutano ad allineare."),
        st("Correggi con i 4 angoli", "Trascina i quattro angoli finché l'immagine coincide con i bordi della superficie reale."),
        st("Maschere", "Disegna una maschera per nascondere ciò che non deve cadere sulla scenografia; Invio chiude la forma."),
        st("Edge blending", "Se due proiettori si sovrappongono, indica la larghezza della sovrapposizione: la giunta si sfuma."),
        st("Capovolgi", "Per un proiettore a soffitto o in retroproiezione usa «Capovolgi» in orizzontale o in verticale."),
    }));
    // The button sits on the second step, not the first, because the camera has to be in place
    // before the calibration is opened. The picture is on the first step, so a step's button and
    // its picture are independent of each other.
    out.push_back(lesson("calibration", L::projection, "Calibrazione automatica con camera", "camera.viewfinder", 6, GuideTopic::mapping,
        "Allineare un proiettore da solo con una camera, anche l'iPad.", {
        st("Posiziona la camera", "Metti la camera, o l'iPad, su un supporto fermo da cui veda tutta la superficie illuminata dal proiettore."),
        st("Avvia", "Abbassa le luci, accendi l'uscita e premi «Avvia calibrazione»: il proiettore mostra immagini a strisce per circa 20 secondi.", A::open(K::calibration)),
        st("Applica", "Controlla il risultato sovrapposto alla foto e premi «Applica»: la deformazione del proiettore si aggiorna."),
    }));
    out.push_back(lesson("led", L::projection, "LED wall e pixel map", "square.grid.4x3.fill", 5, GuideTopic::outputs,
        "Mandare la tela a un LED wall tagliato sui cabinet.", {
        st("Attiva il LED wall", "In «Proiettori e mapping» scegli l'uscita del processore LED e attiva «LED wall».", A::open(K::mapping)),
        st("Posizione e cabinet", "Indica la posizione del LED wall sulla tela e le misure in pixel dei cabinet."),
        st("Disponi automaticamente", "Premi «Disponi automaticamente»: i cabinet si mettono in fila nella mappa dei pixel dell'uscita."),
    }));
    out.push_back(lesson("templates", L::projection, "Template per i creativi", "doc.richtext", 3, GuideTopic::outputs,
        "Mandare a chi prepara i contenuti le misure giuste.", {
        st("Crea i template", "In PREPARA premi «Crea i template» e scegli una cartella.", A::switchMode(WorkMode::prepare)),
        st("Cosa ottieni", "Nella cartella trovi un'immagine della tela e una per ogni schermo, con misure e nomi: mandale a chi prepara i contenuti."),
    }));
    // The id "projection" is also the name of the level and of an action kind, but only the id
    // text enters the picture key. All five steps have a row: the first shows the image "prepara",
    // the other four "studio3d".
    out.push_back(lesson("projection", L::projection, "Studio di proiezione 3D", "view.3d", 8, GuideTopic::outputs,
        "Prima di montare: quanti lumen, che ottica, dove mettere i proiettori.", {
        st("Apri lo studio", "Apri lo Studio di proiezione 3D: vedi il palco in 3D con gli schermi e i proiettori.", A::open(K::projection)),
        st("Le misure del palco", "Scrivi le misure della sala e degli schermi, o usa il modello della scansione."),
        st("I proiettori", "Aggiungi i proiettori e scegli modello, ottica e posizione; il cono di luce si vede subito."),
        st("Leggi i risultati", "Il riquadro dei risultati dice luminosità sullo schermo, distanza e ottica giusta per ogni proiettore."),
        st("Guarda dalla sala", "Passa alla vista dalla platea per vedere lo show come lo vedrà il pubblico."),
    }));
    // The second step is the only one in the catalogue that opens a guide page instead of a window
    // or a mode. Its times and distances are literal text fixed when the catalogue is built, so
    // they do not follow later changes to the scan guide, which sections() reads anew on each
    // call.
    out.push_back(lesson("scan", L::projection, "Scansione del palco con iPad", "cube.transparent", 6, GuideTopic::scan,
        "Il palco in 3D con un iPad Pro con LiDAR e l'app KIVO Scan.", {
        st("Collega l'iPad", "Apri la Scansione palco e apri l'app KIVO Scan sull'iPad, sulla stessa rete di questo computer: l'iPad compare nell'elenco.", A::open(K::scan)),
        st("Scansiona", "Dal centro della platea premi «Nuova scansione» e tieni l'iPad fermo 2 secondi. Poi cammina piano (mezzo metro al secondo), con l'iPad all'altezza del petto e a 1–3 m dalle superfici. Per un palco di 8 × 6 m bastano 3–5 minuti. La guida spiega il percorso completo.", A::openGuide(GuideTopic::scan)),
    }));
    out.push_back(lesson("zided", L::show, "iPad di zided", "ipad.landscape", 4, GuideTopic::control,
        "Comandare KIVO Zevor da uno o più iPad con l'app KIVO Zided.", {
        st("Permetti il collegamento", "Apri «iPad di zided» e accendi il collegamento: gli iPad sulla stessa rete di questo computer possono trovarlo.", A::open(K::zided)),
        st("Abbina l'iPad", "Apri KIVO Zided sull'iPad e scegli questo computer: sull'iPad scrivi il PIN che compare in KIVO Zevor."),
        st("Scegli cosa fa", "Per ogni iPad scegli cosa fa: «In attesa» (resta solo collegato), «Comandi show (GO, Stop)» per lanciare lo show, oppure uno dei tabelloni dello show da condurre. L'iPad può usare solo quello."),
    }));
    // The port number and the OSC addresses are examples inside the text, not values taken from
    // the receiver. A change to either in the program has to be repeated here by hand.
    out.push_back(lesson("midi", L::show, "MIDI, tastiera e OSC", "pianokeys", 5, GuideTopic::remote,
        "Comandare KIVO Zevor da un controller, dalla tastiera o da un'altra app.", {
        st("MIDI Learn", "Premi MIDI LEARN in alto a destra: i comandi diventano viola. Clicca un comando e muovi il controller per assegnarlo."),
        st("Elenco comandi", "Nelle Impostazioni l'elenco comandi mostra ogni comando con il suo tasto, la nota MIDI e l'indirizzo OSC.", A::open(K::settings)),
        st("OSC", "KIVO Zevor riceve OSC sulla porta 8000: per esempio /vostrane/go, /vostrane/stop, /vostrane/cue/3/go. Il pulsante accanto a ogni comando copia il suo indirizzo."),
    }));
    out.push_back(lesson("schedule", L::show, "Programmazione oraria e installazioni", "calendar.badge.clock", 4, GuideTopic::control,
        "Show che partono da soli a orari stabiliti, per musei, vetrine e facciate.", {
        st("Apri la programmazione", "Apri la Programmazione oraria e aggiungi un orario: scegli il giorno, l'ora e il cue da lanciare.", A::open(K::schedule)),
        st("All'apertura e inattività", "Scegli anche un cue da lanciare all'apertura dello show e uno dopo un tempo di inattività."),
        st("Ripartenza automatica", "Accendi l'avvio automatico del computer e l'apertura dello show all'accesso: dopo un'interruzione di corrente lo show riparte da solo."),
    }));
    out.push_back(lesson("calls", L::show, "Ospiti in collegamento", "person.wave.2", 4, GuideTopic::control,
        "Portare in onda un ospite dal suo telefono, senza installare niente.", {
        st("Attiva le chiamate", "Apri «Chiamate» (Ctrl+Alt+K) e accendi «Chiamate attive»: manda all'ospite il link o il QR di una chiamata.", A::open(K::calls)),
        st("Mettilo in onda", "In un cue Ingresso live scegli la sorgente «Chiamata N» e mandalo in onda: l'ospite vede la scritta IN ONDA."),
    }));
    out.push_back(lesson("board", L::show, "Tabellone premi", "list.number", 5, GuideTopic::control,
        "Il tabellone dei game show: premi, pacchi e offerte.", {
        st("Crea il tabellone", "In PROGRAMMA apri AGGIUNGI ▸ «Tabellone premi» e scrivi i premi nelle proprietà, uno per riga.", program),
        st("La consolle", "Apri la consolle del tabellone: da lì metti in onda il tabellone, apri i pacchi e mostri l'offerta.", A::open(K::board)),
    }));
    // Its first step is called "Salva", like the last step of "first-show". The id keeps them
    // apart: "first-show|Salva" has a picture, "portable|Salva" has none.
    out.push_back(lesson("portable", L::show, "Salvare e portare lo show su un altro computer", "externaldrive", 3, GuideTopic::start,
        "Cosa copiare perché tutto funzioni anche altrove.", {
        st("Salva", "Salva lo show con Ctrl+S: il file .json contiene cue, palco, uscite e mapping, ma non i media."),
        st("Copia anche i media", "Copia su un disco la cartella dello show insieme ai video e alle immagini che usa, mantenendo le cartelle."),
        st("Sull'altro computer", "Apri lo show dal disco: se un media manca, KIVO Zevor lo segnala e puoi indicare la cartella dove cercarlo."),
    }));
    return out;
}

// One row of the picture table. It holds raw pointers to literals and plain numbers, so the table
// needs no string construction at start-up; buildShots turns the rows into Qt types on first use.
struct ShotRow {
    // Must equal what shotKey() makes, character for character: lesson id, a vertical bar, step
    // title. Accented letters must also use the same Unicode form in both places, since the
    // comparison does not normalise them.
    const char* key;
    // Only the middle part of the file name: "main" becomes "tutorial-main.jpg" in
    // TutorialShot::picture.
    const char* image;
    // Left, top, width and height, each from 0 to 1, so the highlight survives any scaling of the
    // picture. For "Metti un cue in standby" on a picture of 2000 by 1000 pixels, 0.246, 0.664,
    // 0.132, 0.178 gives a box starting at 492, 664 that is 264 wide and 178 high. Left plus
    // width, and top plus height, must not exceed 1.
    double x, y, w, h;
};

// The highlight of each step with a picture, in fractions of that picture.
const ShotRow kShots[] = {
    {"first-show|Le tre modalità", "main", 0.153, 0.038, 0.172, 0.040},
    {"first-show|Aggiungi dei media dalla libreria", "libreria", 0.007, 0.097, 0.987, 0.884},
    {"first-show|Oppure i tuoi file", "main", 0.006, 0.112, 0.139, 0.029},
    {"first-show|Metti un cue in standby", "main", 0.246, 0.664, 0.132, 0.178},
    {"first-show|Prova le uscite in finestra", "main", 0.834, 0.036, 0.071, 0.036},
    {"first-show|Manda in onda", "main", 0.501, 0.101, 0.149, 0.060},
    {"first-show|Vai in LIVE", "main", 0.295, 0.036, 0.031, 0.036},
    {"first-show|Salva", "main", 0.108, 0.036, 0.035, 0.036},
    {"stage|Apri la configurazione guidata", "prepara", 0.423, 0.036, 0.049, 0.036},
    {"stage|Aggiungi gli schermi", "palco", 0.030, 0.150, 0.420, 0.600},
    {"stage|Controlla il riepilogo e crea", "palco", 0.780, 0.900, 0.200, 0.070},
    {"media|Riquadro vuoto", "main", 0.006, 0.212, 0.139, 0.029},
    {"media|La libreria media", "libreria", 0.007, 0.097, 0.987, 0.884},
    {"media|Ingressi live", "main", 0.006, 0.379, 0.139, 0.029},
    {"media|Sequenze di immagini e generatori", "main", 0.006, 0.279, 0.139, 0.029},
    {"media|Le proprietà di un cue", "main", 0.764, 0.627, 0.236, 0.342},
    {"media|Loop e audio dal riquadro", "main", 0.247, 0.807, 0.129, 0.033},
    {"control|PREVIEW e PROGRAM", "main", 0.150, 0.083, 0.850, 0.434},
    {"control|GO, Cut, Mix e Via nero", "main", 0.501, 0.101, 0.149, 0.098},
    {"control|La T-bar", "main", 0.531, 0.269, 0.051, 0.114},
    {"control|Serie o scelta libera", "main", 0.531, 0.238, 0.118, 0.102},
    {"control|FTB, Stop e Master video", "main", 0.501, 0.238, 0.149, 0.233},
    {"control|Freeze", "main", 0.586, 0.278, 0.063, 0.033},
    {"overlay|Un ingresso per volta", "main", 0.056, 0.973, 0.067, 0.022},
    {"overlay|Il tasto sovrapposizione", "main", 0.324, 0.811, 0.015, 0.024},
    {"overlay|Mandalo in onda", "main", 0.250, 0.811, 0.072, 0.024},
    {"grid|Accendi Play in griglia", "main", 0.056, 0.970, 0.064, 0.029},
    {"grid|Componi le scene", "main", 0.150, 0.651, 0.611, 0.289},
    {"screens|Scegli lo schermo", "main", 0.150, 0.518, 0.850, 0.109},
    {"audio|Scegli la scheda audio", "main", 0.605, 0.943, 0.111, 0.024},
    {"audio|Il mixer", "main", 0.150, 0.943, 0.611, 0.026},
    {"modulation|Ascolta l'audio", "audio", 0.030, 0.060, 0.940, 0.250},
    {"modulation|Il tempo (BPM)", "audio", 0.030, 0.330, 0.940, 0.150},
    {"modulation|Le macro", "audio", 0.030, 0.600, 0.940, 0.350},
    {"mapping|Apri Proiettori e mapping", "prepara", 0.006, 0.146, 0.146, 0.029},
    {"mapping|Accendi la griglia di prova", "mapping", 0.272, 0.012, 0.050, 0.032},
    {"mapping|Correggi con i 4 angoli", "mapping", 0.009, 0.195, 0.716, 0.643},
    {"mapping|Maschere", "mapping", 0.334, 0.012, 0.063, 0.032},
    {"calibration|Posiziona la camera", "prepara", 0.006, 0.179, 0.146, 0.029},
    {"templates|Crea i template", "prepara", 0.010, 0.270, 0.150, 0.045},
    {"projection|Apri lo studio", "prepara", 0.006, 0.279, 0.146, 0.029},
    {"projection|Le misure del palco", "studio3d", 0.709, 0.015, 0.271, 0.235},
    {"projection|I proiettori", "studio3d", 0.709, 0.269, 0.271, 0.731},
    {"projection|Leggi i risultati", "studio3d", 0.725, 0.631, 0.251, 0.084},
    {"projection|Guarda dalla sala", "studio3d", 0.441, 0.009, 0.057, 0.024},
    {"scan|Collega l'iPad", "prepara", 0.006, 0.246, 0.146, 0.029},
    {"zided|Permetti il collegamento", "zided", 0.036, 0.031, 0.929, 0.135},
    {"zided|Abbina l'iPad", "zided", 0.036, 0.200, 0.929, 0.208},
    {"midi|MIDI Learn", "main", 0.915, 0.036, 0.036, 0.042},
    {"midi|OSC", "prepara", 0.010, 0.420, 0.150, 0.045},
    {"schedule|Apri la programmazione", "programmazione", 0.031, 0.034, 0.931, 0.332},
    {"schedule|All'apertura e inattività", "programmazione", 0.034, 0.450, 0.932, 0.453},
};

// Turns the rows into a map ordered by key. The keys are decoded as UTF-8 like the step titles, or
// "Le tre modalità" would never match; the image names are plain ASCII, so Latin-1 is enough. If a
// key occurred twice, emplace would keep the first row and drop the later one silently.
std::map<QString, TutorialShot> buildShots() {
    std::map<QString, TutorialShot> out;
    for (const auto& r : kShots)
        out.emplace(QString::fromUtf8(r.key), TutorialShot{QString::fromLatin1(r.image), QRectF(r.x, r.y, r.w, r.h)});
    return out;
}

// Holds the folder of the pictures behind one accessor, which the setter and the getter below both
// use. As a local static it is created on first call, so it is ready even if other static objects
// ask for it during start-up. The value has no trailing slash, because picture() adds one.
QString& root() {
    static QString r = QStringLiteral(":/tutorial");
    return r;
}

}  // namespace

// Builds the catalogue on the first call, and the language guarantees that this happens once even
// with several threads. The vector is never altered afterwards, so references to lessons and steps
// stay valid until the program shuts down.
const std::vector<TutorialLesson>& lessons() {
    static const std::vector<TutorialLesson> all = build();
    return all;
}

// Same pattern as lessons(): one map, built on first need. Since each call returns the same
// object, iterators from separate calls can be compared, which shot() relies on.
const std::map<QString, TutorialShot>& shots() {
    static const std::map<QString, TutorialShot> all = buildShots();
    return all;
}

// The single place where a key is put together at run time; the rows of kShots spell out the same
// form by hand. For the last step of the first lesson it gives "first-show|Salva".
QString shotKey(const TutorialLesson& lesson, const TutorialStep& step) {
    return lesson.id + QLatin1Char('|') + step.title;
}

// Looks the step up and hands back a copy of the entry, so the caller is free to keep or change
// it. Nothing is loaded here: a result says that a row exists, not that its image file does, and
// picture() may still come back null.
std::optional<TutorialShot> shot(const TutorialLesson& lesson, const TutorialStep& step) {
    auto it = shots().find(shotKey(lesson, step));
    if (it == shots().end()) return std::nullopt;
    return it->second;
}

// Takes effect at the next picture() call, as that builds its path anew and keeps no images. The
// new folder must hold files named like the built-in ones, "tutorial-main.jpg" for instance; names
// that are not there simply give no picture.
void setPictureRoot(const QString& r) { root() = r; }
QString pictureRoot() { return root(); }

}  // namespace tutorial

// Reads the whole screenshot, without cropping it to the highlight or drawing on it. The file is
// opened and decoded at every call, so a caller that repaints often should keep the result.
QImage TutorialShot::picture() const {
    // The comma expression runs the registration and then yields true, so the static's one-time
    // initialisation doubles as a run-once guard. It must come before the existence check below,
    // because a ":/" path is found only after its resources are registered.
    static const bool once = (initTutorialShots(), true);
    (void)once;
    // With the default root and the image "palco" this gives ":/tutorial/tutorial-palco.jpg". A
    // root on disk works the same way, since QFile and QImageReader accept both kinds of path.
    const QString path = tutorial::pictureRoot() + QStringLiteral("/tutorial-") + image + QStringLiteral(".jpg");
    // A shot without an image name or with no file behind it gives a null QImage, the same result
    // as a file that cannot be decoded. Callers therefore need a single isNull() test for all
    // three cases.
    if (image.isEmpty() || !QFile::exists(path)) return {};
    QImageReader reader(path);
    return reader.read();  // null when unreadable
}

}  // namespace zevor
