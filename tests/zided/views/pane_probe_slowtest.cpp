// `zided pane …` in a real run: the pane on the run's server shows the service as the switch sets
// it, `zidedPane` is null while the pane is closed, and a control that is not there fails the line.
#include "support/Probe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using zevor::test::probeDumps;
using zevor::test::runProbe;

// Feeds scripts to the probe and judges them by its dumps, exit code and output. One script takes
// the pane through closed, open, switched on and closed again, with a dump at each stage. Short
// scripts that must fail follow, each in a new run on the same state directory.
TEST(ZidedPaneProbe, PaneVerbsAndDumpOnTheRunsServer) {
    QTemporaryDir state;
    const QStringList run = {"run", "--real", "--zided", "0", "--state", state.path(), "new", "-"};
    // The order fixes the indices used below: dump 0 precedes opening, 1 follows it, 2 comes after
    // the switch and one advance, 3 after closing.
    const auto r = runProbe(run, "dump\nzided pane open\ndump\nzided pane switch on\nadvance 1\ndump\n"
                                 "zided pane close\ndump\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    // Stops the test here if a dump is lacking, because the lines below index up to dumps[3].
    ASSERT_EQ(dumps.size(), 4u);
    EXPECT_TRUE(dumps[0]["zidedPane"].is_null());
    EXPECT_FALSE(dumps[0]["zided"]["pairingOpen"]);
    // The pane is open in this dump; it is the service that is still off.
    const auto& closed = dumps[1]["zidedPane"];
    EXPECT_EQ(closed["texts"][0], "[ ] Gli iPad di zided possono collegarsi");
    EXPECT_TRUE(closed["pin"].is_null());
    EXPECT_TRUE(closed["rows"].empty());
    EXPECT_TRUE(dumps[1]["zided"]["pairingOpen"]);
    const auto& on = dumps[2]["zidedPane"];
    EXPECT_EQ(on["texts"][0], "[x] Gli iPad di zided possono collegarsi");
    // The expected name comes from the same dump, so no machine's name is written into the test.
    EXPECT_EQ(on["texts"][2], "In rete come «" + dumps[2]["zided"]["serviceName"].get<std::string>() + "»");
    EXPECT_TRUE(dumps[2]["zided"]["enabled"]);
    EXPECT_TRUE(dumps[3]["zidedPane"].is_null());
    EXPECT_FALSE(dumps[3]["zided"]["pairingOpen"]);

    const std::pair<const char*, const char*> failing[] = {
        {"zided pane switch on\n", "il pannello «iPad di zided» è chiuso"},
        {"zided pane open\nzided pane role X \"In attesa\"\n", "nessun iPad X con la voce «In attesa»"},
        {"zided pane open\nzided pane forget X\n", "nessun pulsante per dimenticare l'iPad X"},
        {"zided pane open\nzided pane switch forse\n", "«zided pane» vuole"},
    };
    for (const auto& [script, error] : failing) {
        const auto f = runProbe(run, script);
        EXPECT_NE(f.exitCode, 0) << script;
        // Both streams are searched, so the test does not depend on which one carries the message.
        EXPECT_TRUE((f.out + f.err).contains(QString::fromUtf8(error))) << (f.out + f.err).toStdString();
    }
}
