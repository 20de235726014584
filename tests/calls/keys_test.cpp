// Slot keys against Python's hmac, the key check, the master token's draw and
// the addresses offered in the links.
#include "calls/CallKeys.h"
#include "model/Board.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <deque>

using namespace zevor;
using namespace zevor::calls;

namespace {

// The same key computed by a second implementation.
QString pythonKey(int slot, const QString& master) {
    // HMAC-SHA256 with the master as key and the label followed by the slot number as message.
    // Each of the first 20 bytes picks a letter by its remainder modulo 31: 200 gives 14, which is
    // 'r'. Should Python fail, the result is empty and the comparison fails.
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c",
             "import hmac,hashlib,sys\n"
             "a='abcdefghjkmnpqrstuvwxyz23456789'\n"
             "d=hmac.new(sys.argv[1].encode(),(sys.argv[2]+sys.argv[3]).encode(),hashlib.sha256).digest()\n"
             "print(''.join(a[b%31] for b in d[:20]))",
             master, QString::fromLatin1(kSlotKeyLabel), QString::number(slot)});
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

class Bytes final : public SecureRandom {
public:
    explicit Bytes(std::vector<uint8_t> b) : bytes_(b.begin(), b.end()) {}
    uint64_t next() override {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            const uint8_t b = bytes_.empty() ? 0 : bytes_.front();
            if (!bytes_.empty()) bytes_.pop_front();
            // The first byte goes into the lowest bits, so bytes 1 and 2 make 0x0201. The order
            // matters to the token test, which relies on which byte is used when.
            v |= uint64_t(b) << (8 * i);
        }
        ++draws;
        return v;
    }
    int draws = 0;

private:
    std::deque<uint8_t> bytes_;
};

}  // namespace

TEST(CallKeys, SlotKeysMatchPythonHmac) {
    for (const QString& master : {QStringLiteral("abcdefghjkmnpqrstuv2"), QStringLiteral("zzzzzzzzzzzzzzzzzzzz"),
                                 QStringLiteral("città")}) {
        // The accented master checks that the key is computed from its UTF-8 bytes, as Python's
        // `encode` gives them.
        for (int slot = 1; slot <= 4; ++slot) {
            const QString key = slotKey(slot, master);
            EXPECT_EQ(key.size(), 20);
            EXPECT_EQ(key, pythonKey(slot, master)) << master.toStdString() << " slot " << slot;
        }
    }
    EXPECT_NE(slotKey(1, "abcdefghjkmnpqrstuv2"), slotKey(2, "abcdefghjkmnpqrstuv2"));
}

TEST(CallKeys, CheckAcceptsOnlyTheExactKeyOfTheSlot) {
    const QString master = "abcdefghjkmnpqrstuv2";
    const QString good = slotKey(3, master);
    EXPECT_TRUE(slotKeyMatches(good, 3, master));
    struct Case {
        std::optional<QString> key;
        int slot;
        QString master;
    };
    // Besides absent, cut, lengthened and upper-case keys, this refuses a correct key used for
    // another slot and a check without a master.
    std::vector<Case> refused = {
        {std::nullopt, 3, master},  {QString(), 3, master},      {good.left(19), 3, master},
        {good + "a", 3, master},    {good, 2, master},           {good, 3, QString()},
        {good.toUpper(), 3, master},
    };
    // Changes one position at a time, so a comparison that overlooks any of the 20 is caught.
    for (int i = 0; i < 20; ++i) {
        QString wrong = good;
        // The replacement always differs from the letter it replaces.
        wrong[i] = wrong[i] == u'a' ? u'b' : u'a';
        refused.push_back({wrong, 3, master});
    }
    for (const auto& c : refused)
        EXPECT_FALSE(slotKeyMatches(c.key, c.slot, c.master)) << (c.key ? c.key->toStdString() : "none");
}

TEST(CallKeys, TokenTakesBytesFromTheEndAndSkipsTheTopEight) {
    // First draw: 20 bytes, used from the last; 248..255 are skipped, so a second draw is needed.
    std::vector<uint8_t> bytes;
    // Bytes 248 to 251 come first, then 4 to 19. Read from the end, 19 down to 4 give 16 letters
    // and the first four bytes are refused.
    for (int i = 0; i < 20; ++i) bytes.push_back(i < 4 ? uint8_t(248 + i) : uint8_t(i));  // 4 skipped
    // 20 bytes need three draws of 8, which is 24; these four are left over and must not reach the
    // token.
    for (int i = 0; i < 4; ++i) bytes.push_back(0);  // rest of the third 8-byte draw
    // 61 modulo 31 is 30, so the four missing letters all come from position 30.
    for (int i = 0; i < 20; ++i) bytes.push_back(uint8_t(31 + 30));  // second draw: 'z'+... position 30
    Bytes random(bytes);
    const QString token = makeToken(random);
    ASSERT_EQ(token.size(), 20);
    QString expected;
    for (int i = 19; i >= 4; --i) expected += QLatin1Char(kKeyAlphabet[i % 31]);
    for (int i = 0; i < 4; ++i) expected += QLatin1Char(kKeyAlphabet[30]);
    EXPECT_EQ(token, expected);

    // 247 is the highest byte accepted. The 248 values from 0 to 247 are 8 times 31, so each
    // letter has the same chance; taking 248 and above would favour the first eight.
    Bytes all247(std::vector<uint8_t>(24, 247));
    EXPECT_EQ(makeToken(all247), QString(20, QLatin1Char(kKeyAlphabet[247 % 31])));
    const QString a = makeToken(), b = makeToken();
    EXPECT_NE(a, b);
    for (const QChar c : a) EXPECT_NE(std::string(kKeyAlphabet).find(char(c.unicode())), std::string::npos);
}

TEST(CallKeys, AddressesPreferWiredAndWirelessAndSkipTheRest) {
    const std::vector<InterfaceAddress> interfaces = {
        {"lo", "127.0.0.1", true, true},
        {"docker0", "172.17.0.1", true, false},
        {"wlp2s0", "192.168.1.20", true, false},
        {"br-1", "10.0.0.1", true, false},
        {"enp0s31f6", "169.254.3.4", true, false},
        {"eth1", "192.168.1.20", true, false},  // same address on two interfaces
        {"eth0", "10.1.2.3", false, false},     // down
        {"enx00", "192.168.5.5", true, false},
        {"virbr0", "192.168.122.1", true, false},
    };
    // Wired comes first, then wireless, then the other interfaces, which are kept but put last.
    // Loopback, link-local and the interface that is down are left out, and the address shared by
    // wlp2s0 and eth1 appears once.
    EXPECT_EQ(callAddresses(interfaces),
              QStringList({"192.168.5.5", "192.168.1.20", "10.0.0.1", "172.17.0.1", "192.168.122.1"}));
    EXPECT_TRUE(callAddresses({}).isEmpty());
    // The live walk: never loopback, never link-local.
    for (const QString& a : localIPv4Addresses()) {
        // Checks whatever the machine has, so it holds trivially where no address is found.
        EXPECT_FALSE(a.startsWith("127.")) << a.toStdString();
        EXPECT_FALSE(a.startsWith("169.254.")) << a.toStdString();
    }
}
