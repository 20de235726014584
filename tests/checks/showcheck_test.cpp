// The pre-show check on a controller of fakes and real files in a temporary folder: a table of
// shows, each with its exact list of issues in the order the check returns them.
#include "checks/ShowCheck.h"
#include "control/ControllerRig.h"
#include "support/stage/StageRig.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Builds a controller on fakes with one connected camera, real files in a temporary folder and a
// world that raises no issues of its own, then runs ShowCheck on it and compares the issues as
// text lines. The table test varies the cues and keeps the world ready; the next test keeps the
// cues simple and varies outputs, audio, masters, test signal and unsaved state. Issues come
// grouped as errors, warnings and notes, and the expected lists depend on that order.
struct Live final : LiveInputsService {
    QString name(const std::optional<QString>&) const override { return {}; }
    std::vector<SourceName> videoSourceNames() const override { return sources; }
    std::vector<SourceName> sources{{QStringLiteral("cam1"), QStringLiteral("Camera 1")}};
};

struct CheckRig {
    Rig rig;
    Live live;
    QTemporaryDir files;
    ShowCheck check;

    // The engine given here is the one the check asks about the test signal. It is separate from
    // rig.engine, which holds the controller's outputs, audio device and master levels. Without an
    // engine the table test expects no signal issue.
    explicit CheckRig(const PlaybackEngine* engine = nullptr) : check(engine) {
        auto s = rig.services();
        // The service has to be in place before the controller is built from s.
        s.liveInputs = &live;
        rig.controller = std::make_unique<ShowController>(s);
        // A ready world: outputs on, one full-screen output on a second display.
        rig.displays.set({{1, QStringLiteral("HDMI-1"), {1920, 1080}, true}, {2, QStringLiteral("HDMI-2"), {1920, 1080}, false}});
        OutputConfig out(QStringLiteral("Palco"));
        // Display 2 is the one not marked as main, so the output gets neither the warning for the
        // main screen nor the error for a missing display.
        out.displayID = 2;
        rig.engine.setOutputs({out});
        c().setOutputVisible(true);
        // One byte is enough for the file to count as present, since the check's results here
        // depend on the path and not on playable content.
        QFile f(path(QStringLiteral("clip.mp4")));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        // The folder and the link to a target that doesn't exist give paths that are present by
        // name but aren't usable as a media file.
        QDir().mkpath(path(QStringLiteral("cartella")));
        ::symlink(path(QStringLiteral("nessuno")).toLocal8Bit().constData(), path(QStringLiteral("rotto")).toLocal8Bit().constData());
    }
    ShowController& c() { return *rig.controller; }
    QString path(const QString& name) const { return files.path() + QLatin1Char('/') + name; }
    // Replaces the cues and then clears the unsaved flag. The flag is cleared last so that setting
    // the cues can't leave it on, which would add the note about unsaved changes to each expected
    // list.
    void show(std::vector<Cue> cues) {
        c().setCues(std::move(cues));
        c().setIsDirty(false);
    }
    // "E|title|detail|n" with n the index of the issue's top-level cue, "-" for none.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const auto& i : check.run(c())) {
            std::string cue = "-";
            // Elements inside a composition are not searched, so an issue carrying an element's
            // own id would show "-". There is no break: if two cues shared an id, the last index
            // would win.
            for (size_t k = 0; k < c().cues().size(); ++k)
                if (i.cueID == c().cues()[k].id) cue = std::to_string(k);
            const char* s = i.severity == ShowCheckIssue::Severity::error ? "E" : i.severity == ShowCheckIssue::Severity::warning ? "W" : "I";
            out.push_back(std::string(s) + "|" + i.title.toStdString() + "|" + i.detail.toStdString() + "|" + cue);
        }
        return out;
    }
};

Cue cue(const QString& number, CueKind kind, const QString& name = QStringLiteral("X")) {
    Cue q = Rig::cue(number, kind);
    q.name = name;
    return q;
}

BoardPrize prize(const QString& label, std::optional<QString> sound = std::nullopt) {
    BoardPrize p;
    p.label = label;
    p.soundPath = std::move(sound);
    return p;
}

}  // namespace

// Each row builds its cues, runs the check in a world that is otherwise ready and compares the
// complete list. An extra issue, a missing one or a changed order therefore fails the row.
TEST(ShowCheck, ShowsGiveExactlyTheirIssuesInOrder) {
    struct Row {
        const char* what;
        // The cues are built by a function because their paths lie in the rig's temporary folder,
        // which doesn't exist until the row runs.
        std::function<std::vector<Cue>(CheckRig&)> cues;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"empty show", [](CheckRig&) { return std::vector<Cue>{}; },
         {"W|Lo show è vuoto|Non ci sono cue da mandare in onda.|-"}},
        {"ready show", [](CheckRig&) { return std::vector<Cue>{cue("1", CueKind::blackout)}; }, {}},
        {"duplicates: top level only, empty numbers too, in first-appearance order",
         [](CheckRig&) {
             Cue comp = cue("9", CueKind::composition);
             // This element repeats number 7 of a top-level cue. No issue is expected for it,
             // because only top-level numbers are counted.
             comp.elements = {cue("7", CueKind::blackout)};
             // The empty number occurs at 0 and 4, and 3 at 1 and 3. Each pair gives one issue,
             // tied to the cue where the number first appears, hence indexes 0 and 1. The empty
             // number leaves two spaces in the title.
             return std::vector<Cue>{cue("", CueKind::blackout), cue("3", CueKind::blackout), cue("7", CueKind::blackout),
                                     cue("3", CueKind::blackout), cue("", CueKind::blackout), comp};
         },
         {"W|Numero  usato 2 volte|I comandi «cue » da MIDI, OSC o iPad non sanno quale scegliere. Usa «Rinumera».|0",
          "W|Numero 3 usato 2 volte|I comandi «cue 3» da MIDI, OSC o iPad non sanno quale scegliere. Usa «Rinumera».|1"}},
        {"media: empty slot, missing, folder, dangling link, present",
         [](CheckRig& r) {
             auto media = [&](const QString& n, std::optional<QString> file) {
                 // With no path the slot counts as empty, which is only a warning. A path that
                 // leads to no file is an error.
                 Cue q = cue(n, CueKind::video, QStringLiteral("M") + n);
                 q.filePath = std::move(file);
                 return q;
             };
             // A sequence may point to a folder, so this cue gives no issue, while video cue 3
             // with the same folder is reported as a missing file.
             Cue seq = cue("6", CueKind::sequence, QStringLiteral("S"));
             seq.filePath = r.path(QStringLiteral("cartella"));
             // Cue 1 comes first in the show but last in the expected list, because its warning
             // follows the errors of cues 2 to 4.
             return std::vector<Cue>{media("1", std::nullopt), media("2", r.path(QStringLiteral("manca.mp4"))),
                                     media("3", r.path(QStringLiteral("cartella"))), media("4", r.path(QStringLiteral("rotto"))),
                                     media("5", r.path(QStringLiteral("clip.mp4"))), seq};
         },
         {"E|Cue 2 «M2»: file mancante|{dir}/manca.mp4|1", "E|Cue 3 «M3»: file mancante|{dir}/cartella|2",
          "E|Cue 4 «M4»: file mancante|{dir}/rotto|3", "W|Cue 1 «M1»: riquadro vuoto|Manca il file da mostrare.|0"}},
        {"live and text",
         [](CheckRig&) {
             Cue none = cue("1", CueKind::live), gone = cue("2", CueKind::live), ok = cue("3", CueKind::live);
             // The fake service offers only cam1. An id it doesn't list is a warning, as the
             // camera may just be unplugged, whereas a cue with no id at all is an error.
             gone.liveSourceID = QStringLiteral("cam9");
             ok.liveSourceID = QStringLiteral("cam1");
             Cue blank = cue("4", CueKind::text), noStyle = cue("5", CueKind::text), full = cue("6", CueKind::text);
             blank.text = TextStyle();
             // Spaces, tabs and line breaks alone count as empty text.
             blank.text->content = QStringLiteral(" \n\t \n");
             // A default TextStyle gives no issue, so cue 6 shows that its content isn't blank.
             // Cue 5 has no style at all and is treated like blank text.
             full.text = TextStyle();
             noStyle.text.reset();
             return std::vector<Cue>{none, gone, ok, blank, noStyle, full};
         },
         {"E|Cue 1 «X»: nessun ingresso scelto|Scegli la telecamera o la scheda di acquisizione.|0",
          "W|Cue 2 «X»: ingresso non collegato|La telecamera o la scheda di acquisizione non è disponibile ora.|1",
          "W|Cue 4 «X»: testo vuoto|Sullo schermo non apparirà nulla.|3",
          "W|Cue 5 «X»: testo vuoto|Sullo schermo non apparirà nulla.|4"}},
        {"elements carry the top-level number and id, recursively; follow targets only top level",
         [](CheckRig&) {
             Cue inner = cue("", CueKind::composition, QStringLiteral("Dentro"));
             // Two levels down, this video is still reported under cue 5 and index 0. Its own
             // number "x" and the name of the inner composition don't appear.
             inner.elements = {cue("x", CueKind::video, QStringLiteral("Fondo"))};
             Cue comp = cue("5", CueKind::composition, QStringLiteral("Comp"));
             comp.elements = {cue("y", CueKind::video, QStringLiteral("Video")), inner};
             Cue empty = cue("6", CueKind::composition, QStringLiteral("Vuota"));
             Cue self = cue("7", CueKind::blackout), toElement = cue("8", CueKind::blackout);
             // A cue that follows itself gives no issue, since its id is found among the top-level
             // cues.
             self.followCueID = self.id;
             // The id exists in the show, but only inside a composition, so the target is reported
             // as gone.
             toElement.followCueID = comp.elements[0].id;
             return std::vector<Cue>{comp, empty, self, toElement};
         },
         {"W|Cue 5, elemento «Video»: riquadro vuoto|Manca il file da mostrare.|0",
          "W|Cue 5, elemento «Fondo»: riquadro vuoto|Manca il file da mostrare.|0",
          "W|Cue 6 «Vuota»: composizione vuota|Non contiene elementi.|1",
          "W|Cue 8 «X»: segue un cue che non c'è più|Il cue collegato è stato eliminato.|3"}},
        {"boards",
         [](CheckRig& r) {
             Cue bare = cue("1", CueKind::board, QStringLiteral("Vuoto"));
             bare.board = BoardSpec();
             bare.board->prizes.clear();
             Cue undrawn = bare;
             // The copy needs its own id: with a shared one, lines() would give index 1 for the
             // issues of both boards.
             undrawn.id = QUuid::createUuid();
             undrawn.number = QStringLiteral("2");
             undrawn.board->reveal = true;
             // One box without a prize means the draw hasn't been made. Together with reveal this
             // adds a second error to the one for the empty prize list.
             undrawn.board->boxes = {std::nullopt};
             Cue started = cue("3", CueKind::board, QStringLiteral("Gioco"));
             started.board = BoardSpec();
             // A has a real file and E has no sound, so neither is reported. The folder, the
             // dangling link and the absent file of B, C and D each give a warning.
             started.board->prizes = {prize("A", r.path(QStringLiteral("clip.mp4"))), prize("B", r.path(QStringLiteral("cartella"))),
                                      prize("C", r.path(QStringLiteral("rotto"))), prize("D", r.path(QStringLiteral("manca.wav"))), prize("E")};
             // Two history entries give the 2 in the note. The note comes after the sound warnings
             // of the same cue.
             started.board->history = {{started.board->prizes[0].id, std::nullopt}, {started.board->prizes[1].id, 2}};
             Cue noBoard = cue("4", CueKind::board, QStringLiteral("Default"));
             // A board cue without a spec gives no issue, unlike one whose spec has an empty prize
             // list.
             noBoard.board.reset();
             return std::vector<Cue>{bare, undrawn, started, noBoard};
         },
         {"E|Cue 1 «Vuoto»: nessun premio|Aggiungi i premi nelle proprietà del tabellone.|0",
          "E|Cue 2 «Vuoto»: nessun premio|Aggiungi i premi nelle proprietà del tabellone.|1",
          "E|Cue 2 «Vuoto»: pacchi da sorteggiare|Con la rivelazione dei pacchi, prima sorteggiali (consolle del tabellone).|1",
          "W|Cue 3 «Gioco»: suono del premio «B» mancante|{dir}/cartella|2",
          "W|Cue 3 «Gioco»: suono del premio «C» mancante|{dir}/rotto|2",
          "W|Cue 3 «Gioco»: suono del premio «D» mancante|{dir}/manca.wav|2",
          "I|Cue 3 «Gioco»: gioco già iniziato|2 premi già eliminati. Per ripartire: «Ricomincia il gioco».|2"}},
    };
    for (const auto& row : rows) {
        // A new rig for each row keeps cues and files of one row from affecting the next.
        CheckRig r;
        r.show(row.cues(r));
        std::vector<std::string> expected;
        for (std::string e : row.expected) {
            // The table can't know the temporary folder's name, so the marker is filled in here.
            // Only its first occurrence in a line is replaced.
            if (auto at = e.find("{dir}"); at != std::string::npos) e.replace(at, 5, r.files.path().toStdString());
            expected.push_back(e);
        }
        EXPECT_EQ(r.lines(), expected) << row.what;
    }
}

// Two engines are in play: the test signal is set on the stage's engine, which the check was
// given, and the rest on r.rig.engine, which belongs to the controller.
TEST(ShowCheck, WorldRulesOutputsAudioMastersSignalAndUnsaved) {
    StageRig stage;
    CheckRig r(stage.engine.get());
    r.show({cue("1", CueKind::blackout)});
    OutputConfig windowedGone(QStringLiteral("A")), gone(QStringLiteral("B")), unnamed(QStringLiteral("C")),
        onMain(QStringLiteral("D")), fine(QStringLiteral("E"));
    // Windowed mode takes precedence over the missing display 99: A gets only the note about the
    // window, while B with the same display is an error.
    windowedGone.windowed = true;
    windowedGone.displayID = 99;
    gone.displayID = 99;
    // The detail of the issue starts with the remembered display name. Output C has none and gets
    // the text for no display chosen.
    gone.displayName = QStringLiteral("Proiettore sala");
    onMain.displayID = 1;
    fine.displayID = 2;
    r.rig.engine.setOutputs({windowedGone, gone, unnamed, onMain, fine});
    r.c().setOutputVisible(false);
    r.rig.audio.set({{QStringLiteral("usb"), QStringLiteral("USB"), 2}});
    r.rig.engine.setAudioDeviceUID(QStringLiteral("USB"));  // exact text only
    // This is below the limit of 0.05 but gives no issue yet, because the show holds only a
    // blackout cue.
    r.rig.engine.setMasterVolume(0.049);
    r.rig.engine.setMasterVideo(0.0);
    stage.engine->setTestSignal(TestSignal{TestSignalPattern::bars, std::nullopt, false});
    r.c().setIsDirty(true);
    // A is the first output, yet its note comes near the end: severity decides first, and within
    // one severity the outputs come before the show-wide issues.
    EXPECT_EQ(r.lines(), (std::vector<std::string>{
                             "E|Uscita «B»: display non collegato|Proiettore sala: finché non torna, l'uscita resta in finestra.|-",
                             "E|Uscita «C»: display non collegato|Nessun display scelto: finché non torna, l'uscita resta in finestra.|-",
                             "E|Scheda audio non collegata|L'uscita audio scelta per lo show non c'è: il suono andrà all'uscita predefinita.|-",
                             "E|Segnale di prova acceso|Le uscite mostrano il pattern di test invece dello show.|-",
                             "W|Uscita «D» sullo schermo della zided|A tutto schermo coprirà l'interfaccia di KIVO Zevor.|-",
                             "W|Uscite spente|Il pubblico non vede nulla finché non accendi l'uscita.|-",
                             "W|Master video a zero|Le uscite resteranno nere.|-",
                             "I|Uscita «A» in finestra|Non è a tutto schermo su un proiettore.|-",
                             "I|Modifiche non salvate|Salva lo show prima di andare in scena.|-"}));

    // The volume counts only with a top-level video cue, and strictly below 0.05.
    Cue comp = cue("2", CueKind::composition);
    Cue video = cue("v", CueKind::video);
    video.filePath = r.path(QStringLiteral("clip.mp4"));
    comp.elements = {video};
    // These calls undo the problems set above, apart from the master volume, which stays at 0.049
    // for the next checks. The show() call clears the unsaved flag.
    r.rig.engine.setOutputs({fine});
    r.c().setOutputVisible(true);
    r.rig.engine.setAudioDeviceUID(QStringLiteral("usb"));
    r.rig.engine.setMasterVideo(1);
    stage.engine->setTestSignal(std::nullopt);
    // The only video sits inside a composition, so the low volume isn't reported.
    r.show({comp});
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    Cue top = video;
    // The copy gets number 3, distinct from the composition's 2, so no duplicate warning joins the
    // expected one.
    top.number = QStringLiteral("3");
    r.show({comp, top});
    EXPECT_EQ(r.lines(), std::vector<std::string>{"W|Volume generale a zero|I video saranno muti.|-"});
    // Exactly 0.05 is no longer too low.
    r.rig.engine.setMasterVolume(0.05);
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
}

TEST(ShowCheck, EveryRunGivesNewIds) {
    CheckRig r;
    // An empty show gives exactly one issue, which makes it the shortest way to compare the same
    // issue from two runs.
    r.show({});
    const auto a = r.check.run(r.c()), b = r.check.run(r.c());
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_FALSE(a[0].id.isNull());
    EXPECT_NE(a[0].id, b[0].id);
}
