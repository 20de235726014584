// The shell's logic without a main window: quit questions, launch order,
// files handed to the application, the second launch.
#include "app/FileHandOff.h"
#include "app/Launch.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "platform/Alerts.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor;

TEST(LaunchOrder, ServicesStartInOrderThenLogThenAutomationThenKeys) {
    QStringList calls;
    auto rec = [&](const char* name) { return [&calls, name] { calls << name; }; };
    LaunchSteps s;
    s.remoteControlStart = rec("remote");
    s.videoShareUpdate = rec("videoShare");
    s.modulationStart = rec("modulation");
    s.callServerStart = rec("calls");
    s.scanServerLoad = rec("scanLoad");
    s.scanServerApplyListener = rec("scanListener");
    s.zidedServerStart = rec("zided");
    s.macSyncStart = rec("sync");
    s.log = [&](const QString& cat, const QString& text) { calls << cat + ": " + text; };
    s.automationAppLaunched = rec("automation");
    s.installKeyMonitor = rec("keys");
    runLaunch(s, "0.1.0 (7)", "Debian GNU/Linux 12 · Box");
    EXPECT_EQ(calls, QStringList({"remote", "videoShare", "modulation", "calls", "scanLoad", "scanListener",
                                  "zided", "sync", "Avvio: KIVO Zevor 0.1.0 (7) · Debian GNU/Linux 12 · Box",
                                  "automation", "keys"}));
}

TEST(LaunchOrder, MissingServicesAreSkipped) {
    QStringList calls;
    LaunchSteps s;
    s.log = [&](const QString& cat, const QString&) { calls << cat; };
    s.installKeyMonitor = [&] { calls << "keys"; };
    runLaunch(s, "?", "?");
    EXPECT_EQ(calls, QStringList({"Avvio", "keys"}));
}

TEST(FileHandOff, EachKindGoesToItsPlace) {
    struct Case {
        const char* path;
        bool mainWindow;
        bool discardOk;
        QStringList expected;
    };
    const Case cases[] = {
        {"/s/show.json", true, true, {"discard", "open /s/show.json"}},
        {"/s/show.JSON", true, false, {"discard"}},
        {"/s/show.json", false, true, {"pending /s/show.json"}},
        {"/s/plan.PSD", true, true, {"layout /s/plan.PSD"}},
        {"/s/doc.pdf", true, true, {"layout /s/doc.pdf"}},
        {"/s/stage.heic", true, true, {"layout /s/stage.heic"}},
        {"/s/room.usdz", true, true, {"model /s/room.usdz"}},
        {"/s/room.STL", true, true, {"model /s/room.STL"}},
        {"/s/notes.txt", true, true, {"message File non supportati: notes.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QStringList got;
        FileHandOffTarget t;
        t.isDirectory = [](const QString&) { return false; };
        t.mainWindowExists = [&] { return c.mainWindow; };
        t.confirmDiscard = [&] {
            got << "discard";
            return c.discardOk;
        };
        t.openShow = [&](const QString& p) { got << "open " + p; };
        t.setPendingOpen = [&](const QString& p) { got << "pending " + p; };
        t.importLayout = [&](const QString& p) { got << "layout " + p; };
        t.importModel = [&](const QString& p) { got << "model " + p; };
        t.message = [&](const QString& m) { got << "message " + m; };
        handOffFiles({c.path}, t);
        EXPECT_EQ(got, c.expected);
    }
}

// After "Salva" the show is written on a worker: the handed show opens once
// it is saved, not before and not when saving fails.
TEST(FileHandOff, AShowHandedWhileSavingOpensOnceSaved) {
    QStringList got;
    std::function<void()> later;
    FileHandOffTarget t;
    t.isDirectory = [](const QString&) { return false; };
    t.mainWindowExists = [] { return true; };
    t.confirmDiscard = [] { return true; };  // not used when the continuation form is there
    t.confirmDiscardThen = [&](std::function<void()> then) {
        later = std::move(then);
        return false;
    };
    t.openShow = [&](const QString& p) { got << "open " + p; };
    handOffFiles({"/s/show.json"}, t);
    EXPECT_TRUE(got.isEmpty());
    ASSERT_TRUE(later);
    later();
    EXPECT_EQ(got, QStringList({"open /s/show.json"}));
}

TEST(FileHandOff, OnlyTheFirstFolderWithPhotosStartsAReconstruction) {
    QStringList got;
    FileHandOffTarget t;
    t.isDirectory = [](const QString& p) { return !p.contains('.'); };
    t.acceptedPhotos = [](const QString& p) { return p.endsWith("empty") ? 0 : 25; };
    t.startPhotogrammetry = [&](const QString& p) { got << "photos " + p; };
    t.setPendingOpen = [&](const QString& p) { got << "pending " + p; };
    t.mainWindowExists = [] { return false; };
    handOffFiles({"/f/empty", "/f/first", "/f/second", "/a.json", "/b.json"}, t);
    EXPECT_EQ(got, QStringList({"photos /f/first", "pending /a.json", "pending /b.json"}));
}

TEST(SingleInstance, SecondLaunchHandsItsFilesToTheFirst) {
    QTemporaryDir dir;
    const QString name = QDir(dir.path()).filePath("zevor-test.sock");
    SingleInstance first(name);
    SingleInstance nobody(QDir(dir.path()).filePath("nobody.sock"));
    EXPECT_FALSE(nobody.forwardToRunning({"/x.json"}, 200));
    ASSERT_TRUE(first.listen());
    QStringList received;
    bool got = false;
    QObject::connect(&first, &SingleInstance::filesReceived, [&](const QStringList& f) {
        received = f;
        got = true;
    });
    SingleInstance second(name);
    ASSERT_TRUE(second.forwardToRunning({"/shows/a.json", "/shows/b é.json"}));
    for (int i = 0; i < 10000 && !got; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(received, QStringList({"/shows/a.json", "/shows/b é.json"}));
}

TEST(LegalAcceptance, AskedUntilTheCurrentVersionIsAccepted) {
    MemorySettings settings;
    int asked = 0;
    EXPECT_FALSE(ensureLegalAccepted(settings, [&] { return ++asked, false; }));  // Esci
    EXPECT_FALSE(settings.text("legalAcceptedVersion").has_value());
    EXPECT_TRUE(ensureLegalAccepted(settings, [&] { return ++asked, true; }));    // Accetto
    EXPECT_TRUE(ensureLegalAccepted(settings, [&] { return ++asked, false; }));   // not asked again
    EXPECT_EQ(asked, 2);
    settings.setValue("legalAcceptedVersion", "0");                                // older notes
    EXPECT_FALSE(ensureLegalAccepted(settings, [&] { return ++asked, false; }));
    EXPECT_EQ(asked, 3);
}
