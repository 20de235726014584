// `zevor-probe run --real --scan` driven through its standard input while it runs: the Python
// tablet pairs and streams, the save lands, a second run on the same folder is a relaunch; a
// kill -9 in the middle of a large save leaves the earlier file loadable; a directory at the
// file's path makes the write fail.
#include "PythonTablet.h"
#include "ScanRig.h"
#include "remote/Wait.h"
#include "scan/SavedScan.h"
#include "support/Probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zevor;
using zevor::test::PythonTablet;
using zevor::test::waitUntil;

namespace {

// A probe run on a state folder; lines go to its standard input as the test writes them.
struct LiveProbe {
    // start() returns at once and a failed start is not reported here; it shows in sees(), which
    // stops waiting when the process is not running. Standard error is kept apart so that only
    // standard output is searched and parsed for dumps.
    explicit LiveProbe(const QString& state) {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(test::probePath(), {"run", "--real", "--scan", "0", "--state", state, "new", "-"});
    }
    // A failed ASSERT leaves the test early with the probe still running; it is killed here so
    // that it is gone before the temporary folder is removed.
    ~LiveProbe() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    void say(const QByteArray& line) { process.write(line + "\n"); }
    QString output() {
        out += QString::fromUtf8(process.readAllStandardOutput());
        return out;
    }
    // Searches everything printed since the start, so a text that already appeared matches at
    // once. If the process ends the wait ends too, and the second look decides whether the text
    // came before the exit.
    bool sees(const QString& text, int ms = 60000) {
        return waitUntil([&] { return output().contains(text) || process.state() == QProcess::NotRunning; }, ms) &&
               output().contains(text);
    }
    // The last `dump` it printed, asked for now.
    nlohmann::json dump() {
        // Counted before asking, so that the wait ends on a new dump and not on one printed
        // earlier.
        const qsizetype before = test::probeDumps(output()).size();
        say("dump");
        std::vector<nlohmann::json> dumps;
        waitUntil([&] { return (dumps = test::probeDumps(output())).size() > size_t(before); });
        return dumps.empty() ? nlohmann::json() : dumps.back()["scan"];
    }
    // Closing standard input is what ends the run. Returns the exit code, or -1 after 60 seconds
    // without an exit; the output() call gathers what was printed last.
    int finish() {
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) return -1;
        output();
        return process.exitCode();
    }
    QProcess process;
    QString out;
};

// Takes the first match in the output, so it gives the port of the first opening; 0 means that no
// port was printed yet.
quint16 listeningPort(const QString& out) {
    const auto m = QRegularExpression(QStringLiteral("scan: in ascolto 127\\.0\\.0\\.1:(\\d+)")).match(out);
    return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
}

QString savedFile(const QString& state) { return state + QStringLiteral("/Scansioni/ultima.dorbelscan"); }

// Returns the path, or an empty one if the file could not be opened. The QFile closes as the
// function returns, so the bytes are written out before a probe is told to read them.
QString writePieces(const QString& path, const std::vector<scan::PacketRef>& pieces) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(scan::savedScanBytes(pieces));
    return path;
}

}  // namespace

TEST(ScanProbe, ALiveRunPairsAndSavesAndTheNextRunOnItsFolderIsARelaunch) {
    QTemporaryDir dir;
    const QString state = dir.filePath("stato");
    const QString tabletKeys = dir.filePath("tablet.json");
    QString serverID;
    {
        LiveProbe probe(state);
        probe.say("scan on");
        probe.say("scan pairing open");
        ASSERT_TRUE(probe.sees("scan: in ascolto 127.0.0.1:")) << probe.output().toStdString();
        const quint16 port = listeningPort(probe.output());
        ASSERT_NE(port, 0);
        PythonTablet tablet(port, tabletKeys, "hello,mesh,pose");
        ASSERT_TRUE(probe.sees("scan: pin ")) << probe.output().toStdString();
        const auto pin = QRegularExpression(QStringLiteral("scan: pin (\\d{4}) «[^»]*» 127\\.0\\.0\\.1\\n")).match(probe.output());
        ASSERT_TRUE(pin.hasMatch()) << probe.output().toStdString();
        // The probe and the tablet print independently; the PIN is typed only once both have got
        // that far.
        ASSERT_TRUE(waitUntil([&] { return tablet.saw("need-pin"); }, 60000)) << tablet.errors();
        tablet.process.write(pin.captured(1).toUtf8() + "\n");
        ASSERT_TRUE(probe.sees("scan: collegato «iPad»")) << probe.output().toStdString();
        EXPECT_TRUE(probe.output().contains("scan: pin ritirato"));
        ASSERT_TRUE(probe.sees("scan: salvato 1 pezzi")) << probe.output().toStdString();
        ASSERT_TRUE(probe.sees("scan: scollegato")) << probe.output().toStdString();
        const auto scan = probe.dump();
        ASSERT_TRUE(scan.is_object()) << probe.output().toStdString();
        EXPECT_EQ(scan["pieces"].size(), 1u);
        EXPECT_EQ(scan["pieces"][0]["indices"], 6);
        EXPECT_EQ(scan["triangleCount"], 2);
        EXPECT_EQ(scan["paired"], nlohmann::json::array({"tab-py"}));
        EXPECT_EQ(scan["savedFile"], true);
        EXPECT_EQ(scan["pairingOpen"], true);
        // Either store will do, so the test does not depend on a secret service running on the
        // machine.
        EXPECT_TRUE(scan["keyStore"] == "file" || scan["keyStore"] == "secretService") << scan.dump();
        serverID = QString::fromStdString(scan["serverID"].get<std::string>());
        // The key the tablet keeps never shows.
        QFile keys(tabletKeys);
        ASSERT_TRUE(keys.open(QIODevice::ReadOnly));
        const auto stored = nlohmann::json::parse(keys.readAll().toStdString());
        ASSERT_FALSE(stored.empty());
        // The output now includes a dump, so the key is looked for there as well as in the event
        // lines.
        EXPECT_FALSE(probe.output().contains(QString::fromStdString(stored.begin()->get<std::string>())));
        EXPECT_EQ(probe.finish(), 0) << probe.process.readAllStandardError().toStdString();
    }
    {
        // No command is sent before the port appears, so the listener can only open from what the
        // first run stored.
        LiveProbe probe(state);
        // "scanEnabled" kept; the listener opens after the saved scan is in.
        ASSERT_TRUE(probe.sees("scan: in ascolto 127.0.0.1:")) << probe.output().toStdString();
        const auto scan = probe.dump();
        ASSERT_TRUE(scan.is_object());
        EXPECT_EQ(scan["pieces"].size(), 1u);
        EXPECT_EQ(scan["pieces"][0]["revision"], 1);
        EXPECT_EQ(scan["revision"], 1);
        EXPECT_EQ(scan["serverID"], serverID.toStdString());
        EXPECT_EQ(scan["paired"], nlohmann::json::array({"tab-py"}));
        EXPECT_EQ(scan["pairingOpen"], false);
        // The tablet comes back with its key: no PIN, even with the window closed.
        PythonTablet tablet(listeningPort(probe.output()), tabletKeys, "mesh");
        ASSERT_TRUE(probe.sees("scan: collegato «iPad»")) << probe.output().toStdString();
        ASSERT_TRUE(probe.sees("scan: scollegato")) << probe.output().toStdString();  // after its piece
        // Checked after the tablet has left, when a PIN asked for during its visit would already
        // be in the output.
        EXPECT_FALSE(probe.output().contains("scan: pin "));
        EXPECT_EQ(probe.dump()["pieces"][0]["revision"], 2);
        probe.say("scan clear");
        ASSERT_TRUE(probe.sees("scan: file tolto")) << probe.output().toStdString();
        EXPECT_EQ(probe.finish(), 0);
    }
    EXPECT_FALSE(QFile::exists(savedFile(state)));
}

TEST(ScanProbe, AKillInTheMiddleOfALargeSaveLeavesTheEarlierFileLoadable) {
    QTemporaryDir dir;
    const QString state = dir.filePath("stato");
    const QString small = writePieces(dir.filePath("piccola.dorbelscan"), {test::piece(test::uuid(1), 3, 3)});
    std::vector<scan::PacketRef> large;
    // 1,200,000 triangles a piece, so that the save takes long enough to be caught while it is
    // still writing.
    for (int n = 1; n <= 6; ++n) large.push_back(test::piece(test::uuid(100 + n), 100000, 3600000));
    const QString big = writePieces(dir.filePath("grande.dorbelscan"), large);
    ASSERT_FALSE(small.isEmpty());
    ASSERT_FALSE(big.isEmpty());
    large.clear();

    LiveProbe probe(state);
    probe.say("scan replace " + small.toUtf8() + " Piccola");
    // The small scan must be on disk before the large one starts, or there would be no earlier
    // file to keep.
    ASSERT_TRUE(probe.sees("scan: salvato 1 pezzi")) << probe.output().toStdString();
    probe.say("scan replace " + big.toUtf8() + " Grande");
    // The write goes to a new (possibly unnamed) file in the folder: kill as soon as the probe
    // holds one open there.
    const QString folder = QFileInfo(savedFile(state)).absolutePath() + "/";
    // On Linux this folder holds one link for each file the process has open.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(probe.process.processId());
    bool writing = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            // An unnamed file's link points to a path that does not exist, and QDir lists such
            // broken links only with QDir::System.
            for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
                if (fd.symLinkTarget().startsWith(folder)) writing = true;
            // Also ends when the save is complete, so that a fast disk does not cost the full two
            // minutes.
            return writing || probe.output().contains("scan: salvato 6 pezzi");
        },
        120000));
    probe.process.kill();  // SIGKILL
    ASSERT_TRUE(probe.process.waitForFinished(30000));
    ASSERT_TRUE(writing) << "the save ended before it was seen";
    const QByteArray after = [&] {
        QFile f(savedFile(state));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // All six pieces mean that the new file took its place before the signal arrived, which leaves
    // nothing to check.
    if (scan::readSavedScan(after).size() == 6) GTEST_SKIP() << "the save ended before the kill landed";
    const auto loaded = test::runProbe({"scan", "file", savedFile(state)});
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
    EXPECT_TRUE(loaded.out.startsWith("pezzi 1\n")) << loaded.out.toStdString();
    // A relaunch on the folder brings the earlier scan back.
    LiveProbe again(state);
    // The saved scan is read on its pool after the start: ask until it is in.
    nlohmann::json scan;
    // Each round asks for a fresh dump, since one taken before the load is in shows no pieces.
    EXPECT_TRUE(waitUntil([&] { return (scan = again.dump()).is_object() && scan["pieces"].size() == 1; }, 60000))
        << scan.dump();
    EXPECT_EQ(again.finish(), 0);
}

TEST(ScanProbe, ADirectoryAtTheFilesPathMakesTheWriteFailAndKeepsTheStore) {
    QTemporaryDir dir;
    const QString state = dir.filePath("stato");
    const QString small = writePieces(dir.filePath("piccola.dorbelscan"), {test::piece(test::uuid(1), 3, 3)});
    // A directory that also has something in it can neither be replaced by a file nor removed as
    // an empty one.
    ASSERT_TRUE(QDir().mkpath(savedFile(state) + "/dentro"));
    LiveProbe probe(state);
    probe.say("scan replace " + small.toUtf8() + " Piccola");
    ASSERT_TRUE(probe.sees("scan: problema Non riesco a salvare la scansione: ")) << probe.output().toStdString();
    EXPECT_FALSE(probe.output().contains("scan: salvato"));
    const auto scan = probe.dump();
    ASSERT_TRUE(scan.is_object());
    EXPECT_EQ(scan["pieces"].size(), 1u);
    EXPECT_EQ(scan["sourceName"], "Piccola");
    EXPECT_EQ(probe.finish(), 0);
    EXPECT_TRUE(QFileInfo(savedFile(state)).isDir());
}
