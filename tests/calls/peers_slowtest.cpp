// Real peers against `zevor-probe calls listen`: curl for every route byte for
// byte, openssl s_client for raw heads and TLS versions, python3-websockets and
// QWebSocket as WebSocket peers, raw TLS sockets for malformed input.
#include "calls/CallKeys.h"
#include "calls/H264Decoder.h"
#include "calls/CallProtocol.h"
#include "support/Probe.h"

#include <QCoreApplication>
#include <QColor>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <gtest/gtest.h>

#include <functional>

using namespace zevor;
using namespace zevor::calls;

namespace {

// Starts the listener as a child process and sets outside clients against it over loopback,
// comparing what they receive with what the listener prints. All tests but the port conflict one
// build a Listener, whose constructor blocks until the port is known, so a client can connect
// right after it. Commands then go in through script() and results come back as JSON lines through
// waitFor(). Slot keys are computed here from the same token the child gets on its command line,
// so both sides must derive them alike. One-shot clients go through run(), while the QWebSocket
// tests have to turn the event loop themselves.
constexpr char kToken[] = "abcdefghjkmnpqrstuv2";

// Builds the complete expected response, so a test can compare it with ==: a header added, dropped
// or reordered by the listener breaks the match. Content-Length is counted in bytes from the body;
// "Metodo non supportato" gives 21.
QByteArray answer(const char* status, const char* type, const QByteArray& body) {
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\nX-Frame-Options: DENY\r\n"
           "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
           "Content-Security-Policy: frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n\r\n" +
           body;
}

// Blocks until the program ends, for at most 60 seconds, and returns standard output alone. Exit
// code and standard error are dropped, so a program that can't start shows up as an empty result
// in the caller's check.
QByteArray run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    p.write(input);
    // Gives the program its end of input once the bytes are written; one that reads to the end
    // would otherwise hang until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// The listener and its output, read line by line.
class Listener {
public:
    // Port 0 lets the system choose, so tests don't collide, and the real port is read from the
    // listening event. If that event never comes, waitFor() returns an empty object and `port`
    // becomes 0, which the first test asserts against.
    explicit Listener(const QStringList& extra = {}) {
        probe_.start(test::probePath(), QStringList{"calls", "listen", "--port", "0", "--bind", "127.0.0.1", "--folder",
                                                    folder_.path(), "--token", kToken, "--script", "-"} + extra);
        probe_.waitForStarted();
        const QJsonObject first = waitFor([](const QJsonObject& o) { return o["event"] == "listening"; });
        port = first["port"].toInt();
    }
    // The end of its input is the child's signal to stop; it gets ten seconds before it is killed.
    // The second wait collects a killed child and returns at once for one that has already ended.
    ~Listener() {
        probe_.closeWriteChannel();
        if (!probe_.waitForFinished(10000)) probe_.kill();
        probe_.waitForFinished(5000);
    }
    // QProcess buffers the line: it goes out during a later wait on `probe_` or while the event
    // loop runs, not at this call.
    void script(const QByteArray& line) { probe_.write(line + "\n"); }

    // The next event line that `match` accepts; the links go to `links`.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& match) {
        QDeadlineTimer deadline(30000);
        for (;;) {
            // Buffered lines are read before the process state is looked at, so events printed
            // just before the child exits still count.
            while (probe_.canReadLine()) {
                const QByteArray line = probe_.readLine().trimmed();
                if (line.startsWith("https://")) {
                    links << QString::fromUtf8(line);
                    continue;
                }
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                events.push_back(o);
                if (match(o)) return o;
            }
            if (deadline.hasExpired() || probe_.state() != QProcess::Running) {
                ADD_FAILURE() << "no such event; stderr: " << probe_.readAllStandardError().toStdString();
                return {};
            }
            // The short wait brings the deadline and the state check round at least every 200 ms.
            // It serves this process's pipes only: a QWebSocket on the same thread makes no
            // progress meanwhile.
            probe_.waitForReadyRead(200);
        }
    }

    int port = 0;
    QStringList links;
    std::vector<QJsonObject> events;

private:
    // Declared before `probe_` and so destroyed after it: the directory outlives the child that
    // uses it.
    QTemporaryDir folder_;
    QProcess probe_;
};

QString key(int slot) { return slotKey(slot, kToken); }

}  // namespace

TEST(CallPeers, CurlAndOpensslSeeTheExactAnswers) {
    Listener l;
    ASSERT_GT(l.port, 0);
    // The constructor stops reading at the listening event, so this holds only if the links are
    // printed before it.
    EXPECT_EQ(l.links.size(), 4);
    EXPECT_EQ(l.links.value(1), QStringLiteral("https://127.0.0.1:%1/2?k=%2").arg(l.port).arg(key(2)));
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(l.port);
    // -i puts the response head in front of the body, which is what answer() needs for a full
    // comparison. -k skips the certificate check, so the listener's certificate needn't be
    // installed.
    auto curl = [&](const QString& path, QStringList extra = {}) {
        return run("curl", QStringList{"--http1.1", "-k", "-i", "-s", "--max-time", "20"} + extra + QStringList{base + path});
    };
    const QByteArray page = curl("/3?k=" + key(3));
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "));
    EXPECT_TRUE(page.contains("const SLOT = 3;"));
    EXPECT_TRUE(page.contains("const KEY = \"" + key(3).toLatin1() + "\";"));
    EXPECT_FALSE(page.contains("__MARK__"));
    const QByteArray bad = invalidLinkPage();
    // Slot 3 with slot 2's key: a key opens its own slot only. Ten such refusals get an address
    // blocked, as a later test shows, so mind the number of refused requests made through one
    // Listener.
    EXPECT_EQ(curl("/3?k=" + key(2)), answer("403 Forbidden", "text/html; charset=utf-8", bad));
    EXPECT_EQ(curl("/favicon.ico"), answer("404 Not Found", "text/html; charset=utf-8", bad));
    // Without the Upgrade header, /ws is answered like an unknown path even though the key is
    // right.
    EXPECT_EQ(curl("/ws?slot=1&k=" + key(1)), answer("404 Not Found", "text/html; charset=utf-8", bad));
    EXPECT_EQ(curl("/1?k=" + key(1), {"-X", "POST"}), answer("405 Method Not Allowed", "text/plain", "Metodo non supportato"));
    // With the Upgrade header the link itself is judged: slot 5 lies beyond the four links, and
    // the refusal is plain text instead of the page.
    EXPECT_EQ(curl("/ws?slot=5&k=" + key(1), {"-H", "Upgrade: websocket", "-H", "Sec-WebSocket-Key: x"}),
              answer("403 Forbidden", "text/plain", "Link non valido"));
    EXPECT_TRUE(curl("/worklet.js").startsWith("HTTP/1.1 200 OK\r\nContent-Type: application/javascript\r\n"));

    // Raw heads through s_client; TLS 1.1 is refused.
    const QString connect = QStringLiteral("127.0.0.1:%1").arg(l.port);
    // -quiet keeps the session report of s_client out of the output, and -ign_eof makes it stay
    // after its input ends until the listener closes, so the whole answer is captured.
    EXPECT_EQ(run("openssl", {"s_client", "-connect", connect, "-quiet", "-ign_eof", "-tls1_2"}, "GET\r\n\r\n"),
              answer("405 Method Not Allowed", "text/plain", "Metodo non supportato"));
    // %2b decodes to "+", so the path reads "/+2" and is served as slot 2; the trailing k=zz
    // doesn't spoil the valid key before it. Only the 15 bytes of the status line are compared.
    EXPECT_EQ(run("openssl", {"s_client", "-connect", connect, "-quiet", "-ign_eof", "-tls1_3"},
                  "GET /%2b2?k=" + key(2).toLatin1() + "&k=zz HTTP/1.1\r\n\r\n")
                  .left(15),
              "HTTP/1.1 200 OK");
    // Security level 0 lets the client itself offer TLS 1.1, which newer OpenSSL releases refuse
    // at their default level; otherwise the test could pass without asking the listener anything.
    const QByteArray old = run("openssl", {"s_client", "-connect", connect, "-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"},
                               "GET / HTTP/1.1\r\n\r\n");
    EXPECT_FALSE(old.contains("HTTP/1.1")) << old.toStdString();
    // The certificate names 127.0.0.1.
    const QByteArray san = run("sh", {"-c", QStringLiteral("openssl s_client -connect %1 </dev/null 2>/dev/null | "
                                                           "openssl x509 -noout -ext subjectAltName").arg(connect)});
    EXPECT_TRUE(san.contains("IP Address:127.0.0.1")) << san.toStdString();
}

TEST(CallPeers, PythonWebSocketsGuestJoinsSendsAndIsClosed) {
    Listener l;
    QProcess guest;
    guest.start("/usr/bin/python3", {ZEVOR_SOURCE_DIR "/tests/calls/guest_peer.py", "ws", QString::number(l.port), "1", key(1)});
    EXPECT_EQ(l.waitFor([](const QJsonObject& o) { return o["event"] == "joined"; }),
              (QJsonObject{{"event", "joined"}, {"slot", 1}, {"name", "Python"}}));
    // Kind 3 is waited for as the last of the three; the reports for kinds 1 and 2 are then looked
    // up in `events`, so they must have come before it.
    l.waitFor([](const QJsonObject& o) { return o["event"] == "media" && o["kind"] == 3; });
    // The latest report of a kind wins, and a kind never reported gives an empty object that fails
    // the comparison. For kind 2 the five messages make 9,600 bytes, 1,920 each on average.
    auto last = [&](int kind) {
        QJsonObject found;
        for (const auto& o : l.events)
            if (o["event"] == "media" && o["kind"] == kind) found = o;
        return found;
    };
    EXPECT_EQ(last(1), (QJsonObject{{"event", "media"}, {"slot", 1}, {"kind", 1}, {"messages", 1}, {"bytes", 1000}}));
    EXPECT_EQ(last(2), (QJsonObject{{"event", "media"}, {"slot", 1}, {"kind", 2}, {"messages", 5}, {"bytes", 9600}}));
    EXPECT_EQ(last(3), (QJsonObject{{"event", "media"}, {"slot", 1}, {"kind", 3}, {"messages", 1}, {"bytes", 500}}));
    QTemporaryDir dir;
    QFile picture(dir.path() + "/p.jpg");
    picture.open(QIODevice::WriteOnly);
    // The content needn't be a real picture, as the guest only reports sizes: 100,000 bytes plus
    // the leading kind byte give the 100001 expected below.
    picture.write(QByteArray(100000, 'p'));
    picture.close();
    l.script(R"(text 1 {"type":"key"})");
    l.script("broadcast " + picture.fileName().toUtf8() + " 4 droppable");
    l.script("broadcast " + picture.fileName().toUtf8() + " 5 reliable");
    // Both broadcasts must show up in the guest's output, so they get time to arrive before the
    // call is closed.
    l.script("wait 0.5");
    l.script("close 1");
    // This wait also pushes the buffered script lines to the listener; waiting on the guest
    // process alone would not.
    EXPECT_EQ(l.waitFor([](const QJsonObject& o) { return o["event"] == "left"; }), (QJsonObject{{"event", "left"}, {"slot", 1}}));
    ASSERT_TRUE(guest.waitForFinished(30000));
    QStringList lines;
    for (const QByteArray& line : guest.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) lines << QString::fromUtf8(line);
    // The order is part of the check: the reason travels in the bye text, and the close that
    // follows carries code 1000 and an empty reason.
    EXPECT_EQ(lines, (QStringList{
                         R"({"headers": ["connection", "sec-websocket-accept", "upgrade"]})",
                         R"({"pong": true})",
                         R"({"text": "{\"type\":\"key\"}"})",
                         R"({"binary": 100001, "kind": 4})",
                         R"({"binary": 100001, "kind": 5})",
                         R"({"text": "{\"type\":\"bye\",\"reason\":\"La zided ha chiuso la chiamata.\"}"})",
                         R"({"closed": 1000, "reason": ""})",
                     }))
        << guest.readAllStandardError().toStdString();
}

TEST(CallPeers, MalformedInputEndsTheConnectionSilently) {
    Listener l;
    const QString peer = ZEVOR_SOURCE_DIR "/tests/calls/guest_peer.py";
    EXPECT_EQ(run("/usr/bin/python3", {peer, "head", QString::number(l.port)}).trimmed(), R"({"after": ""})");
    const QByteArray raw = run("/usr/bin/python3", {peer, "raw", QString::number(l.port), "4", key(4)});
    // Here the upgrade succeeds first, so the silence is checked on an open WebSocket; the left
    // event below shows that the slot is given up as well.
    EXPECT_EQ(raw, "{\"status\": \"HTTP/1.1 101 Switching Protocols\"}\n{\"after\": \"\"}\n");
    l.waitFor([](const QJsonObject& o) { return o["event"] == "left" && o["slot"] == 4; });
}

TEST(CallPeers, QWebSocketGuestReceivesTextAndTheCloseOfAll) {
    Listener l;
    QWebSocket ws;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    ws.setSslConfiguration(config);
    std::vector<QString> texts;
    bool closed = false;
    QObject::connect(&ws, &QWebSocket::connected, [&] { ws.sendTextMessage(R"({"type":"hello","name":"Qt"})"); });
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& t) { texts.push_back(t); });
    QObject::connect(&ws, &QWebSocket::disconnected, [&] { closed = true; });
    ws.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws?slot=2&k=%2").arg(l.port).arg(key(2))));
    // The socket's signals fire only while this loop runs, so the test has to alternate between
    // spin() and waitFor(). The condition is evaluated once more at the end, so the result
    // reflects the last events handled.
    auto spin = [&](const std::function<bool()>& done) {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    };
    ASSERT_TRUE(spin([&] { return ws.state() == QAbstractSocket::ConnectedState; }));
    l.waitFor([](const QJsonObject& o) { return o["event"] == "joined" && o["name"] == "Qt"; });
    l.script(R"(text 2 {"type":"tally","onAir":true})");
    l.script("closeall");
    ASSERT_TRUE(spin([&] { return closed; }));
    // Closing all calls sends a different reason from closing one slot, and the tally sent just
    // before must still arrive first.
    EXPECT_EQ(texts, (std::vector<QString>{R"({"type":"tally","onAir":true})",
                                           R"({"type":"bye","reason":"Chiamate chiuse dalla zided."})"}));
    EXPECT_EQ(ws.closeCode(), QWebSocketProtocol::CloseCodeNormal);
}

TEST(CallPeers, ABlockedHostSeesNoTlsByte) {
    Listener l;
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(l.port);
    // Slot 1 with slot 2's key. All ten tries must still get their 403, so a limit lowered below
    // ten fails here.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(run("curl", {"--http1.1", "-k", "-i", "-s", "--max-time", "20", base + "/1?k=" + key(2)})
                        .startsWith("HTTP/1.1 403 Forbidden"));
    // The eleventh: accepted by the kernel, then closed before the handshake.
    QTcpSocket blocked;
    blocked.connectToHost(QHostAddress::LocalHost, quint16(l.port));
    ASSERT_TRUE(blocked.waitForConnected(10000));
    // The length is passed explicitly because the literal contains a zero byte, where a plain C
    // string would end.
    blocked.write(QByteArray("\x16\x03\x01\x00\x05hello", 10));
    // waitForDisconnected() returns false on a socket that is already closed, so the state is
    // looked at first.
    EXPECT_TRUE(blocked.state() == QAbstractSocket::UnconnectedState || blocked.waitForDisconnected(10000));
    EXPECT_EQ(blocked.readAll(), QByteArray());
}

TEST(CallPeers, TheTwentyFifthConnectionIsDroppedAtOnce) {
    Listener l;
    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < 24; ++i) {
        open.push_back(std::make_unique<QTcpSocket>());
        open.back()->connectToHost(QHostAddress::LocalHost, quint16(l.port));
        ASSERT_TRUE(open.back()->waitForConnected(10000));
    }
    // Each of the 24 is held (a TLS handshake that never starts), so none is closed soon.
    QTcpSocket extra;
    extra.connectToHost(QHostAddress::LocalHost, quint16(l.port));
    ASSERT_TRUE(extra.waitForConnected(10000));
    EXPECT_TRUE(extra.state() == QAbstractSocket::UnconnectedState || extra.waitForDisconnected(10000));
    // The newcomer is the one turned away; the oldest connection keeps its place.
    EXPECT_EQ(open.front()->state(), QAbstractSocket::ConnectedState);
    // One of the 24 leaves: a new one is served.
    open.front()->abort();
    QDeadlineTimer deadline(20000);
    QByteArray page;
    // The listener may need a moment to notice the free place. A try that is dropped leaves `page`
    // empty and is repeated; a 404 for "/" proves that both handshake and request were served.
    while (!deadline.hasExpired() && !page.startsWith("HTTP/1.1 404")) {
        page = run("curl", {"--http1.1", "-k", "-i", "-s", "--max-time", "5",
                            QStringLiteral("https://127.0.0.1:%1/").arg(l.port)});
    }
    EXPECT_TRUE(page.startsWith("HTTP/1.1 404 Not Found"));
}

TEST(CallPeers, APortHeldByAnotherProgramIsRefused) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir folder;
    // Listener can't be used here, since its constructor waits for a listening event that must not
    // come.
    const auto r = test::runProbe({"calls", "listen", "--port", QString::number(other.serverPort()), "--bind", "127.0.0.1",
                                   "--folder", folder.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("La porta %1 non è disponibile").arg(other.serverPort()))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("listening"));
}

// A guest's real pictures through the listener's decoders: each message
// reported, the picture with its centre colour, a key frame asked for when a
// delta frame arrives first, and the return picture ten times a second.
TEST(CallPeers, GuestPicturesAreDecodedAndTheReturnPictureArrives) {
    QTemporaryDir dir;
    const QString stream = dir.path() + "/s.h264", picture = dir.path() + "/p.jpg", back = dir.path() + "/r.jpg";
    // One flat colour makes the centre pixel predictable after decoding. The baseline profile has
    // no B-frames, so pictures are decoded in the order they are sent.
    run("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=0x3366cc:s=320x240:r=30",
                   "-frames:v", "5", "-c:v", "libx264", "-profile:v", "baseline", "-x264-params", "aud=1", "-f", "h264",
                   stream});
    run("convert", {"-size", "64x48", "xc:#e08020", picture});
    run("convert", {"-size", "32x32", "xc:#00ff00", back});
    // run() doesn't report a missing program, so an absent tool is first noticed here, as a file
    // that can't be opened.
    QFile fs(stream), fp(picture), fb(back);
    ASSERT_TRUE(fs.open(QIODevice::ReadOnly) && fp.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly))
        << "servono ffmpeg e imagemagick";
    const auto messages = accessUnits(fs.readAll());
    const QByteArray jpeg = fp.readAll(), returned = fb.readAll();
    ASSERT_EQ(messages.size(), 5u);

    Listener l({"--each", "--return-picture", back});
    QWebSocket ws;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    ws.setSslConfiguration(config);
    std::vector<QString> texts;
    std::vector<QByteArray> binaries;
    QObject::connect(&ws, &QWebSocket::connected, [&] { ws.sendTextMessage(R"({"type":"hello","name":"Qt"})"); });
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& t) { texts.push_back(t); });
    QObject::connect(&ws, &QWebSocket::binaryMessageReceived, [&](const QByteArray& b) { binaries.push_back(b); });
    ws.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws?slot=3&k=%2").arg(l.port).arg(key(3))));
    auto spin = [&](const std::function<bool()>& done) {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    };
    ASSERT_TRUE(spin([&] { return ws.state() == QAbstractSocket::ConnectedState; }));
    l.waitFor([](const QJsonObject& o) { return o["event"] == "joined"; });

    // A delta frame first: the guest is asked for a key frame.
    ws.sendBinaryMessage(QByteArray("\x01\x00", 2) + messages[1]);
    ASSERT_TRUE(spin([&] { return std::find(texts.begin(), texts.end(), R"({"type":"key"})") != texts.end(); }));
    const QJsonObject first = l.waitFor([](const QJsonObject& o) { return o["event"] == "message"; });
    EXPECT_EQ(first["slot"].toInt(), 3);
    EXPECT_EQ(first["kind"].toInt(), 1);
    // The reported size leaves out the two head bytes.
    EXPECT_EQ(first["bytes"].toInt(), messages[1].size());
    EXPECT_EQ(first["key"].toBool(), false);

    // Now the stream from its start: only the first picture carries the key flag, and the deltas
    // after it have what they build on.
    for (size_t i = 0; i < messages.size(); ++i)
        ws.sendBinaryMessage(QByteArray(1, '\x01') + QByteArray(1, i == 0 ? '\x01' : '\x00') + messages[i]);
    // The listener's events are read without this loop: let the socket write first.
    ASSERT_TRUE(spin([&] { return ws.bytesToWrite() == 0; }));
    const QJsonObject seen = l.waitFor([](const QJsonObject& o) { return o["event"] == "picture"; });
    EXPECT_EQ(seen["slot"].toInt(), 3);
    EXPECT_EQ(seen["width"].toInt(), 320);
    EXPECT_EQ(seen["height"].toInt(), 240);
    const QColor c(seen["centre"].toString());
    // Encoding shifts colours slightly, so the distances of the three channels are summed: #3064CB
    // against #3366CC would give 3 + 2 + 1 = 6, well within 24.
    EXPECT_LE(std::abs(c.red() - 0x33) + std::abs(c.green() - 0x66) + std::abs(c.blue() - 0xcc), 24)
        << seen["centre"].toString().toStdString();

    // The JPEG path, a second later (one picture event a second per slot).
    ws.sendBinaryMessage(QByteArray(1, '\x03') + jpeg);
    ASSERT_TRUE(spin([&] { return ws.bytesToWrite() == 0; }));
    const QJsonObject second = l.waitFor([](const QJsonObject& o) { return o["event"] == "picture"; });
    EXPECT_EQ(second["width"].toInt(), 64);
    // JPEG is lossy too, so only the first hex digit of red is compared: #E08020 may come back
    // with red anywhere from E0 to EF.
    EXPECT_EQ(second["centre"].toString().left(2), "#E");

    ASSERT_TRUE(spin([&] { return binaries.size() >= 3; }));
    // The return picture is passed on byte for byte behind its kind byte, not encoded again.
    EXPECT_EQ(binaries[0], QByteArray(1, '\x04') + returned);
}
