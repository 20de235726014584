// zevor-probe link … and scan …: the reader, packets and proofs as a reviewer reads them.
#include "support/Probe.h"

#include "devicelink/Frames.h"
#include "devicelink/Pairing.h"
#include "devicelink/ScanProtocol.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zevor {
namespace {

using namespace devicelink;
using test::runProbe;

// Runs the zevor-probe command through runProbe and compares its exit code, output and error text
// with what the library itself builds. The link verbs list, build and sign frames; the scan verbs
// decode packets, poses, shots and saved scans, and run checks its options and script. Exit code 0
// is success, 1 means input that could not be used and 2 a command line that was refused. Inputs
// reach the probe as temporary files or, where the argument is "-", through standard input.
QByteArray lengthOnly(uint32_t n) {
    const char b[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(b, 4);
}

TEST(ProbeLink, FramesListsEachFrameAndWhatWaits) {
    // The listed sizes are payload only, without the kind byte. A partial frame at the end is no
    // error: the second mesh frame is 15 bytes, cut to 8, and those 8 are reported as waiting. A
    // bad length is one: after a good frame of 4 + 1 + 2 = 7 bytes it is reported at byte 7, and
    // the frames before it are still listed.
    struct Case {
        const char* what;
        QByteArray stream;
        QStringList extra;
        int exit;
        QString out, err;
    } cases[] = {
        {"frames and a partial one", frame(1, "abc") + frame(9, {}) + frame(2, QByteArray(10, 0)).left(8), {}, 0,
         "tipo 1 (hello), 3 byte\ntipo 9 (nessuno), 0 byte\nin attesa: 8 byte\n", ""},
        {"a bad length after a good frame", frame(15, "{}") + lengthOnly(0) + "\x01", {}, 1, "tipo 15 (authResult), 2 byte\n",
         "lunghezza 0 non valida al byte 7\n"},
        {"above the default limit", lengthOnly(16385), {}, 1, "", "lunghezza 16385 non valida al byte 0\n"},
        {"a raised limit", frame(2, QByteArray(20000, 0)), {"--limit", "16777216"}, 0, "tipo 2 (mesh), 20000 byte\n", ""},
    };
    for (const auto& c : cases) {
        const QString path = test::writeTempFile("frames.bin", c.stream);
        const auto r = runProbe(QStringList{"link", "frames"} + c.extra + QStringList{path});
        EXPECT_EQ(r.exitCode, c.exit) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        // Only the end of the error text is compared, so the probe may put something in front of
        // the message.
        EXPECT_TRUE(r.err.endsWith(c.err)) << c.what << ": " << r.err.toStdString();
        // The same stream through standard input must give the same listing as the file.
        const auto piped = runProbe(QStringList{"link", "frames"} + c.extra + QStringList{"-"}, c.stream);
        EXPECT_EQ(piped.out, c.out) << c.what;
    }
}

TEST(ProbeLink, BuildWritesOneFrame) {
    const auto r = runProbe({"link", "build", "pair", "-"}, R"({"deviceID":"d","pin":""})");
    EXPECT_EQ(r.exitCode, 0);
    // The kind can be given by name, and pair is 13. The output is turned back into bytes because
    // it holds a binary frame with NUL bytes in its length field.
    EXPECT_EQ(r.out.toLatin1(), frame(13, R"({"deviceID":"d","pin":""})"));
    // A kind can also be given as a number, and without a payload argument the frame has length 1.
    EXPECT_EQ(runProbe({"link", "build", "5"}).out.toLatin1(), frame(5, {}));
    EXPECT_EQ(runProbe({"link", "build", "nothing"}).exitCode, 2);
}

TEST(ProbeLink, ProofPinAndLabels) {
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const auto r = runProbe({"link", "proof", QString::fromLatin1(key.toBase64()), "zevor-tablet-client", "abc"});
    EXPECT_EQ(r.exitCode, 0);
    QProcess openssl;
    openssl.start("openssl", {"mac", "-digest", "SHA256", "-macopt", "hexkey:" + QString::fromLatin1(key.toHex()), "-binary", "HMAC"});
    ASSERT_TRUE(openssl.waitForStarted(30000));
    openssl.write("zevor-tablet-client:abc");
    openssl.closeWriteChannel();
    ASSERT_TRUE(openssl.waitForFinished(30000));
    // The probe takes the key as base64 and ends its answer with a newline; the signed text is
    // again label, colon, nonce.
    EXPECT_EQ(r.out, QString::fromLatin1(openssl.readAllStandardOutput().toBase64()) + "\n");
    // A key that is not base64 is bad input, so the code is 1, unlike the 2 for an unknown kind
    // name.
    EXPECT_EQ(runProbe({"link", "proof", "not*base64", "x", "y"}).exitCode, 1);

    const auto pins = runProbe({"link", "pin", "50"});
    EXPECT_EQ(pins.exitCode, 0);
    const QStringList lines = pins.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 50);
    for (const QString& l : lines) EXPECT_TRUE(QRegularExpression("^[0-9]{4}$").match(l).hasMatch()) << l.toStdString();

    EXPECT_EQ(runProbe({"link", "labels", "scan"}).out, "cliente: zevor-tablet-client\nserver: zevor-tablet-server\n");
}

TEST(ProbeScan, PacketPoseAndShot) {
    ScanMeshPacket packet;
    packet.id = QUuid("{6b29fc40-ca47-1067-b31d-00dd010662da}");
    // The matrix is stored column by column, so the translation 2, 3, 4 sits at positions 12 to
    // 14.
    packet.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    packet.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    packet.indices = {0, 1, 2};
    const QString path = test::writeTempFile("packet.bin", packet.encoded());
    QTemporaryDir dir;
    const QString out = dir.filePath("again.bin");
    // With --encode the probe writes the decoded packet out again. The copy must equal the
    // original byte for byte, which shows that decoding lost nothing.
    const auto r = runProbe({"scan", "packet", path, "--encode", out});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The id is printed in upper case without braces, and vertices and indices as counts rather
    // than contents.
    EXPECT_EQ(r.out,
              R"({"id":"6B29FC40-CA47-1067-B31D-00DD010662DA","indices":3,"transform":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,2.0,3.0,4.0,1.0],"vertices":3})"
              "\n");
    QFile again(out);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), packet.encoded());

    // One byte less than the packet needs. The expected 136 is still known, because it follows
    // from the counts inside the packet.
    const auto bad = runProbe({"scan", "packet", test::writeTempFile("short.bin", packet.encoded().chopped(1))});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains("pacchetto non valido: lunghezza 135 invece di 136")) << bad.err.toStdString();

    EXPECT_EQ(runProbe({"scan", "pose", test::writeTempFile("pose.bin", poseData(packet.transform))}).out,
              R"({"pose":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,2.0,3.0,4.0,1.0]})"
              "\n");
    // A pose is sixteen 4-byte floats, 64 bytes, so 63 must be refused.
    EXPECT_EQ(runProbe({"scan", "pose", test::writeTempFile("pose63.bin", QByteArray(63, 0))}).exitCode, 1);
    // The first four bytes are the id in little-endian order, 2a 00 00 00 being 42; the other four
    // are the image, of which only the size is printed.
    EXPECT_EQ(runProbe({"scan", "shot", test::writeTempFile("shot.bin", QByteArray::fromHex("2a000000ffd8ffd9"))}).out,
              R"({"id":42,"jpeg":4})"
              "\n");
    // Four bytes hold an id and no image, which is refused.
    EXPECT_EQ(runProbe({"scan", "shot", test::writeTempFile("shot4.bin", QByteArray(4, 0))}).exitCode, 1);
}

TEST(ProbeScan, SavedScanFileAndItsObjText) {
    ScanMeshPacket a;
    a.id = QUuid("{6b29fc40-ca47-1067-b31d-00dd010662da}");
    a.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    a.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.indices = {0, 1, 2};
    ScanMeshPacket b;
    b.id = QUuid("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}");
    b.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // This piece has one vertex and no triangles; it must still be listed and exported, only
    // without a face line.
    b.vertices = {{0.5f, 0, -2}};
    const QByteArray cut = frame(2, a.encoded()).left(40);  // a save cut short: what came before stays
    // A saved scan is a run of mesh frames, the same bytes as on the link. Piece b is written
    // after a, but the listing puts it first because pieces are ordered by id.
    const QString path = test::writeTempFile("ultima.dorbelscan", frame(2, a.encoded()) + frame(2, b.encoded()) + cut);
    const auto file = runProbe({"scan", "file", path});
    EXPECT_EQ(file.exitCode, 0) << file.err.toStdString();
    EXPECT_EQ(file.out, "pezzi 2\n"
                        "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 vertici 1 indici 0\n"
                        "6B29FC40-CA47-1067-B31D-00DD010662DA vertici 3 indici 3\n");
    const auto obj = runProbe({"scan", "obj", path});
    EXPECT_EQ(obj.exitCode, 0) << obj.err.toStdString();
    // Vertices are exported with the transform applied, so (1, 0, 0) moved by (2, 3, 4) becomes 3
    // 3 4. OBJ counts vertices from 1 across the whole file: the first piece uses number 1, so the
    // triangle 0 1 2 of the second becomes 2 3 4.
    EXPECT_EQ(obj.out.toStdString(), "# Scansione palco — KIVO Zevor\n"
                                     "o pezzo_1\n"
                                     "v 0.5 0.0 -2.0\n"
                                     "o pezzo_2\n"
                                     "v 2.0 3.0 4.0\n"
                                     "v 3.0 3.0 4.0\n"
                                     "v 2.0 4.0 4.0\n"
                                     "f 2 3 4\n");
    EXPECT_EQ(runProbe({"scan", "file", path + ".nessuno"}).exitCode, 1);
}

TEST(ProbeScan, RunScanOptionsAndVerbsRefuseWhatTheyCannotDo) {
    struct Case {
        QStringList args;
        QByteArray script;
        int exitCode;
        QString err;
    };
    const std::vector<Case> cases = {
        {{"run", "--scan", "0", "new", "-"}, "", 2, "--scan vuole --real"},
        {{"run", "--real", "--scan", "70000", "new", "-"}, "", 2, "--scan vuole --real"},
        {{"run", "--real", "--publish", "new", "-"}, "", 2, "--publish vale solo con --scan"},
        {{"run", "--state"}, "", 2, "--state vuole una cartella"},
        {{"run", "new", "-"}, "scan on\n", 1, "riga 1: «scan» vuole run --real --scan PORTA"},
        {{"run", "--real", "--scan", "0", "new", "-"}, "scan accendi\n", 1, "riga 1: «scan» vuole on, off"},
        {{"run", "--real", "--scan", "0", "new", "-"}, "# nulla\nscan replace /nessun/file Nome\n", 1,
         "riga 2: non riesco a leggere «/nessun/file»"},
    };
    for (const auto& c : cases) {
        const auto r = runProbe(c.args, c.script);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        // The cases look for part of the error text, so other output around it does not matter.
        EXPECT_TRUE(r.err.contains(c.err)) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
    }
}

}  // namespace
}  // namespace zevor
