// The tablet camera over loopback: the real scan server on 127.0.0.1, the
// Python tablet peer lending its camera with the same pictures as the unit table.
#include "scan/ScanRig.h"
#include "remote/Wait.h"

#include "calibration/RemoteCalibrationCamera.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zevor;
using zevor::test::waitUntil;

TEST(TabletCameraLoopback, ThePeersShotsAnswerTheWaitsByTheUnitTable) {
    test::ScanRig rig;
    rig.settings.setValue("scanEnabled", true);
    rig.relaunch();
    rig.server->start();
    // The peer is given the port on its command line, so the server has to be listening before the
    // peer starts.
    ASSERT_TRUE(waitUntil([&] { return rig.server->listening(); }, 60000));
    rig.server->setPairingWindowOpen(true);

    const QString data = QStringLiteral(ZEVOR_TEST_DATA "/");
    // One entry per shot, in the order the shots are asked for; for the last, "none", the peer
    // sends nothing.
    const QStringList shots{data + "shot-64x48.jpg", data + "huge-header.jpg", data + "truncated.jpg", "none"};
    QProcess peer;
    peer.setProcessChannelMode(QProcess::SeparateChannels);
    peer.start("python3", {ZEVOR_SOURCE_DIR "/tests/devicelink/tablet_peer.py", "--port",
                           QString::number(rig.server->port()), "--key-file", rig.dir.filePath("keys.json"),
                           "--device-id", "tab-cam", "--hello-first", "--send", "", "--lend-camera", shots.join(',')});
    QByteArray said;
    // Reading empties the pipe, so the output is gathered in `said`: a text may arrive in pieces,
    // and the whole log is parsed at the end.
    auto saw = [&](const char* text) {
        said += peer.readAllStandardOutput();
        return said.contains(text);
    };
    // The second condition ends the wait early if the peer exits instead of asking for the PIN.
    ASSERT_TRUE(waitUntil([&] { return saw("need-pin") || peer.state() == QProcess::NotRunning; }, 60000))
        << peer.readAllStandardError().toStdString();
    ASSERT_TRUE(rig.server->pairingPIN());
    peer.write(rig.server->pairingPIN()->toUtf8() + "\n");
    ASSERT_TRUE(waitUntil([&] {
        // The rig's clock is virtual, so work queued on it runs only when the waiting loop asks
        // for it.
        rig.time.runPending();
        return rig.server->deviceHasCamera();
    }, 60000)) << peer.readAllStandardError().toStdString();

    // Made only once the server reports a device with a camera, since make() returns an error
    // without one.
    auto made = RemoteCalibrationCamera::make(*rig.server, rig.time);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<RemoteCalibrationCamera>>(made));
    auto camera = std::move(std::get<std::unique_ptr<RemoteCalibrationCamera>>(made));
    EXPECT_EQ(camera->name(), "iPad del peer");
    int previews = 0;
    camera->onPreview = [&](const QImage& p) { previews += p.size() == QSize(64, 48); };
    ASSERT_EQ(camera->start(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        rig.time.runPending();  // the server hands previews over on its scheduler
        return previews == 1;
    }, 60000));

    const std::optional<QSize> expected[] = {QSize(64, 48), std::nullopt, std::nullopt, std::nullopt};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(shots[qsizetype(i)].toStdString());
        // Two levels: the outer optional says whether an answer came, the inner one whether it
        // holds a picture. With one level, "not yet" and "no picture" would look the same.
        std::optional<std::optional<QImage>> answer;
        camera->nextFrame([&](std::optional<QImage> p) { answer = std::move(p); });
        // Ids start at 1, so the fourth shot is id 4. Waiting until the peer has logged it proves
        // that the request arrived before the clock is moved past the time-out.
        if (i == 3) {
            // The peer does not answer this one: the wait ends at 8 s of the camera's clock.
            ASSERT_TRUE(waitUntil([&] { return saw("\"id\": 4"); }, 60000));
            rig.time.advance(8.1);
        }
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 60000));
        EXPECT_EQ(*answer ? std::optional<QSize>((*answer)->size()) : std::nullopt, expected[i]);
    }
    camera->stop();
    // The peer ends after the stop, and only then is the rest of its output complete.
    ASSERT_TRUE(peer.waitForFinished(60000));
    said += peer.readAllStandardOutput();
    std::vector<std::pair<std::string, int>> commands;
    for (const QByteArray& line : said.split('\n')) {
        // With exceptions off, a line that is not JSON gives a discarded value, which is no object
        // and is skipped, like the empty piece after the last newline.
        const auto j = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (j.is_object() && j.value("event", "") == "camera") commands.emplace_back(j["action"], j["id"]);
    }
    // Compared as a whole list, so a lost, repeated or reordered command fails. Start and stop
    // carry id 0.
    EXPECT_EQ(commands, (std::vector<std::pair<std::string, int>>{
                            {"start", 0}, {"shot", 1}, {"shot", 2}, {"shot", 3}, {"shot", 4}, {"stop", 0}}));
}
