// `grab zided` without a run's server: the pane over one that never starts (service off), its
// picture and its texts; the pane's verbs need a run with --zided.
#include "support/Probe.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using zevor::test::runProbe;

TEST(ZidedPaneProbe, GrabDrawsThePaneOverAServerThatDoesNotListen) {
    QTemporaryDir dir;
    const QString png = dir.filePath("pane.png");
    const auto r = runProbe({"grab", "zided", "new", "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << r.out.toStdString();
    EXPECT_TRUE(lines[0].endsWith("pane.png"));
    EXPECT_EQ(lines[1], "[ ] Gli iPad di zided possono collegarsi");
    EXPECT_EQ(lines[3], "iPad e cosa fanno");
    EXPECT_EQ(lines[4], "Nessun iPad abbinato.");
    const QImage img(png);
    EXPECT_EQ(img.size(), QSize(560, 520));
    const auto sized = runProbe({"grab", "zided", "new", "--size", "600x400", "--png", png});
    ASSERT_EQ(sized.exitCode, 0) << sized.err.toStdString();
    EXPECT_EQ(QImage(png).size(), QSize(600, 400));

    const auto noServer = runProbe({"run", "new", "-"}, "zided pane open\n");
    EXPECT_NE(noServer.exitCode, 0);
    EXPECT_TRUE((noServer.out + noServer.err).contains("«zided» vuole run --real --zided PORTA"));
}
