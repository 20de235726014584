// The call server of `zevor-probe run --calls PORT` against real peers: a
// QWebSocket guest joins through a link the server built and is closed by
// "calls close"; a second listener on the port shows the problem text; the QR
// picture reads back (zbarimg) as the link.
#include "support/Probe.h"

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

quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

bool spin(const std::function<bool()>& done, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// A run fed line by line; the links it prints are collected.
class CallsRun {
public:
    explicit CallsRun(quint16 port) {
        probe_.setProcessChannelMode(QProcess::SeparateChannels);
        probe_.start(test::probePath(), {"run", "--real", "--calls", QString::number(port), "new", "-"});
        probe_.waitForStarted();
    }
    ~CallsRun() {
        probe_.closeWriteChannel();
        if (!probe_.waitForFinished(20000)) probe_.kill();
        probe_.waitForFinished(5000);
    }
    void line(const QByteArray& l) { probe_.write(l + "\n"); }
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
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), QStringLiteral(R"({"type":"bye","reason":"La zided ha chiuso la chiamata."})"));
}

TEST(CallServerPeers, ASecondListenerOnThePortShowsTheProblemAndTheQrReadsBack) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 port = taken.serverPort();
    QTemporaryDir dir;
    const QString qr = dir.path() + QStringLiteral("/qr.png");
    const QByteArray script = "calls on\nwait 1\ndump\ncalls link 2\ncalls qr 2 " + qr.toUtf8() + "\n";
    const auto r = test::runProbe({"run", "--calls", QString::number(port), "new", "-"}, script, 120000);
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const auto dumps = test::probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 1u);
    const auto& calls = dumps[0]["calls"];
    EXPECT_FALSE(calls["listening"].get<bool>());
    const QString problem = QString::fromStdString(calls["problem"].get<std::string>());
    EXPECT_TRUE(problem.startsWith(QStringLiteral("Porta %1 non disponibile (").arg(port))) << qPrintable(problem);
    EXPECT_TRUE(problem.endsWith(QLatin1Char(')')));

    QString link;
    for (const QString& l : r.out.split(QLatin1Char('\n')))
        if (l.startsWith(QLatin1String("https://"))) link = l.trimmed();
    ASSERT_FALSE(link.isEmpty());
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) GTEST_SKIP() << "zbarimg missing";
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), qr});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), link);
}
