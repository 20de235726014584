// zevor-probe zided …: the link's frames, reader and records as a reviewer reads them.
#include "support/Probe.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::runProbe;

// The length counts the kind byte: state with three payload bytes gives 00000004, then 0d, then
// 616263. In the split read, the first frame has length 3 and ends inside the second chunk; the
// next has length 2 and the unknown kind 5, printed as ?5, and three bytes are left over. 00004001
// is 16385, one above the default limit, but with the higher limit it is just a length waiting for
// its frame.
TEST(ProbeZided, FrameAndReadShowTheWire) {
    struct Case {
        QStringList args;
        int exit;
        QString out;
    } cases[] = {
        {{"frame", "state", "616263"}, 0, "000000040d616263\n"},
        {{"frame", "200", ""}, 0, "00000001c8\n"},
        {{"frame", "nope", "00"}, 2, ""},
        {{"frame", "state", "abc"}, 2, ""},
        // One chunk per argument: a frame split over two chunks comes out once whole.
        {{"read", "00000003", "0d7b7d0000", "00020561", "000000"}, 0, "frame state 7b7d\nframe ?5 61\nresto 3\n"},
        {{"read", "00004001"}, 1, "badFrame 16385\n"},
        {{"read", "--limit", "2097152", "00004001"}, 0, "resto 4\n"},
        {{"read", "00000000ff"}, 1, "badFrame 0\n"},
    };
    for (const auto& c : cases) {
        const auto r = runProbe(QStringList{"zided"} + c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args.join(' ').toStdString();
        // Exit code 2 means the arguments were refused; for those cases only the code is checked.
        if (c.exit != 2) EXPECT_EQ(r.out, c.out) << c.args.join(' ').toStdString();
    }
}

// A good record comes back with unknown keys dropped and the UUID in upper case. A bad one exits
// with 1 and names the offending key on the same output.
TEST(ProbeZided, DecodeWritesCompactJsonOrSaysWhy) {
    struct Case {
        const char* record;
        QByteArray in;
        int exit;
        QString out;
    } cases[] = {
        {"role", R"({"cueID":"6f1e0c4a-1b2c-4d3e-8f90-a1b2c3d4e5f6","kind":"board","x":1})", 0,
         "{\"cueID\":\"6F1E0C4A-1B2C-4D3E-8F90-A1B2C3D4E5F6\",\"kind\":\"board\"}\n"},
        {"role", R"({"kind":"Board"})", 1, "messaggio non valido: «kind»: valore sconosciuto \"Board\"\n"},
        {"command", R"({"action":"boardBox","number":1.5})", 1,
         "messaggio non valido: «number»: atteso un numero intero, trovato 1.5\n"},
        {"hello", R"({"device":"iPad","model":null,"version":1})", 1, "messaggio non valido: «model»: manca\n"},
    };
    for (const auto& c : cases) {
        // The dash makes the probe take the record from its standard input, which is the second
        // argument here.
        const auto r = runProbe({"zided", "decode", c.record, "-"}, c.in);
        EXPECT_EQ(r.exitCode, c.exit) << c.in.toStdString();
        EXPECT_EQ(r.out, c.out) << c.in.toStdString();
    }
    // Both links must print the same labels; the test tablet in ZidedRig.h relies on this by using
    // the scan labels for its proofs.
    const auto labels = runProbe({"link", "labels", "zided"});
    EXPECT_EQ(labels.exitCode, 0);
    EXPECT_EQ(labels.out, runProbe({"link", "labels", "scan"}).out);
}

TEST(ProbeZided, RunOptionsAreChecked) {
    // One case for each way to fail: no --real, a port one above the 16-bit maximum of 65535, and
    // a port that is not a number. All three give the same message.
    const std::pair<QStringList, const char*> cases[] = {
        {{"run", "--zided", "0", "new", "-"}, "--zided vuole --real"},
        {{"run", "--real", "--zided", "65536", "new", "-"}, "--zided vuole --real"},
        {{"run", "--real", "--zided", "porta", "new", "-"}, "--zided vuole --real"},
    };
    for (const auto& [args, err] : cases) {
        const auto r = runProbe(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(err)) << r.err.toStdString();
    }
    // Without --zided a script has no server to drive.
    const auto r = runProbe({"run", "new", "-"}, "zided on\n");
    EXPECT_NE(r.exitCode, 0);
    // The two outputs are joined because the test does not fix which of them carries the message.
    EXPECT_TRUE((r.out + r.err).contains("«zided» vuole run --real --zided PORTA")) << (r.out + r.err).toStdString();
}

}  // namespace
}  // namespace zevor
