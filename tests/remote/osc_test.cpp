/*
 * Checks how OSC packets become messages: single messages with their typed arguments, bundles
 * nested in one another, and the reading of arguments as numbers or button presses. Packets are
 * put together in memory, apart from a few read from data files, and go through parseMessage for
 * one message, parsePacket for the flat list of a whole packet, or walkPacket for a visitor that
 * also sees bundle limits and reasons for a drop. The rule throughout is that a broken message is
 * dropped whole, while the good ones around it are kept.
 */
#include "remote/OscParser.h"

#include "OscBytes.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>

namespace zevor {
namespace {

using test::OscBytes;

std::vector<OSCMessage> parse(const OscBytes& b) { return OSCParser::parsePacket(b.b); }

// For messages expected to parse. A drop is recorded as a failure with its reason, and an empty
// message is returned so that the test can go on.
OSCMessage one(const OscBytes& b) {
    auto r = OSCParser::parseMessage(b.b);
    EXPECT_TRUE(r.message) << r.dropReason.toStdString();
    return r.message.value_or(OSCMessage{});
}

OSCArgument S(const char* s) { return {QString::fromUtf8(s)}; }

TEST(OscMessage, ReadsEveryKindOfArgument) {
    const OSCMessage m = one(OscBytes::message("/vostrane/go", ",ihfdsSTFNI")
                                 .u32(uint32_t(-7))
                                 .u64(uint64_t(-5000000000LL))
                                 .f32(0.5f)
                                 .f64(0.25)
                                 .str("12")
                                 .str("sym"));
    EXPECT_EQ(m.address, QStringLiteral("/vostrane/go"));
    const std::vector<OSCArgument> want{{int32_t(-7)}, {int64_t(-5000000000LL)}, {0.5f}, {0.25}, S("12"), S("sym"),
                                        {true},        {false}};
    EXPECT_EQ(m.arguments, want);
    EXPECT_EQ(m.description(), QStringLiteral("/vostrane/go -7 -5000000000 0.5 0.25 \"12\" \"sym\" T F"));
}

TEST(OscMessage, SixtyFourBitIntegersKeepTheirValue) {
    // Big-endian halves 1 and 2 make 1 * 2^32 + 2 = 4294967298. A reader that kept only the low
    // half would give 2.
    const OSCMessage m = one(OscBytes::message("/x", ",h").raw({0, 0, 0, 1, 0, 0, 0, 2}));
    EXPECT_EQ(m.arguments, std::vector<OSCArgument>{{int64_t(0x100000002LL)}});
    // A double holds whole numbers up to 2^53 exactly, so plain equality is right here.
    EXPECT_EQ(m.arguments[0].number(), 4294967298.0);
}

// One bad argument loses the whole message: ",iiq" holds two good integers, yet nothing is kept.
// Types that are skipped still have to use up their bytes, or the arguments after them would be
// read from the wrong place. Tags without a comma count as no arguments, and the last string may
// lack its padding as long as its zero byte is there.
TEST(OscMessage, MalformedOnesAreDroppedOrKeptWhole) {
    struct Case {
        const char* what;
        OscBytes bytes;
        bool kept;
        size_t arguments;
    } cases[] = {
        {"address alone", OscBytes().str("/vostrane/go"), true, 0},
        {"type tags without comma", OscBytes().str("/a").str("if"), true, 0},
        {"no slash", OscBytes::message("vostrane/go", ","), false, 0},
        {"no zero byte", OscBytes().raw({'/', 'a', 'b'}), false, 0},
        {"empty", OscBytes(), false, 0},
        {"int short of bytes", OscBytes::message("/a", ",i").raw({0, 1}), false, 0},
        {"double short of bytes", OscBytes::message("/a", ",d").u32(1), false, 0},
        {"string without zero", OscBytes::message("/a", ",s").raw({'a', 'b', 'c', 'd'}), false, 0},
        {"string past the end", OscBytes::message("/a", ",is").u32(1), false, 0},
        {"unknown tag x", OscBytes::message("/a", ",ix").u32(1).u32(2), false, 0},
        {"unknown tag after good ones", OscBytes::message("/a", ",iiq").u32(1).u32(2), false, 0},
        {"last string without padding", OscBytes::message("/a", ",s").raw({'1', '2', 0}), true, 1},
        {"skipped blob, then int", OscBytes::message("/a", ",bi").u32(5).raw({1, 2, 3, 4, 5, 0, 0, 0}).u32(9), true, 1},
        {"blob larger than the message", OscBytes::message("/a", ",b").u32(0xfffffff0u).u32(0), false, 0},
        {"skipped char, colour, midi, time tag", OscBytes::message("/a", ",crmti").u32(1).u32(2).u32(3).u64(4).u32(5), true, 1},
        {"time tag short of bytes", OscBytes::message("/a", ",t").u32(0), false, 0},
        {"array markers", OscBytes::message("/a", ",[ii]").u32(1).u32(2), true, 2},
        {"nil and impulse read nothing", OscBytes::message("/a", ",NIT"), true, 1},
    };
    for (const auto& c : cases) {
        const auto r = OSCParser::parseMessage(c.bytes.b);
        EXPECT_EQ(r.message.has_value(), c.kept) << c.what;
        if (r.message)
            EXPECT_EQ(r.message->arguments.size(), c.arguments) << c.what;
        else
            EXPECT_FALSE(r.dropReason.isEmpty()) << c.what;
    }
    // The blob takes 4 bytes for its size and 8 for its 5 bytes of data, padded to a multiple of
    // four. Reading 9 shows that the skip ended exactly there.
    const OSCMessage skipped = one(OscBytes::message("/a", ",bi").u32(5).raw({1, 2, 3, 4, 5, 0, 0, 0}).u32(9));
    EXPECT_EQ(skipped.arguments[0], OSCArgument{int32_t(9)});
}

// A number that is infinite or not a number has no value and is no press. Text goes by another
// rule: it is a press unless it reads as zero, so "nan", "x" and "1e999", which is too large for a
// double, have no number but still press, while "0" does not.
TEST(OscMessage, NonFiniteNumbersAreNotNumbers) {
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        OSCArgument a;
        std::optional<double> number;
        bool press;  // as the first argument
    } cases[] = {
        {{nanF}, std::nullopt, false},
        {{inf}, std::nullopt, false},
        {{-inf}, std::nullopt, false},
        {S("nan"), std::nullopt, true},
        {S("inf"), std::nullopt, true},
        {S("-infinity"), std::nullopt, true},
        {S("1e999"), std::nullopt, true},
        {S("0.5"), 0.5, true},
        {S("0"), 0.0, false},
        {S("x"), std::nullopt, true},
        {{int32_t(1)}, 1.0, true},
        {{int32_t(0)}, 0.0, false},
        {{0.0f}, 0.0, false},
        {{true}, 1.0, true},
        {{false}, 0.0, false},
        {{int64_t(0)}, 0.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.number(), c.number) << c.a.text().toStdString();
        EXPECT_EQ((OSCMessage{"/a", {c.a}}.isPress()), c.press) << c.a.text().toStdString();
    }
    // A message without arguments is a press, as a plain button sends it.
    EXPECT_TRUE((OSCMessage{"/a", {}}.isPress()));
}

// Whatever was read before a bundle goes wrong is kept, and reading stops at the first size that
// can't be followed: zero, more than the bytes left, or cut short itself.
TEST(OscPacket, BundlesNestAndEndWhereTheirBytesDo) {
    const OscBytes go = OscBytes().str("/vostrane/go");
    const OscBytes stop = OscBytes().str("/vostrane/stop");
    auto addresses = [](const std::vector<OSCMessage>& ms) {
        std::vector<std::string> out;
        for (const auto& m : ms) out.push_back(m.address.toStdString());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(addresses(parse(OscBytes::bundle())), V{});
    // The bundle ends 3 bytes into its 8-byte time tag, so there is nothing to read.
    EXPECT_EQ(addresses(parse(OscBytes().str("#bundle").raw({0, 0, 0}))), V{});
    EXPECT_EQ(addresses(parse(OscBytes::bundle().element(OscBytes::bundle().element(go)))), V{"/vostrane/go"});
    // The zero size ends the bundle, so the stop after it is never reached, although it is well
    // formed.
    EXPECT_EQ(addresses(parse(OscBytes::bundle().element(go).u32(0).element(stop))), V{"/vostrane/go"});
    EXPECT_EQ(addresses(parse(OscBytes::bundle().element(go).u32(100).raw({1, 2, 3, 4}))), V{"/vostrane/go"});
    // A size near 2^32 must not wrap around to a small one.
    EXPECT_EQ(addresses(parse(OscBytes::bundle().element(go).u32(0xfffffffcu).raw({1, 2, 3, 4}))), V{"/vostrane/go"});
    EXPECT_EQ(addresses(parse(OscBytes::bundle().element(go).raw({0, 0}))), V{"/vostrane/go"});
    // A bad element is left out and the rest still read.
    EXPECT_EQ(addresses(parse(OscBytes::bundle().element(OscBytes().str("bad")).element(stop))), V{"/vostrane/stop"});
    // Messages come out in the order in which they stand in the packet.
    EXPECT_EQ(addresses(parse(OscBytes::bundle().element(go).element(stop))), (V{"/vostrane/go", "/vostrane/stop"}));
}

TEST(OscPacket, BundlesNestAtMostEightDeep) {
    auto nested = [](int depth) {
        // Wraps from the inside out, one bundle per step, so nested(1) is a message inside a
        // single bundle.
        OscBytes inner = OscBytes().str("/deep");
        for (int i = 0; i < depth; ++i) inner = OscBytes::bundle().element(inner);
        return inner;
    };
    EXPECT_EQ(parse(nested(8)).size(), 1u);
    // Past the limit the message is left out altogether, not handed up to the eighth level; 2000
    // levels give the same empty result.
    EXPECT_TRUE(parse(nested(9)).empty());
    EXPECT_TRUE(parse(nested(2000)).empty());
}

// The outermost bundle has depth 0 and its elements 1, so "/a" in the inner bundle is reported at
// 2. A bundle's end carries the same depth as its beginning.
TEST(OscPacket, WalkReportsTimeTagsAndWhyThingsWereDropped) {
    struct Record final : OSCParser::Visitor {
        std::vector<std::string> lines;
        void bundleBegin(uint64_t t, int d) override { lines.push_back("bundle " + std::to_string(t) + " @" + std::to_string(d)); }
        void bundleEnd(int d) override { lines.push_back("end @" + std::to_string(d)); }
        void message(OSCMessage&& m, int d) override { lines.push_back(m.description().toStdString() + " @" + std::to_string(d)); }
        void dropped(const QString& why, int d) override { lines.push_back("drop " + why.toStdString() + " @" + std::to_string(d)); }
    } r;
    OSCParser::walkPacket(OscBytes::bundle(7).element(OscBytes::bundle(9).element(OscBytes().str("/a"))).element(OscBytes::message("/b", ",ix").u32(1)).b, r);
    // The drop is reported in its place with its reason, and the outer bundle is still closed
    // after it.
    const std::vector<std::string> want{"bundle 7 @0", "bundle 9 @1", "/a @2", "end @1",
                                        "drop tipo di argomento non supportato: «x» @1", "end @0"};
    EXPECT_EQ(r.lines, want);
}

// Reads stored packets, so it needs no OSC tools on the machine. mixed.osc covers six types in one
// message.
TEST(OscPacket, ReadsWhatOscsendWrites) {
    struct Case {
        const char* file;
        const char* description;
    } cases[] = {
        {"go.osc", "/vostrane/go"},
        {"master.osc", "/vostrane/master 0.5"},
        {"cue_go.osc", "/vostrane/cue/go \"12\""},
        {"tbar.osc", "/vostrane/tbar 0.25"},
        {"mixed.osc", "/x 7 -5000000000 2.5 \"ciao\" T F"},
    };
    for (const auto& c : cases) {
        QFile f(QStringLiteral(ZEVOR_TEST_DATA "/") + QString::fromLatin1(c.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.file;
        const QByteArray data = f.readAll();
        // The parser is given a view into data's buffer, so data has to stay alive and unchanged
        // until the call returns.
        const auto ms = OSCParser::parsePacket({reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())});
        ASSERT_EQ(ms.size(), 1u) << c.file;
        EXPECT_EQ(ms[0].description(), QString::fromUtf8(c.description));
    }
}

}  // namespace
}  // namespace zevor
