// The tutorial catalogue's integrity: counts, ids, titles, actions and the screenshot table.
#include "guide/Guide.h"
#include "guide/Tutorial.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace zevor;
using K = TutorialAction::Kind;

namespace {

// Throws on an unknown id, with the id as the message, so a misspelt id in a test fails at once
// and by name. The result refers into the list lessons() hands out and is not a copy.
const TutorialLesson& lesson(const char* id) {
    for (const auto& l : tutorial::lessons())
        if (l.id == QLatin1String(id)) return l;
    throw std::runtime_error(id);
}

}  // namespace

// Compares the catalogue with the table row by row, by position, so moving a lesson fails here
// just as changing one does. Adding a lesson or a step also means updating the totals at the end
// of this test.
TEST(TutorialCatalogue, LessonsAsTheTableHoldsThem) {
    using L = TutorialLevel;
    using G = GuideTopic;
    struct Row {
        const char* id;
        L level;
        const char* title;
        const char* symbol;
        int minutes;
        G guide;
        int steps;
    };
    // Rows stand in catalogue order, grouped by level; the last column is the number of steps,
    // whose titles are listed in the next test.
    const Row rows[] = {
        {"first-show", L::start, "Il tuo primo show in 10 minuti", "flag.checkered", 10, G::start, 8},
        {"stage", L::start, "Configurare il palco", "rectangle.3.group", 8, G::stage, 7},
        {"media", L::start, "Media, riquadri e libreria", "square.grid.2x2", 7, G::cues, 6},
        {"control", L::control, "Preview, Program e transizioni", "play.rectangle", 8, G::control, 6},
        {"overlay", L::control, "Un ingresso per volta e sovrapposizioni", "square.3.layers.3d.top.filled", 4, G::cues, 3},
        {"grid", L::control, "Play in griglia: scene a colonne", "square.grid.3x3", 5, G::cues, 5},
        {"screens", L::control, "Schermi e destinazioni", "rectangle.split.3x1", 4, G::screens, 4},
        {"audio", L::control, "Audio", "speaker.wave.2", 4, G::audio, 3},
        {"layers", L::creative, "Testi, layer e composizioni", "textformat", 6, G::layers, 4},
        {"effects", L::creative, "Effetti video in tempo reale", "wand.and.stars", 5, G::control, 4},
        {"modulation", L::creative, "Modulazioni, BPM e macro", "waveform.path", 6, G::control, 4},
        {"timeline", L::creative, "Timeline e timecode", "timeline.selection", 6, G::control, 4},
        {"mapping", L::projection, "Proiettori e mapping", "skew", 8, G::mapping, 6},
        {"calibration", L::projection, "Calibrazione automatica con camera", "camera.viewfinder", 6, G::mapping, 3},
        {"led", L::projection, "LED wall e pixel map", "square.grid.4x3.fill", 5, G::outputs, 3},
        {"templates", L::projection, "Template per i creativi", "doc.richtext", 3, G::outputs, 2},
        {"projection", L::projection, "Studio di proiezione 3D", "view.3d", 8, G::outputs, 5},
        {"scan", L::projection, "Scansione del palco con iPad", "cube.transparent", 6, G::scan, 2},
        {"zided", L::show, "iPad di zided", "ipad.landscape", 4, G::control, 3},
        {"midi", L::show, "MIDI, tastiera e OSC", "pianokeys", 5, G::remote, 3},
        {"schedule", L::show, "Programmazione oraria e installazioni", "calendar.badge.clock", 4, G::control, 3},
        {"calls", L::show, "Ospiti in collegamento", "person.wave.2", 4, G::control, 2},
        {"board", L::show, "Tabellone premi", "list.number", 5, G::control, 2},
        {"portable", L::show, "Salvare e portare lo show su un altro computer", "externaldrive", 3, G::start, 3},
    };
    const auto& all = tutorial::lessons();
    // Must stop the test on a mismatch, because the loop below indexes rows with the catalogue's
    // own index and would run past its end.
    ASSERT_EQ(all.size(), std::size(rows));
    int steps = 0;
    std::set<QString> ids;
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& l = all[i];
        const Row& r = rows[i];
        // Adds the lesson id to every failure inside the loop, since most checks below print only
        // the two values.
        SCOPED_TRACE(r.id);
        EXPECT_EQ(l.id, QString::fromLatin1(r.id));
        EXPECT_EQ(l.level, r.level);
        EXPECT_EQ(l.title, QString::fromUtf8(r.title));
        EXPECT_EQ(l.symbol, QString::fromLatin1(r.symbol));
        EXPECT_EQ(l.minutes, r.minutes);
        EXPECT_EQ(l.guide, r.guide);
        EXPECT_EQ(int(l.steps.size()), r.steps);
        EXPECT_FALSE(l.summary.isEmpty());
        // insert() reports false for an id already in the set, which is how a duplicate shows.
        EXPECT_TRUE(ids.insert(l.id).second);
        // Titles need to be unique only within their lesson: actions and pictures are found by
        // lesson id and step title together, so two equal titles in one lesson would share one
        // key.
        std::set<QString> titles;
        for (const auto& s : l.steps) {
            EXPECT_TRUE(titles.insert(s.title).second) << s.title.toStdString();
            EXPECT_FALSE(s.text.isEmpty());
            // One paragraph of at most four sentences.
            EXPECT_FALSE(s.text.contains(QLatin1Char('\n')));
            // Counts sentence ends as a mark followed by white space or the end of the text.
            // "Premi GO. Poi attendi 2.5 secondi." counts 2, because the point in 2.5 has a digit
            // after it; an abbreviation followed by a space does count as an end.
            EXPECT_LE(s.text.count(QRegularExpression(QStringLiteral("[.!?](\\s|$)"))), 4) << s.title.toStdString();
        }
        steps += int(l.steps.size());
    }
    // By level the steps are 21 + 21 + 16 + 21 + 16 = 95.
    EXPECT_EQ(steps, 95);
    // Indexed by the numeric value of the level, so the expected counts also pin the enum's order:
    // start is 0 with 3 lessons, show is 4 with 6. A sixth level needs a longer array here before
    // it is counted.
    int perLevel[5] = {};
    for (const auto& l : all) ++perLevel[int(l.level)];
    EXPECT_EQ(std::vector<int>(perLevel, perLevel + 5), (std::vector<int>{3, 5, 4, 6, 6}));
    EXPECT_EQ(lesson("first-show").summary,
              QStringLiteral("Dal programma vuoto a un video in onda: aggiungi i loop della libreria, provali in finestra e "
                             "mandali in scena."));
}

// Titles are checked literally because they are half of the key for actions and pictures; renaming
// a step means changing its title here and its key in the tables below.
TEST(TutorialCatalogue, StepTitlesInOrder) {
    const std::map<std::string, std::vector<const char*>> titles = {
        {"first-show", {"Le tre modalità", "Aggiungi dei media dalla libreria", "Oppure i tuoi file", "Metti un cue in standby",
                        "Prova le uscite in finestra", "Manda in onda", "Vai in LIVE", "Salva"}},
        {"stage", {"Tela, schermi e proiettori", "Apri la configurazione guidata", "Aggiungi gli schermi",
                   "Come sono messi i proiettori", "Risoluzione e collegamenti", "Controlla il riepilogo e crea",
                   "Hai il disegno della scenografia?"}},
        {"media", {"Riquadro vuoto", "La libreria media", "Ingressi live", "Sequenze di immagini e generatori",
                   "Le proprietà di un cue", "Loop e audio dal riquadro"}},
        {"control", {"PREVIEW e PROGRAM", "GO, Cut, Mix e Via nero", "La T-bar", "Serie o scelta libera",
                     "FTB, Stop e Master video", "Freeze"}},
        {"overlay", {"Un ingresso per volta", "Il tasto sovrapposizione", "Mandalo in onda"}},
        {"grid", {"Accendi Play in griglia", "Componi le scene", "Lancia una colonna", "Celle vuote", "Spegnere una linea"}},
        {"screens", {"Scegli lo schermo", "Tutti gli schermi", "Schermi fissi per un cue", "Spegnere uno schermo"}},
        {"audio", {"Scegli la scheda audio", "Il mixer", "L'audio segue il video"}},
        {"layers", {"Un testo", "Posizione e ritaglio", "Composizioni", "Generatori"}},
        {"effects", {"Aggiungi un effetto", "Regola e ordina", "Anche in onda", "Effetti che pulsano"}},
        {"modulation", {"Ascolta l'audio", "Il tempo (BPM)", "Aggiungi una modulazione", "Le macro"}},
        {"timeline", {"Crea una timeline", "Aggiungi gli eventi", "Alla fine", "Agganciala al timecode"}},
        {"mapping", {"Apri Proiettori e mapping", "Accendi la griglia di prova", "Correggi con i 4 angoli", "Maschere",
                     "Edge blending", "Capovolgi"}},
        {"calibration", {"Posiziona la camera", "Avvia", "Applica"}},
        {"led", {"Attiva il LED wall", "Posizione e cabinet", "Disponi automaticamente"}},
        {"templates", {"Crea i template", "Cosa ottieni"}},
        {"projection", {"Apri lo studio", "Le misure del palco", "I proiettori", "Leggi i risultati", "Guarda dalla sala"}},
        {"scan", {"Collega l'iPad", "Scansiona"}},
        {"zided", {"Permetti il collegamento", "Abbina l'iPad", "Scegli cosa fa"}},
        {"midi", {"MIDI Learn", "Elenco comandi", "OSC"}},
        {"schedule", {"Apri la programmazione", "All'apertura e inattività", "Ripartenza automatica"}},
        {"calls", {"Attiva le chiamate", "Mettilo in onda"}},
        {"board", {"Crea il tabellone", "La consolle"}},
        {"portable", {"Salva", "Copia anche i media", "Sull'altro computer"}},
    };
    for (const auto& l : tutorial::lessons()) {
        // at() throws for a lesson that has no entry, so a new lesson cannot pass without its
        // titles being listed.
        const auto& want = titles.at(l.id.toStdString());
        // Fatal on purpose: the loop below reads l.steps up to the length of the expected list.
        ASSERT_EQ(l.steps.size(), want.size()) << l.id.toStdString();
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(l.steps[i].title, QString::fromUtf8(want[i]));
    }
}

// Collects the action of each step that has one and compares whole maps, so a missing action, an
// extra one and a changed one all fail. Steps without an action are covered too: giving them one
// adds a key that is not expected.
TEST(TutorialCatalogue, TheTwentyTwoActions) {
    const TutorialAction program = TutorialAction::switchMode(WorkMode::program);
    const std::map<QString, TutorialAction> want = {
        {"first-show|Le tre modalità", program},
        {"first-show|Aggiungi dei media dalla libreria", TutorialAction::open(K::library)},
        {"first-show|Vai in LIVE", TutorialAction::switchMode(WorkMode::live)},
        {"stage|Apri la configurazione guidata", TutorialAction::open(K::stage)},
        {"media|Riquadro vuoto", program},
        {"media|La libreria media", TutorialAction::open(K::library)},
        {"layers|Un testo", program},
        {"modulation|Ascolta l'audio", TutorialAction::open(K::audioTempo)},
        {"timeline|Crea una timeline", program},
        {"mapping|Apri Proiettori e mapping", TutorialAction::open(K::mapping)},
        {"calibration|Avvia", TutorialAction::open(K::calibration)},
        {"led|Attiva il LED wall", TutorialAction::open(K::mapping)},
        {"templates|Crea i template", TutorialAction::switchMode(WorkMode::prepare)},
        {"projection|Apri lo studio", TutorialAction::open(K::projection)},
        {"scan|Collega l'iPad", TutorialAction::open(K::scan)},
        {"scan|Scansiona", TutorialAction::openGuide(GuideTopic::scan)},
        {"zided|Permetti il collegamento", TutorialAction::open(K::zided)},
        {"midi|Elenco comandi", TutorialAction::open(K::settings)},
        {"schedule|Apri la programmazione", TutorialAction::open(K::schedule)},
        {"calls|Attiva le chiamate", TutorialAction::open(K::calls)},
        {"board|Crea il tabellone", program},
        {"board|La consolle", TutorialAction::open(K::board)},
    };
    std::map<QString, TutorialAction> found;
    int guides = 0;
    for (const auto& l : tutorial::lessons())
        for (const auto& s : l.steps)
            if (s.action) {
                // emplace() keeps the first value if a key comes twice; keys are distinct as long
                // as lesson ids, and titles within a lesson, are unique, which the first test
                // checks.
                found.emplace(tutorial::shotKey(l, s), *s.action);
                if (s.action->kind == K::guide) ++guides;
            }
    EXPECT_EQ(found, want);
    // The one action that opens the guide is "scan|Scansiona", the same step whose label is
    // checked next through steps[1].
    EXPECT_EQ(guides, 1);
    EXPECT_EQ(lesson("scan").steps[1].action->label(), QStringLiteral("Leggi «Scansione con iPad» nella Guida"));
}

// Checks the screenshot table from both sides: every key must belong to an existing step, and the
// number of shots per picture is fixed. Not every step has a shot: there are 95 steps and 52
// shots.
TEST(TutorialCatalogue, ShotsNameStepsWithTheFixedRectangles) {
    const auto& shots = tutorial::shots();
    EXPECT_EQ(shots.size(), 52u);
    // The keys of all existing steps. A shot whose step was renamed is no longer in this set and
    // fails below, where otherwise its picture would just stop appearing.
    std::set<QString> keys;
    for (const auto& l : tutorial::lessons())
        for (const auto& s : l.steps) keys.insert(tutorial::shotKey(l, s));
    std::map<QString, int> perPicture;
    for (const auto& [key, shot] : shots) {
        EXPECT_TRUE(keys.count(key)) << key.toStdString();
        // Fatal because the highlight is dereferenced on the next line.
        ASSERT_TRUE(shot.highlight) << key.toStdString();
        const QRectF& r = *shot.highlight;
        // Rectangles are fractions of the picture, from 0 to 1 on both sides. right() and bottom()
        // are sums of position and size, so rounding may carry them just over 1; the 0.0001 allows
        // for that.
        EXPECT_TRUE(r.width() > 0 && r.height() > 0 && r.left() >= 0 && r.top() >= 0 && r.right() <= 1.0001 &&
                    r.bottom() <= 1.0001)
            << key.toStdString();
        ++perPicture[shot.image];
    }
    // These add up to the 52 above: 27 + 7 + 2 + 2 + 3 + 3 + 4 + 2 + 2. Moving a shot to another
    // picture keeps the total but fails here.
    const std::map<QString, int> want = {{"main", 27},    {"prepara", 7},  {"libreria", 2}, {"palco", 2},
                                         {"mapping", 3},  {"audio", 3},    {"studio3d", 4}, {"zided", 2},
                                         {"programmazione", 2}};
    EXPECT_EQ(perPicture, want);

    struct Fixed {
        const char* key;
        const char* image;
        QRectF rect;
    };
    // A few rectangles pinned exactly, since the range check above would accept a misplaced one.
    // On the 1440 × 900 main picture the T-bar's starts near pixel (765, 242) and is about 73 wide
    // and 103 high.
    const Fixed fixed[] = {
        {"first-show|Le tre modalità", "main", {0.153, 0.038, 0.172, 0.040}},
        {"first-show|Aggiungi dei media dalla libreria", "libreria", {0.007, 0.097, 0.987, 0.884}},
        {"control|La T-bar", "main", {0.531, 0.269, 0.051, 0.114}},
        {"grid|Accendi Play in griglia", "main", {0.056, 0.970, 0.064, 0.029}},
        {"midi|MIDI Learn", "main", {0.915, 0.036, 0.036, 0.042}},
        {"schedule|All'apertura e inattività", "programmazione", {0.034, 0.450, 0.932, 0.453}},
    };
    for (const Fixed& f : fixed) {
        auto it = shots.find(QString::fromUtf8(f.key));
        // Stops before the iterator is dereferenced when the key is not in the table.
        ASSERT_NE(it, shots.end()) << f.key;
        EXPECT_EQ(it->second.image, QString::fromLatin1(f.image));
        EXPECT_EQ(*it->second.highlight, f.rect) << f.key;
    }
    // Equal titles in two lessons are two keys.
    EXPECT_TRUE(tutorial::shot(lesson("first-show"), lesson("first-show").steps[7]));
    // Both steps are titled "Salva", but only the one in first-show has a shot; a lookup by title
    // alone would find a picture here too.
    EXPECT_FALSE(tutorial::shot(lesson("portable"), lesson("portable").steps[0]));
}

// Points the picture root at a temporary folder holding one good JPEG and one file of plain text,
// and leaves the third name without a file. Both bad cases must give a null image, with no
// exception.
TEST(TutorialCatalogue, PicturesMissingOrUnreadableAreNoPicture) {
    QTemporaryDir dir;
    // The root is shared by the whole process, so it is kept here and put back at the end; the
    // test of the bundled pictures reads through it.
    const QString before = tutorial::pictureRoot();
    tutorial::setPictureRoot(dir.path());
    QImage(40, 20, QImage::Format_RGB32).save(dir.filePath("tutorial-main.jpg"), "JPG");
    QFile bad(dir.filePath("tutorial-palco.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    // Closing writes out the buffered text, so the reader meets bad content and not an empty file.
    bad.close();
    // 40 × 20 proves the file came from the temporary folder: the bundled picture of the same name
    // is 1440 × 900.
    EXPECT_EQ((TutorialShot{QStringLiteral("main"), {}}.picture().size()), QSize(40, 20));
    EXPECT_TRUE((TutorialShot{QStringLiteral("palco"), {}}.picture().isNull()));
    EXPECT_TRUE((TutorialShot{QStringLiteral("studio3d"), {}}.picture().isNull()));
    tutorial::setPictureRoot(before);
}

// Gathers every heading, title, summary and text of the guide and the tutorial, then searches each
// one for Apple names and key symbols.
TEST(GuideAndTutorial, TextsUseTheLinuxWording) {
    QStringList texts;
    for (GuideTopic t : guide::kAllTopics)
        for (const auto& s : guide::sections(t)) texts << s.heading << s.text;
    for (const auto& l : tutorial::lessons()) {
        texts << l.title << l.summary;
        for (const auto& s : l.steps) texts << s.title << s.text;
    }
    // The word boundaries and the case-sensitive match let "macro" and "Macro" through while "Mac"
    // alone fails. Finder and Syphon have no boundaries and fail inside longer words as well.
    const QRegularExpression mac(QStringLiteral("\\bMac\\b|[⌘⌥⇧⌫]|Finder|Syphon"));
    for (const QString& t : texts) EXPECT_FALSE(t.contains(mac)) << t.toStdString();
}

// Covers all nine pictures the shots refer to. A picture drawn again at another size needs its row
// changed, and its highlight rectangles looked at, since they are fractions of the old layout.
TEST(TutorialCatalogue, BundledPicturesOfTheWindowsDrawn) {
    struct Row {
        const char* image;
        QSize size;
    };
    const Row rows[] = {{"main", {1440, 900}},        {"prepara", {1440, 900}}, {"palco", {1100, 760}},
                        {"programmazione", {680, 560}}, {"mapping", {1280, 800}}, {"audio", {560, 720}},
                        {"libreria", {1100, 600}},      {"studio3d", {1400, 860}},         {"zided", {560, 520}}};
    for (const Row& r : rows) {
        const QImage picture = TutorialShot{QString::fromLatin1(r.image), {}}.picture();
        // A picture that is missing or cannot be decoded is a null image of size 0 × 0, so this
        // comparison catches that as well as a wrong size.
        EXPECT_EQ(picture.size(), r.size) << r.image;
    }
}
