// The guide's and the tutorial's texts, word for word as the operator reads them.
#include "guide/Guide.h"
#include "guide/Texts.h"
#include "guide/Tutorial.h"
#include "guide/views/Texts.h"
#include "scan/ScanGuide.h"

#include <gtest/gtest.h>

using namespace zevor;

namespace {

// Returns the text of the first section with this heading. A missing heading gives a marker
// instead of an empty string, so a renamed section shows up in the failure as missing and not as
// blank.
QString sectionText(GuideTopic t, const char* heading) {
    for (const auto& s : guide::sections(t))
        if (s.heading == QString::fromUtf8(heading)) return s.text;
    return QStringLiteral("<no section>");
}

// Keeps the order of the sections, so comparing the result with a QStringList catches a moved,
// added or dropped heading as well as a renamed one.
QStringList headings(GuideTopic t) {
    QStringList out;
    for (const auto& s : guide::sections(t)) out << s.heading;
    return out;
}

// Decodes as UTF-8 because the headings hold accents and typographic marks, such as "Velocità e
// ping-pong"; a Latin-1 conversion would garble them and no heading of that kind would match.
QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* i : items) out << QString::fromUtf8(i);
    return out;
}

// Finds a step by lesson id and step title, both exact, and returns null when either is not found.
// The title is looked up inside the one lesson, so two lessons may share a step title. The pointer
// leads into what lessons() returns, so that must outlive the call: a catalogue returned by value
// would leave it dangling.
const TutorialStep* step(const char* lesson, const char* title) {
    for (const auto& l : tutorial::lessons())
        if (l.id == QString::fromUtf8(lesson))
            for (const auto& s : l.steps)
                if (s.title == QString::fromUtf8(title)) return &s;
    return nullptr;
}

}  // namespace

TEST(GuideTexts, TopicsTitlesSymbolsAndHeadingsInOrder) {
    struct Row {
        GuideTopic topic;
        const char* id;
        const char* title;
        const char* symbol;
        QStringList headings;
    };
    // The position of a row is part of the check: row i is compared with kAllTopics[i]. A new
    // topic needs its row at the same place as in that list, and a new section needs its heading
    // at the same place in the row's list.
    const Row rows[] = {
        {GuideTopic::start, "start", "Primi passi", "flag.checkered",
         list({"Cos'è KIVO Zevor", "Tre modalità", "1. Configura il palco", "2. Aggiungi i contenuti",
               "3. Prova in finestra", "4. Vai in scena", "5. Salva"})},
        {GuideTopic::stage, "stage", "Configurare il palco", "rectangle.3.group",
         list({"Configurazione guidata", "Aggiungere uno schermo dopo", "Generatori", "Velocità e ping-pong",
               "Cerchi e forme da SVG", "Opacità, bordo sfumato e blocco", "Capovolgi e Master video",
               "Fuori dagli schermi: nero", "Tela, schermi e proiettori", "Più proiettori per uno schermo",
               "Importare da Photoshop", "Modifica a mano", "Immagine di riferimento"})},
        {GuideTopic::control, "control", "Zided: preview e program", "play.rectangle",
         list({"PREVIEW e PROGRAM", "GO, Cut, Mix, Via nero", "iPad di zided (app KIVO Zided)",
               "Computer di riserva (due computer, stesso show)", "Più uscite (un computer in più per i proiettori)",
               "Più operatori (due persone, stesso show)", "Mixer audio", "Audio che segue il video (AFV)",
               "Tabellone premi (game show)", "Scegliere cosa va in onda (Serie)", "Freeze", "Sequenze di immagini",
               "Elenco comandi: MIDI, tastiera, OSC", "Timeline (scena a tempo)", "Poi vai a (follow)",
               "Programmazione oraria", "PipeWire e NDI", "Scansione del palco con iPad (LiDAR)",
               "Abbinare l'iPad (PIN)", "Chiamate (ospiti da remoto)", "Modulazioni (audio, battito, oscillatori)",
               "Effetti video in tempo reale", "Timeline a timecode (MTC, LTC)", "Audio e tempo, TAP, macro", "T-bar",
               "FTB e Stop", "Griglia degli input"})},
        {GuideTopic::cues, "cues", "Cue e input", "square.grid.2x2",
         list({"Video e immagini", "Riquadro vuoto", "Proprietà di un cue", "Ingressi live", "Inquadrature", "Nero",
               "Play in griglia", "Un ingresso per volta e sovrapposizione", "Libreria media"})},
        {GuideTopic::layers, "layers", "Testi, layer e composizioni", "square.3.layers.3d",
         list({"Testi", "Posizione e ritaglio", "Composizioni"})},
        {GuideTopic::screens, "screens", "Schermi in zided", "rectangle.split.3x1",
         list({"Scegliere lo schermo", "Schermi nel cue", "Spegnere uno schermo"})},
        {GuideTopic::outputs, "outputs", "Proiettori e uscite", "videoprojector",
         list({"Monitor di zided", "Uscite", "In finestra", "LED wall e pixel map", "Template per i creativi",
               "Studio di proiezione 3D", "Edge blending"})},
        {GuideTopic::mapping, "mapping", "Mapping e deformazione", "skew",
         list({"Base e Avanzate", "Deformazione", "Maschere", "Superfici", "Griglia di prova", "Calibrazione con camera",
               "Foto di riferimento (facciate)"})},
        {GuideTopic::scan, "scan", "Scansione con iPad", "cube.transparent",
         list({"Cosa serve", "Prepara il palco", "Come tenere l'iPad", "Distanze", "Da dove partire", "Il percorso",
               "Controlla in KIVO Zevor", "Messaggi sull'iPad", "Superfici difficili", "Rete",
               "Luoghi grandi: importa un modello", "Luoghi grandi: modello da foto (fotogrammetria)",
               "Posizione fissa per la calibrazione dei proiettori"})},
        {GuideTopic::audio, "audio", "Audio", "speaker.wave.2", list({"Scheda audio", "Mixer"})},
        {GuideTopic::remote, "remote", "OSC, MIDI e MIDI Learn", "pianokeys",
         list({"OSC", "MIDI e MIDI Show Control", "MIDI Learn"})},
        {GuideTopic::shortcuts, "shortcuts", "Scorciatoie", "keyboard", list({"Zided", "Show", "Cue", "Layout", "Guida"})},
    };
    // Stops the test on a different count, since the loop below uses one index for both lists and
    // would otherwise run past the end of the shorter one.
    ASSERT_EQ(std::size(rows), guide::kAllTopics.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        // Adds the topic's id to each failure in this round, which the comparisons below would not
        // name by themselves.
        SCOPED_TRACE(r.id);
        EXPECT_EQ(guide::kAllTopics[i], r.topic);
        EXPECT_EQ(guide::topicId(r.topic), QString::fromLatin1(r.id));
        // Together with the line above, this checks the id in both directions: the topic gives
        // "stage", and "stage" gives the same topic back.
        EXPECT_EQ(guide::topicFromId(QString::fromLatin1(r.id)), r.topic);
        EXPECT_EQ(guide::title(r.topic), QString::fromUtf8(r.title));
        EXPECT_EQ(guide::symbol(r.topic), QString::fromLatin1(r.symbol));
        EXPECT_EQ(headings(r.topic), r.headings);
        for (const auto& s : guide::sections(r.topic)) {
            EXPECT_FALSE(s.text.trimmed().isEmpty()) << s.heading.toStdString();
            // QString counts UTF-16 units and not bytes, so an accented letter such as "à" counts
            // as one here although it takes two bytes in the source. The limit holds for the
            // sections of every topic, also those whose words are not quoted in this file.
            EXPECT_LE(s.text.size(), 1900) << s.heading.toStdString();
        }
    }
    // Ids are matched exactly: another case, an empty string, a word that is no topic and a
    // trailing space must each give no topic, with no fallback to the first one.
    for (const char* other : {"Start", "", "guide", "start "}) EXPECT_FALSE(guide::topicFromId(QString::fromLatin1(other)));
}

// Covers a selection of sections, not the whole guide: for start, six of its seven, with "Cos'è
// KIVO Zevor" left out. A section without a row here is held by the topic test above to its
// heading, a text that is not blank and the length limit, so a change to its words goes unnoticed.
TEST(GuideTexts, QuotedSectionsAreVerbatim) {
    using G = GuideTopic;
    struct Row {
        G topic;
        const char* heading;
        const char* text;
    };
    // Neighbouring literals are joined with nothing between them, so a piece that breaks between
    // two words must carry the space itself, as "PROGRAMMA " does before "(Ctrl+2)". When a text
    // changes in the guide, the same change is due here, down to punctuation and the kind of
    // quotation mark.
    const Row rows[] = {
        {G::start, "Tre modalità",
         "In alto scegli cosa stai facendo. PREPARA (Ctrl+1): palco, proiettori, mapping, controller MIDI/OSC. PROGRAMMA "
         "(Ctrl+2): aggiungi media e crea i cue. LIVE (Ctrl+3): solo la zided, con GO, standby e stop; le modifiche sono "
         "bloccate così niente si cambia per sbaglio durante lo spettacolo. Il menu laterale e l'intestazione mostrano "
         "solo i comandi della modalità in corso."},
        {G::start, "1. Configura il palco",
         "Modalità PREPARA ▸ PALCO (in alto o nel menu laterale). Aggiungi i tuoi schermi uno alla volta e di' quanti "
         "proiettori usa ognuno; poi come sono messi, la risoluzione e i collegamenti. KIVO Zevor crea da solo la tela, "
         "gli schermi e i proiettori."},
        {G::start, "2. Aggiungi i contenuti",
         "Modalità PROGRAMMA: trascina video e immagini nella griglia degli input, oppure usa «Aggiungi media» (Ctrl+I), "
         "o aggiungi un «Riquadro vuoto» e trascinaci dentro quello che vuoi. Dal menu laterale ▸ AGGIUNGI aggiungi anche "
         "testi, camere (Ingresso live), composizioni e cue di nero."},
        {G::start, "3. Prova in finestra",
         "Premi USCITA ON in alto: i proiettori senza display collegato si aprono come finestre sul tuo schermo, utile per "
         "provare senza proiettori."},
        {G::start, "4. Vai in scena",
         "Passa a LIVE. Il cue in standby è nel PREVIEW (arancione). GO (barra spaziatrice) lo manda in PROGRAM (verde), "
         "cioè ai proiettori. Esc ferma tutto."},
        {G::start, "5. Salva", "Ctrl+S salva lo show (un file .json) con cue, palco, uscite e mapping."},
        {G::control, "PREVIEW e PROGRAM",
         "PREVIEW (arancione) mostra il cue in standby, già pronto. PROGRAM (verde) mostra ciò che va ai proiettori."},
        {G::control, "GO, Cut, Mix, Via nero",
         "GO lancia lo standby con la transizione del cue. Cut, Mix e Via nero lo lanciano con la transizione scelta al "
         "momento; la durata è nel campo col cronometro."},
        {G::control, "Chiamate (ospiti da remoto)",
         "Show ▸ Chiamate… (Ctrl+Alt+K) o il menu laterale in Live. Accendi «Chiamate attive»: ogni chiamata (1–4) ha un "
         "link e un QR. L'ospite, sulla stessa rete di questo computer (Wi-Fi o cavo), lo apre nel browser del telefono o "
         "del computer, scrive il nome ed entra: niente da installare. La prima volta il browser avvisa che la connessione "
         "non è privata (è il certificato di KIVO Zevor): «Mostra dettagli» o «Avanzate» ▸ «Visita il sito». In un cue "
         "Ingresso live scegli la sorgente «Chiamata N» e come audio «Chiamata N (voce dell'ospite)». L'ospite vede PROGRAM "
         "e la scritta IN ONDA quando è in onda; come audio di ritorno scegli un ingresso della scheda (es. un'uscita aux "
         "del mixer senza la sua voce). «Nuovo codice» cambia tutti i link."},
        {G::control, "T-bar",
         "Trascinala verso il basso per dissolvere a mano: oltre metà corsa il passaggio si completa, altrimenti torna "
         "indietro."},
        {G::control, "FTB e Stop",
         "FTB sfuma a nero (solo lo schermo di destinazione, se ne hai scelto uno). STOP (Esc) ferma tutto subito."},
        {G::audio, "Scheda audio",
         "In alto nel mixer scegli la scheda audio dello show (Dante, USB, HDMI del proiettore…). Ogni cue può averne una "
         "sua nelle proprietà."},
        {G::audio, "Mixer", "Fader MASTER e un canale per ogni video in onda, con Mute. Doppio clic su un fader lo riporta al 100%."},
        {G::remote, "OSC",
         "Show ▸ Impostazioni… (Ctrl+,). Porta predefinita 8000. Indirizzi principali: /vostrane/go, /vostrane/stop, "
         "/vostrane/fadeout, /vostrane/cut, /vostrane/mix, /vostrane/next, /vostrane/previous, /vostrane/cue/3/go, "
         "/vostrane/output 1/0, /vostrane/master 0–1."},
        {G::remote, "MIDI e MIDI Show Control",
         "Ascolta tutte le sorgenti MIDI collegate. Nelle impostazioni assegni GO, Stop, FTB e gli altri comandi con "
         "«Learn»; MSC riconosce GO, STOP, ALL_OFF e RESET."},
        {G::remote, "MIDI Learn",
         "Premi MIDI LEARN: i comandi diventano viola. Clicca un comando e premi il tasto o muovi il fader sul controller. "
         "Tasto destro su un comando per togliere l'assegnazione."},
        {G::shortcuts, "Zided", "Spazio: GO · Esc: stop tutto · Ctrl+Shift+O: uscita on/off"},
        {G::shortcuts, "Show", "Ctrl+N nuovo · Ctrl+O apri · Ctrl+S salva"},
        {G::shortcuts, "Cue", "Ctrl+I aggiungi media · Ctrl+B cue nero"},
        {G::shortcuts, "Layout",
         "Frecce: sposta lo schermo di 1 px (Shift 10 px) · Backspace elimina · Invio chiude una forma · Esc annulla il "
         "disegno"},
        {G::shortcuts, "Guida", "Ctrl+? (o F1) apre questa guida"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every section that differs,
    // each with its heading. Headings are unique within a topic's list, so the first match is the
    // right one.
    for (const Row& r : rows) EXPECT_EQ(sectionText(r.topic, r.heading), QString::fromUtf8(r.text)) << r.heading;
}

// The scan topic must repeat the scan guide entry by entry, title as heading and text as text.
// Comparing the two sources, instead of quoting the words again, means an edit to a text passes as
// long as both sides show it.
TEST(GuideTexts, ScanTopicIsTheScanGuideWithoutSymbols) {
    const auto entries = scan::ScanGuide::sections();
    const auto sections = guide::sections(GuideTopic::scan);
    // Thirteen is also the number of headings in the scan row of the topic test, so adding an
    // entry means changing both places. The two size checks come before the loop because it
    // indexes both lists with the same i.
    ASSERT_EQ(entries.size(), 13u);
    ASSERT_EQ(sections.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(sections[i].heading, entries[i].title);
        EXPECT_EQ(sections[i].text, entries[i].text);
        // The symbol is checked on the entry alone, as the guide's section is compared by heading
        // and text; this makes sure the scan guide still supplies one.
        EXPECT_FALSE(entries[i].symbol.isEmpty());
    }
}

TEST(TutorialTexts, LevelsActionsAndQuotedStepsAreVerbatim) {
    const char* levels[] = {"Per iniziare", "In zided", "Contenuti e creatività", "Proiettori, mapping e LED",
                            "Controllo e spettacolo"};
    // The titles are paired with the levels by position, so they must stand in the order of
    // kAllTutorialLevels, one for each level.
    for (size_t i = 0; i < kAllTutorialLevels.size(); ++i) {
        EXPECT_EQ(title(kAllTutorialLevels[i]), QString::fromUtf8(levels[i]));
        // The title also serves as the key for finding the level, so rewording one has to work in
        // both directions: "In zided" must lead back to the second level.
        EXPECT_EQ(tutorialLevelFromTitle(QString::fromUtf8(levels[i])), kAllTutorialLevels[i]);
    }
    // The lookup neither ignores case nor trims: a small first letter, a trailing space, an empty
    // string and a topic id must each find no level.
    for (const char* other : {"per iniziare", "Per iniziare ", "", "start"})
        EXPECT_FALSE(tutorialLevelFromTitle(QString::fromUtf8(other))) << other;

    using K = TutorialAction::Kind;
    struct Row {
        TutorialAction action;
        const char* label;
    };
    // Mode and guide actions carry a value that shapes the label: the scan topic gives "Leggi
    // «Scansione con iPad» nella Guida", with the topic's own title between the marks. The other
    // actions are told apart by their kind alone. These labels also appear in the probe's list and
    // on the step's button, so a rewording here has to be carried over to the probe test.
    const Row labels[] = {
        {TutorialAction::switchMode(WorkMode::prepare), "Passa a PREPARA"},
        {TutorialAction::switchMode(WorkMode::program), "Passa a PROGRAMMA"},
        {TutorialAction::switchMode(WorkMode::live), "Passa a LIVE"},
        {TutorialAction::openGuide(GuideTopic::scan), "Leggi «Scansione con iPad» nella Guida"},
        {TutorialAction::open(K::stage), "Apri «Configura il palco»"},
        {TutorialAction::open(K::mapping), "Apri «Proiettori e mapping»"},
        {TutorialAction::open(K::library), "Apri la Libreria media"},
        {TutorialAction::open(K::projection), "Apri lo Studio di proiezione 3D"},
        {TutorialAction::open(K::calibration), "Apri la Calibrazione con camera"},
        {TutorialAction::open(K::scan), "Apri la Scansione palco"},
        {TutorialAction::open(K::zided), "Apri «iPad di zided»"},
        {TutorialAction::open(K::calls), "Apri «Chiamate»"},
        {TutorialAction::open(K::schedule), "Apri la Programmazione oraria"},
        {TutorialAction::open(K::board), "Apri la consolle del tabellone"},
        {TutorialAction::open(K::audioTempo), "Apri «Audio e tempo»"},
        {TutorialAction::open(K::settings), "Apri le Impostazioni"},
    };
    for (const Row& r : labels) EXPECT_EQ(r.action.label(), QString::fromUtf8(r.label));

    // The lesson is named by its id and not by the title the operator reads, while the step is
    // named by its title. Retitling a step therefore breaks its row here, even when its text stays
    // the same.
    struct Quote {
        const char* lesson;
        const char* step;
        const char* text;
    };
    // A selection of steps from several lessons, not the full tutorial. As in the guide's rows,
    // the pieces of a text are joined as they stand, so the spaces at their ends count.
    const Quote quotes[] = {
        {"first-show", "Le tre modalità",
         "In alto ci sono PREPARA (palco, proiettori, mapping), PROGRAMMA (aggiungi media e crea i cue) e LIVE (solo "
         "zided, le modifiche sono bloccate). Si cambiano anche con Ctrl+1, Ctrl+2, Ctrl+3. Per costruire lo show si "
         "lavora in PROGRAMMA."},
        {"first-show", "Manda in onda",
         "Premi GO (o la barra spaziatrice): il cue passa nel PROGRAM (il monitor verde), cioè sui proiettori, con la sua "
         "transizione. Sotto ogni riquadro, Cut lo manda in onda subito e Mix con una dissolvenza, senza passare dallo "
         "standby."},
        {"stage", "Tela, schermi e proiettori",
         "La TELA è tutta l'immagine che KIVO Zevor disegna. Uno SCHERMO è una zona della tela che riceve i suoi cue (es. "
         "«Fondale», «Laterale sinistro»). Un PROIETTORE prende un pezzo della tela e lo proietta: uno schermo largo può "
         "usare più proiettori."},
        {"control", "La T-bar",
         "Trascina la T-bar verso il basso per dissolvere a mano verso lo standby. Oltre metà corsa il passaggio si "
         "completa, altrimenti torna indietro. Dopo il passaggio il cue uscito torna in standby: trascinandola di nuovo "
         "torni indietro, come su un mixer video."},
        {"grid", "Celle vuote",
         "Con «Celle vuote spengono» acceso (di base) la colonna è la scena esatta: le linee senza riquadro in quella "
         "colonna si spengono. Spegnilo se vuoi tenere in onda, per esempio, un logo fisso."},
        {"calibration", "Avvia",
         "Abbassa le luci, accendi l'uscita e premi «Avvia calibrazione»: il proiettore mostra immagini a strisce per "
         "circa 20 secondi."},
        {"scan", "Scansiona",
         "Dal centro della platea premi «Nuova scansione» e tieni l'iPad fermo 2 secondi. Poi cammina piano (mezzo metro "
         "al secondo), con l'iPad all'altezza del petto e a 1–3 m dalle superfici. Per un palco di 8 × 6 m bastano 3–5 "
         "minuti. La guida spiega il percorso completo."},
        {"midi", "OSC",
         "KIVO Zevor riceve OSC sulla porta 8000: per esempio /vostrane/go, /vostrane/stop, /vostrane/cue/3/go. Il "
         "pulsante accanto a ogni comando copia il suo indirizzo."},
    };
    for (const Quote& q : quotes) {
        const TutorialStep* s = step(q.lesson, q.step);
        // Has to come before the text is read, since step() returns null for an unknown lesson or
        // title. It ends the test at that quote, so the later ones go unchecked until the name is
        // put right.
        ASSERT_TRUE(s) << q.lesson << " " << q.step;
        EXPECT_EQ(s->text, QString::fromUtf8(q.text)) << q.step;
    }
}

TEST(TutorialTexts, WindowWordsAreVerbatim) {
    namespace T = guideViewTexts;
    // Holds a reference to the view's own string next to the words expected, so the comparison
    // reads the constant itself and not a copy typed into the test.
    struct Row {
        const QString& text;
        const char* verbatim;
    };
    // Some entries are pieces of a longer line, and their outer spaces matter: "0", " di ", "24"
    // and " lezioni completate" make "0 di 24 lezioni completate", and "Mostrami: " goes before an
    // action's label to make "Mostrami: Apri la Libreria media". Trimming one would run the words
    // together in the window.
    const Row rows[] = {
        {T::guideTitle, "Guida KIVO Zevor"},
        {T::tutorialButton, "Tutorial passo passo"},
        {T::tutorialButtonTip, "Lezioni guidate, un passo alla volta"},
        {T::openStageSetup, "Apri «Configura il palco»"},
        {T::tutorialTitle, "Tutorial KIVO Zevor"},
        {T::progressOf, " di "},
        {T::progressDone, " lezioni completate"},
        {T::chooseLesson, "Scegli una lezione"},
        {T::steps, " passi"},
        {T::about, "circa "},
        {T::minutes, " minuti"},
        {T::completed, "Completata"},
        {T::zoomTip, "Clic per ingrandire"},
        {T::showMe, "Mostrami: "},
        {T::back, "Indietro"},
        {T::next, "Avanti"},
        {T::deepen, "Approfondisci nella Guida"},
        {T::doneNext, "Completata · Prossima lezione"},
        {T::doneLast, "Completa il tutorial"},
        {T::zoomHint, "Il riquadro arancione indica dove guardare."},
        {T::close, "Chiudi"},
    };
    // Compares whole strings, spaces included, and carries on after a mismatch, so one run shows
    // each word that changed. The probe test and the application test look for some of these
    // words, such as the window titles and "Avanti", and need the same change.
    for (const Row& r : rows) EXPECT_EQ(r.text, QString::fromUtf8(r.verbatim));
}
