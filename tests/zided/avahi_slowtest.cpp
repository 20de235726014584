// The control-room service published through a real Avahi daemon in a private network namespace
// (tests/scan/avahi_netns.sh): avahi-browse lists its name and port; with the daemon stopped the
// problem says so and the publication is retried until the daemon is back.
#include "remote/Wait.h"
#include "scan/PrivateAvahi.h"
#include "support/Probe.h"
#include "zided/Texts.h"
#include "zided/ZidedServer.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using zevor::test::waitUntil;

namespace {

QStringList browsed(const zevor::test::PrivateAvahi& avahi) {
    QProcess browse;
    browse.setProcessEnvironment(avahi.environment());
    browse.start("avahi-browse", {"-rpt", "_dorbel-zided._tcp"});
    browse.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(browse.readAllStandardOutput()).split('\n'))
        if (line.startsWith("=;")) return line.split(';');
    return {};
}

}  // namespace

TEST(ZidedAvahi, PublishedWithNameAndPortAndRetriedWhileTheDaemonIsGone) {
    zevor::test::PrivateAvahi avahi;
    // The daemon started by the script can be stopped and started again from the test; the one
    // started again is stopped by its pid file when the test ends.
    const QString inner = QStringLiteral(
        "echo avahi-ready; while read -r c; do case $c in "
        "stop) avahi-daemon -k; while avahi-daemon -c; do sleep 0.1; done; echo stopped;; "
        "start) avahi-daemon --no-drop-root --no-chroot --no-rlimits -f '%1/avahi.conf' -D; echo started;; "
        "esac; done; avahi-daemon -k 2>/dev/null || true").arg(avahi.folder());
    if (const QString why = avahi.start(inner); !why.isEmpty()) GTEST_SKIP() << why.toStdString();

    QProcess probe;
    probe.setProcessEnvironment(avahi.environment());
    probe.start(zevor::test::probePath(), {"run", "--real", "--zided", "0", "--publish", "new", "-"});
    probe.write("zided on\n");
    QString out;
    auto read = [&] { return out += QString::fromUtf8(probe.readAllStandardOutput()); };
    const QRegularExpression listening(QStringLiteral("zided: in ascolto 127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_TRUE(waitUntil([&] { return read().contains(listening); }, 60000))
        << out.toStdString() << probe.readAllStandardError().toStdString();
    const QString port = listening.match(out).captured(1);

    // =;lo;IPv4;NAME;_dorbel-zided._tcp;local;HOST;ADDRESS;PORT;TXT
    QStringList fields;
    ASSERT_TRUE(waitUntil([&] { return (fields = browsed(avahi)).size() >= 9; }, 60000)) << avahi.output().toStdString();
    EXPECT_EQ(fields[4], "_dorbel-zided._tcp");
    EXPECT_EQ(fields[8], port);
    // avahi-browse -p writes a space as \032.
    EXPECT_TRUE(QString(fields[3]).replace("\\032", " ").startsWith("KIVO Zevor su ")) << fields[3].toStdString();

    avahi.send("stop");
    ASSERT_TRUE(waitUntil([&] { return avahi.output().contains("stopped"); }, 60000)) << avahi.output().toStdString();
    const QString problem = QStringLiteral("\"problem\": \"") + zevor::zided::texts::noAvahi;
    ASSERT_TRUE(waitUntil(
        [&] {
            probe.write("dump\n");
            QThread::msleep(200);
            return read().contains(problem) && out.contains("\"needsLocalNetwork\": true");
        },
        60000))
        << out.right(2000).toStdString();

    out.clear();
    avahi.send("start");
    ASSERT_TRUE(waitUntil([&] { return read().contains(listening); }, 60000)) << out.toStdString();
    EXPECT_EQ(listening.match(out).captured(1), port);  // the port stayed open
    ASSERT_TRUE(waitUntil([&] { return browsed(avahi).size() >= 9; }, 60000));
    probe.write("dump\n");
    ASSERT_TRUE(waitUntil([&] { return read().contains("\"needsLocalNetwork\": false"); }, 60000));

    probe.closeWriteChannel();
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0);
}
