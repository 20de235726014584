// The shell's logic without a main window: quit questions, launch order,
// files handed to the application, the second launch.
#include "app/FileHandOff.h"
#include "app/Launch.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "platform/Alerts.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace zevor;

TEST(LaunchOrder, ServicesStartInOrderThenLogThenAutomationThenKeys) {
    QStringList calls;
    // Each step appends its own label when it runs, so a single list shows both which steps ran
    // and in what order. The label is captured as a pointer, which stays valid because the callers
    // pass string literals.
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
    // Category and text are joined so that the whole start-up line is compared: the category is
    // "Avvio", and the version and system strings given to runLaunch must both appear in the text.
    s.log = [&](const QString& cat, const QString& text) { calls << cat + ": " + text; };
    s.automationAppLaunched = rec("automation");
    s.installKeyMonitor = rec("keys");
    runLaunch(s, "0.1.0 (7)", "Debian GNU/Linux 12 · Box");
    // The comparison is exact, so an extra, missing or moved step fails. The log line must come
    // after the last service and before automation, and the key monitor goes last.
    EXPECT_EQ(calls, QStringList({"remote", "videoShare", "modulation", "calls", "scanLoad", "scanListener",
                                  "zided", "sync", "Avvio: KIVO Zevor 0.1.0 (7) · Debian GNU/Linux 12 · Box",
                                  "automation", "keys"}));
}

// Most steps are left unassigned here, and runLaunch must pass over them without stopping: the log
// line is still written and the keys, which come last, are still installed.
TEST(LaunchOrder, MissingServicesAreSkipped) {
    QStringList calls;
    LaunchSteps s;
    s.log = [&](const QString& cat, const QString&) { calls << cat; };
    s.installKeyMonitor = [&] { calls << "keys"; };
    runLaunch(s, "?", "?");
    EXPECT_EQ(calls, QStringList({"Avvio", "keys"}));
}

TEST(FileHandOff, EachKindGoesToItsPlace) {
    // One handed path, the state it arrives in and the exact calls expected, in order. The live
    // flag is last and has a default, so rows outside live mode can leave it out.
    struct Case {
        const char* path;
        bool mainWindow;
        bool discardOk;
        QStringList expected;
        bool live = false;
    };
    // The first three rows differ in state. With a window and consent, the question comes first
    // and then the show opens. For show.JSON the upper-case extension is still recognised, but
    // consent is refused, so "discard" stands alone. Without a main window the path is only left
    // pending and nobody is asked.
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
        // Live: the show on air is never replaced from outside, nor asked about.
        {"/s/altro.json", true, true,
         {"message Show «altro.json» non aperto: in LIVE lo show in onda non si interrompe. Passa a PROGRAMMA per aprirlo."},
         true},
        // Nor does anything else from outside open over the live surface.
        {"/s/plan.png", true, true,
         {"message File «plan.png» non aperto: in LIVE nulla da fuori cambia lo show in onda. Passa a PROGRAMMA per aprirlo."},
         true},
        {"/s/plan.psd", true, true,
         {"message File «plan.psd» non aperto: in LIVE nulla da fuori cambia lo show in onda. Passa a PROGRAMMA per aprirlo."},
         true},
        {"/s/doc.pdf", false, true,
         {"message File «doc.pdf» non aperto: in LIVE nulla da fuori cambia lo show in onda. Passa a PROGRAMMA per aprirlo."},
         true},
        {"/s/room.usdz", true, true,
         {"message File «room.usdz» non aperto: in LIVE nulla da fuori cambia lo show in onda. Passa a PROGRAMMA per aprirlo."},
         true},
        {"/s/notes.txt", true, true, {"message File non supportati: notes.txt"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QStringList got;
        FileHandOffTarget t;
        // A fixed answer keeps the test off the disk: none of these paths has to exist, and what
        // happens to a file follows from its extension and the state of the row.
        t.isDirectory = [](const QString&) { return false; };
        t.mainWindowExists = [&] { return c.mainWindow; };
        t.isLive = [&] { return c.live; };
        // The question is recorded before it is answered. A lone "discard" therefore means asked
        // and refused, and its absence in the live rows proves that the question was not put at
        // all.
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
        // Every callback that acts writes to the same list, so equality also rules out a second
        // action, such as a message shown beside an import.
        EXPECT_EQ(got, c.expected);
    }
}

// After "Salva" the show is written on a worker: the handed show opens once
// it is saved, not before and not when saving fails.
TEST(FileHandOff, AShowHandedWhileSavingOpensOnceSaved) {
    QStringList got;
    // Holds what is to happen after the save, so the test decides when the save is over.
    std::function<void()> later;
    FileHandOffTarget t;
    t.isDirectory = [](const QString&) { return false; };
    t.mainWindowExists = [] { return true; };
    t.confirmDiscard = [] { return true; };  // not used when the continuation form is there
    // Keeps the continuation without running it, as while the save is still under way. The false
    // returned here means that the show must not open from within handOffFiles itself.
    t.confirmDiscardThen = [&](std::function<void()> then) {
        later = std::move(then);
        return false;
    };
    t.openShow = [&](const QString& p) { got << "open " + p; };
    handOffFiles({"/s/show.json"}, t);
    EXPECT_TRUE(got.isEmpty());
    // Checked as an assertion because calling an empty std::function on the next line would throw.
    ASSERT_TRUE(later);
    later();
    EXPECT_EQ(got, QStringList({"open /s/show.json"}));
}

TEST(FileHandOff, InLiveSeveralFilesAreRefusedInOneMessageAndPhotoFoldersStartNothing) {
    QStringList got;
    FileHandOffTarget t;
    // A path without a dot counts as a folder, so "/s/foto" is the photo folder and the other two
    // are files, with nothing read from disk.
    t.isDirectory = [](const QString& p) { return !p.contains('.'); };
    t.mainWindowExists = [] { return true; };
    t.isLive = [] { return true; };
    // The same count lets a reconstruction start in the next test, where the show is not live, so
    // here it is live mode that holds it back, not a lack of photos.
    t.acceptedPhotos = [](const QString&) { return 25; };
    t.startPhotogrammetry = [&](const QString& p) { got << "photos " + p; };
    t.importLayout = [&](const QString& p) { got << "layout " + p; };
    t.importModel = [&](const QString& p) { got << "model " + p; };
    t.message = [&](const QString& m) { got << "message " + m; };
    handOffFiles({"/s/pianta.tif", "/s/foto", "/s/room.obj"}, t);
    // Files and folder share one message, by bare name and in the order given, with the plural
    // wording. The list has no other entry, so no import or reconstruction was started.
    EXPECT_EQ(got, QStringList({"message File «pianta.tif», «foto», «room.obj» non aperti: in LIVE nulla da fuori "
                                "cambia lo show in onda. Passa a PROGRAMMA per aprirli."}));
}

TEST(FileHandOff, OnlyTheFirstFolderWithPhotosStartsAReconstruction) {
    QStringList got;
    FileHandOffTarget t;
    t.isDirectory = [](const QString& p) { return !p.contains('.'); };
    // "/f/empty" has no accepted photos and does not use up the one reconstruction. "/f/first" has
    // 25 and starts it; "/f/second" has 25 as well but comes too late.
    t.acceptedPhotos = [](const QString& p) { return p.endsWith("empty") ? 0 : 25; };
    t.startPhotogrammetry = [&](const QString& p) { got << "photos " + p; };
    t.setPendingOpen = [&](const QString& p) { got << "pending " + p; };
    t.mainWindowExists = [] { return false; };
    handOffFiles({"/f/empty", "/f/first", "/f/second", "/a.json", "/b.json"}, t);
    // The limit of one applies to folders only: without a main window both shows are passed on as
    // pending, in the order they were given.
    EXPECT_EQ(got, QStringList({"photos /f/first", "pending /a.json", "pending /b.json"}));
}

namespace {

// Runs the event loop until `done` or about ten seconds passed.
bool spinUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more after the loop, so that a condition met during the very last turn still
    // counts.
    return done();
}

// Keeps the files of the latest delivery and counts all deliveries. The connection captures this
// object's address and has no context object to end it, so a Received must stay in place for as
// long as the instance may still emit.
struct Received {
    QStringList files;
    int count = 0;
    void attach(SingleInstance& s) {
        QObject::connect(&s, &SingleInstance::filesReceived, [this](const QStringList& f) {
            files = f;
            ++count;
        });
    }
};

}  // namespace

TEST(SingleInstance, SecondLaunchHandsItsFilesToTheFirstAndTheLockSaysWhoRuns) {
    QTemporaryDir dir;
    VirtualTime time;
    const QString folder = dir.filePath("privata");
    SingleInstance nobody(folder, &time);
    EXPECT_FALSE(nobody.forwardToRunning({"/x.json"}, 200));  // nothing listens yet
    {
        // Lives only inside this block. Its destruction at the closing brace has to release the
        // lock, which the third instance then takes.
        SingleInstance first(folder, &time);
        ASSERT_TRUE(first.acquire());
        ASSERT_TRUE(first.listen());
        QFileInfo info(folder);
        // Masks out the owner's bits and requires the rest to be zero: no access of any kind for
        // the group or for others.
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
        Received got;
        got.attach(first);
        SingleInstance second(folder, &time);
        EXPECT_FALSE(second.acquire());  // the first holds the lock
        // A lock held by a running instance is the ordinary case and leaves no trouble text. That
        // is how it differs from a folder that cannot be used, where acquire also returns false
        // but gives a reason.
        EXPECT_TRUE(second.trouble().isEmpty());
        // The second path has a space and an accented letter, to show that paths cross the socket
        // unchanged and are not split.
        ASSERT_TRUE(second.forwardToRunning({"/shows/a.json", "/shows/b é.json"}));
        // Both ends live in this thread, so the event loop has to run for the receiver to report
        // the files.
        ASSERT_TRUE(spinUntil([&] { return got.count == 1; }));
        EXPECT_EQ(got.files, QStringList({"/shows/a.json", "/shows/b é.json"}));
    }
    // The first has ended: the lock is free again.
    SingleInstance third(folder, &time);
    EXPECT_TRUE(third.acquire());
}

TEST(SingleInstance, FilesGoOnlyToAFolderAndSocketOfThisUser) {
    // Giving a file to another user with chown needs root, so the test is skipped for ordinary
    // users.
    if (geteuid() != 0) GTEST_SKIP() << "serve root per dare la cartella a un altro utente";
    QTemporaryDir dir;
    VirtualTime time;
    // Somebody else made the folder first and listens in it.
    const QString taken = dir.filePath("presa");
    SingleInstance impostor(taken, &time);
    ASSERT_TRUE(impostor.listen());
    // One receiver is attached to both listeners below, so the single count at the end covers
    // every refused attempt.
    Received caught;
    caught.attach(impostor);
    // The folder changes owner only after the listener is up. A working socket is therefore there
    // to connect to, and the refusal has to come from the ownership.
    ASSERT_EQ(chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
    SingleInstance launch(taken, &time);
    EXPECT_FALSE(launch.acquire());
    EXPECT_FALSE(launch.trouble().isEmpty());  // the launch starts normally and says why
    EXPECT_FALSE(launch.forwardToRunning({"/shows/segreto.json"}, 300));

    // Our own folder, but the socket in it belongs to somebody else.
    const QString ours = dir.filePath("nostra");
    SingleInstance other(ours, &time);
    ASSERT_TRUE(other.listen());
    caught.attach(other);
    // Only the socket changes owner while the folder stays ours, so a check of the folder alone
    // would let this one through.
    ASSERT_EQ(chown(QFile::encodeName(other.socketPath()).constData(), 65534, 65534), 0);
    SingleInstance second(ours, &time);
    EXPECT_FALSE(second.forwardToRunning({"/shows/segreto.json"}, 300));
    // A link in place of the folder is not followed either.
    const QString link = dir.filePath("collegamento");
    ASSERT_TRUE(QFile::link(ours, link));
    SingleInstance viaLink(link, &time);
    EXPECT_FALSE(viaLink.forwardToRunning({"/shows/segreto.json"}, 300));
    EXPECT_FALSE(viaLink.acquire());

    // Nothing is expected to arrive, so there is no condition to wait for. A fixed number of turns
    // gives any delivery still under way the chance to show up before the count is read.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(caught.count, 0);
}

TEST(SingleInstance, IdleConnectionsAreCappedAndTimedOutAndALostSocketComesBack) {
    QTemporaryDir dir;
    VirtualTime time;
    const QString folder = dir.filePath("privata");
    SingleInstance first(folder, &time);
    ASSERT_TRUE(first.listen());
    Received got;
    got.attach(first);
    // Many connections that never say anything.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // Three times the limit, so the server cannot keep them all. The sockets are held in the
    // vector because destroying one would close its connection and free a place.
    for (int i = 0; i < 3 * SingleInstance::kMaxConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(first.socketPath());
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
    }
    ASSERT_TRUE(spinUntil([&] { return first.openConnections() == SingleInstance::kMaxConnections; }))
        << first.openConnections();
    // A real launch still gets through.
    SingleInstance second(folder, &time);
    // Every place was just seen taken by a silent connection, yet a launch with files must still
    // be served, and the limit must hold afterwards too.
    ASSERT_TRUE(second.forwardToRunning({"/shows/a.json"}));
    ASSERT_TRUE(spinUntil([&] { return got.count == 1; }));
    EXPECT_LE(first.openConnections(), SingleInstance::kMaxConnections);
    // Those still open are closed once their time is up.
    time.advance(SingleInstance::kConnectionTimeout + 0.1);
    EXPECT_EQ(first.openConnections(), 0);
    EXPECT_EQ(got.count, 1);  // nothing of theirs was taken as files

    // The server lost its socket (as when accepting fails for lack of file
    // descriptors): it listens again and a later launch finds it.
    first.server()->close();
    ASSERT_FALSE(QFileInfo::exists(first.socketPath()));
    time.advance(SingleInstance::kListenCheck + 0.1);
    EXPECT_TRUE(first.isListening());
    SingleInstance third(folder, &time);
    // The first instance only called listen in this test, not acquire, and still the third is
    // refused: listening is enough to count as the running instance.
    EXPECT_FALSE(third.acquire());
    ASSERT_TRUE(third.forwardToRunning({"/shows/b.json"}));
    ASSERT_TRUE(spinUntil([&] { return got.count == 2; }));
    EXPECT_EQ(got.files, QStringList({"/shows/b.json"}));
}

TEST(LegalAcceptance, AskedUntilTheCurrentVersionIsAccepted) {
    MemorySettings settings;
    int asked = 0;
    // The comma operator counts the question and then gives the answer. The count goes to 1 here,
    // to 2 on acceptance, stays at 2 while the acceptance holds, and reaches 3 once an older
    // version is stored.
    EXPECT_FALSE(ensureLegalAccepted(settings, [&] { return ++asked, false; }));  // Esci
    // A refusal stores nothing, so the next start asks again.
    EXPECT_FALSE(settings.text("legalAcceptedVersion").has_value());
    EXPECT_TRUE(ensureLegalAccepted(settings, [&] { return ++asked, true; }));    // Accetto
    // The callback would refuse if it were called, so a true result can only come from the stored
    // acceptance.
    EXPECT_TRUE(ensureLegalAccepted(settings, [&] { return ++asked, false; }));   // not asked again
    EXPECT_EQ(asked, 2);
    settings.setValue("legalAcceptedVersion", "0");                                // older notes
    EXPECT_FALSE(ensureLegalAccepted(settings, [&] { return ++asked, false; }));
    EXPECT_EQ(asked, 3);
}

TEST(QtTranslations, SystemDialogsSpeakItalian) {
    // Installed before any dialog is built, because the dialogs look up their texts as they are
    // set up.
    ASSERT_TRUE(installItalianQtTranslations(*QCoreApplication::instance()))
        << "manca qtbase_it.qm (pacchetto qt6-translations-l10n)";
    QFileDialog panel(nullptr, QStringLiteral("Apri uno show"));
    // Only Qt's own dialog has child widgets to inspect; a native one would leave no label or
    // buttons to find.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    // With an existing file to pick, the accept button is the "Open" one, expected below as
    // "Apri". Choosing a folder would give it another label.
    panel.setFileMode(QFileDialog::ExistingFile);
    auto* lookIn = panel.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    // Only checks that the English text is gone, so the exact Italian wording of this label may
    // change without failing the test.
    EXPECT_NE(lookIn->text(), QStringLiteral("Look in:"));
    QStringList buttons;
    // Removes the ampersand that marks the keyboard mnemonic, since its position depends on the
    // translation.
    for (QPushButton* b : panel.findChildren<QPushButton*>()) buttons << b->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Annulla"))) << buttons.join(", ").toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Apri"))) << buttons.join(", ").toStdString();
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Annulla"));
}
