// The probe's camera verbs end to end: the list, a simulated picture, a photo
// from a camera this machine lacks, and a tablet camera driven through a script.
#include "support/Probe.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor::test;
using nlohmann::json;

// Each runProbe call is checked by exit code before its output is used, so a failed run shows its
// error text instead of a parse failure.
TEST(CalibrationCamerasProbe, ListSimulateAndSnap) {
    const ProbeResult list = runProbe({"calibration", "cameras", "--simulator"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const json cameras = json::parse(list.out.toStdString());
    ASSERT_TRUE(cameras.is_array() && !cameras.empty());
    // Only the last entry is compared, since cameras attached to the machine may be listed before
    // the simulated one.
    EXPECT_EQ(cameras.back(), json({{"id", "simulatore"}, {"name", "Camera simulata (prova)"}}));

    QTemporaryDir dir;
    const QString lit = dir.filePath("lit.png");
    const ProbeResult sim = runProbe({"calibration", "simulate", "white", "--count", "3", "--png", lit});
    ASSERT_EQ(sim.exitCode, 0) << sim.err.toStdString();
    const QImage picture(lit);
    // Must stop the test here: an image that failed to load has no pixels to read below.
    ASSERT_EQ(picture.size(), QSize(1280, 960));
    EXPECT_GT(qRed(picture.pixel(650, 480)), 200);  // the lit wall
    EXPECT_LT(qRed(picture.pixel(60, 60)), 40);     // the dark room beside it

    const struct {
        const char* id;
        const char* error;
    } failing[] = {
        {"/dev/video-nessuna", "Camera non trovata: è stata scollegata?"},
        {"ipad", "L'iPad non è collegato: apri KIVO Scan sull'iPad, nella stessa rete Wi-Fi."},
    };
    for (const auto& f : failing) {
        const ProbeResult snap = runProbe({"calibration", "snap", f.id, dir.filePath("snap.png")});
        EXPECT_EQ(snap.exitCode, 1) << f.id;
        // Looks for the message within the error output, so other text around it does not matter.
        EXPECT_TRUE(snap.err.contains(QString::fromUtf8(f.error))) << snap.err.toStdString();
    }
    const ProbeResult snap = runProbe({"calibration", "snap", "simulatore", dir.filePath("snap.png")});
    EXPECT_EQ(snap.exitCode, 0) << snap.err.toStdString();
    EXPECT_EQ(snap.out, "foto 1280x960\n");
}

// Plays one tablet session in a single run: no tablet, one too old, one with a camera, then its
// replacement. The four dumps freeze the state in between, and the printed lines show how each
// photo request ended.
TEST(CalibrationCamerasProbe, ATabletCameraInAScript) {
    const QString shot = QStringLiteral(ZEVOR_TEST_DATA "/shot-64x48.jpg");
    const QString cut = QStringLiteral(ZEVOR_TEST_DATA "/truncated.jpg");
    // The first two frame requests become shots 1 and 2, answered in reverse: shot 2 with a whole
    // picture, shot 1 with a truncated one. Shot 3 is still open when the tablet goes, and shot 4
    // is asked of the next tablet and gets no answer within the 8.5 seconds.
    const QString script = writeTempFile("tablet.txt", QStringLiteral(
        "camera open ipad\n"
        "dump\n"
        "scanlink tablet iPad old\n"
        "camera open ipad\n"
        "dump\n"
        "scanlink tablet iPad camera\n"
        "camera list\n"
        "camera open ipad\n"
        "camera lock\n"
        "camera frame\n"
        "camera frame\n"
        "scanlink shot 2 %1\n"
        "scanlink shot 1 %2\n"
        "scanlink preview %1\n"
        "camera frame\n"
        "dump\n"
        "scanlink gone\n"
        "scanlink tablet altro camera\n"
        "camera frame\n"
        "advance 8.5\n"
        "camera stop\n"
        "dump\n").arg(shot, cut).toUtf8());
    const ProbeResult r = runProbe({"run", "new", script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("[{\"id\":\"ipad\",\"name\":\"iPad (KIVO Scan)\"}"));
    // One line per request, in the order they ended: shot 2 brings the photo, then shots 1, 3 and
    // 4 end without one.
    const QStringList said = r.out.split('\n').filter("camera: ");
    EXPECT_EQ(said, (QStringList{"camera: foto 64x48", "camera: nessuna foto", "camera: nessuna foto",
                                 "camera: nessuna foto"}));
    std::vector<json> dumps;
    for (auto& d : probeDumps(r.out))
        if (d.is_object() && d.contains("camera")) dumps.push_back(std::move(d));  // not the camera list
    // The indices below rely on exactly four dumps, one for each "dump" in the script.
    ASSERT_EQ(dumps.size(), 4u);
    EXPECT_EQ(dumps[0]["camera"]["error"], "L'iPad non è collegato: apri KIVO Scan sull'iPad, nella stessa rete Wi-Fi.");
    EXPECT_EQ(dumps[1]["camera"]["error"], "KIVO Scan sull'iPad è una versione vecchia: aggiornala per usarla come camera.");
    const json& running = dumps[2]["camera"];
    EXPECT_EQ(running["name"], "iPad");
    EXPECT_EQ(running["running"], true);
    EXPECT_EQ(running["locked"], true);
    // Shots 1 and 2 have had their answers, even though one was unusable, so only 3 is waiting.
    EXPECT_EQ(running["waiting"], json({3}));
    EXPECT_EQ(running["previews"], 1);
    // Start and lock carry 0 and shots count up from 1. The numbering goes on with the second
    // tablet, whose first shot is 4.
    EXPECT_EQ(running["sent"], json::parse(R"([["start",0],["lock",0],["shot",1],["shot",2],["shot",3]])"));
    const json& stopped = dumps[3]["camera"];
    EXPECT_EQ(stopped["running"], false);
    EXPECT_EQ(stopped["waiting"], json::array());
    // The new tablet is started and locked again; its shot times out; stop goes out last.
    EXPECT_EQ(stopped["sent"], json::parse(R"([["start",0],["lock",0],["shot",1],["shot",2],["shot",3],
                                               ["start",0],["lock",0],["shot",4],["stop",0]])"));
}
