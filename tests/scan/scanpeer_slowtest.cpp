// The Python tablet peer against the real scan server on 127.0.0.1: pairing by the PIN while the
// scan window is open, streaming into the store, the key it kept on its next visit, an imported
// model that ignores its scan and its clear, no PIN while the window is closed, an old tablet app
// named in the problem, a second tablet replacing the first, and the cap on the count of pieces.
#include "PythonTablet.h"
#include "ScanRig.h"
#include "remote/Wait.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zevor;
using namespace zevor::scan;
using zevor::test::PythonTablet;
using zevor::test::ScanRig;
using zevor::test::waitUntil;

namespace {

struct LiveRig : ScanRig {
    LiveRig() {
        settings.setValue("scanEnabled", true);
        relaunch();
        server->start();
        waitUntil([this] { return server->listening(); }, 60000);
    }
};

}  // namespace

TEST(ScanPeer, PairsByThePinStreamsAndComesBackWithItsKey) {
    LiveRig rig;
    auto& s = *rig.server;
    ASSERT_TRUE(s.listening());
    s.setPairingWindowOpen(true);
    // The tablet hangs up right after it has sent, which clears the pose: keep each one seen.
    std::optional<devicelink::Matrix4> lastPose;
    std::optional<QString> nameWhileActive;
    QObject::connect(&s, &ScanServer::devicePoseChanged, [&] {
        if (s.devicePose()) lastPose = s.devicePose();
    });
    QObject::connect(&s, &ScanServer::deviceNameChanged, [&] {
        if (s.deviceName()) nameWhileActive = s.deviceName();
    });
    const QString keyFile = rig.dir.filePath("tablet-keys.json");
    {
        PythonTablet tablet(s.port(), keyFile, "hello,mesh,pose");
        ASSERT_TRUE(waitUntil([&] { return tablet.saw("need-pin") || tablet.process.state() == QProcess::NotRunning; }, 60000))
            << tablet.errors();
        ASSERT_TRUE(s.pairingPIN());
        tablet.process.write(s.pairingPIN()->toUtf8() + "\n");
        ASSERT_TRUE(waitUntil([&] { return s.meshes().size() == 1 && lastPose.has_value(); }, 60000))
            << tablet.errors();
        EXPECT_FALSE(s.pairingPIN());
        EXPECT_EQ(nameWhileActive, "iPad");  // its hello came after it authenticated
        EXPECT_EQ((*lastPose)[15], 15.0f);
        EXPECT_EQ(s.meshes().begin()->first, QUuid("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
        EXPECT_EQ(s.triangleCount(), 2);
        ASSERT_TRUE(waitUntil([&] { return !s.deviceName(); }, 60000));  // it hung up
        EXPECT_EQ(s.meshes().size(), 1u);
        ASSERT_TRUE(tablet.process.waitForFinished(60000));
    }
    {
        // The same piece again: a new revision, no PIN asked.
        PythonTablet tablet(s.port(), keyFile, "mesh");
        ASSERT_TRUE(waitUntil([&] { return s.meshes().begin()->second.revision == 2; }, 60000)) << tablet.errors();
        EXPECT_FALSE(tablet.saw("need-pin"));
        ASSERT_TRUE(tablet.process.waitForFinished(60000));
    }
    {
        // An imported model is the source: the tablet's scan is ignored, its pose is not.
        s.replace({zevor::test::piece(zevor::test::uuid(5), 3, 3)}, "Teatro.obj");
        lastPose.reset();
        PythonTablet tablet(s.port(), keyFile, "mesh,pose");
        ASSERT_TRUE(waitUntil([&] { return lastPose.has_value(); }, 60000)) << tablet.errors();
        EXPECT_TRUE(s.deviceIgnored());
        ASSERT_EQ(s.meshes().size(), 1u);
        EXPECT_EQ(s.meshes().begin()->first, zevor::test::uuid(5));
        ASSERT_TRUE(tablet.process.waitForFinished(60000));
    }
}

TEST(ScanPeer, AClosedScanWindowShowsNoPin) {
    LiveRig rig;
    auto& s = *rig.server;
    ASSERT_TRUE(s.listening());
    PythonTablet tablet(s.port(), rig.dir.filePath("tablet-keys.json"), "hello");
    ASSERT_TRUE(waitUntil([&] { return tablet.saw("need-pin") || tablet.process.state() == QProcess::NotRunning; }, 60000))
        << tablet.errors();
    const auto result = tablet.line("result");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value("message", ""), "Apri «Scansione palco» su KIVO Zevor per vedere il PIN.");
    EXPECT_FALSE(s.pairingPIN());
    tablet.process.write("\n");  // gives up
    ASSERT_TRUE(tablet.process.waitForFinished(60000));
    EXPECT_TRUE(s.meshes().empty());
}

TEST(ScanPeer, OldVersionReplacementCapsAndAClearWhileAModelIsTheSource) {
    LiveRig rig;
    auto& s = *rig.server;
    ASSERT_TRUE(s.listening());
    const QString keyFile = rig.dir.filePath("tablet-keys.json");
    {
        // An old tablet app says so in its hello; the handshake goes on (a PIN it cannot see).
        PythonTablet tablet(s.port(), keyFile, "", {"--hello-first", "1"});
        ASSERT_TRUE(waitUntil([&] { return tablet.saw("need-pin") || tablet.process.state() == QProcess::NotRunning; }, 60000))
            << tablet.errors();
        EXPECT_EQ(s.problem(), scanServerTexts::oldTablet("iPad del peer"));
        tablet.process.write("\n");
        ASSERT_TRUE(waitUntil([&] { return tablet.process.state() == QProcess::NotRunning; }, 60000));
    }
    s.setPairingWindowOpen(true);
    {
        PythonTablet tablet(s.port(), keyFile, "wait-close");
        ASSERT_TRUE(waitUntil([&] { return tablet.saw("need-pin") && s.pairingPIN(); }, 60000)) << tablet.errors();
        tablet.process.write(s.pairingPIN()->toUtf8() + "\n");
        ASSERT_TRUE(waitUntil([&] { return s.hasActiveTablet(); }, 60000)) << tablet.errors();
        EXPECT_FALSE(s.problem());  // the authentication cleared the old-version text
        // A second tablet that authenticates replaces the first, whose connection the server closes.
        PythonTablet second(s.port(), keyFile, "mesh");
        ASSERT_TRUE(waitUntil([&] { return tablet.saw("server-closed"); }, 60000)) << tablet.errors() << second.errors();
        ASSERT_TRUE(waitUntil([&] { return s.meshes().size() == 1; }, 60000)) << second.errors();
        ASSERT_TRUE(waitUntil([&] { return second.process.state() == QProcess::NotRunning; }, 60000));
    }
    s.setPairingWindowOpen(false);
    {
        // Tiny pieces are capped by their count, with the same text as the triangles.
        PythonTablet tablet(s.port(), keyFile, "pieces:20000");
        ASSERT_TRUE(waitUntil([&] { return s.meshes().size() == 20000 || s.problem(); }, 120000)) << tablet.errors();
        EXPECT_EQ(s.problem(), scanServerTexts::tooLarge);
        EXPECT_EQ(s.meshes().size(), 20000u);  // the tablet's earlier piece, then 19,999 of the new ones
        ASSERT_TRUE(waitUntil([&] { return tablet.process.state() == QProcess::NotRunning; }, 60000));
    }
    {
        // An imported model is the source: a tablet's clear leaves it and is flagged.
        s.replace({zevor::test::piece(zevor::test::uuid(5), 3, 3)}, "Teatro.obj");
        PythonTablet tablet(s.port(), keyFile, "clear");
        ASSERT_TRUE(waitUntil([&] { return s.deviceIgnored(); }, 60000)) << tablet.errors();
        ASSERT_EQ(s.meshes().size(), 1u);
        EXPECT_EQ(s.meshes().begin()->first, zevor::test::uuid(5));
        EXPECT_EQ(s.sourceName(), "Teatro.obj");
        ASSERT_TRUE(waitUntil([&] { return tablet.process.state() == QProcess::NotRunning; }, 60000));
    }
}
