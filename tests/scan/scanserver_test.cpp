// The scan server without sockets: promotion, routing, the source switch, previews, and the saved
// scan on virtual time with the writes run when the test says.
#include "ScanRig.h"
#include "remote/Wait.h"
#include "scan/SavedScan.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zevor;
using namespace zevor::devicelink;
using namespace zevor::scan;
using zevor::test::HeldRunner;
using zevor::test::piece;
using zevor::test::ScanRig;
using zevor::test::uuid;
using zevor::test::waitUntil;

namespace {
// Version 2 is accepted without a complaint; tests pass 1 or 0 to get the old-tablet problem. An
// empty camera is a third state beside yes and no.
ScanHello helloFrom(const QString& device, bool lidar, std::optional<bool> camera, int version = 2) {
    ScanHello h;
    h.device = device;
    h.model = "iPad13,8";
    h.hasLiDAR = lidar;
    h.version = version;
    h.calibrationCamera = camera;
    return h;
}

// Encodes a real image so that the header carries w and h, which lets the tests exceed a size
// limit with a few bytes. The fill is needed because a new QImage holds uninitialised pixels.
QByteArray png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(ScanServiceName, PrettyHostNameElseHostNameElseComputer) {
    // Each row holds the machine info text, the host name and the expected service name. Quotes
    // are stripped, and an empty PRETTY_HOSTNAME falls back to the host name just as a missing one
    // does.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"PRETTY_HOSTNAME=\"Regia di sala\"\nCHASSIS=desktop\n", "regia", "KIVO Zevor su Regia di sala"},
        {"PRETTY_HOSTNAME=Palco\n", "regia", "KIVO Zevor su Palco"},
        {"CHASSIS=desktop\n", "regia", "KIVO Zevor su regia"},
        {"PRETTY_HOSTNAME=\"\"\n", "regia", "KIVO Zevor su regia"},
        {"", "", "KIVO Zevor su computer"},
    };
    for (const auto& [info, host, name] : cases) EXPECT_EQ(scanServiceName(info, host), name) << info.toStdString();
}

TEST(ScanServer, PromotionTakesTheHelloAndReplacesTheActiveTablet) {
    ScanRig rig;
    auto& s = *rig.server;
    std::vector<bool> cameraDevice;
    s.onCameraDevice = [&](bool on) { cameraDevice.push_back(on); };
    rig.tablet(1);
    EXPECT_EQ(s.deviceName(), "iPad");
    EXPECT_TRUE(s.deviceHasLiDAR());
    EXPECT_FALSE(s.deviceHasCamera());
    rig.mesh(1, piece(uuid(1), 3, 3));
    EXPECT_EQ(s.meshes().size(), 1u);

    // This hello comes without a promotion, yet an old version is already reported, so the
    // operator learns of it even if pairing never finishes.
    s.hello(helloFrom("Vecchio", true, {}, 1));
    EXPECT_EQ(s.problem(), scanServerTexts::oldTablet("Vecchio"));
    // Names a peer sends reach the operator without controls or reordering marks.
    s.hello(helloFrom(QString::fromUtf8("Vec\nchio\u202E"), true, {}, 0));
    EXPECT_EQ(s.problem(), scanServerTexts::oldTablet("Vecchio"));
    rig.tablet(7, helloFrom(QString::fromUtf8("iPad\u202Eevil\u0007"), true, {}));
    EXPECT_EQ(s.deviceName(), "iPadevil");
    s.hello(helloFrom("Nuovo", true, {}, 2));
    EXPECT_FALSE(s.problem());
    s.hello(helloFrom("Vecchio", true, {}, 1));
    rig.tablet(2, helloFrom("iPad di Sara", false, true));
    EXPECT_FALSE(s.problem());  // promotion clears it
    EXPECT_EQ(s.deviceName(), "iPad di Sara");
    EXPECT_FALSE(s.deviceHasLiDAR());
    EXPECT_TRUE(s.deviceHasCamera());
    // The replaced tablet is ignored; the scan stays.
    rig.mesh(1, piece(uuid(2), 3, 3));
    // Connection 1 lost its place to 7 and then to 2, so its late close must neither drop the
    // active tablet nor show its reason.
    s.handle(1, scanevent::Closed{QStringLiteral("via")});
    EXPECT_EQ(s.meshes().size(), 1u);
    EXPECT_EQ(s.deviceName(), "iPad di Sara");
    EXPECT_FALSE(s.problem());

    // A close without a reason keeps the problem and the sensor flags; one with a reason shows it.
    s.handle(2, scanevent::Pose{Matrix4{}});
    s.handle(2, scanevent::CameraStatus{ScanCameraStatus{true, false, {}}});
    s.handle(2, scanevent::Closed{});
    EXPECT_FALSE(s.deviceName());
    EXPECT_FALSE(s.devicePose());
    EXPECT_FALSE(s.cameraStatus());
    EXPECT_FALSE(s.deviceHasLiDAR());
    EXPECT_TRUE(s.deviceHasCamera());
    EXPECT_FALSE(s.problem());
    EXPECT_EQ(s.meshes().size(), 1u);
    rig.tablet(3);
    s.handle(3, scanevent::Closed{QStringLiteral("Collegamento con l'iPad perso: rete")});
    EXPECT_EQ(s.problem(), "Collegamento con l'iPad perso: rete");
    // One true for each promotion (1, 7, 2 and 3) and one false for each close of an active tablet
    // (2 and 3). A replacement sends no false in between, and the stale close of 1 adds nothing.
    EXPECT_EQ(cameraDevice, (std::vector<bool>{true, true, true, false, true, false}));
}

TEST(ScanServer, StoreChangesRaiseRevisionsAndTheCapShowsTheProblem) {
    ScanRig rig;
    auto& s = *rig.server;
    rig.tablet(1);
    s.handle(1, scanevent::Remove{uuid(9)});  // nothing to remove: no revision, no save
    EXPECT_EQ(s.revision(), 0);
    EXPECT_EQ(rig.time.pendingCount(), 0u);
    rig.mesh(1, piece(uuid(1), 3, 6));
    rig.mesh(1, piece(uuid(1), 3, 9));
    EXPECT_EQ(s.revision(), 2);
    EXPECT_EQ(s.meshes().at(uuid(1)).revision, 2);
    // 9 / 3 from the resent piece alone: the same id replaces its 2 triangles and does not add to
    // them.
    EXPECT_EQ(s.triangleCount(), 3);
    EXPECT_EQ(s.lastUpdate(), rig.time.wallNow());
    rig.mesh(1, piece(uuid(2), 4000000, 0));
    rig.mesh(1, piece(uuid(3), 4000000, 0));
    // The three vertices of piece 1 count too: 3 + 3 * 4,000,000 is 12,000,003, just over
    // 12,000,000.
    rig.mesh(1, piece(uuid(4), 4000000, 0));  // over the vertex cap
    EXPECT_EQ(s.problem(), scanServerTexts::tooLarge);
    EXPECT_EQ(s.meshes().size(), 3u);
    EXPECT_EQ(s.revision(), 4);
    s.handle(1, scanevent::Remove{uuid(2)});
    EXPECT_EQ(s.revision(), 5);
}

TEST(ScanServer, AnImportedModelIgnoresTheTabletsScanButNotItsPose) {
    ScanRig rig;
    auto& s = *rig.server;
    rig.tablet(1);
    rig.mesh(1, piece(uuid(1), 3, 3));
    s.replace({piece(uuid(5), 3, 3), piece(uuid(6), 3, 3)}, "Teatro.obj");
    EXPECT_EQ(s.sourceName(), "Teatro.obj");
    EXPECT_EQ(rig.settings.text("scanSourceName"), "Teatro.obj");
    EXPECT_EQ(s.meshes().size(), 2u);
    const int revision = s.revision();
    int poses = 0;
    QObject::connect(&s, &ScanServer::devicePoseChanged, [&] { ++poses; });
    s.handle(1, scanevent::Clear{});
    rig.mesh(1, piece(uuid(1), 3, 3));
    EXPECT_TRUE(s.deviceIgnored());
    EXPECT_EQ(s.meshes().size(), 2u);
    EXPECT_EQ(s.revision(), revision);
    Matrix4 pose{};
    pose[15] = 1;
    s.handle(1, scanevent::Pose{pose});
    s.handle(1, scanevent::Pose{pose});  // the same value: observers are not told again
    EXPECT_EQ(poses, 1);
    // A new import starts with the flag down; the Clear after it shows that a clear alone raises
    // it again.
    s.replace({piece(uuid(7), 3, 3)}, "Altro.obj");
    EXPECT_FALSE(s.deviceIgnored());
    s.handle(1, scanevent::Clear{});
    EXPECT_TRUE(s.deviceIgnored());
    // Unlike the tablet's Clear, this one works on an imported model: store, flag, source name and
    // its setting all go together.
    s.clearScan();
    EXPECT_FALSE(s.deviceIgnored());
    EXPECT_FALSE(s.sourceName());
    EXPECT_FALSE(rig.settings.text("scanSourceName"));
    EXPECT_TRUE(s.meshes().empty());
}

TEST(ScanServer, CameraPreviewsAreCappedAndOnlyTheNewestWaits) {
    ScanRig rig;
    auto& s = *rig.server;
    std::vector<QByteArray> got;
    s.onCameraPreview = [&](const QByteArray& p) { got.push_back(p); };
    rig.tablet(1);
    // 4096 is the largest side allowed: 4097 fails as a width and as a height, and 4096 by 1
    // passes.
    const QByteArray small = png(64, 48), wide = png(4097, 1), tall = png(1, 4097), edge = png(4096, 1);
    QByteArray huge = small;
    // The 64 by 48 image is within the limits, so only the byte count, kMaxPreviewBytes plus the
    // image's own size, can be the reason for refusal.
    huge.append(QByteArray(ScanServer::kMaxPreviewBytes, '\0'));  // a valid header, too many bytes
    for (const QByteArray& p : {wide, tall, huge}) {
        s.handle(1, scanevent::CameraPreview{p});
        // Run after each one, so that every preview is judged by itself and not replaced by the
        // next while it waits.
        rig.time.runPending();
    }
    EXPECT_TRUE(got.empty());
    s.handle(1, scanevent::CameraPreview{edge});
    rig.time.runPending();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], edge);
    // Three arrive before the first is handed on: only the last one is.
    got.clear();
    const QByteArray second = png(32, 32), third = png(16, 16);
    s.handle(1, scanevent::CameraPreview{small});
    s.handle(1, scanevent::CameraPreview{second});
    s.handle(1, scanevent::CameraPreview{third});
    // handle() only keeps the preview; the callback comes from this later run, which finds the
    // third in place of the first two.
    rig.time.runPending();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], third);
}

TEST(ScanSave, DebouncedWriteThenReloadOnTheNextRun) {
    ScanRig rig;
    auto& s = *rig.server;
    rig.settings.setValue("scanSourceName", "x");  // overwritten by the import below
    std::vector<int> saved;
    QObject::connect(&s, &ScanServer::saved, [&](int pieces) { saved.push_back(pieces); });
    s.replace({piece(uuid(1), 3, 3)}, "Teatro.obj");
    rig.time.advance(0.5);
    s.replace({piece(uuid(1), 3, 3), piece(uuid(2), 4, 6)}, "Teatro.obj");
    rig.time.advance(0.5);
    s.replace({piece(uuid(1), 3, 3), piece(uuid(2), 4, 6), piece(uuid(3), 5, 0)}, "Teatro.obj");
    // Each change restarts a two-second wait. The third came at 1.0, so the write is due at 3.0:
    // nothing at 2.99, a file at 3.01. The first two would have been due at 2.0 and 2.5 and did
    // not write.
    rig.time.advance(1.99);
    EXPECT_FALSE(QFile::exists(rig.savedPath()));
    rig.time.advance(0.02);
    EXPECT_EQ(saved, std::vector<int>{3});
    EXPECT_EQ(readSavedScan(fileBytes(rig.savedPath())).size(), 3u);
    EXPECT_EQ(rig.savedPath(), QDir(rig.dir.path()).filePath("support/Dorbel/Scansioni/ultima.dorbelscan"));

    rig.relaunch();
    // relaunch() puts a new server in the rig on the same folder and settings, so s must not be
    // used from here on.
    auto& t = *rig.server;
    EXPECT_TRUE(t.meshes().empty());  // read at start, not before
    t.start();
    ASSERT_EQ(t.meshes().size(), 3u);
    for (const auto& [id, mesh] : t.meshes()) EXPECT_EQ(mesh.revision, 1);
    EXPECT_EQ(t.meshes().at(uuid(2)).packet->indices.size(), 6u);
    EXPECT_EQ(t.revision(), 1);
    EXPECT_EQ(t.sourceName(), "Teatro.obj");
    EXPECT_TRUE(t.lastUpdate());
    EXPECT_EQ(rig.time.pendingCount(), 0u);  // loading schedules no save

    t.clearScan();
    // A clear waits the same two seconds, and then deletes the file instead of writing an empty
    // one.
    rig.time.advance(2.01);
    EXPECT_FALSE(QFile::exists(rig.savedPath()));
    rig.relaunch();
    rig.server->start();
    EXPECT_TRUE(rig.server->meshes().empty());
    EXPECT_EQ(rig.server->revision(), 0);
    EXPECT_FALSE(rig.server->sourceName());
}

TEST(ScanSave, AnOlderSnapshotNeverLandsAfterANewerOne) {
    HeldRunner files;
    // File work is held in a list until the test runs it, which lets two jobs finish in the wrong
    // order.
    ScanRig rig(&files);
    auto& s = *rig.server;
    s.replace({piece(uuid(1), 3, 3)}, "A");
    rig.time.advance(2.5);
    s.clearScan();
    rig.time.advance(2.5);
    ASSERT_EQ(files.items.size(), 2u);
    files.runAt(1);  // the clear lands first
    // The older job would write piece 1 back; it must notice that a newer one has landed and leave
    // the disk alone.
    files.runAt(0);
    EXPECT_FALSE(QFile::exists(rig.savedPath()));
    // In order, both land, the newer last.
    s.replace({piece(uuid(1), 3, 3)}, "A");
    rig.time.advance(2.5);
    s.replace({piece(uuid(1), 3, 3), piece(uuid(2), 3, 3)}, "A");
    rig.time.advance(2.5);
    files.runAll();
    EXPECT_EQ(readSavedScan(fileBytes(rig.savedPath())).size(), 2u);
}

TEST(ScanSave, AFailedWriteOrDeleteIsShownAndKeepsTheStoreAndTheOldFile) {
    ScanRig rig;
    auto& s = *rig.server;
    const QString path = rig.savedPath();
    // A directory where the file goes: the write cannot replace it.
    ASSERT_TRUE(QDir().mkpath(path));
    // The file inside keeps the directory from being removed as an empty one, which the clear
    // below relies on.
    QFile marker(path + "/dentro");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    s.replace({piece(uuid(1), 3, 3)}, "A");
    rig.time.advance(2.5);
    ASSERT_TRUE(s.problem());
    EXPECT_TRUE(s.problem()->startsWith(scanServerTexts::cannotSave)) << s.problem()->toStdString();
    EXPECT_GT(s.problem()->size(), scanServerTexts::cannotSave.size());
    EXPECT_EQ(rig.logLines.size(), 1);
    EXPECT_EQ(s.meshes().size(), 1u);
    EXPECT_TRUE(QFileInfo(path).isDir());
    s.clearScan();
    rig.time.advance(2.5);
    EXPECT_TRUE(QFileInfo(path).isDir());  // a non-empty directory is not deleted
    EXPECT_EQ(rig.logLines.size(), 2);

    // With a real file in place, a failing write leaves it as it was.
    ASSERT_TRUE(QDir(path).removeRecursively());
    s.replace({piece(uuid(1), 3, 3)}, "A");
    rig.time.advance(2.5);
    const QByteArray before = fileBytes(path);
    // fileBytes() gives nothing for a missing file, so without this the comparison below could
    // pass with no file at all.
    ASSERT_FALSE(before.isEmpty());
    const QString folder = QFileInfo(path).absolutePath();
    // Without write permission on the folder no new file can be created in it, so the save fails
    // while the old file is still whole.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    s.replace({piece(uuid(2), 3, 3)}, "B");
    rig.time.advance(2.5);
    // Given back before the checks, or the temporary folder could not be emptied at the end.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root is not held back by permission bits: its save succeeds and the file does change.
    if (::geteuid() != 0) {
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(rig.logLines.size(), 3);
    }
    EXPECT_EQ(s.meshes().size(), 1u);
    EXPECT_EQ(s.meshes().begin()->first, uuid(2));
}

TEST(ScanServer, StopListenerDropsTabletsAndKeepsTheStore) {
    ScanRig rig;
    auto& s = *rig.server;
    s.start();
    rig.tablet(1);
    rig.mesh(1, piece(uuid(1), 3, 3));
    s.handle(1, scanevent::Pose{Matrix4{}});
    s.setEnabled(false);
    EXPECT_EQ(rig.settings.value("scanEnabled"), QVariant(false));
    EXPECT_FALSE(s.deviceName());
    EXPECT_FALSE(s.devicePose());
    EXPECT_FALSE(s.hasActiveTablet());
    EXPECT_EQ(s.meshes().size(), 1u);
    rig.mesh(1, piece(uuid(2), 3, 3));  // gone
    EXPECT_EQ(s.meshes().size(), 1u);
}

TEST(ScanServer, ListenerOpensOnlyAfterStartAndTheSavedScanIsIn) {
    HeldRunner files;
    ScanRig rig(&files);
    auto& s = *rig.server;
    s.setEnabled(true);  // before start: nothing opens
    EXPECT_FALSE(s.started());
    s.start();
    ASSERT_EQ(files.items.size(), 1u);  // the load
    // Gives the event loop a chance to open the listener too early, so that the check after it
    // means something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.listening());
    files.runAll();
    // Opening goes on after the load and finishes through the event loop, so it has to be waited
    // for; closing, below, takes effect at once.
    ASSERT_TRUE(zevor::test::waitUntil([&] { return s.listening(); }));
    EXPECT_NE(s.port(), 0);
    s.setEnabled(false);
    EXPECT_FALSE(s.listening());
}

TEST(ScanServer, AListenerThatCannotOpenSaysSoAndOpensOnTheNextTry) {
    QTcpServer taken;
    // The system picks a free port here and the rig is then pointed at the same one, so the server
    // is sure to find it in use.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    ScanRig rig;
    rig.port = taken.serverPort();
    rig.settings.setValue("scanEnabled", true);
    rig.relaunch();
    auto& s = *rig.server;
    s.start();
    ASSERT_TRUE(zevor::test::waitUntil([&] { return s.problem().has_value(); }));
    EXPECT_TRUE(s.problem()->startsWith(scanServerTexts::cannotOpen)) << s.problem()->toStdString();
    EXPECT_FALSE(s.listening());
    taken.close();
    // Turning it off and on makes the server try again, now that the port is free; success also
    // clears the problem.
    s.setEnabled(false);
    s.setEnabled(true);
    ASSERT_TRUE(zevor::test::waitUntil([&] { return s.listening(); }));
    EXPECT_FALSE(s.problem());
    EXPECT_EQ(s.port(), rig.port);
}

TEST(ScanServer, ForgettingPairedTabletsDropsTheActiveOneAndEveryKey) {
    ScanRig rig;
    auto& s = *rig.server;
    bool stored = false;
    rig.keys.store("tab-1", QString::fromLatin1(QByteArray(32, 'k').toBase64()), [&](bool ok) { stored = ok; });
    ASSERT_TRUE(stored);
    // Keys can also sit in the settings, apart from the key store, and forgetting must remove that
    // entry as well.
    rig.settings.setValue("scanPairedDevices", QVariantMap{{"tab-0", "eA=="}});
    std::vector<bool> cameraDevice;
    s.onCameraDevice = [&](bool on) { cameraDevice.push_back(on); };
    rig.tablet(1);
    rig.mesh(1, piece(uuid(1), 3, 3));
    s.forgetPairedDevices();
    EXPECT_TRUE(rig.keys.keys().empty());
    EXPECT_FALSE(rig.store.readAll("scan").value_or(devicelink::KeyMap{{"x", "y"}}).count("tab-1"));
    EXPECT_FALSE(rig.settings.value("scanPairedDevices"));
    EXPECT_FALSE(s.hasActiveTablet());
    EXPECT_FALSE(s.deviceName());
    // One true for the promotion, one false as forgetting drops the active tablet.
    EXPECT_EQ(cameraDevice, (std::vector<bool>{true, false}));
    EXPECT_EQ(s.meshes().size(), 1u);
}

TEST(ScanServer, ListeningMeansAdvertisedAndAFailingDaemonDropsTheListenerOnly) {
    ScanRig rig;
    rig.settings.setValue("scanEnabled", true);
    // The socket can open and the advert still fail; listening() must then stay false, because
    // tablets could not find the server.
    rig.discovery.failNextAdvert = QStringLiteral("il demone non c'è");
    rig.relaunch();
    auto& s = *rig.server;
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.problem().has_value(); }));
    EXPECT_EQ(s.problem(), scanServerTexts::cannotOpen + "il demone non c'è");
    EXPECT_FALSE(s.listening());
    const quint16 firstPort = s.port();
    // Nothing reachable is left behind an advert that failed.
    EXPECT_TRUE(waitUntil([&] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, firstPort);
        return !probe.waitForConnected(2000);
    }));

    s.update();
    ASSERT_TRUE(waitUntil([&] { return s.listening(); }));
    EXPECT_FALSE(s.problem());
    ASSERT_EQ(rig.discovery.adverts().size(), 1u);
    const auto advert = rig.discovery.adverts()[0];
    EXPECT_EQ(advert.type, "_dorbel-scan._tcp");
    EXPECT_EQ(advert.name, "KIVO Zevor su prova");
    EXPECT_EQ(advert.port, s.port());
    EXPECT_TRUE(advert.txt.empty());

    // The daemon goes away later: the listener goes, the active tablet and the store stay.
    rig.tablet(1);
    rig.mesh(1, piece(uuid(1), 3, 3));
    rig.discovery.failAdverts("andato via");
    ASSERT_TRUE(waitUntil([&] { return !s.listening(); }));
    // A different text from the failed opening, since here the listener was already open when the
    // daemon went.
    EXPECT_EQ(s.problem(), scanServerTexts::networkDown + "andato via");
    EXPECT_TRUE(s.hasActiveTablet());
    EXPECT_EQ(s.meshes().size(), 1u);
    s.update();
    ASSERT_TRUE(waitUntil([&] { return s.listening(); }));
    EXPECT_EQ(rig.discovery.adverts().size(), 1u);
    s.setEnabled(false);
    EXPECT_TRUE(rig.discovery.adverts().empty());
}
