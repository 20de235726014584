// The link core's evil peers against the principal, over TLS: length fields, every kind outside
// the gate before authentication, a hello split into one TLS record per byte, forged proofs,
// more than 64 KiB before authentication.
#include "sync/SyncRig.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {
// Writes the length in big-endian order without the body it announces: 16385 is 0x4001 and gives
// the bytes 00 00 40 01.
QByteArray lengthOnly(uint32_t n) {
    const char b[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(b, 4);
}
}  // namespace

TEST(SyncEvilPeer, LengthFields) {
    SyncRig r;
    // The length counts the kind byte, so a payload of 16383 gives 16384, the largest accepted
    // before authentication. 16385 must close the connection although far fewer bytes follow it.
    const struct {
        const char* what;
        QByteArray bytes;
        bool closes;
    } rows[] = {
        {"length 0", lengthOnly(0) + "\x01", true},
        {"at the pending limit", devicelink::frame(uint8_t(SyncKind::hello), QByteArray(16383, ' ')), false},
        {"pending limit + 1", lengthOnly(16385), true},
        {"0xFFFFFFFF", lengthOnly(0xFFFFFFFFu), true},
    };
    for (const auto& row : rows) {
        {
            FollowerPeer f(r.port());
            ASSERT_TRUE(f.waitWelcome()) << row.what;
            f.dialer().sendRaw(row.bytes);
            // Shows whether the principal still reads frames: on a connection left open this pair
            // gets an authResult, while on a closed one the count of answers must stay 0.
            f.pair(QString());
            if (row.closes) {
                EXPECT_TRUE(f.waitClosed()) << row.what;
                EXPECT_EQ(f.count(SyncKind::authResult), 0) << row.what;
            } else {
                EXPECT_TRUE(f.next(SyncKind::authResult)) << row.what;
            }
        }
        // The peer left scope above. Waiting until the principal has dropped it lets each row
        // start with no pending connection.
        ASSERT_TRUE(waitUntil([&] { return r.service->pendingCount() == 0; })) << row.what;
    }
}

TEST(SyncEvilPeer, EveryKindOutsideTheGateIsDroppedBeforeAuthentication) {
    SyncRig r;
    FollowerPeer f(r.port());
    ASSERT_TRUE(f.waitWelcome());
    for (int raw = 0; raw < 256; ++raw) {
        // Kinds allowed before authentication are left out, because the principal may answer them
        // and upset the frame count below.
        if (SyncProtocol::beforeAuthRaw(uint8_t(raw))) continue;
        f.dialer().sendRaw(devicelink::frame(uint8_t(raw), R"({"sent":1,"command":{"action":"go"},"time":1})"));
    }
    // Frames arrive in order, so the answer to this pair proves that every frame sent before it
    // has been read. Without it, silence could just mean that they were still on their way.
    f.pair(QString());
    ASSERT_TRUE(f.next(SyncKind::authResult));
    EXPECT_EQ(f.frames.size(), 2u) << "the welcome and the one answer to pair";
    EXPECT_FALSE(f.closed);
    EXPECT_TRUE(r.service->links().empty());
}

TEST(SyncEvilPeer, AHelloAndPairOneTlsRecordPerByte) {
    SyncRig r;
    FollowerPeer f(r.port());
    ASSERT_TRUE(f.waitWelcome());
    const QByteArray bytes = SyncProtocol::frame(SyncKind::hello, SyncHello{QStringLiteral("Lenta")}.encoded()) +
                             SyncProtocol::frame(SyncKind::pair, devicelink::ScanPair{f.deviceID(), ""}.encoded());
    // The principal must join the length, kind and payload of both frames from single bytes,
    // whatever the boundaries of its reads.
    for (char c : bytes) f.dialer().sendRaw(QByteArray(1, c));
    ASSERT_TRUE(f.next(SyncKind::authResult));
    // The name comes from the hello and the pairing from the second frame, so this checks that
    // both were put together correctly.
    EXPECT_EQ(r.service->pairingDevice(), QStringLiteral("Lenta"));
}

TEST(SyncEvilPeer, ForgedProofsAreRefused) {
    SyncRig r;
    // This connection pairs but does not authenticate, and it stays open to the end of the test as
    // one pending connection.
    FollowerPeer pairing(r.port());
    ASSERT_TRUE(pairing.waitWelcome());
    pairing.hello(QStringLiteral("Vera"));
    const auto key = pairing.pairWith(*r.service);
    ASSERT_TRUE(key);
    const QString device = pairing.deviceID();
    using Forge = std::function<QString(const QString& nonce, const QString& binding)>;
    // Each row spoils one part of an otherwise correct proof: the signed text, the label, the key
    // or the final encoding. A row that passed would show which part goes unchecked.
    const std::pair<const char*, Forge> rows[] = {
        {"without the binding", [&](const QString& n, const QString&) {
             return devicelink::ScanPairing::proof(*key, syncClientLabel(), n);
         }},
        {"the server's label", [&](const QString& n, const QString& b) {
             return devicelink::ScanPairing::proof(*key, syncServerLabel(), n + ":" + b);
         }},
        {"the tablets' label", [&](const QString& n, const QString& b) {
             return devicelink::ScanPairing::proof(*key, devicelink::scanClientLabel(), n + ":" + b);
         }},
        {"another key", [&](const QString& n, const QString& b) {
             return devicelink::ScanPairing::proof(QByteArray(32, 'x'), syncClientLabel(), n + ":" + b);
         }},
        {"a bit flipped", [&](const QString& n, const QString& b) {
             QByteArray p = QByteArray::fromBase64(devicelink::ScanPairing::proof(*key, syncClientLabel(), n + ":" + b).toLatin1());
             // The bit is flipped in the decoded bytes, which are then encoded again, so the proof
             // keeps its length and valid Base64 and can fail only on its value.
             p[0] = char(p[0] ^ 1);
             return QString::fromLatin1(p.toBase64());
         }},
        {"too long", [&](const QString& n, const QString& b) {
             // The right proof comes first, so a comparison that stopped at the expected length
             // would accept it.
             return devicelink::ScanPairing::proof(*key, syncClientLabel(), n + ":" + b) + "AAAA";
         }},
    };
    for (const auto& [what, forge] : rows) {
        {
            FollowerPeer f(r.port(), device);
            ASSERT_TRUE(f.waitWelcome()) << what;
            // Forged from this connection's own nonce and binding, so the refusal cannot be due to
            // stale values.
            const QString proof = forge(*f.welcome->nonce, *f.dialer().binding());
            f.dialer().send(SyncKind::auth, devicelink::ScanAuth{device, proof, QStringLiteral("bm9uY2U=")}.encoded());
            auto answer = f.next(SyncKind::authResult);
            ASSERT_TRUE(answer) << what;
            EXPECT_FALSE(devicelink::ScanAuthResult::decode(answer->payload)->ok) << what;
            EXPECT_TRUE(r.service->links().empty()) << what;
        }
        // Two connections of one address may wait at once: this one goes before the next.
        ASSERT_TRUE(waitUntil([&] { return r.service->pendingCount() == 1; })) << what;
    }
    // The real one still passes.
    FollowerPeer good(r.port(), device);
    ASSERT_TRUE(good.waitWelcome());
    // The refused attempts used the same device ID, so this also shows that they did not cost the
    // device its stored key.
    good.auth(*key);
    EXPECT_TRUE(waitUntil([&] { return r.service->links().size() == 1; }));
}

TEST(SyncEvilPeer, MoreThan64KiBBeforeAuthenticationCloses) {
    SyncRig r;
    FollowerPeer f(r.port());
    ASSERT_TRUE(f.waitWelcome());
    // Each hello is about 8 KB, below the 16384 limit for a single frame, so it is the total that
    // must close the connection and not one length field.
    const QByteArray hello = SyncProtocol::frame(SyncKind::hello, SyncHello{QString(8000, 'h')}.encoded());
    QByteArray flood;
    while (flood.size() <= 64 * 1024) flood += hello;
    f.dialer().sendRaw(flood);
    EXPECT_TRUE(f.waitClosed());
}
