// zevor-probe osc decode and midi decode: the output reviewers read.
#include "support/Probe.h"

#include "OscBytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace zevor {
namespace {

using test::OscBytes;
using test::runProbe;

TEST(ProbeOscDecode, PrintsMessagesBundlesAndWhyAPacketIsDropped) {
    struct Case {
        const char* what;
        // The builder writes the type tags and the argument bytes separately, so a packet can
        // promise more than it holds, as in the "cut short" case.
        OscBytes packet;
        // 1 means that the whole packet was dropped. A bad element inside a bundle is listed as
        // "dropped" beside its valid neighbours, and the exit code stays 0.
        int exit;
        // Compared byte for byte, newline included. The float 0.1f must print as 0.1 and not with
        // the digits of its widened double, the int64 must keep a value beyond 32 bits, and NaN
        // becomes the string "nan" because JSON has no number for it.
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
        // "-" makes the probe read the packet from standard input, which the second argument
        // supplies.
        const auto r = runProbe({"osc", "decode", "-"}, c.packet.bytes());
        EXPECT_EQ(r.exitCode, c.exit) << c.what << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromUtf8(c.out)) << c.what;
    }
}

TEST(ProbeMidiDecode, PrintsEventsMscAndTimecode) {
    // The arguments form one byte stream, with or without spaces. 3E is a second note under
    // running status 90, and its velocity 00 comes from the next argument; a Note On with velocity
    // 0 is reported as noteOff.
    const auto r = runProbe({"midi", "decode", "90 3C 64 3E", "00", "F07F0502010231F7", "F0 7F 7F 01 01 61 02 03 04 F7", "F1 25"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // In the full frame the hour byte 61 holds two values: bits 5 and 6 give the rate 30, the low
    // five bits give hour 1. The quarter frame's 25 splits in the same way into piece 2 and value
    // 5.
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
    // Text that is not hexadecimal is an error in the arguments and exits with 2, unlike the 1 for
    // an OSC packet that cannot be decoded.
    const auto bad = runProbe({"midi", "decode", "9G"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("byte non valido: «9G»")));
}

TEST(ProbeGrabSettingsRemote, DrawsThePaneWithTheGivenSettingsAndTheShowAssignments) {
    QTemporaryDir dir;
    // The QFile is closed when the lambda returns, so the bytes are on disk before the probe opens
    // the path. EXPECT_TRUE is used because ASSERT_TRUE needs a function returning void.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // Keys 2 and 10 are chosen because their order differs as numbers and as text.
    const QString show = write("show.json", R"({"format":"Vostrane","version":1,"name":"remoto","cues":[{"kind":"blackout",)"
                                             R"("number":"1","name":"Buio","id":"00000000-0000-0000-0000-00000000000B"}],)"
                                             R"("midiMappings":{"board.2":{"kind":"note","channel":0,"number":38},)"
                                             R"("board.10":{"kind":"note","channel":0,"number":40}}})");
    // The host list holds nothing but a separator and blanks. It is shown as typed, yet it names
    // no host, so the open-network warning must still appear.
    const QString remote = write("remote.json", R"({"oscEnabled":true,"oscPort":9123,"oscAllowedHosts":" , ",)"
                                                 R"("mscEnabled":false,"mappings":{"go":{"kind":"note","channel":0,"number":60}},)"
                                                 R"("keys":{"go":{"keyCode":71,"characters":"g","modifiers":67108864}}})");
    const QString png = dir.filePath(QStringLiteral("remoto.png"));
    const auto r = runProbe({"grab", "settings-remote", show, "--remote", remote, "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Channels are stored from zero and shown from one: note 60 on channel 0 reads "C4·1". The
    // "go" row joins its MIDI mapping, its key and its OSC address, and the T-bar row has a dash
    // for each assignment it lacks.
    for (const char* line : {"Ricevi OSC (UDP): sì", "Porta: 9123", "Stato: Spento [pause.circle]", "Accetta solo da:  , ",
                             "MIDI Show Control (MSC): no", "GO | C4·1 | Ctrl+G | /vostrane/go",
                             "T-bar (fader/CC) | — | — | /vostrane/tbar", "Tabellone: tasto 10 | Nota E2 · ch 1",
                             "Messaggi ricevuti: Nessun messaggio"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\n" << r.out.toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("avviso: Rete aperta")); }));
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("Device ID MSC")); }))
        << "MSC off: no device id";
    // Rows follow the text order of the keys, so "board.10" comes before "board.2".
    EXPECT_LT(lines.indexOf(QStringLiteral("Tabellone: tasto 10 | Nota E2 · ch 1")),
              lines.indexOf(QStringLiteral("Tabellone: tasto 2 | Nota D2 · ch 1")));
    EXPECT_EQ(QImage(png).size(), QSize(960, 680));

    // The settings file exists but its JSON is cut short, which exits with 1 and a message. The
    // next call has valid files but gives --remote to the "list" grab, and exits with 2.
    const auto bad = runProbe({"grab", "settings-remote", show, "--remote", write("bad.json", "[1,2"), "--png", png});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("non leggibili"))) << bad.err.toStdString();
    EXPECT_EQ(runProbe({"grab", "list", show, "--remote", remote, "--png", png}).exitCode, 2);
}

}  // namespace
}  // namespace zevor
