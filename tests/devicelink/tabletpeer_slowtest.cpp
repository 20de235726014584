// The tablet peer written in Python from the wire description pairs, authenticates with the key
// it kept, and streams a mesh and a pose that arrive as events.
#include "LinkRig.h"
#include "PythonTablet.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zevor;
using namespace zevor::devicelink;
using zevor::test::LinkRig;
using zevor::test::PythonTablet;
using zevor::test::waitUntil;

TEST(TabletPeer, PairsThenAuthenticatesWithTheKeptKey) {
    LinkRig rig;
    QTemporaryDir dir;
    // Both visits use this file: the first process leaves its key there and the second starts from
    // it.
    const QString keyFile = dir.filePath("keys.json");
    {
        PythonTablet tablet(rig.port, keyFile, "hello,mesh,pose,shot");
        // Also stops waiting when the process exits, so a script that fails at the start is
        // reported at once and not after a minute.
        ASSERT_TRUE(waitUntil([&] { return tablet.saw("need-pin") || tablet.process.state() == QProcess::NotRunning; }, 60000))
            << tablet.process.readAllStandardError().toStdString();
        ASSERT_TRUE(rig.engine().pairingPIN());
        EXPECT_EQ(rig.engine().pairingDevice(), "iPad");  // no hello before pairing
        // The newline completes the line the tablet reads from its standard input, as if someone
        // had typed the PIN.
        tablet.process.write(rig.engine().pairingPIN()->toUtf8() + "\n");
        ASSERT_TRUE(waitUntil([&] { return tablet.saw("authenticated"); }, 60000))
            << tablet.process.readAllStandardError().toStdString();
        // The shot is the last step asked for, so once it is here the mesh and the pose can be
        // counted without another wait.
        ASSERT_TRUE(waitUntil([&] { return rig.count<scanevent::CameraShot>() == 1; }, 60000));
        ASSERT_EQ(rig.promoted.size(), 1u);
        ASSERT_EQ(rig.count<scanevent::Mesh>(), 1);
        ASSERT_EQ(rig.count<scanevent::Pose>(), 1);
        for (const auto& [id, e] : rig.events) {
            // get_if gives null for other event types, so each event meets just the checks for its
            // own kind.
            if (const auto* m = std::get_if<scanevent::Mesh>(&e)) {
                EXPECT_EQ(m->packet.id, QUuid("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
                EXPECT_EQ(m->packet.vertices.size(), 4u);
                EXPECT_EQ(m->packet.indices.size(), 6u);
                EXPECT_EQ(m->packet.transform[12], 0.5f);
                EXPECT_EQ(m->packet.transform[14], -2.0f);
            }
            if (const auto* p = std::get_if<scanevent::Pose>(&e)) {
                // The last of the 16 entries is checked, which would be wrong if the floats were
                // shifted or cut short.
                EXPECT_EQ(p->pose[15], 15.0f);
            }
            if (const auto* s = std::get_if<scanevent::CameraShot>(&e)) {
                EXPECT_EQ(s->shot.id, 42u);
                // The four bytes are the picture alone, without the id in front of it.
                EXPECT_EQ(s->shot.jpeg.size(), 4);
            }
        }
        // The rig must notice the end of the connection by itself before the exit code is read.
        ASSERT_TRUE(waitUntil([&] { return rig.count<scanevent::Closed>() == 1; }, 60000));
        ASSERT_TRUE(tablet.process.waitForFinished(60000));
        EXPECT_EQ(tablet.process.exitCode(), 0) << tablet.process.readAllStandardError().toStdString();
    }
    {
        // Second visit: the key it kept authenticates without a PIN; a camera command reaches it.
        PythonTablet tablet(rig.port, keyFile, "hello", {"--wait-camera", "1"});
        // promoted keeps the first visit's entry, so two means that this connection has
        // authenticated as well.
        ASSERT_TRUE(waitUntil([&] { return rig.promoted.size() == 2; }, 60000))
            << tablet.process.readAllStandardError().toStdString();
        EXPECT_FALSE(tablet.saw("need-pin"));
        // Index 1 is the second visit's link; the first one has already closed.
        EXPECT_TRUE(sendCameraCommand(rig.links[1].get(), {ScanCameraCommand::Action::shot, 3}));
        ASSERT_TRUE(tablet.process.waitForFinished(60000));
        // Needed before the loop, which would check nothing if no camera line had been printed.
        EXPECT_TRUE(tablet.saw("camera"));
        for (const auto& j : tablet.lines())
            if (j.value("event", "") == "camera") {
                EXPECT_EQ(j.value("action", ""), "shot");
            }
    }
}
