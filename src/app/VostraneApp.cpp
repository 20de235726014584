#include "app/VostraneApp.h"

#include "shell/Texts.h"
#include "app/FileHandOff.h"
#include "app/KeyRouter.h"
#include "app/Launch.h"
#include "app/MainWindow.h"
#include "shell/MidiLearn.h"
#include "shell/RemoteControlApi.h"
#include "app/RemoteControlShell.h"
#include "app/RemoteSettingsPane.h"
#include "app/SettingsWindow.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "shell/Theme.h"
#include "app/WindowRegistry.h"
#include "control/ShowController.h"
#include "control/SupportReport.h"
#include "platform/Alerts.h"
#include "platform/AppPaths.h"
#include "platform/AudioDevices.h"
#include "platform/DisplayAwake.h"
#include "platform/Displays.h"
#include "platform/Settings.h"
#include "platform/SystemBeep.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "platform/qt/DBusDisplayAwake.h"
#include "platform/qt/QtAlerts.h"
#include "platform/qt/QtAudioDevices.h"
#include "platform/qt/QtDisplays.h"
#include "platform/qt/QtSystemBeep.h"
#include "layout/views/ScreenBar.h"
#include "layout/views/ScreenIdentifier.h"
#include "layout/views/ScreenLayoutPage.h"
#include "layout/views/ScreenTilePictures.h"
#include "mapping/views/ItemSections.h"
#include "mapping/views/MappingEditorWindow.h"
#include "app/CalibrationOwner.h"
#include "calibration/CalibrationController.h"
#include "calibration/views/CalibrationView.h"
#include "study/views/ProjectionStudyView.h"
#include "layout/setup/views/StageSetupWindow.h"

#include "app/StageMonitorWidget.h"
#include "playback/ControllerMediaServices.h"
#include "media/library/MediaLibrary.h"
#include "media/qt/LiveSystem.h"
#include "media/views/LibraryView.h"
#include "media/views/ThumbnailCache.h"
#include "platform/qt/DBusFileReveal.h"
#include "media/qt/ShareSystem.h"
#include "media/ndi/NdiRuntime.h"
#include "media/views/VideoShareSettingsView.h"
#include "playback/PlaybackEngine.h"
#include "playback/PresentationConverter.h"
#include "playback/mpv/MpvMediaPlayer.h"
#include "outputs/OutputWindowController.h"

#include "audio/AudioInputs.h"
#include "automation/ScheduleRunner.h"
#include "automation/ShowAutomation.h"
#include "automation/views/ScheduleView.h"
#include "board/views/BoardConsoleView.h"
#include "checks/TestSignalImage.h"
#include "checks/TestTone.h"
#include "checks/ShowCheck.h"
#include "checks/views/TestToolsView.h"
#include "guide/views/GuideView.h"
#include "guide/views/TutorialView.h"
#include "devicelink/SecretStore.h"
#include "calls/CallSystem.h"
#include "calls/audio/CallVoices.h"
#include "calls/views/CallsView.h"
#include "scan/ColmapReconstruction.h"
#include "scan/Photogrammetry.h"
#include "scan/ScanServer.h"
#include "zided/ZidedServer.h"
#include "zided/views/ZidedView.h"
#include "scan/views/ScanView.h"
#include "sync/SyncService.h"
#include "sync/views/SyncView.h"
#include "automation/views/TimelineEditorView.h"

#include "audio/AudioInputs.h"
#include "audio/ModulationEngine.h"
#include "audio/views/AudioTempoView.h"
#include "audio/views/MixerViews.h"
#include "audio/views/ModulationSection.h"
#include "programming/ModulationSectionHook.h"
#include "programming/toolkit/FieldWheel.h"

#include "remote/MidiPorts.h"
#include "remote/RemoteControl.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QFileInfo>
#include <QPointer>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>

namespace zevor {

int VostraneApp::run(QApplication& app) {
    const QStringList files = fileArguments(app.arguments());

    // A second launch hands its files to the running one; when none that can
    // be trusted answers, this one starts normally.
    SingleInstance instance;
    if (instance.acquire()) instance.listen();
    else if (instance.trouble().isEmpty() && instance.forwardToRunning(files)) return 0;

    installItalianQtTranslations(app);
    Theme::apply(app);
    installFieldWheelGuard(app);
    QtSettingsStore settings;
    if (!ensureLegalAccepted(settings, [] { return askLegalAcceptance(nullptr); })) return 0;
    if (showSplashSetting(settings)) (new SplashScreen(Diagnostics::appVersion()))->showFor(mainScheduler(), 2.0);

    // Cameras, other programs' PipeWire video, NDI and the call slots, for the whole run
    // (never destroyed: the engine's views hold its feeds until the very end).
    // The guest calls, for the whole run as well: the call server offers the call slots.
    static calls::CallSystem& callSystem = *new calls::CallSystem([&settings] {
        calls::CallSystem::Options o;
        o.settings = &settings;
        o.scheduler = &mainScheduler();
        o.wall = &systemWallClock();
        o.clock = &systemMediaClock();
        o.identityRunner = new WorkPool(QStringLiteral("vostrane.calls"), 1);
        o.supportFolder = systemAppPaths().supportFolder();
        return o;
    }());
    static media::LiveSystem& liveSystem = *new media::LiveSystem(
        mainScheduler(), &callSystem.server(), [](int slot) { return calls::openCallVoice(callSystem, slot); });
    callSystem.server().setLiveInputs(&liveSystem.inputs());
    callSystem.server().setReturnAudioFactory(calls::returnAudioFactory(callSystem.hub()));
    // The controller's services, each built here: a missing one stops the
    // start-up with the reason in the log.
    static QtDisplayList displays;
    static QtAudioDeviceList audio;
    static QtSystemBeep beep;
    static DBusDisplayAwake awake;
    static QtAlertService alerts;
    static QtFilePanels panels;
    ControllerServices services;
    services.settings = &settings;
    services.log = &Diagnostics::shared();
    services.clock = &systemMediaClock();
    services.scheduler = &mainScheduler();
    services.displays = &displays;
    services.audio = &audio;
    services.beep = &beep;
    services.displayAwake = &awake;
    services.alerts = &alerts;
    services.filePanels = &panels;
    services.paths = &systemAppPaths();
    services.showFiles = &workPools::showFiles();
    services.files = &workPools::files();
    static ScreenIdentifier identifier(mainScheduler(), &Diagnostics::shared());
    services.identifier = &identifier;
    static ShowCheck showCheck;  // the engine's test signal through the controller's engine
    services.showCheck = &showCheck;
    // Set once the controller exists; the monitors read their content through it.
    QPointer<ShowController> controller;
    services.liveInputs = &liveSystem.inputs();
    static PlaybackEngine* playback = nullptr;
    callSystem.server().setOnAir([] { return playback ? playback->liveSourcesOnAir() : std::set<QString>(); });
    // Audio inputs and the modulation engine, for the whole application; its
    // ticks hand their time to the engine's stage views.
    QtAudioInputList audioInputs;
    AlwaysGranted microphone;
    ModulationEngine modulation([&] {
        ModulationEngine::Services s;
        s.settings = &settings;
        s.clock = &systemMediaClock();
        s.scheduler = &mainScheduler();
        s.inputs = &audioInputs;
        s.analyzers = audioAnalyzers();
        s.permission = &microphone;
        s.apply = [](double now) {
            if (playback) playback->applyModulations(now);
        };
        s.log = [](const QString& category, const QString& text) { Diagnostics::shared().log(category, text); };
        return s;
    }());
    services.modulation = &modulation;
    // The inspector's modulation rows, with live bars of this engine.
    inspectorHooks::modulationRows() = [&modulation](std::vector<Modulation> list,
                                                     std::function<void(std::vector<Modulation>)> write) -> QWidget* {
        return new ModulationSection(std::move(list), std::move(write),
                                     {&modulation, &systemMediaClock(), &mainScheduler()});
    };
    // The controller owns the one engine; it plays media through libmpv.
    // ZEVOR_MEDIA_RENDER (automatic, opengl, software) forces the video path.
    const QString renderChoice = qEnvironmentVariable("ZEVOR_MEDIA_RENDER");
    MpvOptions mediaOptions;
    mediaOptions.render = parseMediaRender(renderChoice).value_or(MpvOptions::Render::automatic);
    static MpvBackend media(mainScheduler(), mediaOptions);
    // The engine made here is the one the windows and monitors draw.
    services.makeEngine = [] {
        PlaybackEngine::Services s = PlaybackEngine::systemServices();
        s.media = &media;
        s.liveAudio = &liveSystem.audio();
        auto engine = std::make_unique<PlaybackEngine>(s);
        playback = engine.get();
        return engine;
    };
    // Folder frames, duration probes and presentation conversion run on workers.
    static LibreOfficeConverter converter;
    // The media library: scanned on a worker of its own, its thumbnails made
    // on a small pool of their own so a page of tiles never holds up a GO's load.
    media::MediaLibrary library(settings, *new WorkPool(QStringLiteral("vostrane.library"), 1),
                                media::LibraryPlaces::standard(QCoreApplication::applicationDirPath(),
                                                               userVideosFolder(), systemAppPaths().supportFolder()),
                                [](const QString& category, const QString& text) {
                                    Diagnostics::shared().log(category, text);
                                });
    media::ThumbnailCache thumbnails(*new WorkPool(QStringLiteral("vostrane.thumbnails"), 4));
    QPointer<media::MediaLibrary> libraryPtr(&library);
    // Each folder as listed and as resolved, so a file named through a link
    // to a library folder, or through the folder's real place, is inside it.
    static PlaybackMediaTools mediaTools(threadPoolRunner(), [libraryPtr] {
        QStringList out;
        if (!libraryPtr) return out;
        for (const QString& f : libraryPtr->folders()) {
            out << f;
            const QString real = QFileInfo(f).canonicalFilePath();
            if (!real.isEmpty() && real != f) out << real;
        }
        return out;
    });
    static PlaybackPresentations presentations(converter, threadPoolRunner());
    services.media = &mediaTools;
    services.presentations = &presentations;
    // ---- output and monitor windows ----
    // Windowed outputs open beside the main window where the display leaves room.
    static QPointer<QWidget> operatorWindow;
    services.makeWindowHost = [&](PlaybackApi& engine) -> std::unique_ptr<WindowHost> {
        if (!playback || &engine != static_cast<PlaybackApi*>(playback)) return nullptr;
        QtWindowHost::Options options;
        options.stage.live = &liveSystem.inputs();
        options.stage.modulations = &modulation;
        options.stage.testSignalImage = TestSignalImage::cached;
        options.operatorWindow = []() -> std::optional<QRect> {
            if (!operatorWindow || !operatorWindow->isVisible()) return std::nullopt;
            return operatorWindow->frameGeometry();
        };
        options.monitorContentOf = [&controller](const QUuid& id) -> std::optional<ControlMonitor::Content> {
            if (!controller) return std::nullopt;
            for (const auto& m : controller->monitors())
                if (m.id == id) return m.content;
            return std::nullopt;
        };
        return std::make_unique<QtWindowHost>(*playback, std::move(options));
    };
    // Timeline cues and incoming timecode, for the whole application; gone
    // with the main loop, before the application object.
    TimecodeReceiver timecode([&settings, &audioInputs] {
        TimecodeReceiver::Services s;
        s.settings = &settings;
        s.clock = &systemMediaClock();
        s.scheduler = &mainScheduler();
        s.inputs = &audioInputs;
        s.captures = audioLtcCaptures();
        s.log = [](const QString& category, const QString& text) { Diagnostics::shared().log(category, text); };
        return s;
    }());
    ShowAutomation automation(systemMediaClock(), mainScheduler(), timecode);
    services.automation = &automation;
    // The controller lives to the end of the process, as the engine's players
    // and the worker pools do: nothing is taken apart behind a show being saved.
    try {
        controller = new ShowController(std::move(services));
    } catch (const MissingServices& e) {
        Diagnostics::shared().log(texts::startLog, e.text());
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    ShowController& c = *controller;
    automation.attach(c);
    XdgAutostart loginItem = XdgAutostart::forThisApp();
    ScheduleRunner scheduleRunner(automation, c, [&settings, &loginItem] {
        ScheduleRunner::Services s;
        s.wall = &systemWallClock();
        s.scheduler = &mainScheduler();
        s.settings = &settings;
        s.login = &loginItem;
        return s;
    }());
    RtMidiPorts midiPorts;
    // MIDI timecode goes to the timecode receiver before anything else sees it.
    struct TimecodeHandOff final : MidiTimecodeSink {
        explicit TimecodeHandOff(MtcInput& to) : to(to) {}
        void quarterFrame(uint8_t data) override { to.quarterFrame(data); }
        void systemExclusive(std::span<const uint8_t> message) override { to.systemExclusive(message); }
        MtcInput& to;
    } timecodeHandOff(timecode);
    // Tap tempo, tempo and macros from OSC and MIDI reach the modulation engine.
    struct RemoteTempo final : RemoteModulation {
        explicit RemoteTempo(ModulationEngine& to) : to(to) {}
        void tap() override { to.tap(); }
        void setBPM(double bpm) override { to.setBPM(bpm); }
        void setMacro(int index, double value) override { to.setMacro(index, value); }
        ModulationEngine& to;
    } remoteTempo(modulation);
    RemoteControl remoteService([&] {
        RemoteControl::Services s;
        s.modulation = &remoteTempo;
        s.show = &c;
        s.settings = &settings;
        s.clock = &systemMediaClock();
        s.wall = &systemWallClock();
        s.scheduler = &mainScheduler();
        s.midiPorts = &midiPorts;
        s.timecode = &timecodeHandOff;
        s.tbarPosition = [&c] {
            auto* engine = dynamic_cast<PlaybackEngine*>(&c.engine());
            return engine ? engine->manualPosition() : 0.0;
        };
        return s;
    }());
    ServiceRemoteControl remote(remoteService);
    MidiLearn::setRemote(&remote);

    // The program share, for the whole run; it starts sending as the settings say.
    static media::ShareSystem* shareSystem =
        playback ? new media::ShareSystem(settings, mainScheduler(), *playback, &liveSystem.inputs(), &callSystem.hub())
                 : nullptr;
    if (shareSystem) shareSystem->share().update();
    if (shareSystem) callSystem.server().setShare(&shareSystem->share());

    WindowRegistry windows;
    windows.registerWindow(QStringLiteral("calls"), [&audioInputs] {
        return new calls::CallsView({&callSystem.server(), &audioInputs, &mainScheduler(), nullptr});
    });
    windows.registerWindow(QStringLiteral("legal"), [] { return makeLegalView(); });
    windows.registerWindow(QStringLiteral("settings"), [&settings, &remoteService, &c] {
        auto* window = new SettingsWindow(settings);
        window->setRemotePane(new RemoteSettingsPane(remoteService, c, mainScheduler()));
        if (shareSystem)
            window->setVideoSharePane(new media::VideoShareSettingsView(shareSystem->share(), &liveSystem.inputs(), [] {
                const auto& rt = media::NdiRuntime::shared();
                return media::VideoShareSettingsView::NdiState{rt->isReady(), rt->libraryPath()};
            }));
        return window;
    });
    windows.registerWindow(QStringLiteral("layout"), [&c, &settings, &windows] {
        // The editor's canvas shows the program of the whole stage through its screens.
        auto program = []() -> QWidget* {
            return playback ? makeScreenThumbnail(*playback, std::nullopt, systemMediaClock(), &liveSystem.inputs())
                            : nullptr;
        };
        return new StageSetupWindow(c, &settings, [&windows] { windows.close(QStringLiteral("layout")); },
                                    std::move(program));
    });
    windows.registerWindow(QStringLiteral("mapping"), [&c, &settings, &windows, &modulation] {
        MappingEditorWindow::Services s;
        s.engine = playback;
        s.settings = &settings;
        s.stage.clock = &systemMediaClock();
        s.stage.live = &liveSystem.inputs();
        s.stage.modulations = &modulation;
        s.close = [&windows] { windows.close(QStringLiteral("mapping")); };
        auto* window = new MappingEditorWindow(c, std::move(s));
        installWarpSections(*window);
        return window;
    });
    // The projection study: the show's study in its sidebar, the room with the program on its wall.
    windows.registerWindow(QStringLiteral("projection"), [&c, &modulation] {
        study::ProjectionStudyView::RoomMaker room = [&modulation](QWidget* parent) {
            StageView::Services s;
            s.clock = &systemMediaClock();
            s.live = &liveSystem.inputs();
            s.modulations = &modulation;
            return new study::StudySceneView(playback, std::move(s), systemMediaClock(), parent);
        };
        return new study::ProjectionStudyView(c, std::move(room));
    });
    windows.registerWindow(QStringLiteral("library"), [&c, &library, &thumbnails] {
        media::LibraryDesktop desktop;
        desktop.openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
        desktop.reveal = [](const QString& file) {
            static DBusFileReveal reveal;
            reveal.reveal(file);
        };
        desktop.chooseFolder = []() -> std::optional<QString> {
            FilePanelRequest request;
            request.title = QStringLiteral("Cartella della libreria");
            request.acceptLabel = QStringLiteral("Usa come libreria");
            return panels.openFolder(request);
        };
        return new media::LibraryView(c, library, thumbnails, std::move(desktop));
    });
    // The mixer's channels: in the main window's panel, or detached into their window.
    QPointer<MixerPanel> mixerPanel;
    MixerChannels::AudioSources audioSources = [] {
        std::vector<std::pair<QString, QString>> out;
        for (const auto& s : liveSystem.inputs().audioSources()) out.emplace_back(s.id, s.name);
        return out;
    };
    windows.registerWindow(QStringLiteral("mixer"), [&c, &mixerPanel, &windows, audioSources]() -> QWidget* {
        if (!mixerPanel) return nullptr;
        return new MixerWindowView(c, *mixerPanel, audioSources, [&windows](const QString& id) { windows.close(id); });
    });
    windows.registerWindow(QStringLiteral("audioTempo"), [&modulation, &audioInputs] {
        return new AudioTempoView(modulation, &audioInputs, mainScheduler());
    });
    windows.registerWindow(QStringLiteral("schedule"), [&c, &scheduleRunner] { return new ScheduleView(c, &scheduleRunner); });
    windows.registerWindow(QStringLiteral("board"), [&c] { return new BoardConsoleView(c); });
    if (playback)
        windows.registerWindow(QStringLiteral("tests"),
                               [&c] {
                                   static DBusFileReveal reveal;
                                   return new TestToolsView(c, *playback, TestTone::shared(), &reveal);
                               });
    windows.registerWindow(QStringLiteral("guide"), [&c] { return new GuideView(c); });
    windows.registerWindow(QStringLiteral("tutorial"), [&c, &windows] {
        return new TutorialView(c, [&windows](const QString& id) { windows.open(id); });
    });

    ShellContext ctx;
    ctx.controller = &c;
    ctx.windows = &windows;
    ctx.remote = &remote;
    ctx.settings = &settings;
    ctx.scheduler = &mainScheduler();
    ctx.clock = &systemMediaClock();
    ctx.playback = playback;
    ctx.openSettings = [&windows] { windows.open(QStringLiteral("settings")); };
    ctx.quit = [] { QCoreApplication::quit(); };
    ctx.tapTempo = [&modulation] { modulation.tap(); };
    ctx.makeMixerPanel = [&c, &settings, &windows, &mixerPanel, audioSources](QWidget* parent,
                                                                             std::function<void(int)> ask) -> QWidget* {
        mixerPanel = new MixerPanel(c, settings, audioSources, [&windows](const QString& id) { windows.open(id); }, parent);
        mixerPanel->setHeightRequest(std::move(ask));
        return mixerPanel;
    };
    ctx.makeStageMonitor = [&c](MonitorKind kind) -> QWidget* {
        if (!playback) return nullptr;
        return makeStageMonitorWidget(c, *playback, kind, systemMediaClock(), &liveSystem.inputs());
    };
    ctx.makeScreenBar = [&c]() -> QWidget* {
        ScreenBar::Thumbnail thumbnail;
        if (playback) thumbnail = ScreenTilePictures::maker(*playback, systemMediaClock());
        return new ScreenBar(c, std::move(thumbnail));
    };
    ctx.thumbnails = &thumbnails;
    ctx.liveSources = [] {
        std::vector<std::pair<QString, QString>> out;
        for (const auto& s : liveSystem.inputs().sources()) out.emplace_back(s.id, s.name);
        return out;
    };

    MainWindow window(ctx);
    QPointer<MainWindow> windowPtr(&window);
    windows.setMainWindow(&window);
    operatorWindow = &window;
    window.setSheetContent(MainWindow::Sheet::timelineEditor,
                           [&c, &automation, &timecode, &audioInputs](const std::optional<QUuid>& id) -> QWidget* {
                               if (!id) return nullptr;
                               TimelineEditorView::Services s;
                               s.automation = &automation;
                               s.timecode = &timecode;
                               s.inputs = &audioInputs;
                               s.scheduler = &mainScheduler();
                               return new TimelineEditorView(c, *id, s);
                           });
    window.show();  // hands itself to the controller on the next turn

    KeyRouter keys(&remote, [&c](const ShowKeyPress& k) { return c.handleKey(k); });
    keys.setMainWindow(&window);
    keys.setShowWindows([](const QWidget* w) { return dynamic_cast<const StageWindow*>(w) != nullptr; });

    // The scan tablet's service; its keys are read on the secrets pool, its saved scan on its own.
    auto scanLog = [&c](const QString& text) { c.log().log(QStringLiteral("Scansione"), text); };
    static devicelink::SecretStore& deviceSecrets = *devicelink::openSecretStore(systemAppPaths(), scanLog).release();
    devicelink::KeyRing scanKeys(deviceSecrets, workPools::secrets(), QStringLiteral("scan"));
    callSystem.server().setSecrets(&deviceSecrets, &workPools::secrets());
    // Services on the local network are advertised and found through the Avahi daemon.
    devicelink::DnsSdDiscovery discovery;
    scan::ScanServer scanServer({scan::systemScanServiceName()}, settings, mainScheduler(), systemWallClock(), scanKeys,
                                workPools::scans(), systemAppPaths(), discovery);
    scanServer.log = scanLog;

    // The sync between computers; its keys live in the same store as the tablets', each service apart.
    devicelink::KeyRing syncBackupKeys(deviceSecrets, workPools::secrets(), QStringLiteral("syncBackups"));
    devicelink::KeyRing syncPrincipalKeys(deviceSecrets, workPools::secrets(), QStringLiteral("syncPrincipals"));
    sync::SyncService::Deps syncDeps;
    syncDeps.controller = &c;
    syncDeps.settings = &settings;
    syncDeps.clock = &systemMediaClock();
    syncDeps.scheduler = &mainScheduler();
    syncDeps.backupKeys = &syncBackupKeys;
    syncDeps.principalKeys = &syncPrincipalKeys;
    syncDeps.discovery = &discovery;
    syncDeps.log = [&c](const QString& category, const QString& text) { c.log().log(category, text); };
    syncDeps.libraryFolders = [libraryPtr] { return libraryPtr ? libraryPtr->folders() : QStringList(); };
    syncDeps.computerName = scan::systemScanServiceName().mid(sync::syncTexts::servicePrefix.size());
    syncDeps.files = &workPools::files();
    syncDeps.beep = &beep;
    sync::SyncService syncService(std::move(syncDeps));

    // The control-room tablets; their keys in the same store, a service of their own.
    devicelink::KeyRing zidedKeys(deviceSecrets, workPools::secrets(), zided::ZidedServer::kKeyService);
    zided::ZidedServer zidedServer({scan::systemScanServiceName()},
                                   {&settings, &mainScheduler(), &zidedKeys, &discovery, &c});

    // Camera calibration: one controller for the whole run, its decoder on a thread of its own.
    CalibrationController::Services calibServices;
    calibServices.controller = &c;
    calibServices.engine = playback;
    calibServices.settings = &settings;
    calibServices.scheduler = &mainScheduler();
    calibServices.cameras.devices = &liveSystem.capture();
    calibServices.cameras.tablet = &scanServer;
    calibServices.cameras.scheduler = &mainScheduler();
    calibServices.cameras.clock = &systemMediaClock();
    calibServices.decoder = &workPools::calibration();
    // Made after the scan server, so it goes first: the window, the run and the camera, then the controller.
    CalibrationOwner calibration(calibServices, windows, [&c, &settings, &scanServer](CalibrationController& calib) {
        CalibrationView::Services s;
        s.show = &c;
        s.engine = playback;
        s.settings = &settings;
        s.tablet = &scanServer;
        s.setTabletEnabled = [&scanServer](bool on) { scanServer.setEnabled(on); };
        return new CalibrationView(calib, std::move(s));
    });

    LaunchSteps steps;
    steps.log = [&c](const QString& category, const QString& text) { c.log().log(category, text); };
    steps.macSyncStart = [&syncService] { syncService.start(); };
    steps.scanServerLoad = [&scanServer] { scanServer.start(); };
    steps.scanServerApplyListener = [&scanServer] { scanServer.update(); };
    steps.zidedServerStart = [&zidedServer] { zidedServer.start(); };
    steps.installKeyMonitor = [&app, &keys] { app.installEventFilter(&keys); };
    steps.remoteControlStart = [&remoteService] { remoteService.start(); };
    steps.automationAppLaunched = [&timecode, &automation] {
        timecode.restartAudio();
        automation.appLaunched();
    };
    steps.modulationStart = [&modulation] { modulation.start(); };
    steps.callServerStart = [] { callSystem.server().start(); };
    runLaunch(steps, Diagnostics::appVersion(), Diagnostics::systemDescription());
    if (!instance.trouble().isEmpty())
        c.log().log(texts::startLog, texts::singleInstanceUnavailable + instance.trouble());
    if (!parseMediaRender(renderChoice))
        c.log().log(QStringLiteral("Avvio"), QStringLiteral("ZEVOR_MEDIA_RENDER «") + renderChoice +
                                                 QStringLiteral("» non riconosciuto: scelta automatica"));
    c.log().log(QStringLiteral("Avvio"), mediaRenderLine(media.usesOpenGL()));
    supportReport::setVideoLine(mediaRenderLine(media.usesOpenGL()));

    // One reconstruction at a time from a folder of photos; its file work on a thread of its own.
    WorkPool& photogrammetryFiles = *new WorkPool(QStringLiteral("vostrane.photogrammetry"), 1);
    scan::ColmapReconstruction colmap(mainScheduler(), systemMediaClock(), photogrammetryFiles);
    scan::PhotogrammetryJob photogrammetry(colmap, settings, systemAppPaths());
    photogrammetry.onModel = [&c](const QString& path) {
        c.setPendingModelImport(path);
        c.setScanVisible(true);
    };
    // The scan window over the one scan server and photogrammetry job.
    static scan::ServiceScanSource& scanSource = *new scan::ServiceScanSource(scanServer, photogrammetry, colmap);
    windows.registerWindow(QStringLiteral("scan"), [&c] {
        scan::ScanViewServices s;
        s.alerts = c.services().alerts;
        s.panels = c.services().filePanels;
        s.files = &workPools::files();
        s.clock = &systemMediaClock();
        static WorkPool& sceneBuilds = *new WorkPool(QStringLiteral("vostrane.scanscene"), 1);
        s.sceneBuilder = &sceneBuilds;
        s.photosFolder = systemAppPaths().supportFolder() + QStringLiteral("/Fotogrammetria");
        s.takePendingModel = [&c]() -> std::optional<QString> {
            auto path = c.pendingModelImport();
            if (path) c.setPendingModelImport(std::nullopt);
            return path;
        };
        s.openGuide = [&c] { c.openGuide(GuideTopic::scan); };
        auto* view = new scan::ScanView(scanSource, std::move(s));
        QObject::connect(&c, &ShowController::pendingModelImportChanged, view, &scan::ScanView::pendingModelChanged);
        return view;
    });
    // The sync window over the one sync service.
    static sync::ServiceSyncSource& syncSource = *new sync::ServiceSyncSource(syncService, c);
    windows.registerWindow(QStringLiteral("sync"), [&c] {
        sync::SyncViewServices s;
        s.alerts = c.services().alerts;
        s.panels = c.services().filePanels;
        return new sync::SyncView(syncSource, std::move(s));
    });
    // The pane «iPad di zided» over the one control-room server.
    static zided::ServiceZidedSource& zidedSource = *new zided::ServiceZidedSource(zidedServer, c);
    windows.registerWindow(QStringLiteral("zided"),
                           [&c] { return new zided::ZidedView(zidedSource, c.services().alerts); });
    FileHandOffTarget target = controllerTarget(c);
    target.acceptedPhotos = [](const QString& folder) { return scan::PhotogrammetryJob::images(folder); };
    target.startPhotogrammetry = [&c, &photogrammetry](const QString& folder) {
        photogrammetry.start(folder);
        c.setScanVisible(true);
    };
    handOffFiles(files, target);
    QObject::connect(&instance, &SingleInstance::filesReceived, &window, [&c, &target, windowPtr](const QStringList& f) {
        // Live: the operator's window never jumps over an output.
        if (windowPtr && c.workMode() != WorkMode::live) {
            windowPtr->raise();
            windowPtr->activateWindow();
        }
        handOffFiles(f, target);
    });

    // Logging out asks the same questions as quitting.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [windowPtr](QSessionManager& manager) {
        if (!windowPtr) return;
        if (manager.allowsInteraction()) {
            if (!windowPtr->requestQuit()) manager.cancel();
            manager.release();
        }
    });

    const int code = app.exec();
    // The windows go before the services they show (the sync, tablet and call servers).
    windows.destroyWindows();
    // A reconstruction still running ends with the application; its workspace goes first.
    photogrammetry.shutdown();
    photogrammetryFiles.waitForDone(5000);
    inspectorHooks::modulationRows() = {};
    app.removeEventFilter(&keys);
    MidiLearn::setRemote(nullptr);
    // A show being saved and the last log lines are finished; work blocked
    // for good (a read on a dead network mount) does not keep the process.
    if (!workPools::shutdown(5000)) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace zevor
