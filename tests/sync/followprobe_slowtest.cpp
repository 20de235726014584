// `run --real --sync principal` and `run --real --sync backup` as a reviewer runs them: pairing
// by the printed PIN, GO seen on the backup, the clock offset, a stopped principal that continues
// in time, and a killed one whose backup goes silent, retries and takes over.
#include "ProbeNode.h"

#include <gtest/gtest.h>

using zevor::test::waitUntil;

namespace {

using Linked = zevor::test::LinkedNodes;

}  // namespace

TEST(SyncFollowProbe, PairGoClockOffsetAndTakeoverAfterAKill) {
    Linked l(QStringLiteral("backup"), {"--clock-offset", "50"});
    ASSERT_FALSE(l.port.isEmpty()) << l.principal->text().toStdString();
    ASSERT_FALSE(l.pin.isEmpty()) << l.principal->text().toStdString();
    ASSERT_TRUE(l.following()) << l.follower->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return l.follower->dump().value("hasShow", false); }, 60000));

    l.principal->say("{\"action\":\"go\"}");
    ASSERT_TRUE(waitUntil([&] { return l.follower->dump().value("commandsRepeated", 0) >= 1; }, 60000));
    // Each process's clock has its own origin: the principal's clock read between two of the
    // backup's brackets the true offset.
    const double before = l.follower->dump().value("clock", 0.0);
    const double principalClock = l.principal->dump().value("clock", 0.0);
    auto d = l.follower->dump();
    const double after = d.value("clock", 0.0);
    const double halfTrip = d.value("roundTripMs", 0.0) / 2000.0;
    EXPECT_EQ(d.value("lastCommand", ""), "go");
    EXPECT_GE(d.value("clockOffset", 0.0), principalClock - after - halfTrip - 0.002) << d.dump();
    EXPECT_LE(d.value("clockOffset", 0.0), principalClock - before + halfTrip + 0.002) << d.dump();
    EXPECT_GT(principalClock - after, 49.0) << "the principal's --clock-offset";
    EXPECT_GE(d.value("lagMs", -1.0), 0.0);
    EXPECT_TRUE(d.value("followsPrincipal", false));

    l.follower->say("sync autotakeover on");
    l.principal->process.kill();  // SIGKILL; its entry stays listed
    ASSERT_TRUE(l.follower->has("sync: stato silent «KIVO Zevor su Regia»")) << l.follower->text().toStdString();
    ASSERT_TRUE(l.follower->has("sync: stato tookOver «KIVO Zevor su Regia»", 30000)) << l.follower->text().toStdString();
    EXPECT_TRUE(l.follower->has("sync: suono subentro"));
    EXPECT_FALSE(l.follower->text().contains("sync: stato failed")) << l.follower->text().toStdString();
    d = l.follower->dump();
    EXPECT_TRUE(d.value("outputVisible", false));
    EXPECT_FALSE(d.value("followsPrincipal", true));
}

TEST(SyncFollowProbe, AStoppedPrincipalSilencesTheBackupUnlessItContinuesInTime) {
    Linked l;
    ASSERT_TRUE(l.following()) << l.follower->text().toStdString();
    l.follower->say("sync takeover-seconds 3");
    l.follower->say("sync autotakeover on");
    const pid_t pid = pid_t(l.principal->process.processId());
    // Continued before the threshold: nothing happens. Stopping for a span is the point here, so
    // these two waits are for a time, not a condition.
    ::kill(pid, SIGSTOP);
    waitUntil([] { return false; }, 1500);
    ::kill(pid, SIGCONT);
    waitUntil([] { return false; }, 3000);
    EXPECT_FALSE(l.follower->text().contains("sync: stato silent")) << l.follower->text().toStdString();
    // Stopped for good, the TCP link up: silent, then the takeover.
    ::kill(pid, SIGSTOP);
    ASSERT_TRUE(l.follower->has("sync: stato silent «KIVO Zevor su Regia»", 30000)) << l.follower->text().toStdString();
    ASSERT_TRUE(l.follower->has("sync: stato tookOver «KIVO Zevor su Regia»", 30000));
    EXPECT_TRUE(l.follower->has("sync: suono allarme"));
    ::kill(pid, SIGCONT);
}
