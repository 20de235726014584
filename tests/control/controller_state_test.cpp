// The controller's members: start-up values, settings, observers and their
// edit marks, the cue-list rule, grid columns, the standby observer, bindings.
#include "ControllerRig.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

// Nothing is stored in the rig's settings before make(), so the values read here are the
// controller's own defaults. Several later tests lean on them, for instance on program as the work
// mode and on empty stops being on.
TEST(ControllerStartUp, FirstLaunchDefaults) {
    Rig r;
    auto& c = r.make();
    EXPECT_EQ(c.workMode(), WorkMode::program);
    EXPECT_FALSE(c.advanceInSeries());
    EXPECT_TRUE(c.sidebarVisible());
    EXPECT_FALSE(c.gridPlay());
    EXPECT_TRUE(c.gridEmptyStops());
    EXPECT_EQ(c.quickDuration(), 1.0);
    EXPECT_EQ(c.showName(), QStringLiteral("Senza titolo"));
    EXPECT_EQ(c.fileURL(), std::nullopt);
    EXPECT_FALSE(c.isDirty());
    EXPECT_TRUE(c.cues().empty());
    EXPECT_EQ(c.selection(), std::nullopt);
    EXPECT_EQ(c.message(), std::nullopt);
    EXPECT_EQ(c.guideTopic(), GuideTopic::start);
    EXPECT_FALSE(c.outputVisible());
    EXPECT_EQ(c.schedule(), ShowSchedule());
    EXPECT_EQ(c.projection(), ProjectionStudy());
    EXPECT_EQ(c.mirrorDepth(), 0);
    // Start-up order: the first output gets its display; the displays stay awake.
    EXPECT_EQ(r.windows.calls, std::vector<std::string>{"applyDefaultDisplay"});
    EXPECT_EQ(r.awake.reasons, std::vector<QString>{QStringLiteral("Show video in corso")});
    EXPECT_TRUE(r.sent.empty());
}

TEST(ControllerStartUp, WorkModeSetting) {
    struct Case {
        std::optional<QString> stored;
        WorkMode mode;
    };
    // The stored text must match exactly. A capital letter, a leading space or an empty string
    // falls back to program, the same result as no stored value.
    const Case cases[] = {{std::nullopt, WorkMode::program},        {QStringLiteral("prepare"), WorkMode::prepare},
                          {QStringLiteral("program"), WorkMode::program}, {QStringLiteral("live"), WorkMode::live},
                          {QStringLiteral("Live"), WorkMode::program},    {QStringLiteral(" live"), WorkMode::program},
                          {QString(), WorkMode::program}};
    for (const auto& k : cases) {
        Rig r;
        // Without a stored text the key stays unset, which is a different case from the empty
        // string in the last row.
        if (k.stored) r.settings.setValue(QStringLiteral("workMode"), *k.stored);
        EXPECT_EQ(r.make().workMode(), k.mode) << (k.stored ? k.stored->toStdString() : "(none)");
    }
}

TEST(ControllerStartUp, SettingsAreWrittenOnEveryAssignmentAndReadBack) {
    Rig r;
    auto& c = r.make();
    c.setAdvanceInSeries(true);
    // The second assignment brings no new value and is still written, hence two writes. The setter
    // does not compare first, as the program mode below also shows: it is already the default and
    // still costs one write.
    c.setAdvanceInSeries(true);
    EXPECT_EQ(r.settings.writes(QStringLiteral("advanceInSeries")), 2);
    c.setWorkMode(WorkMode::program);
    EXPECT_EQ(r.settings.writes(QStringLiteral("workMode")), 1);
    c.setWorkMode(WorkMode::prepare);
    // The second make() builds a new controller over the same settings, so what it reports was
    // read back from them. The checks go through r.controller because c refers to the first one.
    r.make();
    EXPECT_TRUE(r.controller->advanceInSeries());
    EXPECT_EQ(r.controller->workMode(), WorkMode::prepare);
}

TEST(ControllerStartUp, EnteringLiveEndsMidiLearn) {
    for (WorkMode m : kAllWorkModes) {
        Rig r;
        auto& c = r.make();
        // Learning is switched on by hand before each mode is set, so a mode that leaves it alone
        // reads true afterwards and live alone reads false.
        r.remote.on = true;
        c.setWorkMode(m);
        EXPECT_EQ(r.remote.on, m != WorkMode::live) << rawValue(m).toStdString();
    }
}

TEST(ControllerStartUp, AFailureToKeepTheDisplayAwakeIsLoggedAndStartUpGoesOn) {
    Rig r;
    // The failure has to be in place before make(), because the request to keep the displays awake
    // is part of start-up.
    r.awake.failure = QStringLiteral("Nessun bus di sessione");
    auto& c = r.make();
    EXPECT_EQ(r.logTexts(QStringLiteral("Avvio")), std::vector<QString>{QStringLiteral("Nessun bus di sessione")});
    EXPECT_FALSE(c.isDirty());
}

TEST(ControllerStartUp, DisplaysAndAudioDevicesAreFollowed) {
    Rig r;
    // Both lists are filled before the controller exists, so the first checks show that it reads
    // them at start-up and does not wait for a change.
    r.displays.set({{displayIdForName(QStringLiteral("HDMI-1")), QStringLiteral("HDMI-1"), QSize(1920, 1080), true}});
    r.audio.set({{QStringLiteral("usb"), QStringLiteral("Scheda USB"), 2}}, QStringLiteral("Altoparlanti"));
    auto& c = r.make();
    ASSERT_EQ(c.screens().size(), 1u);
    EXPECT_EQ(c.systemOutputName(), QStringLiteral("Altoparlanti"));
    EXPECT_TRUE(c.isAudioDeviceAvailable(QStringLiteral("usb")));
    // Device identifiers are compared with their case, so USB is not usb.
    EXPECT_FALSE(c.isAudioDeviceAvailable(QStringLiteral("USB")));

    SignalCount screens(&c, &ShowController::screensChanged);
    r.displays.set(r.displays.screens());  // same list: no notification
    EXPECT_EQ(screens.count(), 0);
    // Start-up has already recorded applyDefaultDisplay; clearing it leaves just the reaction to
    // the list that follows.
    r.windows.calls.clear();
    r.displays.set({});
    EXPECT_EQ(screens.count(), 1);
    EXPECT_EQ(r.windows.calls, std::vector<std::string>{"screensChanged"});

    // A show device that went away is announced.
    r.engine.setAudioDeviceUID(QStringLiteral("usb"));
    // The usb device was in the list until now, so emptying the list is what turns the show device
    // into a missing one.
    r.audio.set({});
    EXPECT_EQ(c.message(), QStringLiteral("Scheda audio dello show non collegata: uso l'uscita di sistema."));
}

TEST(ControllerState, MissingAudioWarningCountsCuesOnAbsentDevices) {
    Rig r;
    auto& c = r.make();
    auto a = Rig::cue(QStringLiteral("1")), b = Rig::cue(QStringLiteral("2")), d = Rig::cue(QStringLiteral("3"));
    a.audioDeviceUID = QStringLiteral("gone");
    b.audioDeviceUID = QStringLiteral("gone too");
    // The third cue names no device of its own and is not counted, which gives 2 for three cues.
    c.setCues({a, b, d});
    EXPECT_EQ(c.missingAudioWarning(),
              QStringLiteral("2 cue usano una scheda audio non collegata: uso l'uscita dello show."));
    // The cues stay as they are; the warning goes away because it is worked out against the
    // devices present now.
    r.audio.set({{QStringLiteral("gone"), QStringLiteral("A"), 2}, {QStringLiteral("gone too"), QStringLiteral("B"), 2}});
    EXPECT_EQ(c.missingAudioWarning(), std::nullopt);
}

TEST(ControllerState, MessageIsLoggedOncePerNewText) {
    Rig r;
    auto& c = r.make();
    SignalCount spy(&c, &ShowController::messageChanged);
    // Of these six calls the second and the fourth repeat the current value and do nothing. The
    // other four each send the signal, but clearing the message writes no log line, so the log has
    // three. After the clearing, the same text counts as new and is logged again.
    c.setMessage(QStringLiteral("Salvataggio non riuscito: disco pieno"));
    c.setMessage(QStringLiteral("Salvataggio non riuscito: disco pieno"));
    c.setMessage(std::nullopt);
    c.setMessage(std::nullopt);
    c.setMessage(QStringLiteral("Salvataggio non riuscito: disco pieno"));
    c.setMessage(QStringLiteral("Altro"));
    EXPECT_EQ(r.logTexts(QStringLiteral("Avviso")),
              (std::vector<QString>{QStringLiteral("Salvataggio non riuscito: disco pieno"),
                                    QStringLiteral("Salvataggio non riuscito: disco pieno"), QStringLiteral("Altro")}));
    EXPECT_EQ(spy.count(), 4);
}

TEST(ControllerState, ShowMembersMarkTheShowOnlyWhenTheyChange) {
    struct Case {
        const char* name;
        std::function<void(ShowController&)> same;
        std::function<void(ShowController&)> different;
    };
    const Case cases[] = {
        {"schedule", [](ShowController& c) { c.setSchedule(ShowSchedule()); },
         [](ShowController& c) {
             ShowSchedule s;
             s.idleMinutes = 7;
             c.setSchedule(s);
         }},
        {"projection", [](ShowController& c) { c.setProjection(ProjectionStudy()); },
         [](ShowController& c) {
             ProjectionStudy p;
             p.wallWidth = 12;
             c.setProjection(p);
         }},
        {"cueMappings", [](ShowController& c) { c.setCueMappings({}); },
         [](ShowController& c) { c.setCueMappings({{QStringLiteral("go"), MIDITrigger{}}}); }},
        {"gridEmptyStops", [](ShowController& c) { c.setGridEmptyStops(true); },
         [](ShowController& c) { c.setGridEmptyStops(false); }},
        {"cues", [](ShowController& c) { c.setCues({}); },
         [](ShowController& c) { c.setCues({Rig::cue(QStringLiteral("1"))}); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Rig r;
        auto& c = r.make();
        // The equal value goes first, while the show is still unmarked. In the other order the
        // mark left by the real change would hide a setter that marks without comparing.
        k.same(c);
        EXPECT_FALSE(c.isDirty());
        k.different(c);
        EXPECT_TRUE(c.isDirty());
    }
    // Members without an observer only store their value.
    Rig r;
    auto& c = r.make();
    c.setShowName(QStringLiteral("Gala"));
    c.setQuickDuration(0.2);
    c.setScheduleVisible(true);
    c.setLayerEditorCueID(QUuid::createUuid());
    EXPECT_FALSE(c.isDirty());
}

TEST(ControllerState, APanelFlagNotifiesOnlyWhenItChanges) {
    Rig r;
    auto& c = r.make();
    SignalCount spy(&c, &ShowController::scheduleVisibleChanged);
    c.setScheduleVisible(true);
    c.setScheduleVisible(true);
    EXPECT_EQ(spy.count(), 1);
    // Whoever opens the window must put the flag back to false. If it stayed true, the next
    // request would be no change and would send no signal. Here true, false, true makes three
    // signals.
    c.setScheduleVisible(false);  // the main window opened it
    c.setScheduleVisible(true);   // asked again
    EXPECT_EQ(spy.count(), 3);
}

TEST(ControllerState, EachPanelFlagIsTheRequestOfItsWindow) {
    using C = ShowController;
    // Pointers to the getter, the setter and the signal tie a window id to its named flag, so one
    // sequence of steps can run over the whole table and catch a row wired to another window's
    // flag.
    struct Flag {
        const char* windowId;
        bool (C::*get)() const;
        void (C::*set)(bool);
        void (C::*changed)();
    };
    const Flag flags[] = {
        {"sync", &C::syncVisible, &C::setSyncVisible, &C::syncVisibleChanged},
        {"layout", &C::layoutEditorVisible, &C::setLayoutEditorVisible, &C::layoutEditorVisibleChanged},
        {"mapping", &C::mappingEditorVisible, &C::setMappingEditorVisible, &C::mappingEditorVisibleChanged},
        {"schedule", &C::scheduleVisible, &C::setScheduleVisible, &C::scheduleVisibleChanged},
        {"calls", &C::callsVisible, &C::setCallsVisible, &C::callsVisibleChanged},
        {"scan", &C::scanVisible, &C::setScanVisible, &C::scanVisibleChanged},
        {"zided", &C::zidedVisible, &C::setZidedVisible, &C::zidedVisibleChanged},
        {"tests", &C::testsVisible, &C::setTestsVisible, &C::testsVisibleChanged},
        {"library", &C::libraryVisible, &C::setLibraryVisible, &C::libraryVisibleChanged},
        {"legal", &C::legalVisible, &C::setLegalVisible, &C::legalVisibleChanged},
        {"calibration", &C::calibrationVisible, &C::setCalibrationVisible, &C::calibrationVisibleChanged},
        {"projection", &C::projectionVisible, &C::setProjectionVisible, &C::projectionVisibleChanged},
        {"board", &C::boardVisible, &C::setBoardVisible, &C::boardVisibleChanged},
        {"audioTempo", &C::audioTempoVisible, &C::setAudioTempoVisible, &C::audioTempoVisibleChanged},
        {"guide", &C::guideVisible, &C::setGuideVisible, &C::guideVisibleChanged},
        {"tutorial", &C::tutorialVisible, &C::setTutorialVisible, &C::tutorialVisibleChanged},
    };
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.windowId);
        const QString id = QString::fromLatin1(f.windowId);
        Rig r;
        auto& c = r.make();
        std::vector<QString> announced;
        // The context is declared after the rig and is destroyed before it, which cuts the
        // connections to these lambdas before the controller goes.
        QObject context;
        QObject::connect(&c, &C::windowRequested, &context, [&](const QString& w) { announced.push_back(w); });
        std::vector<int> others(std::size(flags), 0);
        for (size_t i = 0; i < std::size(flags); ++i)
            QObject::connect(&c, flags[i].changed, &context, [&others, i] { ++others[i]; });

        c.requestWindow(id);
        // The window is still requested at this point, so the repeated request is not announced a
        // second time.
        c.requestWindow(id);
        EXPECT_TRUE((c.*f.get)());
        EXPECT_EQ(announced, std::vector<QString>{id});
        (c.*f.set)(false);  // the shell opened it
        EXPECT_FALSE(c.isWindowRequested(id));
        (c.*f.set)(true);  // asked again through the named flag
        EXPECT_TRUE(c.isWindowRequested(id));
        // The flag went on, off and on again. Only turning it on announces the window, so there
        // are two announcements against three change signals.
        EXPECT_EQ(announced, (std::vector<QString>{id, id}));
        // Only this flag's own signal moved, once per change.
        for (size_t i = 0; i < std::size(flags); ++i)
            EXPECT_EQ(others[i], flags[i].windowId == f.windowId ? 3 : 0) << flags[i].windowId;
        // Both rows come from the same table, so comparing the id pointers is enough to leave out
        // the row itself.
        for (const Flag& g : flags)
            if (g.windowId != f.windowId) EXPECT_FALSE((c.*g.get)()) << g.windowId;
    }
    // A window without a named flag is requested and announced the same way.
    Rig r;
    auto& c = r.make();
    SignalCount spy(&c, &ShowController::windowRequested);
    c.requestWindow(QStringLiteral("remote"));
    EXPECT_TRUE(c.isWindowRequested(QStringLiteral("remote")));
    EXPECT_EQ(spy.count(), 1);
    // Withdrawing a request sends no windowRequested, so the count stays at 1.
    c.setWindowRequest(QStringLiteral("remote"), false);
    EXPECT_FALSE(c.isWindowRequested(QStringLiteral("remote")));
    EXPECT_EQ(spy.count(), 1);
}

TEST(ControllerState, MonitorsAndOutputSwitchRefreshTheMonitorWindowsOnChange) {
    Rig r;
    auto& c = r.make();
    r.windows.calls.clear();
    // One monitor is used for both calls so that the second list equals the first and refreshes
    // nothing. The output starts hidden, so storing false is no change either; the two refreshes
    // come from the first list and from storing true.
    ControlMonitor m;
    c.setMonitors({m});
    c.setMonitors({m});
    c.storeOutputVisible(false);
    c.storeOutputVisible(true);
    EXPECT_EQ(r.windows.calls, (std::vector<std::string>{"refreshMonitors", "refreshMonitors"}));
}

TEST(CueListRule, AnEqualListDoesNothingAndADifferentOneReachesTheEngine) {
    Rig r;
    auto& c = r.withCues(2);
    SignalCount spy(&c, &ShowController::cuesChanged);
    c.setCues(c.cues());
    EXPECT_TRUE(r.engine.calls.empty());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(c.isDirty());

    {
        // Inside the scope the standby changes without being sent on as a command.
        ShowController::MirrorScope quiet(c);
        c.setSelection(r.at(1).id);
    }
    // Choosing the standby has already prepared a cue. Forgetting that leaves the calls made by
    // the new list alone.
    r.forget();
    auto cues = c.cues();
    cues[1].name = QStringLiteral("Nuovo nome");
    c.setCues(cues);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(c.isDirty());
    // The renamed cue is the standby one, so it is prepared again with its new contents before the
    // live cues and the always-on audio are brought in line. The order is part of the check.
    EXPECT_EQ(r.engine.calls, (std::vector<std::string>{"prepare 2", "syncLive 2", "syncAlwaysOnAudio 2"}));
    EXPECT_EQ(r.engine.prepared()->name, QStringLiteral("Nuovo nome"));

    // Removing the standby cue clears the preview but not the standby.
    r.forget();
    // A dash stands for preparing no cue. The selection goes on holding the id of a cue that is no
    // longer in the list, so code that reads it must be ready to find nothing.
    c.setCues({c.cues()[0]});
    EXPECT_EQ(r.engine.calls.front(), "prepare -");
    EXPECT_TRUE(c.selection());
}

TEST(GridColumns, CuesWithoutAColumnTakeTheNextFreeOneOfTheirLayer) {
    Rig r;
    auto& c = r.make();
    auto cue = [](const char* n, CueLayer l, std::optional<int> col) {
        Cue q = Rig::cue(QString::fromUtf8(n));
        q.layer = l;
        q.gridColumn = col;
        return q;
    };
    c.setCues({cue("a", CueLayer::main, 0), cue("b", CueLayer::main, 5), cue("c", CueLayer::overlay, std::nullopt),
               cue("d", CueLayer::main, std::nullopt), cue("e", CueLayer::overlay, std::nullopt),
               cue("f", CueLayer::main, 5)});
    // Setting the list has marked the show; the mark is taken off so that the next one can come
    // only from turning grid play on.
    c.setIsDirty(false);
    c.setGridPlay(true);
    auto columns = [&] {
        std::vector<std::optional<int>> out;
        for (const auto& q : c.cues()) out.push_back(q.gridColumn);
        return out;
    };
    // The main layer already reaches column 5, so d gets 6, while the overlay layer has no column
    // yet and c and e get 0 and 1. Columns that are set are not moved, not even b and f, which
    // share 5.
    EXPECT_EQ(columns(), (std::vector<std::optional<int>>{0, 5, 0, 6, 1, 5}));
    EXPECT_TRUE(c.isDirty());
    EXPECT_TRUE(r.engine.layersStack());

    // Appended cues continue after the highest column; gaps stay empty.
    auto cues = c.cues();
    // While grid play is on, setting the list is enough to place a new cue: g gets 7 after the 6
    // of d, and h then gets 8. The free columns 1 to 4 are not used.
    cues.push_back(cue("g", CueLayer::main, std::nullopt));
    c.setCues(cues);
    cues = c.cues();
    cues.push_back(cue("h", CueLayer::main, std::nullopt));
    c.setCues(cues);
    EXPECT_EQ(c.cues()[6].gridColumn, 7);
    EXPECT_EQ(c.cues()[7].gridColumn, 8);

    // Off keeps the columns and marks the show; the same value only reaches the engine.
    c.setIsDirty(false);
    c.setGridPlay(false);
    EXPECT_TRUE(c.isDirty());
    EXPECT_EQ(c.cues()[7].gridColumn, 8);
    c.setIsDirty(false);
    r.forget();
    c.setGridPlay(false);
    EXPECT_FALSE(c.isDirty());
    EXPECT_EQ(r.engine.calls, std::vector<std::string>{"setLayersStack false"});
    // Without grid play a new cue keeps having no column.
    cues = c.cues();
    cues.push_back(cue("i", CueLayer::main, std::nullopt));
    c.setCues(cues);
    EXPECT_EQ(c.cues().back().gridColumn, std::nullopt);
    // On again with every cue already placed but one: only that one changes.
    c.setGridPlay(true);
    // The highest main column is 8, kept while grid play was off, so the new cue gets 9.
    EXPECT_EQ(c.cues().back().gridColumn, 9);
    EXPECT_EQ(c.cues()[1].gridColumn, 5);
}

TEST(StandbyObserver, MirrorsOnlyARealChangeOutsideCommands) {
    Rig r;
    auto& c = r.withCues(2);
    c.setSelection(r.at(0).id);
    c.setSelection(r.at(0).id);  // same: prepared again, nothing sent
    {
        // The scope stands for a standby that was received: the cue is still prepared, but no
        // command goes out, which keeps it from being sent back. The depth is 0 again once the
        // scope has closed.
        ShowController::MirrorScope received(c);
        c.setSelection(r.at(1).id);
    }
    c.setSelection(std::nullopt);
    EXPECT_EQ(r.engine.calls, (std::vector<std::string>{"prepare 1", "prepare 1", "prepare 2", "prepare -"}));
    ASSERT_EQ(r.sent.size(), 2u);
    EXPECT_EQ(r.sent[0].toJson(), Json({{"action", "standby"}, {"cueID", json::uuidText(r.at(0).id).toStdString()}}));
    // Clearing the standby is sent as well, and the missing cue shows as an absent cueID key, not
    // as an empty one.
    EXPECT_EQ(r.sent[1].toJson(), Json({{"action", "standby"}}));
    EXPECT_EQ(c.mirrorDepth(), 0);

    // Taken over: the local standby changes anyway and nothing is passed on.
    r.sent.clear();
    // Returning true means the command has been taken over, so it does not reach the rig's list of
    // sent commands.
    c.interceptCommand = [](const ShowCommand&) { return true; };
    c.setSelection(r.at(1).id);
    EXPECT_EQ(c.selection(), r.at(1).id);
    EXPECT_TRUE(r.sent.empty());
    // A standby that names no cue is kept; the preview is cleared.
    c.interceptCommand = nullptr;
    const QUuid stranger = QUuid::createUuid();
    c.setSelection(stranger);
    EXPECT_EQ(c.selection(), stranger);
    EXPECT_EQ(r.engine.prepared(), std::nullopt);
    EXPECT_EQ(r.sent.back().cueID, stranger);
}

TEST(Binding, ReadsAndWritesTheCueByIdAndOutlivesIt) {
    Rig r;
    auto& c = r.withCues(2);
    EXPECT_FALSE(c.binding(QUuid::createUuid()));
    // The binding keeps the cue's id and a copy of the cue. Reading looks the id up in the
    // controller's list and falls back on the copy when the cue is not there.
    auto b = c.binding(r.at(1).id);
    ASSERT_TRUE(b);
    Cue edited = b->get();
    edited.name = QStringLiteral("Finale");
    b->set(edited);
    EXPECT_EQ(r.at(1).name, QStringLiteral("Finale"));
    EXPECT_TRUE(c.isDirty());
    c.setIsDirty(false);
    b->set(edited);  // equal: nothing
    EXPECT_FALSE(c.isDirty());

    c.setCues({r.at(0)});
    // The fallback still has the first name and not Finale, because writing through the binding
    // does not renew the copy.
    EXPECT_EQ(b->get().name, QStringLiteral("Cue 2"));  // the copy taken when it was made
    // Writing to a cue that was removed must not bring it back, so the list keeps its one cue.
    b->set(edited);
    EXPECT_EQ(c.cues().size(), 1u);
    // From here on c refers to a destroyed controller and must not be used; the binding has to
    // notice that by itself.
    r.controller.reset();
    EXPECT_EQ(b->get().name, QStringLiteral("Cue 2"));
    b->set(edited);  // the controller is gone: nothing happens
}

TEST(ControllerState, FindCueLooksIntoCompositionsAfterEachCue) {
    Rig r;
    auto& c = r.make();
    Cue comp = Rig::cue(QStringLiteral("1"), CueKind::composition);
    Cue element = Rig::cue(QStringLiteral("e"));
    comp.elements.push_back(element);
    c.setCues({comp, Rig::cue(QStringLiteral("2"))});
    EXPECT_EQ(c.findCue(element.id)->number, QStringLiteral("e"));
    EXPECT_EQ(c.findCue(QUuid::createUuid()), std::nullopt);
    // An element inside a composition can be found but has no place in the cue list, so a
    // successful findCue does not promise an index.
    EXPECT_EQ(c.indexOfCue(element.id), std::nullopt);
}

TEST(ControllerState, APendingShowOpensOnceTheMainWindowIsThere) {
    Rig r;
    auto& c = r.make();
    std::vector<QString> opened;
    c.openShowFile = [&](const QString& path) { opened.push_back(path); };
    c.pendingOpenURL = QStringLiteral("/shows/gala.json");
    // Setting no window opens nothing and keeps the pending path, which the real window picks up
    // later.
    c.setMainWindow(nullptr);
    r.time.runPending();
    EXPECT_TRUE(opened.empty());
    QObject window;
    c.setMainWindow(&window);
    EXPECT_TRUE(opened.empty());  // on the next turn
    r.time.runPending();
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("/shows/gala.json")});
    // Opening has emptied pendingOpenURL, so setting the window again finds nothing to open.
    c.setMainWindow(&window);
    r.time.runPending();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(c.pendingOpenURL, std::nullopt);
}

TEST(ControllerStartUp, AnEngineMadeByTheFactoryIsOwnedAndTheOthersAreNot) {
    Rig r;
    auto services = r.services();
    // With no engine handed in, the controller has to ask the factory for one.
    services.engine = nullptr;
    FakePlayback* made = nullptr;
    services.makeEngine = [&] {
        auto e = std::make_unique<FakePlayback>();
        // The raw pointer lets the test look at an engine that the controller owns. It is valid
        // only until the inner block ends and the controller is destroyed.
        made = e.get();
        return e;
    };
    {
        ShowController c(services);
        EXPECT_EQ(&c.engine(), made);
        c.setCues({Rig::cue(QStringLiteral("1"))});
        EXPECT_EQ(made->calls.back(), "syncAlwaysOnAudio 1");
        // No standby has been chosen before this go(), and it ends in one beep.
        c.go();
        EXPECT_EQ(r.beep.count, 1);
    }
    // The injected services outlive it and no longer call back.
    r.displays.set({});
    r.audio.set({});
    // Running the clock on gives any timer left over from the controller a chance to fire after
    // its end.
    r.time.advance(10);
}

TEST(ControllerStartUp, APreWaitPendingWhenTheControllerGoesAwayNeverRuns) {
    Rig r;
    auto& c = r.withCues(1);
    auto cues = c.cues();
    cues[0].preWait = 1;
    c.setCues(cues);
    c.setSelection(cues[0].id);
    c.go();
    r.controller.reset();
    // The calls are cleared after the controller has gone, so that neither go() nor the teardown
    // counts. Advancing by 2 then passes the pre-wait of 1, and a timer still alive would show up
    // as an engine call.
    r.engine.clearCalls();
    r.time.advance(2);
    EXPECT_TRUE(r.engine.calls.empty());
}
