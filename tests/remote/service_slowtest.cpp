// End to end: liblo's oscsend against the remote-control service of
// `zevor-probe run --listen-osc`, which GOes, sets a master, moves the T-bar
// and stops through the controller's command path.
#include "FreeUdpPort.h"
#include "Wait.h"

#include "model/ShowFile.h"
#include "support/Probe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zevor {
namespace {

using test::freeUdpPort;

using nlohmann::json;

// Runs the tool to its end before returning, so consecutive calls send their packets in call
// order. The message is the address, then a type tag and its value if there is one. The function
// returns void because ASSERT macros require it, and a failure here leaves this helper but not the
// test that called it.
void oscsend(uint16_t port, const QStringList& message) {
    QProcess p;
    p.start(QStringLiteral("oscsend"), QStringList{QStringLiteral("127.0.0.1"), QString::number(port)} + message);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Keeps the order in which the commands ran, which the callers compare. The dump must contain
// "onCommand", since operator[] on a const json object does not create a missing key.
std::vector<std::string> actions(const json& dump) {
    std::vector<std::string> out;
    for (const auto& c : dump["onCommand"]) out.push_back(c["action"].get<std::string>());
    return out;
}

TEST(RemoteServiceOverOsc, OscsendDrivesTheShowThroughTheProbe) {
    if (QStandardPaths::findExecutable(QStringLiteral("oscsend")).isEmpty()) GTEST_SKIP() << "liblo-tools is not installed";
    ShowFile show;
    for (const char* n : {"1", "2"}) {
        Cue q;
        q.number = QString::fromUtf8(n);
        q.name = QStringLiteral("Cue ") + q.number;
        q.kind = CueKind::generator;
        show.cues.push_back(q);
    }
    const QString path = test::writeTempFile(QStringLiteral("remote.json"), QByteArray::fromStdString(show.encodePretty()));
    const uint16_t port = freeUdpPort();

    QProcess probe;
    QByteArray out;
    QObject::connect(&probe, &QProcess::readyReadStandardOutput, [&] { out += probe.readAllStandardOutput(); });
    probe.start(QStringLiteral(ZEVOR_PROBE), {QStringLiteral("run"), QStringLiteral("--listen-osc"), QString::number(port), path,
                                              QStringLiteral("-")});
    ASSERT_TRUE(probe.waitForStarted(30000));
    // The whole script is written at once and the input closed, so the probe ends by itself after
    // the third dump. The second numbers, 2, 5 and 6, match the running totals of messages sent
    // below: two, then three more, then one.
    probe.write("wait 60 2\ndump\nwait 60 5\ndump\nwait 60 6\ndump\n");
    probe.closeWriteChannel();
    // Each dump prints this key once, so counting it tells how many dumps have arrived so far,
    // even while the output is still growing.
    const auto dumpsPrinted = [&] { return out.count("\"onCommand\""); };
    // Nothing may be sent before this line appears: a UDP packet to a port that is not yet bound
    // is simply lost, and the probe would wait for it in vain.
    ASSERT_TRUE(test::waitUntil([&] { return out.contains("stato: In ascolto su UDP"); }, 30000))
        << out.toStdString() << probe.readAllStandardError().toStdString();

    oscsend(port, {QStringLiteral("/vostrane/go")});
    oscsend(port, {QStringLiteral("/vostrane/master"), QStringLiteral("f"), QStringLiteral("0.25")});
    // The next messages must wait for the first dump. Sent earlier, they could run before it and
    // add commands to a list that is compared exactly below.
    ASSERT_TRUE(test::waitUntil([&] { return dumpsPrinted() >= 1; }, 60000)) << out.toStdString();
    oscsend(port, {QStringLiteral("/vostrane/standby"), QStringLiteral("i"), QStringLiteral("2")});
    oscsend(port, {QStringLiteral("/vostrane/tbar"), QStringLiteral("f"), QStringLiteral("0.5")});
    oscsend(port, {QStringLiteral("/vostrane/tbar"), QStringLiteral("f"), QStringLiteral("1")});
    ASSERT_TRUE(test::waitUntil([&] { return dumpsPrinted() >= 2; }, 60000)) << out.toStdString();
    oscsend(port, {QStringLiteral("/vostrane/stop")});
    ASSERT_TRUE(test::waitUntil([&] { return probe.state() == QProcess::NotRunning; }, 60000)) << out.toStdString();
    // Picks up output that was still buffered when the process ended. Without it the last dump
    // could be cut short.
    out += probe.readAllStandardOutput();
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();

    const auto dumps = test::probeDumps(QString::fromUtf8(out));
    // Stops the test here if a dump is missing, because the checks below index all three.
    ASSERT_EQ(dumps.size(), 3u) << out.toStdString();
    // Compared as a whole list, so an extra command or a swapped order fails too. The later dumps
    // are searched instead, or checked at their last entry.
    EXPECT_EQ(actions(dumps[0]), (std::vector<std::string>{"go", "masterVolume"}));
    EXPECT_EQ(dumps[0]["masters"]["volume"], 0.25);
    ASSERT_EQ(dumps[0]["onAir"].size(), 1u) << dumps[0]["onAir"].dump();
    EXPECT_NE(dumps[0]["onAir"][0].get<std::string>().find('1'), std::string::npos) << dumps[0]["onAir"].dump();
    EXPECT_EQ(dumps[0]["remote"]["state"], "In ascolto su UDP " + std::to_string(port));
    ASSERT_EQ(dumps[0]["remote"]["messages"].size(), 2u);
    EXPECT_EQ(dumps[0]["remote"]["messages"][0]["text"], "/vostrane/go");
    EXPECT_EQ(dumps[0]["remote"]["messages"][0]["source"], "OSC 127.0.0.1");
    EXPECT_EQ(dumps[0]["remote"]["messages"][0]["handled"], true);

    // Cue 2 in standby, then the T-bar began, moved and completed: cue 2 took over.
    const auto tbar = actions(dumps[1]);
    EXPECT_NE(std::find(tbar.begin(), tbar.end(), "tbarBegin"), tbar.end()) << dumps[1]["onCommand"].dump();
    EXPECT_NE(std::find(tbar.begin(), tbar.end(), "tbarEnd"), tbar.end()) << dumps[1]["onCommand"].dump();
    ASSERT_FALSE(dumps[1]["onAir"].empty());
    EXPECT_NE(dumps[1]["onAir"].back().get<std::string>().find('2'), std::string::npos) << dumps[1]["onAir"].dump();

    EXPECT_EQ(actions(dumps[2]).back(), "stopAll");
    EXPECT_TRUE(dumps[2]["onAir"].empty()) << dumps[2]["onAir"].dump();
}

// The processor time a running process has used so far, in seconds (-1 when unreadable).
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    // The name may itself contain spaces and brackets, so the split starts after the last ')' and
    // the space that follows it. That makes index 0 field 3, and fields 14 and 15 land at 11 and
    // 12.
    const QByteArray line = stat.readAll();
    // After the name in parentheses: state is field 3, utime and stime fields 14 and 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Index 12 is the highest one read, so 13 entries are the least that will do.
    if (fields.size() < 13) return -1;
    // Both counts are in clock ticks: at 100 ticks a second, 120 of user time and 30 of system
    // time give 1.5 s.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Waiting for packets that do not come blocks in the event loop: the probe
// uses next to no processor time meanwhile (spinning took a whole core).
TEST(RemoteServiceOverOsc, WaitingWithoutTrafficLeavesTheProcessorIdle) {
    const uint16_t port = freeUdpPort();
    QProcess probe;
    QByteArray out;
    QObject::connect(&probe, &QProcess::readyReadStandardOutput, [&] { out += probe.readAllStandardOutput(); });
    probe.start(QStringLiteral(ZEVOR_PROBE), {QStringLiteral("run"), QStringLiteral("--listen-osc"), QString::number(port),
                                              QStringLiteral("new"), QStringLiteral("-")});
    ASSERT_TRUE(probe.waitForStarted(30000));
    // No message is ever sent, so the first wait runs its full 5 s. The last wait keeps the
    // process alive after the dump, because its /proc entry must still exist for the second
    // reading.
    probe.write("wait 5 1\ndump\nwait 600\n");
    probe.closeWriteChannel();
    ASSERT_TRUE(test::waitUntil([&] { return out.contains("stato: In ascolto su UDP"); }, 30000))
        << out.toStdString() << probe.readAllStandardError().toStdString();
    // Read once the service is listening, so the cost of starting up stays out of the difference.
    const double before = cpuSeconds(probe.processId());
    // The first wait is over once the dump comes.
    ASSERT_TRUE(test::waitUntil([&] { return out.contains("\"onCommand\""); }, 60000)) << out.toStdString();
    const double after = cpuSeconds(probe.processId());
    // Ends the long wait at once. Both readings are already taken, and the checks come after the
    // process is gone.
    probe.kill();
    probe.waitForFinished(30000);
    // Two unreadable values would be -1 each and their difference 0, which would pass the limit
    // below. This check rules that out.
    ASSERT_GE(before, 0);
    ASSERT_GE(after, before);
    // Half a second over about 5 s is a tenth of one core. A busy loop would come close to the
    // full 5 s, so the limit leaves room for slow machines.
    EXPECT_LT(after - before, 0.5) << "seconds of processor time over a wait of 5 s";
}

}  // namespace
}  // namespace zevor
