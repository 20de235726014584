#include "app/VostraneApp.h"

#include "app/Texts.h"
#include "app/FileHandOff.h"
#include "app/KeyRouter.h"
#include "app/Launch.h"
#include "app/MainWindow.h"
#include "app/MidiLearn.h"
#include "app/RemoteControlApi.h"
#include "app/SettingsWindow.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/Theme.h"
#include "app/WindowRegistry.h"
#include "control/ShowController.h"
#include "control/SupportReport.h"
#include "platform/Alerts.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "platform/qt/DBusDisplayAwake.h"
#include "platform/qt/QtAlerts.h"
#include "platform/qt/QtAudioDevices.h"
#include "platform/qt/QtDisplays.h"
#include "platform/qt/QtSystemBeep.h"

#ifdef ZEVOR_HAVE_PLAYBACK
#include "app/StageMonitorWidget.h"
#include "playback/ControllerMediaServices.h"
#include "playback/PlaybackEngine.h"
#include "playback/PresentationConverter.h"
#include "playback/mpv/MpvMediaPlayer.h"
#include "playback/windows/OutputWindowController.h"
#endif

#ifdef ZEVOR_HAVE_AUTOMATION
#include "audio/AudioInputs.h"
#include "automation/ScheduleRunner.h"
#include "automation/ShowAutomation.h"
#include "automation/views/ScheduleView.h"
#endif

#include <QApplication>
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
    QtSettingsStore settings;
    if (!ensureLegalAccepted(settings, [] { return askLegalAcceptance(nullptr); })) return 0;
    if (showSplashSetting(settings)) (new SplashScreen(Diagnostics::appVersion()))->showFor(mainScheduler(), 2.0);

    ShowController::setSharedSystemServices([](ControllerServices& s) {
        static QtDisplayList displays;
        static QtAudioDeviceList audio;
        static QtSystemBeep beep;
        static DBusDisplayAwake awake;
        static QtAlertService alerts;
        static QtFilePanels panels;
        s.displays = &displays;
        s.audio = &audio;
        s.beep = &beep;
        s.displayAwake = &awake;
        s.alerts = &alerts;
        s.filePanels = &panels;
    });
#ifdef ZEVOR_HAVE_PLAYBACK
    // The controller owns the one engine; it plays media through libmpv.
    // ZEVOR_MEDIA_RENDER (automatic, opengl, software) forces the video path.
    const QString renderChoice = qEnvironmentVariable("ZEVOR_MEDIA_RENDER");
    MpvOptions mediaOptions;
    mediaOptions.render = parseMediaRender(renderChoice).value_or(MpvOptions::Render::automatic);
    static MpvBackend media(mainScheduler(), mediaOptions);
    ShowController::setSharedEngineFactory([] {
        PlaybackEngine::Services s = PlaybackEngine::systemServices();
        s.media = &media;
        return std::make_unique<PlaybackEngine>(s);
    });
    // Folder frames, duration probes and presentation conversion run on workers.
    static LibreOfficeConverter converter;
    static PlaybackMediaTools mediaTools(threadPoolRunner());
    static PlaybackPresentations presentations(converter, threadPoolRunner());
    ShowController::setSharedMediaTools(&mediaTools, &presentations);
    // ---- output and monitor windows ----
    ShowController::setSharedWindowHostFactory([](PlaybackApi& engine) -> std::unique_ptr<WindowHost> {
        auto* playback = dynamic_cast<PlaybackEngine*>(&engine);
        if (!playback) return nullptr;
        QtWindowHost::Options options;
        options.monitorContentOf = [](const QUuid& id) -> std::optional<ControlMonitor::Content> {
            for (const auto& m : ShowController::shared().monitors())
                if (m.id == id) return m.content;
            return std::nullopt;
        };
        return std::make_unique<QtWindowHost>(*playback, std::move(options));
    });
#endif
#ifdef ZEVOR_HAVE_AUTOMATION
    // Timeline cues and incoming timecode, for the whole application; gone
    // with the main loop, before the application object.
    QtAudioInputList audioInputs;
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
    ShowController::setSharedAutomation(&automation);
#endif
    ShowController& c = ShowController::shared();
#ifdef ZEVOR_HAVE_AUTOMATION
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
#endif
    LocalRemoteControl remote;
    MidiLearn::setRemote(&remote);

    WindowRegistry windows;
    windows.registerWindow(QStringLiteral("legal"), [] { return makeLegalView(); });
    windows.registerWindow(QStringLiteral("settings"), [&settings] { return new SettingsWindow(settings); });
#ifdef ZEVOR_HAVE_AUTOMATION
    windows.registerWindow(QStringLiteral("schedule"), [&c, &scheduleRunner] { return new ScheduleView(c, &scheduleRunner); });
#endif

    ShellContext ctx;
    ctx.controller = &c;
    ctx.windows = &windows;
    ctx.remote = &remote;
    ctx.settings = &settings;
    ctx.scheduler = &mainScheduler();
    ctx.clock = &systemMediaClock();
    ctx.openSettings = [&windows] { windows.open(QStringLiteral("settings")); };
    ctx.quit = [] { QCoreApplication::quit(); };
#ifdef ZEVOR_HAVE_PLAYBACK
    ctx.makeStageMonitor = [&c](MonitorKind kind) { return makeStageMonitorWidget(c, kind, systemMediaClock()); };
    ctx.onAirPage = [&c]() -> std::optional<std::pair<int, int>> {
        if (auto* engine = dynamic_cast<PlaybackEngine*>(&c.engine())) return engine->onAirPage();
        return std::nullopt;
    };
#endif

    MainWindow window(ctx);
    QPointer<MainWindow> windowPtr(&window);
    window.show();  // hands itself to the controller on the next turn

    KeyRouter keys(&remote, [&c](const ShowKeyPress& k) { return c.handleKey(k); });
    keys.setMainWindow(&window);
#ifdef ZEVOR_HAVE_PLAYBACK
    keys.setShowWindows([](const QWidget* w) { return dynamic_cast<const StageWindow*>(w) != nullptr; });
#endif

    LaunchSteps steps;
    steps.log = [&c](const QString& category, const QString& text) { c.log().log(category, text); };
    steps.installKeyMonitor = [&app, &keys] { app.installEventFilter(&keys); };
#ifdef ZEVOR_HAVE_AUTOMATION
    steps.automationAppLaunched = [&timecode, &automation] {
        timecode.restartAudio();
        automation.appLaunched();
    };
#endif
    runLaunch(steps, Diagnostics::appVersion(), Diagnostics::systemDescription());
    if (!instance.trouble().isEmpty())
        c.log().log(texts::startLog, texts::singleInstanceUnavailable + instance.trouble());
#ifdef ZEVOR_HAVE_PLAYBACK
    if (!parseMediaRender(renderChoice))
        c.log().log(QStringLiteral("Avvio"), QStringLiteral("ZEVOR_MEDIA_RENDER «") + renderChoice +
                                                 QStringLiteral("» non riconosciuto: scelta automatica"));
    c.log().log(QStringLiteral("Avvio"), mediaRenderLine(media.usesOpenGL()));
    supportReport::setVideoLine(mediaRenderLine(media.usesOpenGL()));
#endif

    const FileHandOffTarget target = controllerTarget(c);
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
