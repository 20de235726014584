// The guest page's audio worklet, run by node in a stand-in worklet scope: at
// 48 kHz and at the rates a browser falls back to, the microphone leaves at
// 48 kHz and the return audio plays at the context's rate, both at 440 Hz;
// the player's prebuffer, cap and underrun.
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(GuestWorklet, ResamplesBothWaysAndKeepsThePlayersQueue) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) GTEST_SKIP() << "serve node (nodejs)";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(node, {ZEVOR_SOURCE_DIR "/tests/calls/worklet_check.js", ZEVOR_SOURCE_DIR "/src/calls/page/worklet.js"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAll();
    EXPECT_EQ(p.exitCode(), 0) << out.constData();
    EXPECT_EQ(out.trimmed(), "ok");
}
