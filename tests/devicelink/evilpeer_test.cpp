// Peers that break the rules, over real sockets: framing, the gate, the handshake limit, caps,
// proofs and PIN guessing. A well-behaved client must still pair afterwards.
#include "LinkRig.h"
#include "RawPeer.h"

#include "devicelink/Frames.h"
#include "devicelink/Messages.h"
#include "devicelink/Pairing.h"
#include "devicelink/ScanProtocol.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace zevor;
using namespace zevor::devicelink;
using zevor::test::LinkRig;
using zevor::test::RawPeer;
using zevor::test::waitUntil;

namespace {

// A bare length field, high byte first: 16385 is 0x4001 and becomes 00 00 40 01. With no body
// behind it, a test can see whether the server decides on the length alone.
QByteArray lengthOnly(uint32_t n) {
    const char b[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(b, 4);
}

QByteArray helloFrame(const char* device = "iPad di prova") {
    return frame(uint8_t(ScanKind::hello), ScanHello{device, "iPad13,8", true, 2, true}.encoded());
}

// Skips and drops frames of other kinds while looking. Empty when the stream ends, no frame comes
// in time or the result does not decode.
std::optional<ScanAuthResult> nextResult(RawPeer& peer) {
    while (auto f = peer.frame()) {
        if (f->kind == uint8_t(ScanKind::authResult)) return ScanAuthResult::decode(f->payload);
    }
    return std::nullopt;
}

// Pairs and authenticates like the tablet app; true when the server proved itself.
bool pairAndAuthenticate(LinkRig& rig, RawPeer& peer, const QString& deviceID) {
    auto welcome = peer.frame();
    if (!welcome || welcome->kind != uint8_t(ScanKind::welcome)) return false;
    const auto w = ScanWelcome::decode(welcome->payload);
    peer.send(helloFrame());
    // The empty PIN asks the server to show one. Its answer is an auth result, which has to be
    // read here so that the next frame can be the paired one.
    peer.send(frame(uint8_t(ScanKind::pair), ScanPair{deviceID, ""}.encoded()));
    if (!nextResult(peer)) return false;
    if (!waitUntil([&] { return rig.engine().pairingPIN().has_value(); })) return false;
    // The PIN is taken straight from the engine, in place of a person reading it off the screen.
    peer.send(frame(uint8_t(ScanKind::pair), ScanPair{deviceID, *rig.engine().pairingPIN()}.encoded()));
    auto paired = peer.frame();
    if (!paired || paired->kind != uint8_t(ScanKind::paired)) return false;
    const QByteArray key = *decodeBase64Strict(ScanPaired::decode(paired->payload)->key);
    const QString clientNonce = QString::fromLatin1(ScanPairing::randomData(24)->toBase64());
    // The client proves the key over the server's nonce and sends a nonce of its own, over which
    // the server must then prove the same key. The two labels keep one side's proof from passing
    // as the other's.
    peer.send(frame(uint8_t(ScanKind::auth),
                    ScanAuth{deviceID, ScanPairing::proof(key, scanClientLabel(), *w->nonce), clientNonce}.encoded()));
    const auto result = nextResult(peer);
    return result && result->ok && result->proof &&
           ScanPairing::same(*result->proof, ScanPairing::proof(key, scanServerLabel(), clientNonce));
}

}  // namespace

TEST(EvilPeer, RealClientPairsWithFramesSplitAtEveryByte) {
    LinkRig rig;
    RawPeer peer(rig.port);
    ASSERT_TRUE(peer.connected());
    auto welcome = peer.frame();
    ASSERT_TRUE(welcome);
    const QByteArray bytes = helloFrame() + frame(uint8_t(ScanKind::pair), ScanPair{"tab", ""}.encoded());
    // RawPeer turns on TCP_NODELAY, so the bytes are not held back to be joined into larger
    // packets. The server has to keep partial headers and bodies between reads.
    for (char c : bytes) ASSERT_TRUE(peer.send(QByteArray(1, c)));
    auto result = nextResult(peer);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->message, "Scrivi il PIN che vedi su KIVO Zevor.");
    // The device name comes from the hello and the address from the socket, so these also show
    // that the hello was put together correctly.
    EXPECT_EQ(rig.engine().pairingDevice(), "iPad di prova");
    EXPECT_EQ(rig.engine().pairingAddress(), "127.0.0.1");
}

// The length counts the kind byte plus the payload, so 16383 spaces make exactly 16384, the limit.
// That frame is no valid hello, yet the connection stays: only bad framing closes it here. The two
// oversized lengths come without a body, so the server must close on the header and not wait for
// the rest.
TEST(EvilPeer, LengthFields) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool closes;
    } cases[] = {
        {"length 0", lengthOnly(0) + "\x01", true},
        {"length at the limit", frame(uint8_t(ScanKind::hello), QByteArray(16383, ' ')), false},
        {"limit + 1, sent alone", lengthOnly(16385), true},
        {"0xFFFFFFFF sent alone", lengthOnly(0xFFFFFFFFu), true},
    };
    for (const auto& c : cases) {
        // A fresh service for each case, so no earlier connection can affect the result.
        LinkRig rig;
        RawPeer peer(rig.port);
        ASSERT_TRUE(peer.frame()) << c.what;
        peer.send(c.bytes);
        if (c.closes) EXPECT_TRUE(peer.closedByServer()) << c.what;
        else EXPECT_TRUE(peer.staysOpen(300)) << c.what;
    }
}

TEST(EvilPeer, GatedKindsBeforeAuthAreDroppedAndTheConnectionStays) {
    LinkRig rig;
    RawPeer peer(rig.port);
    ASSERT_TRUE(peer.frame());
    ScanMeshPacket packet;
    packet.id = QUuid::createUuid();
    // The last four kinds are ones the server itself sends; the others belong to an authenticated
    // tablet.
    const std::pair<ScanKind, QByteArray> gated[] = {
        {ScanKind::mesh, packet.encoded()},
        {ScanKind::removeMesh, scanData(packet.id)},
        {ScanKind::pose, QByteArray(64, 0)},
        {ScanKind::clear, {}},
        {ScanKind::cameraPreview, "jpeg"},
        {ScanKind::cameraShot, QByteArray(8, 1)},
        {ScanKind::cameraStatus, R"({"active":true,"locked":true})"},
        {ScanKind::welcome, R"({"name":"x","version":2})"},
        {ScanKind::camera, R"({"action":"stop","id":0})"},
        {ScanKind::paired, R"({"key":"AAAA"})"},
        {ScanKind::authResult, R"({"ok":true})"},
    };
    for (const auto& [kind, payload] : gated) peer.send(frame(uint8_t(kind), payload));
    peer.send(frame(uint8_t(ScanKind::pair), ScanPair{"tab", ""}.encoded()));
    const auto result = nextResult(peer);
    ASSERT_TRUE(result);  // the pair after them is still answered
    // A pair without a PIN is answered with ok false, so this is the normal request for a PIN and
    // not a sign that the earlier frames did harm.
    EXPECT_FALSE(result->ok);
    EXPECT_TRUE(rig.events.empty());
    EXPECT_TRUE(rig.promoted.empty());
}

TEST(EvilPeer, AuthAndAHugeMeshInOneWriteMeetTheHandshakeLimit) {
    LinkRig rig;
    const QByteArray key(32, '\x11');
    // Puts the key in the store directly, so the test can authenticate without the PIN exchange.
    rig.store.write("scan", "tab", QString::fromLatin1(key.toBase64()));
    RawPeer peer(rig.port);
    auto welcome = peer.frame();
    ASSERT_TRUE(welcome);
    const auto w = ScanWelcome::decode(welcome->payload);
    ScanMeshPacket packet;
    // At 12 bytes a vertex this is 1,048,572 bytes, and the rest of the packet carries it past
    // 1,048,576.
    packet.vertices.resize(87381);  // a little over 1 MiB
    const QByteArray auth =
        frame(uint8_t(ScanKind::auth), ScanAuth{"tab", ScanPairing::proof(key, scanClientLabel(), *w->nonce), "bm9uY2U="}.encoded());
    // Sent as one buffer, so the mesh header can reach the server before the auth has taken
    // effect. The small handshake limit must then still apply, although the proof is genuine.
    peer.send(auth + frame(uint8_t(ScanKind::mesh), packet.encoded()));
    EXPECT_TRUE(peer.closedByServer());
    // Two outcomes are accepted: the peer was never promoted, or it was promoted and its link then
    // closed. In neither may a mesh be reported.
    waitUntil([&] { return rig.count<scanevent::Closed>() > 0 || rig.promoted.empty(); }, 2000);
    EXPECT_EQ(rig.count<scanevent::Mesh>(), 0);
}

TEST(EvilPeer, ForgedProofsAreRefused) {
    LinkRig rig;
    const QByteArray key(32, '\x2c');
    rig.store.write("scan", "tab", QString::fromLatin1(key.toBase64()));
    // A genuine auth on one connection, to replay on the next.
    QByteArray recorded;
    {
        RawPeer first(rig.port);
        const auto w = ScanWelcome::decode(first.frame()->payload);
        recorded = frame(uint8_t(ScanKind::auth),
                         ScanAuth{"tab", ScanPairing::proof(key, scanClientLabel(), *w->nonce), "bm9uY2U="}.encoded());
        first.send(recorded);
        // Shows that the recorded frame is a valid auth, so its refusal later can only come from
        // being replayed.
        ASSERT_TRUE(nextResult(first)->ok);
    }
    struct Case {
        const char* what;
        // Gets the nonce of the new connection, so each forgery except the replay is built for the
        // welcome it answers.
        std::function<QByteArray(const QString& serverNonce)> auth;
    } cases[] = {
        {"replayed", [&](const QString&) { return recorded; }},
        {"reflected", [&](const QString& n) {
             // The server's own kind of proof sent back to it: right key and right nonce, but the
             // server label. Sending the server's nonce as the client nonce copies what a
             // reflecting peer would do.
             return frame(uint8_t(ScanKind::auth), ScanAuth{"tab", ScanPairing::proof(key, scanServerLabel(), n), n}.encoded());
         }},
        {"bit flipped", [&](const QString& n) {
             QByteArray p = QByteArray::fromBase64(ScanPairing::proof(key, scanClientLabel(), n).toLatin1());
             // One bit differs from a genuine proof, in byte 31, so a comparison that stops early
             // would miss it.
             p[31] = char(p[31] ^ 1);
             return frame(uint8_t(ScanKind::auth), ScanAuth{"tab", QString::fromLatin1(p.toBase64()), "bm9uY2U="}.encoded());
         }},
        {"wrong length", [&](const QString& n) {
             // Starts with the full genuine proof and adds four characters, so comparing only the
             // expected length would accept it.
             return frame(uint8_t(ScanKind::auth),
                          ScanAuth{"tab", ScanPairing::proof(key, scanClientLabel(), n) + "AAAA", "bm9uY2U="}.encoded());
         }},
        {"other service", [&](const QString& n) {
             // Right key and nonce, but a label from a different service: a proof made for one
             // must not open the other.
             return frame(uint8_t(ScanKind::auth),
                          ScanAuth{"tab", ScanPairing::proof(key, "zevor-sync-client", n), "bm9uY2U="}.encoded());
         }},
    };
    for (const auto& c : cases) {
        RawPeer peer(rig.port, "127.0.0.3");
        const auto w = ScanWelcome::decode(peer.frame()->payload);
        peer.send(c.auth(*w->nonce));
        const auto result = nextResult(peer);
        ASSERT_TRUE(result) << c.what;
        EXPECT_FALSE(result->ok) << c.what;
        // All five get the same text, so the reply does not tell which check failed.
        EXPECT_EQ(result->message, "Abbinamento non riconosciuto: scrivi il PIN mostrato da KIVO Zevor.") << c.what;
    }
    // The one promotion is the genuine auth at the start.
    EXPECT_EQ(rig.promoted.size(), 1u);
}

// Small frames sent right behind a valid auth are dropped without ending the connection, unlike
// the oversized mesh in the test above.
TEST(EvilPeer, FramesReadBeforeAuthenticationTakesEffectStayGated) {
    LinkRig rig;
    const QByteArray key(32, '\x33');
    rig.store.write("scan", "tab", QString::fromLatin1(key.toBase64()));
    RawPeer peer(rig.port);
    const auto w = ScanWelcome::decode(peer.frame()->payload);
    const QByteArray pose = frame(uint8_t(ScanKind::pose), QByteArray(64, 0));
    peer.send(frame(uint8_t(ScanKind::auth), ScanAuth{"tab", ScanPairing::proof(key, scanClientLabel(), *w->nonce), "bm9uY2U="}.encoded()) +
              pose + pose);
    ASSERT_TRUE(nextResult(peer)->ok);
    // The tablet must wait for the promotion before sending on; from here its frames belong to the
    // link.
    ASSERT_TRUE(waitUntil([&] { return rig.promoted.size() == 1; }));
    peer.send(frame(uint8_t(ScanKind::clear), {}) + pose);
    // Frames keep their order, so once this pose is in, the clear sent before it has been handled
    // too.
    ASSERT_TRUE(waitUntil([&] { return rig.count<scanevent::Pose>() >= 1; }));
    EXPECT_TRUE(peer.staysOpen(200));
    // Only what came after the answer passes: the clear, then the one pose.
    ASSERT_EQ(rig.events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<scanevent::Clear>(rig.events[0].second));
}

TEST(EvilPeer, MoreThan64KiBBeforeAuthCloses) {
    LinkRig rig;
    RawPeer peer(rig.port);
    ASSERT_TRUE(peer.frame());
    // Each frame is 4 length bytes, 1 kind byte and 16,000 spaces: 16,005 in all. Every one is
    // within the frame limit, so only the running total can close the connection. The fifth brings
    // it to 80,025, past 65,536.
    const QByteArray big = frame(uint8_t(ScanKind::hello), QByteArray(16000, ' '));
    for (int i = 0; i < 4; ++i) peer.send(big);  // 64,020 bytes: still inside
    EXPECT_TRUE(peer.staysOpen(300));
    peer.send(big);
    EXPECT_TRUE(peer.closedByServer());
}

TEST(EvilPeer, PINGuessingOverFourConnectionsNeverPairs) {
    LinkRig rig;
    std::vector<std::unique_ptr<RawPeer>> peers;
    // Four source addresses, so a limit kept per address would not be enough to stop the guessing.
    for (const char* from : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        peers.push_back(std::make_unique<RawPeer>(rig.port, from));
        ASSERT_TRUE(peers.back()->frame());
    }
    int guess = 0, paired = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        for (auto& peer : peers) {
            // Guesses run on across the connections as four digits with leading zeros, so 37 is
            // sent as "0037"; after 9999 they start again at "0000".
            peer->send(frame(uint8_t(ScanKind::pair),
                             ScanPair{"guesser", QStringLiteral("%1").arg(guess++ % 10000, 4, 10, QLatin1Char('0'))}.encoded()));
            // Waits for one reply before moving on, so guesses go out as fast as the server
            // answers them.
            if (auto f = peer->frame(2000); f && f->kind == uint8_t(ScanKind::paired)) ++paired;
        }
    }
    EXPECT_EQ(paired, 0);
    // Suspension withdraws the PIN as well, so further guesses have nothing to match. No write to
    // the store means no key was given out by any route.
    EXPECT_TRUE(rig.engine().pairingSuspended());
    EXPECT_FALSE(rig.engine().pairingPIN());
    EXPECT_EQ(rig.store.writes(), 0);
}

TEST(EvilPeer, IdleFloodThenARealClientStillPairs) {
    LinkRig rig;
    const int baseline = zevor::test::openDescriptors();
    {
        std::vector<std::unique_ptr<RawPeer>> flood;
        for (int i = 0; i < 24; ++i) {
            const QByteArray from = "127.0.0." + QByteArray::number(2 + i % 6);
            flood.push_back(std::make_unique<RawPeer>(rig.port, from.constData()));
        }
        waitUntil([&] { return rig.engine().pendingCount() == 4; });
        // Every connection beyond the caps is closed at once; the four admitted stay.
        auto refused = [&] {
            int n = 0;
            // A wait of 1 ms is enough because RawPeer remembers the end of its stream: a
            // connection once seen as closed counts again in later rounds. With 24 opened and 4
            // admitted, 20 must be refused.
            for (auto& peer : flood) n += peer->closedByServer(1) ? 1 : 0;
            return n;
        };
        EXPECT_TRUE(waitUntil([&] { return refused() == 20; })) << refused();
        EXPECT_EQ(rig.engine().pendingCount(), 4u);
        // The four admitted ones said nothing: they go after ten seconds.
        rig.time.advance(10.5);
        EXPECT_EQ(rig.engine().pendingCount(), 0u);
        for (auto& peer : flood) EXPECT_TRUE(peer->closedByServer());
    }
    // An address the flood did not use. The pairing shows that the places held by idle peers have
    // been given back.
    RawPeer client(rig.port, "127.0.0.9");
    EXPECT_TRUE(pairAndAuthenticate(rig, client, "real-tablet"));
    EXPECT_TRUE(waitUntil([&] { return rig.promoted.size() == 1; }));
    client.close();
    // An end that comes from the tablet is reported as one Closed event.
    EXPECT_TRUE(waitUntil([&] { return rig.count<scanevent::Closed>() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return zevor::test::openDescriptors() <= baseline; })) << zevor::test::openDescriptors()
                                                                                      << " > " << baseline;
}

// After authentication the handshake limit no longer applies: a mesh of about 3.6 MB gets through,
// where 16,384 bytes was the most before.
TEST(EvilPeer, AuthenticatedLinkCarriesBigMeshesAndEndsOnce) {
    LinkRig rig;
    RawPeer peer(rig.port);
    ASSERT_TRUE(pairAndAuthenticate(rig, peer, "tab"));
    ASSERT_TRUE(waitUntil([&] { return rig.promoted.size() == 1; }));
    ScanMeshPacket packet;
    packet.id = QUuid::createUuid();
    packet.vertices.assign(300000, {1.0f, 2.0f, 3.0f});  // 3.6 MB, over several reads
    packet.indices = {0, 1, 2};
    // The pose behind the mesh marks the end: when it arrives, the whole mesh must already have
    // been delivered.
    peer.send(frame(uint8_t(ScanKind::mesh), packet.encoded()) + frame(uint8_t(ScanKind::pose), QByteArray(64, 0)));
    ASSERT_TRUE(waitUntil([&] { return rig.count<scanevent::Pose>() == 1; }));
    ASSERT_EQ(rig.count<scanevent::Mesh>(), 1);
    EXPECT_EQ(std::get<scanevent::Mesh>(rig.events[0].second).packet, packet);
    // Two frames in one read, the second with a bad length: the first arrives, then the end.
    peer.send(frame(uint8_t(ScanKind::clear), {}) + lengthOnly(0));
    ASSERT_TRUE(waitUntil([&] { return rig.count<scanevent::Closed>() == 1; }));
    EXPECT_EQ(rig.count<scanevent::Clear>(), 1);
    const auto& closed = std::get<scanevent::Closed>(rig.events.back().second);
    EXPECT_EQ(closed.reason, "L'iPad ha mandato dati non validi.");
    EXPECT_TRUE(peer.closedByServer());
    // The wait is expected to run out: a bad frame and the socket closing after it must not be
    // reported as two separate ends.
    EXPECT_FALSE(waitUntil([&] { return rig.count<scanevent::Closed>() > 1; }, 300));
}

// Closed events tell the owner about ends it did not ask for, so closeLink() must end the socket
// without raising one.
TEST(EvilPeer, ClosingFromTheServerReportsNothing) {
    LinkRig rig;
    RawPeer peer(rig.port);
    ASSERT_TRUE(pairAndAuthenticate(rig, peer, "tab"));
    ASSERT_TRUE(waitUntil([&] { return rig.promoted.size() == 1; }));
    // A camera command is one camera frame on the link.
    EXPECT_TRUE(sendCameraCommand(rig.links[0].get(), {ScanCameraCommand::Action::shot, 7}));
    auto f = peer.frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, uint8_t(ScanKind::camera));
    EXPECT_EQ(ScanCameraCommand::decode(f->payload), (ScanCameraCommand{ScanCameraCommand::Action::shot, 7}));
    rig.service.closeLink(rig.promoted[0]);
    EXPECT_TRUE(peer.closedByServer());
    EXPECT_FALSE(waitUntil([&] { return rig.count<scanevent::Closed>() > 0; }, 300));
    // rig.links still holds the connection object, so the call is valid after the close and
    // reports failure by returning false. A null link gives the same answer, so callers need no
    // check of their own.
    EXPECT_FALSE(sendCameraCommand(rig.links[0].get(), {ScanCameraCommand::Action::start, 0}));
    EXPECT_FALSE(sendCameraCommand(nullptr, {ScanCameraCommand::Action::start, 0}));
}
