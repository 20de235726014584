// The guest connection on a fake transport: routes and their exact answers, the
// head limit, the deadline, the upgrade, the frame parser and the dispatch.
#include "CallRig.h"

#include "calls/Texts.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::calls;
using namespace zevor::calls::test;

namespace {

// The upgrade test holds the Sec-WebSocket-Accept text that belongs to exactly this key, so
// changing one means working out the other again.
const QByteArray kWsKey = "dGhlIHNhbXBsZSBub25jZQ==";

// Written out here, independently of the code under test.
QByteArray answer(const char* status, const char* type, const QByteArray& body) {
    // Content-Length counts the bytes of the UTF-8 body, not its characters. Answers are compared
    // whole, so a header added, dropped or moved in the connection fails every row that expects it
    // here.
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\nX-Frame-Options: DENY\r\n"
           "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
           "Content-Security-Policy: frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n\r\n" +
           body;
}

QByteArray invalidPage() { return invalidLinkPage(); }

}  // namespace

TEST(CallConnection, RoutesAnswerExactlyAndCountFailuresOnlyForBadKeys) {
    CallRig rig;
    const QByteArray k2 = rig.key(2);
    // Four rows below expect these same bytes: each accepted spelling of the path must lead to the
    // same slot and page.
    const QByteArray page2 = "<p>" + GuestPage::markSvg() + " slot=2 key=" + k2 + " 2</p>";
    // Starts with the space that ends the request target, so a row can append it straight after
    // its query. The mixed-case "WebSocket" must count as an upgrade just as the lower-case form
    // does in the upgrade test.
    const QByteArray upgrade = " HTTP/1.1\r\nUpgrade: WebSocket\r\nSec-WebSocket-Key: " + kWsKey + "\r\n\r\n";
    struct Case {
        QByteArray request;
        QByteArray expected;
        // Must be 0 or 1, because the check at the end of the loop reads it as a yes or no.
        int failures;
    };
    // The method is case-sensitive, while the slot is read leniently: /02, /+2 and /%32 all mean
    // 2, but /2x does not. The first k wins, so k=zzz before the right key is refused and after it
    // is harmless. Slot 5 shows how the two routes differ: as a page it is a 404 that costs
    // nothing, on /ws it is a 403 that counts as a failure.
    const Case cases[] = {
        {"POST /1?k=" + rig.key(1) + " HTTP/1.1\r\n\r\n", answer("405 Method Not Allowed", "text/plain", "Metodo non supportato"), 0},
        {"GET\r\nHost: x\r\n\r\n", answer("405 Method Not Allowed", "text/plain", "Metodo non supportato"), 0},
        {"get /2?k=" + k2 + " HTTP/1.1\r\n\r\n", answer("405 Method Not Allowed", "text/plain", "Metodo non supportato"), 0},
        {"GET /2?k=" + k2 + " HTTP/1.1\r\nHost: x\r\n\r\n", answer("200 OK", "text/html; charset=utf-8", page2), 0},
        {"GET   /02?k=" + k2 + "   HTTP/1.1\r\n\r\n", answer("200 OK", "text/html; charset=utf-8", page2), 0},
        {"GET /+2?k=" + k2 + " HTTP/1.1\r\n\r\n", answer("200 OK", "text/html; charset=utf-8", page2), 0},
        {"GET /%32?k=" + k2 + "&k=zzz HTTP/1.1\r\n\r\n", answer("200 OK", "text/html; charset=utf-8", page2), 0},
        {"GET /2?k=zzz&k=" + k2 + " HTTP/1.1\r\n\r\n", answer("403 Forbidden", "text/html; charset=utf-8", invalidPage()), 1},
        {"GET /2?k=" + rig.key(1) + " HTTP/1.1\r\n\r\n", answer("403 Forbidden", "text/html; charset=utf-8", invalidPage()), 1},
        {"GET /2 HTTP/1.1\r\n\r\n", answer("403 Forbidden", "text/html; charset=utf-8", invalidPage()), 1},
        {"GET /worklet.js HTTP/1.1\r\n\r\n", answer("200 OK", "application/javascript", "// worklet\n"), 0},
        {"GET /5?k=" + k2 + " HTTP/1.1\r\n\r\n", answer("404 Not Found", "text/html; charset=utf-8", invalidPage()), 0},
        {"GET / HTTP/1.1\r\n\r\n", answer("404 Not Found", "text/html; charset=utf-8", invalidPage()), 0},
        {"GET /favicon.ico HTTP/1.1\r\n\r\n", answer("404 Not Found", "text/html; charset=utf-8", invalidPage()), 0},
        {"GET /2x?k=" + k2 + " HTTP/1.1\r\n\r\n", answer("404 Not Found", "text/html; charset=utf-8", invalidPage()), 0},
        {"GET /ws?slot=2&k=" + k2 + " HTTP/1.1\r\n\r\n", answer("404 Not Found", "text/html; charset=utf-8", invalidPage()), 0},
        {"GET /ws?slot=0&k=" + rig.key(0) + upgrade, answer("403 Forbidden", "text/plain", "Link non valido"), 1},
        {"GET /ws?slot=5&k=" + rig.key(5) + upgrade, answer("403 Forbidden", "text/plain", "Link non valido"), 1},
        {"GET /ws?k=" + k2 + upgrade, answer("403 Forbidden", "text/plain", "Link non valido"), 1},
        {"GET /ws?slot=2&k=" + rig.key(3) + upgrade, answer("403 Forbidden", "text/plain", "Link non valido"), 1},
        {"GET /ws?slot=2x&k=" + k2 + upgrade, answer("403 Forbidden", "text/plain", "Link non valido"), 1},
    };
    int host = 0;
    for (const auto& c : cases) {
        const QString h = QStringLiteral("10.0.0.%1").arg(++host);
        Peer p = rig.connect(h);
        rig.send(p, c.request);
        EXPECT_EQ(p.take(), c.expected) << c.request.toStdString();
        // Cancelled once the answer left: one request per connection.
        EXPECT_TRUE(p.wire->cancelled) << c.request.toStdString();
        EXPECT_TRUE(p.connection->closed());
        rig.send(p, "GET / HTTP/1.1\r\n\r\n");
        EXPECT_TRUE(p.take().isEmpty());
        for (int i = 0; i < 9; ++i) rig.hub.recordFailure(h);  // the tenth blocks only after a counted one
        // With nothing counted by the row the host stands at nine and stays open; with one counted
        // it reaches ten and is blocked.
        EXPECT_EQ(rig.hub.isBlocked(h), c.failures == 1) << c.request.toStdString();
    }
    EXPECT_EQ(rig.hub.openConnections(), 0);
}

TEST(CallConnection, HeadWaitsForTheBlankLineWithinItsLimit) {
    CallRig rig;
    Peer p = rig.connect();
    const QByteArray request = "GET /worklet.js HTTP/1.1\r\nHost: x\r\n\r\n";
    // The request is 37 bytes long. The second piece ends at byte 30, inside the Host line, so a
    // complete request line has arrived by then and must still get no answer.
    rig.send(p, request.left(10));
    rig.send(p, request.mid(10, 20));
    EXPECT_TRUE(p.take().isEmpty());
    rig.send(p, request.mid(30));
    EXPECT_TRUE(p.take().startsWith("HTTP/1.1 200 OK\r\n"));

    Peer full = rig.connect();
    // Exactly 16,384 bytes without a blank line are still held; the next byte goes over the limit,
    // and the connection ends with no answer sent at all.
    rig.send(full, QByteArray(16384, 'a'));
    EXPECT_FALSE(full.wire->cancelled);
    rig.send(full, "a");
    EXPECT_TRUE(full.wire->cancelled);
    EXPECT_EQ(full.wire->sends, 0);
    EXPECT_EQ(rig.hub.openConnections(), 0);

    // The blank line within the limit still answers when more follows it.
    Peer big = rig.connect();
    // The head ends after 16,023 bytes, under the limit, though the whole read is 18,023. The
    // limit must therefore be applied to the head and not to whatever came in with it.
    rig.send(big, "GET / HTTP/1.1\r\nX: " + QByteArray(16000, 'b') + "\r\n\r\n" + QByteArray(2000, 'c'));
    EXPECT_TRUE(big.take().startsWith("HTTP/1.1 404 Not Found\r\n"));
}

TEST(CallConnection, DeadlineEndsOnlyConnectionsNotUpgraded) {
    CallRig rig;
    Peer idle = rig.connect();
    Peer half = rig.connect();
    // A request line without the blank line: having begun a head must not save a connection from
    // the deadline.
    rig.send(half, "GET /1 HTTP/1.1\r\n");
    Peer up = rig.upgraded(1);
    EXPECT_EQ(rig.hub.openConnections(), 3);
    // The two steps enclose the deadline: nothing may happen by 14.9 s, and both waiting
    // connections must be gone by 15.1 s.
    rig.time.advance(14.9);
    EXPECT_FALSE(idle.wire->cancelled);
    rig.time.advance(0.2);
    EXPECT_TRUE(idle.wire->cancelled);
    EXPECT_TRUE(half.wire->cancelled);
    EXPECT_EQ(idle.wire->sends + half.wire->sends, 0);
    // The upgraded guest has sent no greeting, so it is the upgrade itself that lifts the
    // deadline, not joining.
    rig.time.advance(3600);
    EXPECT_FALSE(up.wire->cancelled);
    EXPECT_EQ(rig.hub.openConnections(), 1);
}

TEST(CallConnection, UpgradeAnswersExactlyAndHandlesAFrameInTheSameRead) {
    CallRig rig;
    Peer p = rig.connect();
    // Lower-case header names, tabs and spaces around the values and an odd version number must
    // all be accepted. The greeting follows the blank line in the same read, so the bytes left
    // over from the head have to go on to the frame parser instead of being dropped.
    rig.send(p, "GET /ws?slot=3&k=" + rig.key(3) + " HTTP/1.1\r\nupgrade:\t websocket \r\nsec-websocket-key:  " + kWsKey +
                    "\r\nSec-WebSocket-Version: 99\r\n\r\n" +
                    CallRig::masked(Opcode::text, R"({"type":"hello","name":"  Marta\n"})"));
    EXPECT_EQ(p.take(), "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    EXPECT_TRUE(p.connection->upgraded());
    EXPECT_TRUE(p.connection->joined());
    ASSERT_EQ(rig.events.size(), 1u);
    EXPECT_EQ(rig.events[0], (CallHub::Event{3, CallHub::Event::Kind::joined, "Marta"}));
}

TEST(CallConnection, GreetingNamesAndMediaDispatch) {
    CallRig rig;
    // Sixty characters but 61 bytes, as the é takes two in UTF-8. The name is cut at 40
    // characters; a cut at 40 bytes would leave only 39 and fail.
    const QByteArray sixty = QByteArray("é") + QByteArray(59, 'x');
    struct Case {
        QByteArray hello;
        QString name;
    };
    // A name that is missing or not a string still joins, with an empty name. White space goes
    // from both ends only, so the space after the emoji stays.
    const Case cases[] = {
        {R"({"type":"hello","name":")" + sixty + "\"}", QString::fromUtf8(sixty).left(40)},
        {R"({"type":"hello","name":12})", ""},
        {R"({"type":"hello"})", ""},
        {R"({"type":"hello","name":"\t 😀 Zoe \r\n"})", QString::fromUtf8("😀 Zoe")},
    };
    int slot = 0;
    for (const auto& c : cases) {
        Peer p = rig.upgraded(++slot);
        // Media before the greeting and unrelated texts are ignored.
        rig.send(p, CallRig::masked(Opcode::binary, QByteArray("\x02") + QByteArray(1920, 'a')));
        rig.send(p, CallRig::masked(Opcode::text, "not json"));
        rig.send(p, CallRig::masked(Opcode::text, R"({"type":"bye"})"));
        rig.send(p, CallRig::masked(Opcode::text, R"(["hello"])"));
        EXPECT_FALSE(p.connection->joined());
        rig.send(p, CallRig::masked(Opcode::text, c.hello));
        ASSERT_FALSE(rig.events.empty());
        EXPECT_EQ(rig.events.back(), (CallHub::Event{slot, CallHub::Event::Kind::joined, c.name}));
    }
    // Four greetings, four events: none of the ignored frames may have raised one.
    EXPECT_EQ(rig.events.size(), 4u);
    EXPECT_EQ(rig.events[0].name.size(), 40);

    // The first slot's guest: a second greeting is ignored; each kind reaches the media.
    Peer p = rig.joined(1, "Bis");  // takes over? no: the slot's guest is recent, so refused
    EXPECT_FALSE(p.connection->joined());
    auto& media = *rig.media.at(1);
    // The kind 2 message sent to this slot before its greeting must have been dropped, not kept
    // and passed on after joining.
    EXPECT_EQ(media.count(2).messages, 0u);
    auto first = rig.hub.connection(1);
    ASSERT_TRUE(first);
    // The loop's Peer for this slot is out of scope, so frames go straight into the connection
    // taken from the hub, and pending work runs before the next check.
    auto deliver = [&](const QByteArray& payload, Opcode op = Opcode::binary) {
        first->received(CallRig::masked(op, payload));
        rig.time.runPending();
    };
    const size_t events = rig.events.size();
    deliver(R"({"type":"hello","name":"again"})", Opcode::text);
    EXPECT_EQ(rig.events.size(), events);
    deliver(QByteArray("\x01\x01") + QByteArray(1000, 'h'));
    // The length is given because the text would otherwise stop at its zero byte, leaving a lone
    // kind byte that is ignored.
    deliver(QByteArray("\x01\x00", 2) + QByteArray(10, 'h'));
    deliver("\x01");                    // no flag byte: ignored
    deliver(QByteArray("\x02") + QByteArray(1920, 's'));
    deliver(QByteArray("\x03") + QByteArray(500, 'j'));
    deliver(QByteArray("\x09") + QByteArray(5, 'q'));  // unknown kind
    deliver(QByteArray());                             // empty
    deliver(QByteArray("\x02") + "tx", Opcode::text);  // a text frame is never media
    // Kind 1 loses two bytes, the kind and the flag, before it is counted: 1000 + 10 = 1010. The
    // other kinds lose only the kind byte. Only the message with flag 1 is a key frame.
    EXPECT_EQ(media.count(1).messages, 2u);
    EXPECT_EQ(media.count(1).bytes, 1010u);
    EXPECT_EQ(media.keyframes(), 1u);
    EXPECT_EQ(media.count(2).messages, 1u);
    EXPECT_EQ(media.count(2).bytes, 1920u);
    EXPECT_EQ(media.count(3).messages, 1u);
    EXPECT_EQ(media.count(3).bytes, 500u);
}

TEST(CallConnection, FramesOfEveryLengthFormMaskedOrNotFragmentedOrNot) {
    CallRig rig;
    Peer p = rig.joined(1);
    auto& media = *rig.media.at(1);
    // The computer writes each length form at its edges.
    for (const int n : {125, 126, 65535, 65536}) {
        rig.hub.broadcast(QByteArray(n, '\x04'), false);
        rig.time.runPending();
        const QByteArray w = p.take();
        ASSERT_EQ(serverFrames(w), (std::vector<ServerFrame>{{2, QByteArray(n, '\x04')}}));
        // 125 is the last size that fits the second byte, 126 the first to need two more bytes,
        // and 65,536 the first to need eight.
        const int header = n < 126 ? 2 : n <= 65535 ? 4 : 10;
        EXPECT_EQ(w.size(), header + n);
        EXPECT_EQ(uint8_t(w[1]), n < 126 ? n : n <= 65535 ? 126 : 127);
    }
    // The guest's frames: unmasked accepted, lengths in every form, split in any place.
    auto unmasked = [](uint8_t first, const QByteArray& payload) {
        // The size goes into a single byte, so this serves only payloads of up to 125 bytes. The
        // first byte is taken raw, which lets a caller set the final bit, reserved bits and any
        // opcode.
        QByteArray f;
        f += char(first);
        f += char(payload.size());
        return f + payload;
    };
    rig.send(p, unmasked(0x82, QByteArray("\x03") + "abc"));
    const QByteArray big = QByteArray("\x03") + QByteArray(70000, 'j');
    const QByteArray framed = CallRig::masked(Opcode::binary, big);
    // The frame is 70,015 bytes with its 14-byte header, so it arrives in eleven reads, the last
    // of only 15 bytes.
    for (qsizetype at = 0; at < framed.size(); at += 7000) rig.send(p, framed.mid(at, 7000));
    // A fragmented message, a ping in its middle.
    rig.send(p, CallRig::masked(Opcode::binary, QByteArray("\x03") + "12", false) + CallRig::masked(Opcode::ping, "abc") +
                    CallRig::masked(Opcode::continuation, "345", false) + CallRig::masked(Opcode::continuation, "6"));
    // Only the first fragment carries the kind byte, so the pieces give 2 + 3 + 1 = 6 bytes and
    // count as one message, unbroken by the ping.
    EXPECT_EQ(media.count(3).messages, 3u);
    EXPECT_EQ(media.count(3).bytes, 3u + 70000u + 6u);
    EXPECT_EQ(serverFrames(p.take()), (std::vector<ServerFrame>{{10, "abc"}}));
    // Pongs and unknown opcodes are ignored; reserved bits are not examined.
    rig.send(p, CallRig::masked(Opcode::pong, "x") + unmasked(0x83, "zz") + unmasked(0xF2, QByteArray("\x03") + "r"));
    EXPECT_TRUE(p.take().isEmpty());
    // The frame that counts is 0xF2: final bit, all three reserved bits and opcode 2, handled as
    // plain binary.
    EXPECT_EQ(media.count(3).messages, 4u);
    EXPECT_FALSE(p.wire->cancelled);
}

TEST(CallConnection, OversizedFramesAndMessagesEndTheConnectionWithoutAClose) {
    CallRig rig;
    {
        Peer p = rig.joined(1);
        // Only the header is sent: the announced length alone must end the connection, before any
        // payload arrives.
        QByteArray header("\x82\x7f\x00\x00\x00\x00\x01\x00\x00\x00", 10);  // 2^24
        rig.send(p, header);
        EXPECT_TRUE(p.wire->cancelled);
        EXPECT_TRUE(p.take().isEmpty());
        EXPECT_EQ(rig.events.back(), (CallHub::Event{1, CallHub::Event::Kind::left, {}}));
    }
    {
        Peer p = rig.joined(2);
        // One byte below the refused length, so this frame passes. The limit also covers the
        // joined message: the one-byte continuation brings it to 2^24, and it must end the
        // connection without reaching the media.
        QByteArray first("\x02\x7f\x00\x00\x00\x00\x00\xff\xff\xff", 10);  // not final, 16,777,215 bytes
        first += QByteArray(16777215, '\x03');
        rig.send(p, first);
        EXPECT_FALSE(p.wire->cancelled);
        rig.send(p, CallRig::masked(Opcode::continuation, "x"));
        EXPECT_TRUE(p.wire->cancelled);
        EXPECT_TRUE(p.take().isEmpty());
        EXPECT_EQ(rig.media.at(2)->count(3).messages, 0u);
        EXPECT_EQ(rig.hub.openConnections(), 0);
    }
}

TEST(CallConnection, GuestCloseIsAnsweredThenCancelledLater) {
    CallRig rig;
    Peer p = rig.joined(4);
    // The ping comes in the same read but after the close, so it must get no pong. The reply is an
    // empty close that does not repeat the guest's code.
    rig.send(p, CallRig::masked(Opcode::close, QByteArray("\x03\xe8", 2)) + CallRig::masked(Opcode::ping, "late"));
    EXPECT_EQ(p.take(), QByteArray("\x88\x00", 2));
    EXPECT_TRUE(p.connection->closed());
    EXPECT_EQ(rig.events.back(), (CallHub::Event{4, CallHub::Event::Kind::left, {}}));
    // The slot is given up at once, while the transport stays open for about 0.2 s more.
    EXPECT_FALSE(rig.hub.connection(4));
    rig.time.advance(0.19);
    EXPECT_FALSE(p.wire->cancelled);
    rig.time.advance(0.02);
    EXPECT_TRUE(p.wire->cancelled);
    EXPECT_EQ(rig.hub.openConnections(), 0);
}
