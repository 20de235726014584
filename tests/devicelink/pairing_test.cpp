// Random bytes, proofs, the comparison, the PIN and the server id of the handshake.
#include "devicelink/Pairing.h"
#include "platform/Settings.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace zevor;
using namespace zevor::devicelink;

namespace {

// Checks the building blocks of the handshake one at a time: random bytes, the PIN made from them,
// the proof, the text comparison, the server id and strict base64. The random source can be
// swapped for a scripted or failing one through this guard, whose destructor restores the normal
// source. The proof is compared with the openssl command, which must be installed where the tests
// run.
struct RandomSource {
    explicit RandomSource(std::function<bool(void*, size_t)> f) { ScanPairing::setRandomSourceForTesting(std::move(f)); }
    ~RandomSource() { ScanPairing::setRandomSourceForTesting({}); }
};

}  // namespace

TEST(Pairing, RandomDataHasTheCountAsked) {
    // Asking for nothing succeeds with an empty array; a missing value is kept for a source that
    // fails.
    EXPECT_EQ(ScanPairing::randomData(0)->size(), 0);
    auto a = ScanPairing::randomData(32), b = ScanPairing::randomData(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32);
    EXPECT_NE(*a, *b);
}

// There is no fallback to another generator: when the source fails, the caller gets no value and
// must stop.
TEST(Pairing, FailingRandomSourceGivesNoBytesNoPIN) {
    RandomSource failing([](void*, size_t) { return false; });
    EXPECT_FALSE(ScanPairing::randomData(24));
    EXPECT_FALSE(ScanPairing::makePIN());
}

TEST(Pairing, PINsAreFourDigitsWithLeadingZeros) {
    struct Case {
        uint32_t drawn;
        const char* pin;
    } cases[] = {{0, "0000"}, {7, "0007"}, {999, "0999"}, {10000, "0000"}, {0xFFFFFFFFu, "7295"}, {123456, "3456"}};
    for (const auto& c : cases) {
        RandomSource fixed([&](void* out, size_t n) {
            // Refusing other sizes makes the test fail if makePIN stops drawing exactly four
            // bytes.
            if (n != 4) return false;
            // Written out in big-endian order, so the expected PINs do not depend on the machine's
            // byte order.
            const unsigned char be[4] = {uchar(c.drawn >> 24), uchar(c.drawn >> 16), uchar(c.drawn >> 8), uchar(c.drawn)};
            std::memcpy(out, be, 4);
            return true;
        });
        EXPECT_EQ(ScanPairing::makePIN(), QString::fromLatin1(c.pin)) << c.drawn;
    }
    // The scripted source is gone by now, so these PINs come from the real one.
    for (int i = 0; i < 200; ++i) {
        const auto pin = ScanPairing::makePIN();
        ASSERT_TRUE(pin);
        ASSERT_EQ(pin->size(), 4);
        for (QChar ch : *pin) ASSERT_TRUE(ch.isDigit());
    }
}

// The proof is the base64 of an HMAC-SHA256 over the label, a colon and the nonce. The nonce goes
// in as text and is not decoded first.
TEST(Pairing, ProofMatchesOpenSSLCommandLine) {
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const QString nonce = QStringLiteral("bm9uY2Ugb2YgdGhlIHNlcnZlcgAAAAAAAAAA");
    const QString mine = ScanPairing::proof(key, "zevor-tablet-client", nonce);
    EXPECT_EQ(mine.size(), 44);
    QProcess openssl;
    openssl.start("openssl", {"mac", "-digest", "SHA256", "-macopt", "hexkey:" + QString::fromLatin1(key.toHex()),
                              "-binary", "HMAC"});
    ASSERT_TRUE(openssl.waitForStarted(30000));
    openssl.write(QByteArray("zevor-tablet-client:") + nonce.toUtf8());
    // openssl reads until end of input, so without this it would wait and the test would time out.
    openssl.closeWriteChannel();
    ASSERT_TRUE(openssl.waitForFinished(30000));
    EXPECT_EQ(mine, QString::fromLatin1(openssl.readAllStandardOutput().toBase64()));
    EXPECT_NE(mine, ScanPairing::proof(key, "zevor-tablet-server", nonce));
}

TEST(Pairing, SameComparesWholeTexts) {
    struct Case {
        const char* a;
        const char* b;
        // The pairs differ in the first character, in the last, or in length with either side the
        // shorter, so a comparison that stops at the shorter text would be caught.
        bool same;
    } cases[] = {{"", "", true}, {"abcd", "abcd", true}, {"abcd", "abce", false}, {"abc", "abcd", false},
                 {"abcd", "abc", false}, {"xbcd", "abcd", false}, {"è", "e", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ScanPairing::same(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same) << c.a << " " << c.b;
}

TEST(Pairing, ServerIDIsMadeOnceAndKept) {
    MemorySettings settings;
    const QString id = serverID(settings);
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(settings.text("scanServerID"), id);
    EXPECT_EQ(serverID(settings), id);
    // A stored id is returned as it is, with no check of its form, so a server keeps the identity
    // that devices know.
    settings.setValue("scanServerID", "KEPT");
    EXPECT_EQ(serverID(settings), "KEPT");
}

TEST(Pairing, Base64IsStrict) {
    EXPECT_EQ(decodeBase64Strict("AAEC"), QByteArray("\0\1\2", 3));
    EXPECT_EQ(decodeBase64Strict(""), QByteArray());
    // In turn: a length that is not a multiple of four, padding in the middle, a space, the URL
    // alphabet, a trailing newline, foreign symbols and non-ASCII letters.
    for (const char* bad : {"AAE", "AA=C", "AA EC", "AA-_", "AAEC\n", "@@@@", "AAECàà=="})
        EXPECT_FALSE(decodeBase64Strict(QString::fromUtf8(bad))) << bad;
}
