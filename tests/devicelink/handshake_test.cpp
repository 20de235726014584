// Admission, authentication and PIN pairing of a device-link service, against fake peers.
#include "HandshakeRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zevor;
using namespace zevor::devicelink;
using zevor::test::FakePeer;
using zevor::test::HandshakeRig;

namespace {

// Drives the handshake engine through a rig with fake peers, a hand-moved clock, a key store and a
// switch for the pairing window. A connection starts as pending and receives a welcome with a
// nonce; pair with an empty PIN asks for one, pair with the right PIN yields a key, and auth with
// a proof made from that key promotes the connection. The PIN, the count of wrong tries and the
// suspension belong to the engine, not to one connection. The message constants are the exact
// texts a peer must get, so they tell apart refusals that otherwise look alike.
const QString kRefusal = "Abbinamento non riconosciuto: scrivi il PIN mostrato da KIVO Zevor.";
const QString kWrong = "PIN sbagliato: guarda quello mostrato su KIVO Zevor.";
const QString kPrompt = "Scrivi il PIN che vedi su KIVO Zevor.";
const QString kWindowClosed = "Apri «Scansione palco» su KIVO Zevor per vedere il PIN.";
const QString kTooMany = "Troppi PIN sbagliati: riapri «Scansione palco» su KIVO Zevor per un nuovo PIN.";

// Adds one modulo 10000 and pads to four digits, so the result is well formed but differs from the
// real PIN: "0041" gives "0042" and "9999" gives "0000".
QString otherPIN(const QString& pin) { return QStringLiteral("%1").arg((pin.toInt() + 1) % 10000, 4, 10, QLatin1Char('0')); }

// Replaces the random source for one scope. The destructor puts the normal one back even when an
// ASSERT leaves the test early, so a failing source cannot leak into later tests.
struct RandomSource {
    explicit RandomSource(std::function<bool(void*, size_t)> f) { ScanPairing::setRandomSourceForTesting(std::move(f)); }
    ~RandomSource() { ScanPairing::setRandomSourceForTesting({}); }
};

}  // namespace

TEST(Handshake, WelcomeCarriesNonceVersionAndServerID) {
    HandshakeRig rig;
    auto [id, peer] = rig.connect();
    // Id 0 is how the rig reports a connection that was not admitted.
    ASSERT_NE(id, 0u);
    ASSERT_EQ(peer->frames.size(), 1u);
    EXPECT_EQ(peer->frames[0].kind, uint8_t(ScanKind::welcome));
    const auto w = peer->welcome();
    EXPECT_EQ(w.name, "KIVO Zevor su sala");
    EXPECT_EQ(w.version, 2);
    EXPECT_EQ(w.nonce->size(), 32);
    EXPECT_EQ(w.id, rig.settings.text("scanServerID"));
    auto [id2, peer2] = rig.connect("127.0.0.2");
    // The nonce must be new for each connection, or a recorded proof could be used again; the
    // server id stays the same so a device can recognise the server.
    EXPECT_NE(peer2->welcome().nonce, w.nonce);
    EXPECT_EQ(peer2->welcome().id, w.id);
}

// The limits are two pending connections per address and four per service. Here a, b, d and e fill
// the service, so f is turned away although its address is new. A refused peer is closed without a
// welcome.
TEST(Handshake, PendingCapsPerServiceAndPerAddress) {
    HandshakeRig rig;
    auto a = rig.connect("127.0.0.1"), b = rig.connect("127.0.0.1");
    auto c = rig.connect("127.0.0.1");  // a third from one address
    EXPECT_EQ(c.first, 0u);
    EXPECT_TRUE(c.second->closedByServer);
    EXPECT_TRUE(c.second->frames.empty());
    auto d = rig.connect("127.0.0.2"), e = rig.connect("127.0.0.3");
    auto f = rig.connect("127.0.0.4");  // a fifth
    EXPECT_EQ(f.first, 0u);
    EXPECT_TRUE(f.second->frames.empty());
    // Reporting one pending connection as closed frees its place: three remain, and g makes four
    // again.
    rig.engine.closed(a.first);
    auto g = rig.connect("127.0.0.4");
    EXPECT_NE(g.first, 0u);
    EXPECT_EQ(rig.engine.pendingCount(), 4u);
}

TEST(Handshake, SilentPeerGoesAfterTenSecondsSpeakerAfterTheDeadline) {
    HandshakeRig rig;
    auto [quiet, quietPeer] = rig.connect("127.0.0.1");
    auto [talker, talkerPeer] = rig.connect("127.0.0.2");
    // Asking to pair moves this peer from the ten-second limit for silent peers to the longer
    // deadline, which leaves a person time to type the PIN.
    rig.engine.pair(talker, {"tab", ""});
    ASSERT_TRUE(rig.engine.pairingPIN());
    rig.time.advance(9.9);
    EXPECT_FALSE(quietPeer->closedByServer);
    rig.time.advance(0.2);
    EXPECT_TRUE(quietPeer->closedByServer);
    EXPECT_FALSE(rig.engine.isPending(quiet));
    EXPECT_FALSE(talkerPeer->closedByServer);
    EXPECT_TRUE(rig.engine.pairingPIN());
    // 9.9 + 0.2 + 110 = 120.1 seconds since both connected. When the last pending connection goes,
    // the PIN and the device name on display go with it.
    rig.time.advance(110);
    EXPECT_TRUE(talkerPeer->closedByServer);
    EXPECT_EQ(rig.engine.pendingCount(), 0u);
    EXPECT_FALSE(rig.engine.pairingPIN());
    EXPECT_FALSE(rig.engine.pairingDevice());
}

TEST(Handshake, PairThenAuthenticatePromotes) {
    HandshakeRig rig;
    auto [id, peer] = rig.connect("127.0.0.5");
    rig.engine.hello(id, "iPad di Sala");
    // An empty PIN is a request to show one, not a wrong guess.
    rig.engine.pair(id, {"tab-1", ""});
    EXPECT_EQ(peer->lastResult()->message, kPrompt);
    EXPECT_EQ(rig.engine.pairingDevice(), "iPad di Sala");
    EXPECT_EQ(rig.engine.pairingAddress(), "127.0.0.5");
    const QString pin = *rig.engine.pairingPIN();
    rig.engine.pair(id, {"tab-1", ""});  // asking again keeps the PIN
    EXPECT_EQ(rig.engine.pairingPIN(), pin);
    const size_t before = peer->frames.size();
    rig.engine.pair(id, {"tab-1", pin});
    // Success is answered by one frame, the paired message, with no result frame beside it.
    ASSERT_EQ(peer->frames.size(), before + 1);
    const auto paired = peer->lastPaired();
    ASSERT_TRUE(paired);
    // 44 characters is what base64 makes of a 32-byte key.
    EXPECT_EQ(paired->key.size(), 44);
    // Pairing only hands over the key. The connection stays pending until auth proves that the
    // peer holds it, while the used PIN is withdrawn at once.
    EXPECT_TRUE(rig.engine.isPending(id));
    EXPECT_FALSE(rig.engine.pairingPIN());
    EXPECT_EQ(rig.store.readAll("scan")->at("tab-1"), paired->key);

    const QByteArray key = *decodeBase64Strict(paired->key);
    rig.auth(id, *peer, "tab-1", key, "Y2xpZW50");
    const auto result = peer->lastResult();
    EXPECT_TRUE(result->ok);
    // The server signs the client's nonce under its own label, so the device can check in turn
    // that the server knows the key.
    EXPECT_EQ(result->proof, ScanPairing::proof(key, scanServerLabel(), "Y2xpZW50"));
    ASSERT_EQ(rig.promoted.size(), 1u);
    EXPECT_EQ(rig.promoted[0].id, id);
    EXPECT_EQ(rig.promoted[0].helloName, "iPad di Sala");
    EXPECT_FALSE(rig.engine.isPending(id));
    rig.time.advance(200);  // the deadline of a promoted connection does nothing
    EXPECT_FALSE(peer->closedByServer);
    // Neither the PIN nor the key may reach the log, whichever step wrote the line.
    for (const QString& line : rig.logLines) {
        EXPECT_FALSE(line.contains(pin));
        EXPECT_FALSE(line.contains(paired->key));
    }
    // The key lives in the key store; the settings get no list of paired devices.
    EXPECT_FALSE(rig.settings.value("scanPairedDevices"));
}

TEST(Handshake, UnknownDeviceIsRefusedAndThePINShown) {
    HandshakeRig rig;
    auto [id, peer] = rig.connect();
    // No key is stored for this device, so the auth is refused, but the connection stays open and
    // a PIN is drawn as if the peer had asked to pair. That lets it go on with pair without
    // reconnecting.
    rig.auth(id, *peer, "nobody", QByteArray(32, 'k'));
    EXPECT_EQ(peer->lastResult()->ok, false);
    EXPECT_EQ(peer->lastResult()->message, kRefusal);
    EXPECT_TRUE(rig.engine.pairingPIN());
    EXPECT_EQ(rig.engine.pairingDevice(), "iPad");
    EXPECT_TRUE(rig.engine.isPending(id));
}

// A proof is bound to the key, to the nonce of this connection and to a label that names both the
// service and the side that signs. Each case breaks one of these, or the text of the proof itself,
// and must neither succeed nor promote.
TEST(Handshake, ProofsThatMustNotAuthenticate) {
    const QByteArray key(32, '\x5a');
    struct Case {
        const char* what;
        std::function<QString(const QString& serverNonce)> proof;
    } cases[] = {
        {"replayed from another connection", [&](const QString&) { return ScanPairing::proof(key, scanClientLabel(), "b2xkIG5vbmNlIG9mIGFub3RoZXIgY29ubg=="); }},
        {"reflected server proof", [&](const QString& n) { return ScanPairing::proof(key, scanServerLabel(), n); }},
        {"bit flipped", [&](const QString& n) {
             // Decoding, flipping one bit and encoding again keeps the text valid base64 of the
             // same length, so the refusal comes from the comparison and not from a format check.
             QByteArray p = QByteArray::fromBase64(ScanPairing::proof(key, scanClientLabel(), n).toLatin1());
             p[5] = char(p[5] ^ 0x10);
             return QString::fromLatin1(p.toBase64());
         }},
        {"wrong length", [&](const QString& n) { return ScanPairing::proof(key, scanClientLabel(), n).chopped(2); }},
        {"other service's labels", [&](const QString& n) { return ScanPairing::proof(key, "zevor-sync-client", n); }},
        {"another key", [&](const QString& n) { return ScanPairing::proof(QByteArray(32, 'x'), scanClientLabel(), n); }},
        {"empty", [&](const QString&) { return QString(); }},
    };
    for (const auto& c : cases) {
        HandshakeRig rig;
        // The right key is on file, so the device is known and the proof alone decides. A fresh
        // rig for each case keeps one refusal from affecting the next.
        rig.store.write("scan", "tab", QString::fromLatin1(key.toBase64()));
        auto [id, peer] = rig.connect();
        rig.engine.auth(id, {"tab", c.proof(*peer->welcome().nonce), "bm9uY2U="});
        EXPECT_FALSE(peer->lastResult()->ok) << c.what;
        EXPECT_TRUE(rig.promoted.empty()) << c.what;
    }
    HandshakeRig rig;
    // A stored key that does not decode counts as no pairing. Using the raw stored text as the key
    // must not work either, and the peer gets the same refusal as an unknown device.
    rig.store.write("scan", "tab", "not base64!");
    auto [id, peer] = rig.connect();
    rig.auth(id, *peer, "tab", QByteArray("not base64!"));
    EXPECT_EQ(peer->lastResult()->message, kRefusal);
}

TEST(Handshake, FifthWrongPINWithdrawsThePINUntilTheWindowReopens) {
    HandshakeRig rig;
    auto [id, peer] = rig.connect();
    rig.engine.pair(id, {"tab", ""});
    const QString pin = *rig.engine.pairingPIN();
    // Four wrong tries leave the same PIN on display; the fifth withdraws it and suspends pairing.
    for (int i = 1; i <= 4; ++i) {
        rig.engine.pair(id, {"tab", otherPIN(pin)});
        EXPECT_EQ(peer->lastResult()->message, kWrong) << i;
        EXPECT_EQ(rig.engine.pairingPIN(), pin) << i;
    }
    rig.engine.pair(id, {"tab", otherPIN(pin)});
    EXPECT_EQ(peer->lastResult()->message, kTooMany);
    EXPECT_FALSE(rig.engine.pairingPIN());
    EXPECT_TRUE(rig.engine.pairingSuspended());
    // The old PIN pairs nothing; asking again draws no PIN.
    rig.engine.pair(id, {"tab", pin});
    // Even the correct old PIN now gets the same answer as a wrong one, so the reply does not
    // reveal whether it was right.
    EXPECT_EQ(peer->lastResult()->message, kTooMany);
    rig.engine.pair(id, {"tab", ""});
    EXPECT_EQ(peer->lastResult()->message, kTooMany);
    // Auth from an unknown device normally draws a PIN too, so it has to respect the suspension as
    // pair does.
    rig.auth(id, *peer, "tab", QByteArray(32, 'k'));
    EXPECT_EQ(peer->lastResult()->message, kTooMany);
    EXPECT_FALSE(rig.engine.pairingPIN());
    EXPECT_FALSE(peer->lastPaired());

    // Closing and reopening the window, each reported to the engine, ends the suspension and
    // starts the count of wrong tries from zero.
    rig.windowOpen = false;
    rig.engine.pairingWindowChanged();
    rig.windowOpen = true;
    rig.engine.pairingWindowChanged();
    EXPECT_FALSE(rig.engine.pairingSuspended());
    rig.engine.pair(id, {"tab", ""});
    EXPECT_EQ(peer->lastResult()->message, kPrompt);
    EXPECT_TRUE(rig.engine.pairingPIN());
    EXPECT_EQ(rig.engine.pinAttempts(), 0);
}

// The count outlives both the connection and the PIN it was made against: three wrong tries on the
// first connection and two on the second make five. Otherwise reconnecting would give a peer
// endless guesses.
TEST(Handshake, WrongPINsCountAcrossConnections) {
    HandshakeRig rig;
    auto [a, peerA] = rig.connect("127.0.0.1");
    rig.engine.pair(a, {"tab", ""});
    for (int i = 0; i < 3; ++i) rig.engine.pair(a, {"tab", otherPIN(*rig.engine.pairingPIN())});
    rig.engine.closed(a);  // the PIN goes with the last pending connection
    EXPECT_FALSE(rig.engine.pairingPIN());
    auto [b, peerB] = rig.connect("127.0.0.1");
    rig.engine.pair(b, {"tab", ""});
    ASSERT_TRUE(rig.engine.pairingPIN());
    rig.engine.pair(b, {"tab", otherPIN(*rig.engine.pairingPIN())});
    EXPECT_EQ(peerB->lastResult()->message, kWrong);
    rig.engine.pair(b, {"tab", otherPIN(*rig.engine.pairingPIN())});
    EXPECT_EQ(peerB->lastResult()->message, kTooMany);
    EXPECT_TRUE(rig.engine.pairingSuspended());
}

TEST(Handshake, NoPINWhileThePairingWindowIsClosed) {
    HandshakeRig rig;
    rig.windowOpen = false;
    auto [id, peer] = rig.connect();
    rig.engine.pair(id, {"tab", ""});
    EXPECT_EQ(peer->lastResult()->message, kWindowClosed);
    EXPECT_FALSE(rig.engine.pairingPIN());
    // With the window closed, an unknown device is told to open it rather than that it is not
    // recognised, since there is no PIN to type.
    rig.auth(id, *peer, "tab", QByteArray(32, 'k'));
    EXPECT_EQ(peer->lastResult()->message, kWindowClosed);
    EXPECT_FALSE(rig.engine.pairingPIN());
    // The engine looks at the window when a request comes in: no pairingWindowChanged is needed
    // here for the next pair to draw a PIN.
    rig.windowOpen = true;
    rig.engine.pair(id, {"tab", ""});
    ASSERT_TRUE(rig.engine.pairingPIN());
    // Closing the window withdraws the PIN on display.
    rig.windowOpen = false;
    rig.engine.pairingWindowChanged();
    EXPECT_FALSE(rig.engine.pairingPIN());
}

// There is one PIN per service, whichever client asked first. Whoever uses it first consumes it;
// the other client's later try with it is answered as a new request, not as a wrong PIN.
TEST(Handshake, TwoPendingClientsShareOnePIN) {
    HandshakeRig rig;
    auto [a, peerA] = rig.connect("127.0.0.1");
    auto [b, peerB] = rig.connect("127.0.0.2");
    rig.engine.pair(a, {"tab-a", ""});
    const QString pin = *rig.engine.pairingPIN();
    rig.engine.pair(b, {"tab-b", ""});
    EXPECT_EQ(rig.engine.pairingPIN(), pin);
    rig.engine.pair(b, {"tab-b", pin});
    EXPECT_TRUE(peerB->lastPaired());
    EXPECT_FALSE(rig.engine.pairingPIN());
    rig.engine.pair(a, {"tab-a", pin});
    EXPECT_FALSE(peerA->lastPaired());
    EXPECT_EQ(peerA->lastResult()->message, kPrompt);
}

// Random bytes are needed at three points: the nonce on connecting, the PIN on asking to pair and
// the key on a right PIN. Each block lets the source fail at one of them, and each time the
// connection is closed instead of going on with weak values.
TEST(Handshake, RandomSourceFailingClosesTheConnection) {
    {
        HandshakeRig rig;
        RandomSource failing([](void*, size_t) { return false; });
        auto [id, peer] = rig.connect();
        EXPECT_EQ(id, 0u);
        EXPECT_TRUE(peer->closedByServer);
        EXPECT_TRUE(peer->frames.empty());
        ASSERT_EQ(rig.problems.size(), 1u);
        EXPECT_EQ(rig.problems[0], "Generatore casuale non disponibile: abbinamento impossibile.");
        EXPECT_EQ(rig.logLines.size(), 1u);
    }
    {
        HandshakeRig rig;
        auto [id, peer] = rig.connect();
        // Installed after connect, so the welcome already has its nonce and the first thing to
        // fail is drawing the PIN.
        RandomSource failing([](void*, size_t) { return false; });
        rig.engine.pair(id, {"tab", ""});
        EXPECT_TRUE(peer->closedByServer);
        EXPECT_FALSE(rig.engine.pairingPIN());
        EXPECT_EQ(rig.problems.size(), 1u);
    }
    {
        HandshakeRig rig;
        auto [id, peer] = rig.connect();
        rig.engine.pair(id, {"tab", ""});
        const QString pin = *rig.engine.pairingPIN();
        // Installed once the PIN exists, so making the key fails: nothing is stored and no paired
        // message goes out.
        RandomSource failing([](void*, size_t) { return false; });
        rig.engine.pair(id, {"tab", pin});
        EXPECT_TRUE(peer->closedByServer);
        EXPECT_FALSE(peer->lastPaired());
        EXPECT_EQ(rig.store.writes(), 0);
    }
}

TEST(Handshake, KeyIsStoredBeforePairedGoesOut) {
    // Holds the store's work until runAll. It is declared before the rig, which keeps a pointer to
    // it, so it is destroyed after the rig.
    zevor::test::HeldRunner runner;
    HandshakeRig rig(&runner);
    auto [id, peer] = rig.connect();
    runner.runAll();  // the keys' first read
    rig.engine.pair(id, {"tab", ""});
    rig.engine.pair(id, {"tab", *rig.engine.pairingPIN()});
    // The PIN was right, but the write is still held, so the peer has heard nothing yet. Sending
    // the key first could leave a device with a key the server never saved.
    EXPECT_FALSE(peer->lastPaired());
    EXPECT_EQ(rig.store.writes(), 0);
    runner.runAll();
    EXPECT_EQ(rig.store.writes(), 1);
    EXPECT_TRUE(peer->lastPaired());
}

TEST(Handshake, StoreFailureAnswersAndSetsTheProblem) {
    HandshakeRig rig;
    auto [id, peer] = rig.connect();
    rig.engine.pair(id, {"tab", ""});
    // Set only after the PIN is drawn, so the failure hits the write of the new key. The peer gets
    // a failed result in place of the key, and the same text is set as the problem.
    rig.store.setFailing(true);
    rig.engine.pair(id, {"tab", *rig.engine.pairingPIN()});
    EXPECT_FALSE(peer->lastPaired());
    EXPECT_FALSE(peer->lastResult()->ok);
    EXPECT_EQ(peer->lastResult()->message, "Non riesco a salvare l'abbinamento su questo computer.");
    EXPECT_EQ(rig.problems, std::vector<QString>{"Non riesco a salvare l'abbinamento su questo computer."});
}

TEST(Handshake, AuthBeforeTheKeysAreReadWaitsForThem) {
    zevor::test::HeldRunner runner;
    HandshakeRig rig(&runner);
    const QByteArray key(32, 'q');
    rig.store.write("scan", "tab", QString::fromLatin1(key.toBase64()));
    auto [id, peer] = rig.connect();
    rig.auth(id, *peer, "tab", key);
    // The stored key has not been read yet. The auth is kept rather than refused, so a paired
    // device that connects right at the start is not sent back to pairing; it is promoted once the
    // read has run.
    EXPECT_TRUE(rig.promoted.empty());
    runner.runAll();
    ASSERT_EQ(rig.promoted.size(), 1u);
    EXPECT_TRUE(peer->lastResult()->ok);
}
