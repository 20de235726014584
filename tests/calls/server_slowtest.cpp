// The call server of `zevor-probe run --calls PORT` against real peers: a
// QWebSocket guest joins through a link the server built and is closed by
// "calls close"; a second listener on the port shows the problem text; the QR
// picture reads back (zbarimg) as the link.
#include "model/ShowFile.h"
#include "support/Probe.h"

#include <QBuffer>
#include <QImage>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>
#include <gtest/gtest.h>

#include <functional>

using namespace zevor;

namespace {

// Runs the program with its call server, steers it with script lines on standard input, and checks
// it from a guest's side and through its JSON dumps. Two tests keep the run open in a CallsRun
// while a QWebSocket guest is connected: they turn calls on, read a link, take the key from it and
// connect. The other two hand a complete script to runProbe() and look at the output afterwards.
// freePort() learns a port number by listening on port 0; its server closes on return, so that the
// run can take the port.
quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Socket signals are delivered only while this loop runs. `done` may itself block for a moment, as
// in nextLink(), and is called once more at the end for the result.
bool spin(const std::function<bool()>& done, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// A run fed line by line; the links it prints are collected.
class CallsRun {
public:
    explicit CallsRun(quint16 port, const QString& show = QStringLiteral("new")) {
        // Links and dumps are read from standard output, so messages on standard error must not be
        // mixed in.
        probe_.setProcessChannelMode(QProcess::SeparateChannels);
        probe_.start(test::probePath(), {"run", "--real", "--calls", QString::number(port), show, "-"});
        probe_.waitForStarted();
    }
    // The end of its input stops the run, with a kill after 20 seconds. After finish() the process
    // has normally ended already and the waits return at once.
    ~CallsRun() {
        probe_.closeWriteChannel();
        if (!probe_.waitForFinished(20000)) probe_.kill();
        probe_.waitForFinished(5000);
    }
    void line(const QByteArray& l) { probe_.write(l + "\n"); }
    // Ends the script and returns everything printed from here on.
    QString finish() {
        // Whatever nextLink() hasn't read is still in the output, so a dump requested just before
        // this call is included.
        probe_.closeWriteChannel();
        probe_.waitForFinished(60000);
        return QString::fromUtf8(probe_.readAllStandardOutput());
    }
    // Returns the first link among the unread lines and throws away what comes before it, dumps
    // included. After 30 seconds without one the result is empty, which the callers catch by
    // checking the link or its key.
    QString nextLink() {
        QString link;
        spin([&] {
            while (probe_.canReadLine()) {
                const QString l = QString::fromUtf8(probe_.readLine()).trimmed();
                if (l.startsWith(QLatin1String("https://"))) {
                    link = l;
                    return true;
                }
            }
            // Fetches more output from the child and sends it the buffered script lines; being
            // short, it lets the event loop turn between tries.
            probe_.waitForReadyRead(20);
            return false;
        });
        return link;
    }

private:
    QProcess probe_;
};

}  // namespace

TEST(CallServerPeers, AGuestJoinsThroughTheServersLinkAndIsClosedByTheOperator) {
    const quint16 port = freePort();
    CallsRun run(port);
    run.line("calls on");
    run.line("wait 1");
    run.line("calls link 1");
    const QString link = run.nextLink();
    ASSERT_TRUE(link.startsWith(QStringLiteral("https://127.0.0.1:%1/1?k=").arg(port))) << qPrintable(link);
    // This test passes no token to the run, so the key can't be computed here as in the listener
    // tests and is read from the link.
    const QString key = QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("k"));
    ASSERT_EQ(key.size(), 20);

    QWebSocket ws;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    ws.setSslConfiguration(config);
    std::vector<QString> texts;
    bool closed = false;
    QObject::connect(&ws, &QWebSocket::connected, [&] { ws.sendTextMessage(R"({"type":"hello","name":"Anna"})"); });
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& t) { texts.push_back(t); });
    QObject::connect(&ws, &QWebSocket::disconnected, [&] { closed = true; });
    ws.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws?slot=1&k=%2").arg(port).arg(key)));
    ASSERT_TRUE(spin([&] { return ws.state() == QAbstractSocket::ConnectedState; }));
    // Give the join its turn on the run's main loop, then close the call as "Chiudi" does.
    run.line("wait 1");
    run.line("calls close 1");
    ASSERT_TRUE(spin([&] { return closed; }));
    // back() on an empty vector is undefined, so the test stops here if nothing arrived.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), QStringLiteral(R"({"type":"bye","reason":"La zided ha chiuso la chiamata."})"));
}

TEST(CallServerPeers, ASecondListenerOnThePortShowsTheProblemAndTheQrReadsBack) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 port = taken.serverPort();
    QTemporaryDir dir;
    const QString qr = dir.path() + QStringLiteral("/qr.png");
    // The link and the QR picture are requested after the port has failed: both must work without
    // a listening server.
    const QByteArray script = "calls on\nwait 1\ndump\ncalls link 2\ncalls qr 2 " + qr.toUtf8() + "\n";
    const auto r = test::runProbe({"run", "--calls", QString::number(port), "new", "-"}, script, 120000);
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const auto dumps = test::probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 1u);
    const auto& calls = dumps[0]["calls"];
    EXPECT_FALSE(calls["listening"].get<bool>());
    const QString problem = QString::fromStdString(calls["problem"].get<std::string>());
    // Only the start and the closing bracket are compared, so the detail between the brackets may
    // vary.
    EXPECT_TRUE(problem.startsWith(QStringLiteral("Porta %1 non disponibile (").arg(port))) << qPrintable(problem);
    EXPECT_TRUE(problem.endsWith(QLatin1Char(')')));

    QString link;
    for (const QString& l : r.out.split(QLatin1Char('\n')))
        if (l.startsWith(QLatin1String("https://"))) link = l.trimmed();
    ASSERT_FALSE(link.isEmpty());
    // The skip comes after the other checks, so those run even where zbarimg isn't installed.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) GTEST_SKIP() << "zbarimg missing";
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), qr});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), link);
}

TEST(CallServerPeers, AGuestOnAirGetsTheTallyAndItsPictureReachesTheSlot) {
    QTemporaryDir dir;
    ShowFile show;
    show.name = QStringLiteral("ospiti");
    Cue cue;
    cue.number = QStringLiteral("1");
    cue.kind = CueKind::live;
    // Ties the cue to slot 1, so that going to cue 1 later puts this guest on air.
    cue.liveSourceID = QStringLiteral("call:1");
    show.cues = {cue};
    const QString path = dir.filePath(QStringLiteral("ospiti.json"));
    // write() returns something that tests true on failure, hence the inverted assertion.
    ASSERT_FALSE(show.write(path));
    const quint16 port = freePort();
    CallsRun run(port, path);
    run.line("calls on");
    run.line("wait 1");
    run.line("calls link 1");
    const QString link = run.nextLink();
    const QString key = QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("k"));
    ASSERT_EQ(key.size(), 20) << qPrintable(link);

    QWebSocket ws;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    ws.setSslConfiguration(config);
    std::vector<QString> texts;
    QObject::connect(&ws, &QWebSocket::connected, [&] { ws.sendTextMessage(R"({"type":"hello","name":"Anna"})"); });
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& t) { texts.push_back(t); });
    ws.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws?slot=1&k=%2").arg(port).arg(key)));
    ASSERT_TRUE(spin([&] { return ws.state() == QAbstractSocket::ConnectedState; }));
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(QColor(230, 20, 20));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "JPG", 90));
    // This delays the run's script, not the test: the picture below is sent without waiting for
    // it.
    run.line("wait 1");
    ws.sendBinaryMessage(QByteArray(1, '\x03') + jpeg);
    // The picture must have left the socket before the script lines that put the guest on air and
    // dump the state.
    ASSERT_TRUE(spin([&] { return ws.bytesToWrite() == 0; }));
    run.line("wait 1");
    run.line(R"({"action":"goNumber","text":"1"})");
    run.line("wait 1");
    const QString on = QStringLiteral(R"({"type":"tally","onAir":true})");
    EXPECT_TRUE(spin([&] { return std::find(texts.begin(), texts.end(), on) != texts.end(); }));
    run.line("dump");
    // The guest stays connected until the run has ended, so the dump shows the slot in use.
    const auto dumps = test::probeDumps(run.finish());
    ASSERT_EQ(dumps.size(), 1u);
    const auto& calls = dumps[0]["calls"];
    const auto& slot = calls["slots"][0];
    EXPECT_TRUE(slot["connected"].get<bool>());
    EXPECT_TRUE(slot["onAir"].get<bool>());
    ASSERT_TRUE(slot["picture"].is_object());
    EXPECT_EQ(slot["picture"]["width"], 64);
    const QColor centre(QString::fromStdString(slot["picture"]["centre"].get<std::string>()));
    // The thresholds are wide because the picture was compressed: red was 230 and must stay above
    // 180, green was 20 and must stay below 70.
    EXPECT_GT(centre.red(), 180);
    EXPECT_LT(centre.green(), 70);
    EXPECT_TRUE(calls["problems"]["call:1"].is_null());
    // The name in the guest's hello message ends up in the title of the source.
    EXPECT_EQ(calls["sourceInfos"][0]["name"], "Chiamata 1 – Anna");
    EXPECT_TRUE(calls["returnActive"].get<bool>());
}

TEST(CallServerPeers, TheProbeWindowFollowsTheServerAndARelaunchReadsTheSettings) {
    const quint16 port = freePort();
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const QByteArray busy = QByteArray::number(taken.serverPort());
    // The server starts on a free port and is moved to the taken one with the window open, so the
    // first dump shows whether the window followed the change. The second dump comes after the
    // relaunch and shows what was read back from the settings.
    const QByteArray script = "calls on\nwait 1\nui open calls\ncalls port " + busy +
                              "\nwait 1\ndump\ncalls port 80\ncalls relaunch\nwait 1\ndump\n";
    const auto r = test::runProbe({"run", "--calls", QString::number(port), "new", "-"}, script, 120000);
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const auto dumps = test::probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 2u);
    // The calls window is recognised by a state object that has `rows`; if none matches, `state`
    // stays null and the assertion prints the whole ui part.
    nlohmann::json state;
    for (const auto& w : dumps[0]["ui"]["windows"])
        if (w.contains("state") && w["state"].is_object() && w["state"].contains("rows")) state = w["state"];
    ASSERT_TRUE(state.is_object()) << dumps[0]["ui"].dump();
    EXPECT_EQ(state["dot"], "arancione");
    EXPECT_TRUE(QString::fromStdString(state["status"].get<std::string>())
                    .startsWith(QStringLiteral("Porta %1 non disponibile (").arg(QString::fromLatin1(busy))))
        << state["status"];
    EXPECT_EQ(state["addressLine"], "");
    // The checks below index row 1, so a wrong count must stop the test.
    ASSERT_EQ(state["rows"].size(), 4u);
    EXPECT_EQ(state["rows"][1]["title"], "Chiamata 2");
    EXPECT_EQ(state["rows"][1]["guest"], "libera");
    EXPECT_EQ(state["rows"][1]["dot"], "grigio");
    // The link already carries the new port although the server couldn't listen on it.
    EXPECT_TRUE(QString::fromStdString(state["rows"][1]["link"].get<std::string>())
                    .startsWith(QStringLiteral("https://127.0.0.1:%1/2?k=").arg(QString::fromLatin1(busy))));
    // The setter stores 80 as it is; at the next launch a stored port of 80 reads as 8443.
    EXPECT_EQ(dumps[1]["calls"]["port"], 8443);
    // Calls were turned on only before the relaunch, so this value must have come from the
    // settings.
    EXPECT_TRUE(dumps[1]["calls"]["enabled"].get<bool>());
}
