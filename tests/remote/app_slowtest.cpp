// The real application with OSC switched on in its settings: oscsend GOes and
// stops the show through the remote-control service; a flood of GOs on
// loopback leaves the stop, from a remote and from the keyboard, as quick as
// ever.
#include "FreeUdpPort.h"
#include "OscBytes.h"
#include "support/RealApp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

namespace zevor {
namespace {

using test::freeUdpPort;
using test::OscBytes;

using test::haveTool;
using test::RealApp;
using test::waitUntil;

void oscsend(uint16_t port, const QString& address) {
    QProcess p;
    p.start(QStringLiteral("oscsend"), {QStringLiteral("127.0.0.1"), QString::number(port), address});
    p.waitForFinished(30000);
}

TEST(RemoteInApplication, OscsendGoesAndStopsTheRealApplication) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("xdotool")) || !haveTool(QStringLiteral("oscsend")))
        GTEST_SKIP() << "servono Xvfb, xdotool e oscsend";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    const uint16_t port = freeUdpPort();
    app.setting(QStringLiteral("remoteSettings"),
                QStringLiteral(R"("{\"oscEnabled\":true,\"oscPort\":%1,\"oscAllowedHosts\":\"127.0.0.1\"}")").arg(port));
    const QString show = app.path("remoto.json");
    {
        QFile f(show);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"format":"Vostrane","version":1,"name":"remoto","cues":[{"kind":"blackout","number":"1",)"
                R"("name":"Buio","id":"00000000-0000-0000-0000-00000000000B"}]})");
    }
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    ASSERT_FALSE(app.waitForWindow(QStringLiteral("remoto"), 60000).isEmpty()) << app.log().toStdString();

    // The listener opens at launch; until it does, datagrams are lost, so GO is sent again until it shows.
    const bool went = waitUntil([&] {
        if (app.log().contains(QStringLiteral("Cue 1 «"))) return true;
        oscsend(port, QStringLiteral("/vostrane/go"));
        return false;
    }, 60000);
    EXPECT_TRUE(went) << app.log().toStdString();
    const bool stopped = waitUntil([&] {
        if (app.log().contains(QStringLiteral("Stop tutto"))) return true;
        oscsend(port, QStringLiteral("/vostrane/stop"));
        return false;
    }, 60000);
    EXPECT_TRUE(stopped) << app.log().toStdString();
    app.stop();
}

// Resident memory of a process in MiB (0 when it cannot be read).
double residentMiB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Datagrams to one port on loopback from one socket.
struct Sender {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    explicit Sender(uint16_t port) {
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { ::close(fd); }
    void send(const OscBytes& b) const {
        ::sendto(fd, b.b.data(), b.b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
};

// `perSecond` "/vostrane/go" with the cue numbers 1…3 in turn for `seconds`,
// beside `busy` threads that spin; the test samples the peak memory meanwhile.
void flood(uint16_t port, int perSecond, double seconds, int busy, const std::function<void()>& sample) {
    std::atomic<bool> done{false};
    std::vector<std::thread> spinners;
    for (int i = 0; i < busy; ++i)
        spinners.emplace_back([&] {
            volatile uint64_t x = 0;
            while (!done.load(std::memory_order_relaxed)) x = x + 1;
        });
    std::thread sender([&] {
        Sender s(port);
        std::vector<OscBytes> goes;
        for (const char* n : {"1", "2", "3"}) goes.push_back(OscBytes::message("/vostrane/go", ",s").str(n));
        const int total = int(perSecond * seconds);
        const int perMs = std::max(1, perSecond / 1000);
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < total;) {
            for (int k = 0; k < perMs && i < total; ++k, ++i) s.send(goes[size_t(i % 3)]);
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
        done = true;
    });
    while (!done) {
        sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    sender.join();
    for (auto& t : spinners) t.join();
}

// Whether the log (with the file it rotated to) has "[Stop]  Stop tutto" written at or after `since`.
bool stoppedSince(const RealApp& app, const QDateTime& since) {
    QString text;
    for (const char* name : {"state/Dorbel/Dorbel-diagnostica.old.log", "state/Dorbel/Dorbel-diagnostica.log"}) {
        QFile f(app.path(QString::fromLatin1(name)));
        if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
    }
    static const QRegularExpression stop(QStringLiteral("^(\\S+ \\S+)  \\[Stop\\]  Stop tutto$"),
                                         QRegularExpression::MultilineOption);
    const QString cut = since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    for (auto it = stop.globalMatch(text); it.hasNext();)
        if (it.next().captured(1) >= cut) return true;
    return false;
}

TEST(RemoteInApplication, AFloodOfGoesLeavesStopImmediate) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("xdotool")))
        GTEST_SKIP() << "servono Xvfb e xdotool";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    const uint16_t port = freeUdpPort();
    // Every sender accepted, as the settings come.
    app.setting(QStringLiteral("remoteSettings"),
                QStringLiteral(R"("{\"oscEnabled\":true,\"oscPort\":%1}")").arg(port));
    const QString show = app.path("piena.json");
    {
        QFile f(show);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"format":"Vostrane","version":1,"name":"piena","cues":[)"
                R"({"kind":"generator","number":"1","name":"Uno","id":"00000000-0000-4000-8000-000000000001"},)"
                R"({"kind":"generator","number":"2","name":"Due","id":"00000000-0000-4000-8000-000000000002"},)"
                R"({"kind":"generator","number":"3","name":"Tre","id":"00000000-0000-4000-8000-000000000003"}]})");
    }
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("piena"), 60000);
    ASSERT_FALSE(main.isEmpty()) << app.log().toStdString();
    Sender remote(port);
    const OscBytes go = OscBytes::message("/vostrane/go", ",s").str("1");
    const OscBytes stop = OscBytes::message("/vostrane/stop", "");
    // The listener opens at launch; until it does, datagrams are lost.
    ASSERT_TRUE(waitUntil([&] {
        if (app.log().contains(QStringLiteral("Cue 1 «"))) return true;
        remote.send(go);
        return false;
    }, 60000)) << app.log().toStdString();
    const QDateTime first = QDateTime::currentDateTime();
    remote.send(stop);
    ASSERT_TRUE(waitUntil([&] { return stoppedSince(app, first); }, 30000)) << app.log().toStdString();
    // Settled: the memory before the floods.
    QThread::msleep(1500);
    const double before = residentMiB(app.pid());
    double peak = before;
    const auto sample = [&] { peak = std::max(peak, residentMiB(app.pid())); };
    constexpr double kSeconds = 5;
    constexpr int kPerSecond = 10000;

    // Each stop is timed from the moment it is sent to its line in the log.
    const auto timeStop = [&](const std::function<void()>& send) {
        const QDateTime since = QDateTime::currentDateTime();
        QElapsedTimer t;
        t.start();
        send();
        const bool seen = waitUntil([&] { return stoppedSince(app, since); }, 180000);
        return seen ? double(t.elapsed()) / 1000.0 : -1.0;
    };
    flood(port, kPerSecond, kSeconds, 4, sample);
    const double remoteStop = timeStop([&] { remote.send(stop); });
    flood(port, kPerSecond, kSeconds, 4, sample);
    const double keyStop = timeStop([&] { app.key(main, QStringLiteral("Escape")); });
    sample();
    // What it gives back once the floods are over and it has settled: within 50 MB.
    constexpr double kGivenBackMiB = 50e6 / (1024.0 * 1024.0);
    waitUntil([&] { return residentMiB(app.pid()) <= before + kGivenBackMiB; }, 60000);
    const double after = residentMiB(app.pid());
    std::cout << "flood of " << kPerSecond << " GO/s for " << kSeconds << " s, twice: stop from a remote after "
              << remoteStop << " s, Esc after " << keyStop << " s; memory " << before << " MiB before, peak " << peak
              << " MiB, " << after << " MiB after" << std::endl;
    EXPECT_GE(remoteStop, 0) << "no stop in the log";
    EXPECT_LT(remoteStop, 0.5);
    EXPECT_GE(keyStop, 0) << "no stop in the log";
    EXPECT_LT(keyStop, 0.5);
    EXPECT_LE(after, before + kGivenBackMiB) << "the floods' memory was not given back";
    RecordProperty("memoryBeforeMiB", int(before));
    RecordProperty("memoryPeakMiB", int(peak));
    RecordProperty("memoryAfterMiB", int(after));
    EXPECT_TRUE(app.running()) << app.state().toStdString();
    app.stop();
}

}  // namespace
}  // namespace zevor
