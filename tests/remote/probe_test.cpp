// zevor-probe osc decode and midi decode: the output reviewers read.
#include "support/Probe.h"

#include "OscBytes.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::OscBytes;
using test::runProbe;

TEST(ProbeOscDecode, PrintsMessagesBundlesAndWhyAPacketIsDropped) {
    struct Case {
        const char* what;
        OscBytes packet;
        int exit;
        const char* out;
    } cases[] = {
        {"message", OscBytes::message("/vostrane/master", ",fhs").f32(0.1f).u64(uint64_t(-5000000000LL)).str("12"), 0,
         R"({"address":"/vostrane/master","arguments":[{"type":"float","value":0.1},{"type":"int64","value":-5000000000},{"type":"string","value":"12"}]})"
         "\n"},
        {"nested bundle with a dropped element",
         OscBytes::bundle(5).element(OscBytes::bundle(6).element(OscBytes().str("/vostrane/go"))).element(OscBytes().str("x")), 0,
         R"({"bundle":{"elements":[{"bundle":{"elements":[{"address":"/vostrane/go","arguments":[]}],"timeTag":6}},{"dropped":"l'indirizzo non comincia con «/»"}],"timeTag":5}})"
         "\n"},
        {"not a number", OscBytes::message("/a", ",d").f64(std::numeric_limits<double>::quiet_NaN()), 0,
         R"({"address":"/a","arguments":[{"type":"double","value":"nan"}]})"
         "\n"},
        {"unknown tag", OscBytes::message("/a", ",ix").u32(1), 1, "scartato: tipo di argomento non supportato: «x»\n"},
        {"cut short", OscBytes::message("/a", ",i").raw({0, 1}), 1, "scartato: argomento oltre la fine del messaggio\n"},
    };
    for (const auto& c : cases) {
        const auto r = runProbe({"osc", "decode", "-"}, c.packet.bytes());
        EXPECT_EQ(r.exitCode, c.exit) << c.what << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromUtf8(c.out)) << c.what;
    }
}

TEST(ProbeMidiDecode, PrintsEventsMscAndTimecode) {
    const auto r = runProbe({"midi", "decode", "90 3C 64 3E", "00", "F07F0502010231F7", "F0 7F 7F 01 01 61 02 03 04 F7", "F1 25"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              QStringLiteral(
                  R"({"channel":0,"event":"noteOn","note":60,"text":"Note On C4 vel 100 · ch 1","velocity":100})"
                  "\n"
                  R"({"channel":0,"event":"noteOff","note":62,"text":"Note Off D4 · ch 1"})"
                  "\n"
                  R"({"bytes":"F0 7F 05 02 01 02 31 F7","event":"sysex","msc":{"command":2,"cue":"1","device":5,"name":"STOP"},"text":"SysEx F0 7F 05 02 01 02 31 F7"})"
                  "\n"
                  R"({"bytes":"F0 7F 7F 01 01 61 02 03 04 F7","event":"sysex","mtcFullFrame":{"frames":4,"hours":1,"minutes":2,"rate":"30","seconds":3},"text":"SysEx F0 7F 7F 01 01 61 02 03 04 F7"})"
                  "\n"
                  R"({"data":37,"event":"quarterFrame","piece":2,"text":"MTC quarter frame 25","value":5})"
                  "\n"));
    const auto bad = runProbe({"midi", "decode", "9G"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("byte non valido: «9G»")));
}

}  // namespace
}  // namespace zevor
