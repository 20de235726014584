// The Python tablet peer (written from the wire text alone) against the control-room server:
// it pairs with the PIN the server shows, authenticates, checks the computer's proof and gets its
// state; with the key it kept it links again without a PIN.
#include "ZidedRig.h"

#include "devicelink/PythonTablet.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

TEST(ZidedTabletPeer, PairsAuthenticatesAndGetsItsState) {
    ZidedRig rig;
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("keys.json");
    const QStringList zided{"--protocol", "zided", "--hello-first"};
    {
        PythonTablet tablet(rig.port(), keyFile, "command", zided);
        ASSERT_TRUE(waitUntil([&] { return tablet.saw("need-pin") || tablet.process.state() == QProcess::NotRunning; }, 60000))
            << tablet.errors();
        ASSERT_TRUE(rig.server->pairingPIN());
        EXPECT_EQ(rig.server->pairingDevice(), "iPad del peer");
        tablet.process.write(rig.server->pairingPIN()->toUtf8() + "\n");
        ASSERT_TRUE(waitUntil([&] { return tablet.saw("state") || tablet.process.state() == QProcess::NotRunning; }, 60000))
            << tablet.errors();
        const auto state = *tablet.line("state");
        EXPECT_EQ(state["state"]["dorbel"], "KIVO Zevor su prova");
        EXPECT_EQ(state["state"]["role"]["kind"], "waiting");
        EXPECT_FALSE(state["state"].contains("board"));
        EXPECT_EQ(rig.linked, QStringList{"tab-py"});
        EXPECT_EQ(rig.server->deviceNames().at("tab-py"), "iPad del peer");
        ASSERT_TRUE(tablet.process.waitForFinished(60000));
        EXPECT_EQ(tablet.process.exitCode(), 0) << tablet.errors();
    }
    ASSERT_TRUE(waitUntil([&] { return rig.server->links().empty(); }));
    {
        PythonTablet tablet(rig.port(), keyFile, "", zided);
        ASSERT_TRUE(waitUntil([&] { return tablet.saw("state") || tablet.process.state() == QProcess::NotRunning; }, 60000))
            << tablet.errors();
        EXPECT_FALSE(tablet.saw("need-pin"));
        ASSERT_TRUE(tablet.process.waitForFinished(60000));
        EXPECT_EQ(tablet.process.exitCode(), 0) << tablet.errors();
    }
}
