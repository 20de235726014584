// The principal advertised through a real Avahi daemon in a private network namespace: avahi-browse
// lists "_dorbel-sync._tcp" with the computer's name and the listener's port, and no more once the
// role is off.
#include "remote/Wait.h"
#include "scan/PrivateAvahi.h"
#include "support/Probe.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using zevor::test::waitUntil;

namespace {
// Takes one snapshot: -r resolves each service to its address and port, -p prints fields parted by
// semicolons, and -t exits after the current list. Callers repeat it until the list has what they
// expect.
QString browse(const zevor::test::PrivateAvahi& avahi) {
    QProcess b;
    b.setProcessEnvironment(avahi.environment());
    b.start("avahi-browse", {"-rpt", "_dorbel-sync._tcp"});
    b.waitForFinished(30000);
    return QString::fromUtf8(b.readAllStandardOutput());
}
}  // namespace

TEST(SyncAvahi, ThePrincipalIsListedWithItsNameAndPort) {
    zevor::test::PrivateAvahi avahi;
    if (const QString why = avahi.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    QProcess probe;
    probe.setProcessEnvironment(avahi.environment());
    probe.start(zevor::test::probePath(),
                {"run", "--real", "--sync", "principal", "--listen", "127.0.0.1:0", "--name", "Regia", "--publish", "new", "-"});
    QString out;
    const QRegularExpression listening(QStringLiteral("sync: in ascolto 127\\.0\\.0\\.1:(\\d+)"));
    // The output is added up across polls, so a line that arrives in two pieces still matches.
    ASSERT_TRUE(waitUntil([&] { return (out += QString::fromUtf8(probe.readAllStandardOutput())).contains(listening); }, 60000))
        << out.toStdString() << probe.readAllStandardError().toStdString();
    // The probe was given port 0, so the real port is known only from this line.
    const QString port = listening.match(out).captured(1);
    QStringList fields;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& line : browse(avahi).split('\n'))
                if (line.startsWith("=;")) fields = line.split(';');
            // A resolved line starts with "=" and holds, in order, the interface, protocol, name,
            // type, domain, host, address and port. The port is field 8, hence at least nine
            // fields.
            return fields.size() >= 9;
        },
        60000))
        << avahi.output().toStdString();
    EXPECT_EQ(fields[1], "lo");
    // In this format avahi-browse writes a space as \032, a decimal escape.
    EXPECT_EQ(fields[3].replace("\\032", " "), QStringLiteral("KIVO Zevor su Regia"));
    EXPECT_EQ(fields[4], "_dorbel-sync._tcp");
    EXPECT_EQ(fields[8], port);

    // The daemon and the probe both keep running, so the entry must go because the role was turned
    // off and not because its owner ended.
    probe.write("sync role off\n");
    EXPECT_TRUE(waitUntil([&] { return !browse(avahi).contains("_dorbel-sync._tcp"); }, 60000));
    probe.write("dump\n");
    // The trailing "-" makes the probe read its script from standard input; closing it ends the
    // run, after which the remaining output can be read whole.
    probe.closeWriteChannel();
    ASSERT_TRUE(probe.waitForFinished(60000));
    out += QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_FALSE(out.contains("sync: problema")) << out.toStdString();
}

TEST(SyncAvahi, NoDaemonSaysSoAndTheListenerStays) {
    // A system bus where no Avahi answers.
    QProcess probe;
    auto env = QProcessEnvironment::systemEnvironment();
    // No socket exists at this path, so the probe cannot reach an Avahi that happens to run on the
    // machine.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    probe.setProcessEnvironment(env);
    probe.start(zevor::test::probePath(),
                {"run", "--real", "--sync", "principal", "--listen", "127.0.0.1:0", "--publish", "new", "-"});
    QString out;
    ASSERT_TRUE(waitUntil(
        [&] {
            out += QString::fromUtf8(probe.readAllStandardOutput());
            return out.contains("sync: problema");
        },
        60000))
        << out.toStdString();
    // The failed announcement must not replace the listener: the same output also has the
    // listening line.
    EXPECT_TRUE(out.contains("sync: in ascolto 127.0.0.1:"));
    EXPECT_TRUE(out.contains(
        QStringLiteral("sync: problema Il servizio Avahi non è attivo, quindi le riserve non trovano questo computer.")));
    // The dump is asked for after the problem was printed, so it shows that the service is still
    // listening then.
    probe.write("dump\n");
    probe.closeWriteChannel();
    ASSERT_TRUE(probe.waitForFinished(60000));
    out += QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(out.contains("\"needsLocalNetwork\": true")) << out.toStdString();
    EXPECT_TRUE(out.contains("\"listening\": true"));
}
