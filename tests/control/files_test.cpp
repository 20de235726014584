// Show files: opening and applying, relinking, output matching, saving, a new
// show, the questions before dropping or quitting, a show from a principal.
#include "ControllerRig.h"

#include "platform/Alerts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Adds to the shared rig what these tests need: a controller whose file work goes to a runner the
// test picks, a record of the commands it sends, and helpers that put files below the rig's
// folder.
struct FileRig : Rig {
    WorkRunner* showFiles = nullptr;  // none: at once

    // A test that wants a runner sets showFiles before this call, since the pointer is read just
    // once, while the controller is built. Left null, opening and saving finish inside the call,
    // so most tests can check the outcome on the next line.
    ShowController& start() {
        auto s = services();
        if (showFiles) s.showFiles = showFiles;
        controller = std::make_unique<ShowController>(s);
        controller->onCommand = [this](const ShowCommand& c) { sent.push_back(c); };
        return *controller;
    }

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // ShowFile::write gives back an error or nothing, so an empty optional is success. The show
    // goes to disk without the controller, which leaves its dirty flag, file path and log
    // untouched.
    QString writeShow(const QString& name, const ShowFile& f) {
        const QString p = path(name);
        EXPECT_FALSE(f.write(p).has_value());
        return p;
    }

    // Creates the parent folders too, so a test can name a file in a subfolder and afterwards
    // write its show beside it. The ASSERT leaves just this helper when it fails; the test that
    // called it goes on.
    void touch(const QString& p) {
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

ShowFile showWith(std::vector<Cue> cues) {
    ShowFile f;
    f.name = QStringLiteral("Prova");
    f.cues = std::move(cues);
    return f;
}

// The path is stored as given and need not exist, which is how the tests make missing media. The
// number defaults to 1, so lists of several cues pass their own.
Cue media(CueKind kind, const QString& path, const QString& number = QStringLiteral("1")) {
    Cue c = Rig::cue(number, kind);
    c.filePath = path;
    return c;
}

// Both sides of a comparison go through the same reading and writing, so differences in layout or
// in spelled-out defaults between a hand-made file and a saved one do not count.
Json canon(const QString& path) { return ShowFile::read(path).toJson(); }

// A thread of its own for show files, as the application has.
WorkRunner& showThread() {
    static WorkPool* pool = new WorkPool(QStringLiteral("test-shows"), 1);
    return *pool;
}

// Runs the main loop until `ready` holds or a generous deadline passes.
bool waitFor(const std::function<bool()>& ready) {
    // The limit is in milliseconds, so 20 seconds. Outcomes from a worker reach the main thread
    // through its event loop, and without these passes they would not arrive. Each pass returns as
    // soon as no event is pending, so this polls rather than sleeps.
    QDeadlineTimer deadline(20'000);
    while (!ready() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition met in the very last pass still counts as
    // success.
    return ready();
}

}  // namespace

TEST(ShowFiles, FixtureOpensPlaysAndSavesBackEqual) {
    FileRig r;
    // Displays are set before the show opens, because opening matches outputs to what is
    // connected. With this one present the first output keeps its settings, and just the second
    // has to fall back to a window.
    r.displays.set({ScreenInfo{3735928559u, QStringLiteral("HDMI-1"), QSize(1920, 1080), false}});
    auto& c = r.start();
    const QString fixture = QStringLiteral(ZEVOR_SOURCE_DIR "/tests/model/data/full_show.json");
    c.open(fixture);
    // A message alone is no failure here: opening also warns about missing media. Just the text
    // that begins with "Impossibile" says the show was not opened.
    ASSERT_FALSE(c.message() && c.message()->startsWith(QStringLiteral("Impossibile")));
    EXPECT_FALSE(c.isDirty());
    EXPECT_EQ(c.selection(), c.cues().front().id);
    c.go();
    EXPECT_FALSE(c.engine().clipStates().empty());
    const QString saved = r.path(QStringLiteral("salvato.json"));
    ASSERT_TRUE(c.write(saved));

    Json expected = canon(fixture);
    // The second output has no display here: it opens in a window.
    expected["outputs"][1]["windowed"] = true;
    // Saving renames the show after its file, so salvato.json carries the name "salvato" whatever
    // the fixture was called.
    expected["name"] = "salvato";
    const Json got = canon(saved);
    for (auto& [key, value] : expected.items()) {
        if (key == "cues") continue;
        EXPECT_EQ(got[key].dump(1), value.dump(1)) << key;
    }
    // The loops below use one index for both lists, so the test stops here if the lengths differ.
    // Cues are compared in both directions: first that none gained a key other than gridColumn,
    // then that each expected value is unchanged.
    ASSERT_EQ(got["cues"].size(), expected["cues"].size());
    for (size_t i = 0; i < expected["cues"].size(); ++i)
        for (auto& [key, value] : got["cues"][i].items())
            // Grid play is on in the fixture: cues without a column get one.
            EXPECT_TRUE(expected["cues"][i].contains(key) || key == "gridColumn") << "cue " << i << " gained " << key;
    for (size_t i = 0; i < expected["cues"].size(); ++i)
        for (auto& [key, value] : expected["cues"][i].items())
            EXPECT_EQ(got["cues"][i][key].dump(), value.dump()) << "cue " << i << " " << key;
    // The loop over the top-level keys walks the expected ones, so a key that the save added would
    // slip past it. Equal sizes rule that out.
    EXPECT_EQ(got.size(), expected.size());
}

TEST(ShowFiles, OpeningKeepsStoredTimesAndTheSaveWritesThemBack) {
    FileRig r;
    auto& c = r.start();
    // Each value lies outside what playback would use: a pre-wait over a day, negative times, and
    // a huge duration inside a composition. Opening must not clamp them, or a later save would
    // silently change the operator's file.
    Cue waits = Rig::cue(QStringLiteral("1"));
    waits.preWait = 100000;  // beyond a day
    Cue odd = Rig::cue(QStringLiteral("2"), CueKind::sequence);
    odd.mediaDuration = -5;
    odd.preWait = -1;
    Cue inside = Rig::cue(QStringLiteral("e"), CueKind::video);
    inside.mediaDuration = 1e9;
    Cue comp = Rig::cue(QStringLiteral("3"), CueKind::composition);
    comp.elements = {inside};
    const QString original = r.writeShow(QStringLiteral("tempi.json"), showWith({waits, odd, comp}));
    c.open(original);
    ASSERT_EQ(c.cues().size(), 3u);
    EXPECT_EQ(r.at(0).preWait, 100000);
    EXPECT_EQ(r.at(1).mediaDuration, -5);
    EXPECT_EQ(r.at(1).preWait, -1);
    EXPECT_EQ(r.at(2).elements[0].mediaDuration, 1e9);
    EXPECT_FALSE(c.isDirty());
    const QString saved = r.path(QStringLiteral("copia.json"));
    ASSERT_TRUE(c.write(saved));
    const Json back = ShowFile::read(saved).toJson();
    const Json before = ShowFile::read(original).toJson();
    // Just the cues are compared, since the name differs by rule: the copy is called "copia" after
    // its file.
    EXPECT_EQ(back["cues"].dump(), before["cues"].dump());
    // Used, the pre-wait is still held to a day.
    c.go();
    EXPECT_TRUE(c.engine().clipStates().empty());
    // The stored pre-wait is 100000 seconds, 13600 more than the 86400 of a day. Advancing by the
    // longest allowed time is enough to start the clip, which shows that the limit applies at GO
    // and not to the stored value.
    r.time.advance(ShowController::kLongestTime);
    ASSERT_EQ(c.engine().clipStates().size(), 1u);
    EXPECT_EQ(c.engine().clipStates()[0].cue.id, r.at(0).id);
}

TEST(ShowFiles, UnreadableFilesLeaveTheShowAndTheAirAlone) {
    FileRig r;
    auto& c = r.start();
    {
        ShowController::MirrorScope quiet(c);
        c.setCues({Rig::cue("1")});
        c.setSelection(r.at(0).id);
    }
    c.go();
    // Forgets what the set-up and GO sent, so the check at the end of the test covers the refused
    // openings alone.
    r.forget();
    QFile bad(r.path(QStringLiteral("rotto.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The text stops inside the cue list, with array and object still open, so it cannot be
    // parsed.
    bad.write("{\"format\": \"Vostrane\", \"cues\": [");
    bad.close();
    const QString fifo = r.path(QStringLiteral("tubo.json"));
    // No process holds the writing end of this pipe, so a plain blocking open for reading would
    // wait without end and hang the test.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    for (const QString& p : {bad.fileName(), fifo, r.path(QStringLiteral("manca.json"))}) {
        // Cleared before each file, so the message checked below comes from this opening and not
        // from the one before.
        c.setMessage(std::nullopt);
        c.open(p);  // a pipe must not block: it is refused before it is opened
        ASSERT_TRUE(c.message()) << p.toStdString();
        EXPECT_TRUE(c.message()->startsWith(QStringLiteral("Impossibile aprire lo show: "))) << c.message()->toStdString();
        EXPECT_EQ(c.cues().size(), 1u);
        EXPECT_FALSE(c.fileURL());
        EXPECT_EQ(c.engine().clipStates().size(), 1u);
    }
    EXPECT_TRUE(r.sent.empty());
}

TEST(ShowFiles, MissingMediaBesideTheShowIsRelinkedAtAnyDepth) {
    FileRig r;
    auto& c = r.start();
    r.touch(r.path(QStringLiteral("show/clip.mov")));
    r.touch(r.path(QStringLiteral("show/foto.png")));
    // Two compositions deep: the image is element 0 of the inner one, which is element 0 of the
    // outer one. Relinking that looked just at the top level or one level down would leave its old
    // path in place.
    Cue inner = Rig::cue("", CueKind::composition);
    inner.elements = {media(CueKind::image, QStringLiteral("/altrove/foto.png"))};
    Cue outer = Rig::cue("2", CueKind::composition);
    outer.elements = {inner};
    Cue seq = media(CueKind::sequence, QStringLiteral("/altrove/clip.mov"), QStringLiteral("3"));
    const QString show = r.writeShow(QStringLiteral("show/prova.json"),
                                     showWith({media(CueKind::video, QStringLiteral("/vecchio/clip.mov")), outer, seq}));
    c.open(show);
    EXPECT_EQ(*r.at(0).filePath, r.path(QStringLiteral("show/clip.mov")));
    EXPECT_EQ(*r.at(1).elements[0].elements[0].filePath, r.path(QStringLiteral("show/foto.png")));
    // Sequences are never relinked: the folder stays missing.
    EXPECT_EQ(*r.at(2).filePath, QStringLiteral("/altrove/clip.mov"));
    // Of the three cues, the video and the nested image found their files beside the show. The
    // sequence is the one left to count.
    EXPECT_EQ(c.message(), QStringLiteral("Attenzione: 1 cue con media mancante."));
    EXPECT_EQ(r.settings.text(QLatin1String(settingKeys::lastShowPath)), show);
    EXPECT_EQ(r.logTexts(QStringLiteral("Show")).back(), QStringLiteral("Aperto: prova.json · 3 cue"));
    EXPECT_EQ(r.automation.calls.back(), "showOpened");
    // Opening stops what is on air and moves the standby, as the operator's
    // commands do; no master level travels with it.
    ASSERT_EQ(r.sent.size(), 2u);
    EXPECT_EQ(r.sent[0].action, ShowCommand::Action::stopAll);
    EXPECT_EQ(r.sent[1].action, ShowCommand::Action::standby);
}

TEST(ShowFiles, OutputsFindTheirDisplaysByIdThenNameThenTheCurrentFirst) {
    FileRig r;
    r.displays.set({ScreenInfo{1, QStringLiteral("HDMI-1"), QSize(1920, 1080), true},
                    ScreenInfo{2, QStringLiteral("DP-1"), QSize(1920, 1080), false}});
    auto& c = r.start();
    {
        // Puts the current first output on display 1 before any show is opened. This is the
        // display the matching can fall back to when a file's first output names one that is not
        // connected.
        auto outs = r.engine.outputs();
        outs.front().displayID = 1;
        outs.front().displayName = QStringLiteral("HDMI-1");
        outs.front().windowed = false;
        r.engine.setOutputs(outs);
    }
    auto output = [](std::optional<uint32_t> id, std::optional<QString> name = std::nullopt, bool windowed = false) {
        OutputConfig o;
        o.displayID = id;
        o.displayName = name;
        o.windowed = windowed;
        return o;
    };
    struct Row {
        const char* what;
        std::vector<OutputConfig> outputs;
        size_t index;
        std::optional<uint32_t> id;
        bool windowed;
    };
    // The rows share one controller, so each starts from the outputs the previous one left, and
    // their order matters. Row one moves the first output to display 2, row two brings it back to
    // 1, and row three expects that 1 in place of the unknown 99.
    const std::vector<Row> rows = {
        {"connected id stays", {output(2, QStringLiteral("vecchio"), false)}, 0, 2, false},
        {"gone id, known name", {output(1, QStringLiteral("HDMI-1")), output(99, QStringLiteral("DP-1"), false)}, 1, 2, false},
        {"first, unknown, full screen: current first's display", {output(99, QStringLiteral("X"), false)}, 0, 1, false},
        {"first, unknown, windowed stays windowed", {output(99, QStringLiteral("X"), true)}, 0, 99, true},
        {"second, unknown: windowed", {output(2, QStringLiteral("DP-1")), output(99, QStringLiteral("X"), false)}, 1, 99, true},
    };
    for (const auto& row : rows) {
        ShowFile f = showWith({});
        f.outputs = row.outputs;
        c.open(r.writeShow(QStringLiteral("uscite.json"), f));
        const auto& got = c.engine().outputs().at(row.index);
        EXPECT_EQ(got.displayID, row.id) << row.what;
        EXPECT_EQ(got.windowed, row.windowed) << row.what;
    }
}

TEST(ShowFiles, OlderFileWithoutOutputsKeepsTheFirstOutputWithItsMapping) {
    FileRig r;
    auto& c = r.start();
    // The first output gets a name, a half-width region and a moved corner, and a second one
    // follows. Opening a file without outputs then shows which of these survive: identity and name
    // stay, region and mapping are replaced, and the second output goes.
    OutputConfig first = r.engine.outputs().front();
    first.name = QStringLiteral("Proiettore");
    first.region = {0.5, 0, 0.5, 1};
    first.mapping.corners[0] = {0.3, 0.3};
    OutputConfig second;
    r.engine.setOutputs({first, second});
    ControlMonitor m;
    c.setMonitors({m});

    ShowFile legacy = showWith({});
    OutputMapping old;
    old.corners[1] = {0.9, 0.1};
    // Written by hand: the single mapping is only ever read.
    Json j = legacy.toJson();
    j["mapping"] = old.toJson();
    const QString oldFile = r.path(QStringLiteral("vecchio.json"));
    {
        QFile f(oldFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(j.dump()));
    }
    c.open(oldFile);
    ASSERT_EQ(c.engine().outputs().size(), 1u);
    const auto& got = c.engine().outputs().front();
    EXPECT_EQ(got.id, first.id);
    EXPECT_EQ(got.name, QStringLiteral("Proiettore"));
    EXPECT_EQ(got.region, NormRect::full());
    EXPECT_EQ(got.mapping, old);
    EXPECT_EQ(c.monitors().size(), 1u);  // no "monitors": the open ones stay
    EXPECT_EQ(c.engine().layout(), ScreenLayout{});

    ShowFile none = showWith({});
    // An empty list differs from an absent one. The file before had no monitors entry and left the
    // open monitor alone; this one says there are none, so it closes it.
    none.monitors = std::vector<ControlMonitor>{};
    c.open(r.writeShow(QStringLiteral("senza.json"), none));
    // This file has neither outputs nor a single mapping, so the mapping returns to the default.
    // The corner at 0.9, 0.1 taken from the previous file must not carry over.
    EXPECT_EQ(c.engine().outputs().front().mapping, OutputMapping{});
    EXPECT_TRUE(c.monitors().empty());
    EXPECT_TRUE(c.gridEmptyStops());
    EXPECT_FALSE(c.gridPlay());
}

TEST(ShowFiles, SnapshotLeavesDefaultsOut) {
    FileRig r;
    auto& c = r.start();
    auto keys = [&] {
        QStringList k;
        // Held in a local because items() refers to the object it was called on. Called on the
        // temporary returned by toJson, it would leave the loop walking a destroyed object.
        const Json json = c.currentShowFile().toJson();
        for (auto& [key, v] : json.items()) k << QString::fromStdString(key);
        k.sort();
        return k.join(QLatin1Char(','));
    };
    // These seven keys are written even for an untouched show. A field that turns up here without
    // having been set would be a default that leaked into the file.
    EXPECT_EQ(keys(), QStringLiteral("cues,format,layout,masterVolume,name,outputs,version"));
    // So near to full level that a loose comparison might take it for a default and leave it out.
    // The snapshot must hold exactly this value.
    c.setMasterVideo(0.999);
    c.setGridPlay(true);
    c.setGridEmptyStops(false);
    ShowSchedule s;
    s.idleMinutes = 6;
    c.setSchedule(s);
    const ShowFile f = c.currentShowFile();
    EXPECT_EQ(f.masterVideo, 0.999);
    EXPECT_EQ(f.gridPlay, true);
    EXPECT_EQ(f.gridEmptyStops, false);
    EXPECT_EQ(f.schedule, s);
    EXPECT_EQ(f.name, QStringLiteral("Senza titolo"));
    EXPECT_EQ(c.currentShowFile(QStringLiteral("Altro")).name, QStringLiteral("Altro"));
}

TEST(ShowFiles, SavingNamesTheShowAfterTheFileAndAFailureKeepsTheEdit) {
    FileRig r;
    auto& c = r.start();
    {
        ShowController::MirrorScope quiet(c);
        c.setCues({Rig::cue("1")});
    }
    ASSERT_TRUE(c.isDirty());
    const QString good = r.path(QStringLiteral("Prova.json"));
    ASSERT_TRUE(c.write(good));
    EXPECT_EQ(c.showName(), QStringLiteral("Prova"));
    EXPECT_EQ(c.fileURL(), good);
    EXPECT_FALSE(c.isDirty());
    EXPECT_EQ(r.settings.text(QLatin1String(settingKeys::lastShowPath)), good);
    EXPECT_EQ(r.logTexts(QStringLiteral("Show")).back(), QStringLiteral("Salvato: Prova.json"));
    // Read in a lambda so the file is closed again before the next save. The bytes are compared
    // after the failed write to show that it left the last good file alone.
    const QByteArray before = [&] { QFile f(good); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    {
        // A second edit after the save makes the show dirty again, which gives the failed write
        // below an edit to keep.
        ShowController::MirrorScope quiet(c);
        c.setCues({Rig::cue("1"), Rig::cue("2")});
    }
    // The target is a folder: nothing can replace it.
    const QString blocked = r.path(QStringLiteral("cartella.json"));
    QDir().mkpath(blocked);
    EXPECT_FALSE(c.write(blocked));
    EXPECT_TRUE(c.message()->startsWith(QStringLiteral("Salvataggio non riuscito: ")));
    EXPECT_TRUE(c.isDirty());
    EXPECT_EQ(c.fileURL(), good);
    EXPECT_EQ(c.showName(), QStringLiteral("Prova"));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST(ShowFiles, ConfirmDiscardFollowsTheAnswers) {
    struct Row {
        const char* what;
        bool dirty;
        bool cues;
        std::optional<int> answer;  // none: not asked
        bool saved;                 // a file to save into
        std::optional<QString> panel;
        bool result;
        bool dirtyAfter;
    };
    // Answers are positions in the button row: 0 is Salva, 1 is Annulla, 2 is Non salvare. In the
    // last row the operator picks Salva and a path in a folder that does not exist; the write
    // fails, so the result is false and the show stays edited.
    const std::vector<Row> rows = {
        {"clean", false, true, std::nullopt, false, std::nullopt, true, false},
        {"edited, empty list: still asked", true, false, 2, false, std::nullopt, true, true},
        {"Annulla", true, true, 1, false, std::nullopt, false, true},
        {"Non salvare", true, true, 2, false, std::nullopt, true, true},
        {"Salva into its file", true, true, 0, true, std::nullopt, true, false},
        {"Salva, panel cancelled", true, false, 0, false, std::nullopt, false, true},
        {"Salva, panel path", true, true, 0, false, QStringLiteral("nuovo.json"), true, false},
        {"Salva, file gone", true, true, 0, false, QStringLiteral("manca/x.json"), false, true},
    };
    for (const auto& row : rows) {
        FileRig r;
        auto& c = r.start();
        if (row.cues) {
            ShowController::MirrorScope quiet(c);
            c.setCues({Rig::cue("1")});
        }
        if (row.saved) {
            // Has to come before the dirty flag is set from the row, since a successful write
            // clears it.
            ASSERT_TRUE(c.write(r.path(QStringLiteral("mio.json"))));
        }
        // Gives a show without cues something to lose, as a change of layout is an edit too. An
        // empty cue list must not be taken as nothing to save.
        if (!row.cues) c.updateLayout([](ScreenLayout& l) { l.canvasWidth = 3840; });
        c.setIsDirty(row.dirty);
        if (row.answer) r.alerts.queueAnswer(*row.answer);
        // Without a queued path the save panel counts as cancelled, which is what the row named
        // for it relies on.
        if (row.panel) r.panels.queuePaths({r.path(*row.panel)});
        // This rig has no runner, so the write is over before confirmDiscard returns and its
        // result can already be true after Salva. With a runner it returns false first and reports
        // through a callback.
        EXPECT_EQ(c.confirmDiscard(), row.result) << row.what;
        EXPECT_EQ(r.alerts.asked().size(), row.answer ? 1u : 0u) << row.what;
        EXPECT_EQ(c.isDirty(), row.dirtyAfter) << row.what;
        if (row.answer) {
            EXPECT_EQ(r.alerts.asked()[0].title, QStringLiteral("Salvare le modifiche allo show?"));
            EXPECT_EQ(r.alerts.asked()[0].buttons,
                      QStringList({QStringLiteral("Salva"), QStringLiteral("Annulla"), QStringLiteral("Non salvare")}));
        }
    }
}

TEST(ShowFiles, QuittingAsksOnlyInLiveMode) {
    FileRig r;
    auto& c = r.start();
    EXPECT_TRUE(c.confirmQuitWhileLive());
    c.setWorkMode(WorkMode::live);
    r.alerts.queueAnswer(0);
    EXPECT_FALSE(c.confirmQuitWhileLive());
    r.alerts.queueAnswer(1);
    EXPECT_TRUE(c.confirmQuitWhileLive());
    // Three calls but two questions: the first one, made before live mode, went through without
    // asking.
    EXPECT_EQ(r.alerts.asked().size(), 2u);
    EXPECT_EQ(r.alerts.asked()[0].buttons, QStringList({QStringLiteral("Annulla"), QStringLiteral("Esci")}));
}

TEST(ShowFiles, NewShowKeepsTheFirstOutputsDisplayAndDropsTheRest) {
    FileRig r;
    auto& c = r.start();
    OutputConfig first = r.engine.outputs().front();
    // Display and flip belong to the projector in the room and survive a new show. Region and
    // mapping belong to the old show's picture and are set here so that their reset can be seen.
    first.displayID = 7;
    first.flipH = true;
    first.region = {0.5, 0, 0.5, 1};
    first.mapping.corners[2] = {0.8, 0.8};
    r.engine.setOutputs({first, OutputConfig{}});
    c.addStageScreen(QStringLiteral("Centrale"), 1, ShowController::Combine::horizontal, 0);
    {
        ShowController::MirrorScope quiet(c);
        c.setCues({Rig::cue("1")});
    }
    // A clean show raises no question about saving, so no answer has to be queued.
    c.setIsDirty(false);
    c.newShow();
    ASSERT_EQ(c.engine().outputs().size(), 1u);
    const auto& got = c.engine().outputs().front();
    EXPECT_EQ(got.id, first.id);
    EXPECT_EQ(got.name, QStringLiteral("Uscita 1"));
    EXPECT_EQ(got.displayID, 7u);
    EXPECT_TRUE(got.flipH);
    EXPECT_EQ(got.region, NormRect::full());
    EXPECT_EQ(got.mapping, OutputMapping{});
    EXPECT_EQ(c.engine().layout(), ScreenLayout{});
    EXPECT_TRUE(c.cues().empty());
    EXPECT_EQ(c.showName(), QStringLiteral("Senza titolo"));
    EXPECT_FALSE(c.isDirty());
}

TEST(ShowFiles, ShowFromAPrincipalKeepsThisMachinesSetupAndStaysClean) {
    FileRig r;
    r.displays.set({ScreenInfo{5, QStringLiteral("HDMI-1"), QSize(1920, 1080), false}});
    auto& c = r.start();
    {
        auto outs = r.engine.outputs();
        outs.front().displayID = 5;
        outs.front().displayName = QStringLiteral("HDMI-1");
        outs.front().windowed = false;
        r.engine.setOutputs(outs);
    }
    r.engine.setAudioDeviceUID(QStringLiteral("qui"));
    ControlMonitor mine;
    c.setMonitors({mine});
    r.touch(r.path(QStringLiteral("ricevuti/clip.mov")));
    // Has the same name as the second cue's media. Relinking that checked just for existence would
    // hand this pipe to the player.
    const QString fifo = r.path(QStringLiteral("ricevuti/tubo.mov"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    ShowFile f = showWith({media(CueKind::video, QStringLiteral("/altrove/clip.mov"), QStringLiteral("1")),
                           media(CueKind::video, QStringLiteral("/altrove/tubo.mov"), QStringLiteral("2"))});
    OutputConfig theirs;
    theirs.displayID = 42;
    theirs.displayName = QStringLiteral("Loro");
    OutputConfig extra;
    extra.displayID = 43;
    f.outputs = std::vector<OutputConfig>{theirs, extra};
    f.audioDeviceUID = QStringLiteral("loro");
    // In a file opened by the operator this empty list would close the monitors. In a received
    // show it must be ignored, as the audio device and the first output's display 42 are, because
    // they describe the other machine.
    f.monitors = std::vector<ControlMonitor>{};
    const QString folder = r.path(QStringLiteral("ricevuti"));
    // Answers with a path for any name and does not look whether a file is there, so refusing the
    // pipe is left to the controller.
    const ShowController::Relink relink = [folder](const QString& name) -> std::optional<QString> {
        return folder + QLatin1Char('/') + name;
    };
    const QUuid remote = QUuid::createUuid();
    c.applyFromPrincipal(f, f.cues[1].id, relink, true, {remote}, nullptr);

    // Applying a received show must not send commands of its own, unlike opening a file, which
    // sends a stop and a standby.
    EXPECT_TRUE(r.sent.empty());
    EXPECT_EQ(c.engine().outputs()[0].displayID, 5u);
    EXPECT_FALSE(c.engine().outputs()[0].windowed);
    EXPECT_TRUE(c.engine().outputs()[1].windowed);  // no display of its own here
    EXPECT_EQ(c.engine().audioDeviceUID(), QStringLiteral("qui"));
    EXPECT_EQ(c.monitors(), std::vector<ControlMonitor>{mine});
    EXPECT_EQ(c.remoteOutputIDs(), std::set<QUuid>{remote});
    EXPECT_FALSE(c.fileURL());
    EXPECT_FALSE(c.isDirty());
    EXPECT_EQ(c.selection(), f.cues[1].id);
    EXPECT_EQ(*r.at(0).filePath, folder + QStringLiteral("/clip.mov"));
    // Relinking hands on regular files only, never a pipe of the same name.
    EXPECT_EQ(*r.at(1).filePath, QStringLiteral("/altrove/tubo.mov"));
}

// Opening and saving read and write on a worker; the main thread only applies
// the outcome, on a later turn of its loop.
TEST(ShowFiles, OpeningAndSavingRunOffTheMainThread) {
    FileRig r;
    r.showFiles = &showThread();
    auto& c = r.start();
    const QString first = r.writeShow(QStringLiteral("primo.json"), showWith({Rig::cue("1"), Rig::cue("2")}));
    const QString second = r.writeShow(QStringLiteral("secondo.json"), showWith({Rig::cue("7")}));

    std::vector<bool> outcomes;
    c.open(first, [&](bool opened) { outcomes.push_back(opened); });
    // Holds even if the worker has already finished reading: the outcome is applied on the main
    // thread, whose loop has not run since the call.
    EXPECT_TRUE(c.cues().empty());  // nothing applied yet
    // A later open takes over from one still being read.
    c.open(second, [&](bool opened) { outcomes.push_back(opened); });
    ASSERT_TRUE(waitFor([&] { return outcomes.size() == 2; }));
    // Both callbacks run, so a caller waiting on the first open is not left hanging. The overtaken
    // one hears false although its file was readable.
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
    ASSERT_EQ(c.cues().size(), 1u);
    EXPECT_EQ(c.cues()[0].number, QStringLiteral("7"));
    EXPECT_EQ(c.fileURL(), second);
    EXPECT_FALSE(c.isDirty());

    // An edit made while the file is written is not in it: the show stays edited.
    {
        ShowController::MirrorScope quiet(c);
        c.setCues({Rig::cue("8")});
    }
    c.setIsDirty(true);
    std::optional<bool> saved;
    const QString copy = r.path(QStringLiteral("copia.json"));
    // With a runner, true means that the write was taken on, not that it worked. The outcome comes
    // through the callback, which cannot have run yet on the next line.
    ASSERT_TRUE(c.write(copy, [&](bool ok) { saved = ok; }));
    EXPECT_FALSE(saved);
    // The flag is already true, yet this stands for an edit made during the write. The controller
    // has to notice it as such: finishing the save by simply clearing the flag would lose track of
    // a change that is not in the file.
    c.setIsDirty(true);
    ASSERT_TRUE(waitFor([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    EXPECT_TRUE(c.isDirty());
    EXPECT_EQ(c.fileURL(), copy);
    EXPECT_EQ(ShowFile::read(copy).cues.size(), 1u);

    // Without edits meanwhile it is clean afterwards.
    saved.reset();
    ASSERT_TRUE(c.write(copy, [&](bool ok) { saved = ok; }));
    ASSERT_TRUE(waitFor([&] { return saved.has_value(); }));
    EXPECT_FALSE(c.isDirty());

    // A failed write reports on the main thread and keeps the edit.
    c.setIsDirty(true);
    saved.reset();
    // Still true for a path that cannot be written, since the failure is found on the worker.
    // Without a runner the same call would return false itself.
    ASSERT_TRUE(c.write(r.path(QStringLiteral("manca/x.json")), [&](bool ok) { saved = ok; }));
    ASSERT_TRUE(waitFor([&] { return saved.has_value(); }));
    EXPECT_FALSE(*saved);
    EXPECT_TRUE(c.isDirty());
    ASSERT_TRUE(c.message());
    EXPECT_TRUE(c.message()->startsWith(QStringLiteral("Salvataggio non riuscito: "))) << c.message()->toStdString();
}

// "Salva" pressed while a show is still being read: it waits for the open
// and writes the file being opened, never the previous one and never asking
// where; only an open that failed on a show without a file asks.
TEST(ShowFiles, SaveDuringAnOpenWritesTheOpenedFile) {
    struct Case {
        const char* what;
        bool hadFile;
        bool openFails;
        const char* written;  // the file "Salva" writes
    };
    const Case cases[] = {
        {"new show, opening a file", false, false, "secondo.json"},
        {"a show with its file, opening another", true, false, "secondo.json"},
        {"new show, the open fails", false, true, "scelto.json"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FileRig r;
        r.showFiles = &showThread();
        auto& c = r.start();
        const QString first = r.writeShow(QStringLiteral("primo.json"), showWith({Rig::cue("1")}));
        const QString second = r.writeShow(QStringLiteral("secondo.json"), showWith({Rig::cue("7")}));
        if (k.hadFile) {
            std::optional<bool> opened;
            c.open(first, [&](bool ok) { opened = ok; });
            ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
        }
        const QString chosen = r.path(QStringLiteral("scelto.json"));
        if (k.openFails) r.panels.queuePaths({chosen});
        const QString target = k.openFails ? r.path(QStringLiteral("manca.json")) : second;
        // Remembers how long the log is, so that the search further down looks just at lines added
        // by this open and save.
        const size_t logged = r.logTexts(QStringLiteral("Show")).size();

        std::optional<bool> opened, saved;
        c.open(target, [&](bool ok) { opened = ok; });
        EXPECT_TRUE(c.save([&](bool ok) { saved = ok; }));
        EXPECT_TRUE(r.panels.asked().empty()) << "asked where to save while the show was opening";
        ASSERT_TRUE(waitFor([&] { return saved.has_value(); }));
        EXPECT_TRUE(*saved);
        // The save waits for the open, so once its outcome is known the open's is too and can be
        // read without a wait of its own.
        EXPECT_EQ(*opened, !k.openFails);
        EXPECT_EQ(r.panels.asked().size(), k.openFails ? 1u : 0u);
        std::vector<QString> savedLines;
        const auto log = r.logTexts(QStringLiteral("Show"));
        for (size_t i = logged; i < log.size(); ++i)
            if (log[i].startsWith(QStringLiteral("Salvato:"))) savedLines.push_back(log[i]);
        // Compared as a whole list, so a second save, or one into the previous file, fails here as
        // well as a missing one.
        EXPECT_EQ(savedLines, std::vector<QString>{QStringLiteral("Salvato: ") + QString::fromLatin1(k.written)});
        EXPECT_EQ(c.fileURL(), r.path(QString::fromLatin1(k.written)));
        if (!k.openFails) EXPECT_EQ(ShowFile::read(second).cues.size(), 1u);
    }
}

// "Salva" before dropping an edited show: the show is dropped only once its
// file is written, and not at all when writing fails.
TEST(ShowFiles, DroppingAfterSalvaWaitsForTheFile) {
    for (const bool writable : {true, false}) {
        FileRig r;
        r.showFiles = &showThread();
        auto& c = r.start();
        {
            ShowController::MirrorScope quiet(c);
            c.setCues({Rig::cue("1")});
        }
        c.setIsDirty(true);
        r.alerts.queueAnswer(0);
        const QString path = r.path(writable ? QStringLiteral("mio.json") : QStringLiteral("manca/mio.json"));
        r.panels.queuePaths({path});
        int proceeded = 0;
        // False even though the operator chose Salva: the caller must not drop the show yet. The
        // callback tells it to go on once the file is written.
        EXPECT_FALSE(c.confirmDiscard([&] { ++proceeded; }));
        EXPECT_EQ(proceeded, 0);
        // Ends either way: a successful write makes the show clean, a failed one leaves a message.
        ASSERT_TRUE(waitFor([&] { return !c.isDirty() || c.message().has_value(); }));
        // One more pass lets a callback that follows the change of state run. It matters for the
        // failing case too, where a late call would otherwise go unseen.
        QCoreApplication::processEvents();
        EXPECT_EQ(proceeded, writable ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(path), writable);
    }
}

// Opening reports every cue whose media the loader will refuse at GO: missing
// files, and paths that are not regular files (a folder, a FIFO).
TEST(ShowFiles, OpeningCountsMissingMediaAndSpecialFilesApart) {
    FileRig r;
    auto& c = r.start();
    const QString fifo = r.path(QStringLiteral("tubo.mov"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    r.touch(r.path(QStringLiteral("buono.png")));
    Cue box = Rig::cue("4", CueKind::composition);
    // One good image and one folder in the same composition. The count is of cues, not elements,
    // so this box adds one and, together with the pipe, makes the 2 of the first case.
    box.elements = {media(CueKind::image, r.path(QStringLiteral("buono.png"))), media(CueKind::image, r.dir.path())};
    struct Case {
        std::vector<Cue> cues;
        const char* message;
    };
    const Case cases[] = {
        {{media(CueKind::video, fifo, "1"), box}, "Attenzione: 2 cue con media che non è un file normale."},
        {{media(CueKind::video, fifo, "1"), media(CueKind::video, QStringLiteral("/altrove/manca.mov"), "2")},
         "Attenzione: 1 cue con media mancante, 1 cue con media che non è un file normale."},
        {{media(CueKind::image, r.path(QStringLiteral("buono.png")), "1")}, ""},
    };
    // One controller opens all the cases, so the last one, with sound media, also shows that the
    // previous warning does not linger.
    for (const auto& k : cases) {
        c.open(r.writeShow(QStringLiteral("prova.json"), showWith(k.cues)));
        EXPECT_EQ(c.message().value_or(QString()), QString::fromUtf8(k.message));
    }
}

// A received show is relinked on the show-file runner and applied afterwards
// on the main thread; the files are looked at as they stand when that runs.
// A later received show takes over from one not yet applied, and the first
// show's stop and standby still happen.
TEST(ShowFiles, ShowFromAPrincipalIsRelinkedOnTheShowFileRunner) {
    FileRig r;
    HeldWork held;
    r.showFiles = &held;
    auto& c = r.start();
    c.setCues({Rig::cue(QStringLiteral("9"))});
    r.forget();
    const QString folder = r.path(QStringLiteral("ricevuti"));
    const ShowController::Relink relink = [folder](const QString& name) -> std::optional<QString> {
        return folder + QLatin1Char('/') + name;
    };
    ShowFile f = showWith({media(CueKind::video, QStringLiteral("/altrove/clip.mov"), QStringLiteral("1")),
                           media(CueKind::video, QStringLiteral("/altrove/due.mov"), QStringLiteral("2"))});
    // The fourth argument is true here and false for the later show. The stop asked for by this
    // one is still expected at the end, although its cues are replaced before they are applied.
    c.applyFromPrincipal(f, std::nullopt, relink, true, {}, nullptr);
    ShowFile later = f;
    later.cues.pop_back();
    c.applyFromPrincipal(later, std::nullopt, relink, false, {}, nullptr);
    ASSERT_EQ(c.cues().size(), 1u);  // nothing applied yet
    EXPECT_EQ(c.cues()[0].number, QStringLiteral("9"));
    EXPECT_TRUE(r.engine.calls.empty());
    // Created after both calls but before the held work runs. The cue can be relinked to it just
    // because files are looked at inside the job and not when the show arrives.
    r.touch(folder + QStringLiteral("/clip.mov"));

    held.finishAll();
    // The old list had one cue as well, so the size alone proves little; the relinked path on the
    // next line tells the new list from the old.
    ASSERT_EQ(c.cues().size(), 1u);
    EXPECT_EQ(*r.at(0).filePath, folder + QStringLiteral("/clip.mov"));
    // No selection came with the show, so the standby falls on its first cue.
    EXPECT_EQ(c.selection(), later.cues[0].id);
    EXPECT_NE(std::find(r.engine.calls.begin(), r.engine.calls.end(), "stopAll"), r.engine.calls.end());
    EXPECT_FALSE(c.isDirty());
}

// A long show opened over another: the list it replaces is freed on the
// show-file runner after the open's step, not in it; a short one at once.
TEST(ShowFiles, AReplacedLongListIsFreedOffTheMainThread) {
    // Runs each job inside the call and counts it, so the open is complete when it returns and no
    // event loop is needed. Either function may be empty, as for work that needs no follow-up,
    // hence the two checks.
    struct Counting final : WorkRunner {
        void run(std::function<void()> work, std::function<void()> done) override {
            ++jobs;
            if (work) work();
            if (done) done();
        }
        int jobs = 0;
    } runner;
    auto many = [](int n) {
        std::vector<Cue> cues;
        for (int i = 1; i <= n; ++i) cues.push_back(Rig::cue(QString::number(i)));
        return cues;
    };
    // The second size is exactly the threshold, which already counts as long. It pins down the
    // boundary: below it the old list is freed at once, from it on the runner does it.
    for (const int size : {10, int(ShowController::kFreeOffThread)}) {
        FileRig r;
        r.showFiles = &runner;
        auto& c = r.start();
        c.setCues(many(size));
        // Set to zero after the first list is in place, so just the jobs of the open are counted.
        // The show file written next does not pass through the runner.
        runner.jobs = 0;
        const QString path = r.writeShow(QStringLiteral("lungo.json"), showWith(many(size)));
        bool opened = false;
        c.open(path, [&](bool ok) { opened = ok; });
        ASSERT_TRUE(opened) << size;
        ASSERT_EQ(c.cues().size(), size_t(size));
        // The read, and for a long list the freeing of the one replaced.
        EXPECT_EQ(runner.jobs, size < int(ShowController::kFreeOffThread) ? 1 : 2) << size;
    }
}
