// Pairing through the scan window: `run --real --scan` with the window open (opening it opens
// pairing), the Python tablet asks, the window shows the PIN with the tablet's address, the PIN
// typed on the tablet connects it, its mesh arrives; then "Dimentica gli iPad abbinati" is there at
// once (the key ring's change) and is gone as soon as it was clicked.
#include "devicelink/PythonTablet.h"
#include "remote/Wait.h"
#include "support/Probe.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using nlohmann::json;
using zevor::test::PythonTablet;
using zevor::test::waitUntil;

namespace {

// Runs a whole pairing between a live probe process and a Python tablet, joined only by their
// pipes. `LiveProbe` writes commands to the probe's input and gathers its output in `out`, which
// the waiting methods search again on each poll. The test takes the port from that output to start
// the tablet, then carries the PIN from the probe to the tablet's input. Each step waits for the
// text that proves the one before, because the two processes run at their own pace.
struct LiveProbe {
    explicit LiveProbe(const QString& state) {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(test::probePath(), {"run", "--real", "--scan", "0", "--state", state, "new", "-"});
    }
    // A failed ASSERT leaves the test at once with the probe still running, so it is killed here
    // and given up to 10 s to end.
    ~LiveProbe() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    void say(const QByteArray& line) { process.write(line + "\n"); }
    QString output() {
        // Reading drains the pipe, so the text is kept in `out`; searches then also find lines
        // printed before the call.
        out += QString::fromUtf8(process.readAllStandardOutput());
        return out;
    }
    bool sees(const QString& text, int ms = 60000) {
        // Stops early if the probe exits, since nothing more will come; the second `contains` then
        // tells a find from an exit or a timeout.
        return waitUntil([&] { return output().contains(text) || process.state() == QProcess::NotRunning; }, ms) &&
               output().contains(text);
    }
    json window() {
        // Counting the dumps first makes sure the one returned answers this request and is not an
        // older one; without an answer the result is null.
        const size_t before = test::probeDumps(output()).size();
        say("dump");
        std::vector<json> dumps;
        waitUntil([&] { return (dumps = test::probeDumps(output())).size() > before; });
        return dumps.size() > before ? dumps.back()["scanWindow"] : json();
    }
    // The window's lines once one of them is `line` (60 s at most).
    json waitForLine(const std::string& line) {
        json w;
        waitUntil(
            [&] {
                // Each poll asks for a new dump. On a timeout the last one is still returned, so
                // callers check it again with `has` and can print it.
                w = window();
                for (const auto& l : w.value("lines", json::array()))
                    if (l == line) return true;
                return false;
            },
            60000);
        return w;
    }
    QProcess process;
    QString out;
};

bool has(const json& w, const std::string& line) {
    for (const auto& l : w.value("lines", json::array()))
        if (l == line) return true;
    return false;
}

}  // namespace

TEST(ScanWindowPairing, TheWindowShowsThePinAndForgetsTheTablet) {
    // Declared first so that it is destroyed last, after the two processes that were given paths
    // inside it.
    QTemporaryDir dir;
    LiveProbe probe(dir.filePath("stato"));
    probe.say("scan on");
    probe.say("scanwindow open");
    ASSERT_TRUE(probe.sees("scan: in ascolto 127.0.0.1:")) << probe.output().toStdString();
    const auto port = QRegularExpression("scan: in ascolto 127\\.0\\.0\\.1:(\\d+)").match(probe.output()).captured(1);
    PythonTablet tablet(quint16(port.toUInt()), dir.filePath("tablet.json"), "hello,mesh,wait-close");
    ASSERT_TRUE(probe.sees("scan: pin ")) << probe.output().toStdString();
    // One group per digit lets the PIN be built in both forms: 4821 is "4 8 2 1" in the window and
    // "4821" as typed.
    const auto pin = QRegularExpression("scan: pin (\\d)(\\d)(\\d)(\\d) ").match(probe.output());
    ASSERT_TRUE(pin.hasMatch());
    const std::string spaced = QStringLiteral("testo: %1 %2 %3 %4")
                                   .arg(pin.captured(1), pin.captured(2), pin.captured(3), pin.captured(4))
                                   .toStdString();
    json w = probe.waitForLine(spaced);
    ASSERT_TRUE(has(w, spaced)) << w.dump(1);
    bool asked = false;
    for (const auto& l : w["lines"])
        asked = asked || QString::fromStdString(l.get<std::string>())
                             .endsWith("» (127.0.0.1) chiede di collegarsi. Scrivi questo PIN su KIVO Scan:");
    EXPECT_TRUE(asked) << w.dump(1);
    EXPECT_EQ(w["calls"][0], "setPairingWindowOpen sì");

    // The PIN is written only once the tablet has asked for it.
    ASSERT_TRUE(waitUntil([&] { return tablet.saw("need-pin"); }, 60000)) << tablet.errors();
    tablet.process.write((pin.captured(1) + pin.captured(2) + pin.captured(3) + pin.captured(4)).toUtf8() + "\n");
    ASSERT_TRUE(probe.sees("scan: collegato «iPad»")) << probe.output().toStdString();
    w = probe.waitForLine("campo: Pezzi = 1");
    ASSERT_TRUE(has(w, "campo: Pezzi = 1")) << w.dump(1);
    EXPECT_TRUE(has(w, "testo: Collegato: iPad")) << w.dump(1);
    w = probe.waitForLine("pulsante: Dimentica gli iPad abbinati");
    ASSERT_TRUE(has(w, "pulsante: Dimentica gli iPad abbinati")) << w.dump(1);

    probe.say("scanwindow click Dimentica gli iPad abbinati");
    // A single dump with no polling: waiting here would hide a button that goes away late.
    w = probe.window();
    EXPECT_FALSE(has(w, "pulsante: Dimentica gli iPad abbinati")) << w.dump(1);
    EXPECT_EQ(w["calls"].back(), "forgetPairedDevices");
    // End of input lets the run finish by itself, so its exit code can be checked.
    probe.process.closeWriteChannel();
    EXPECT_TRUE(probe.process.waitForFinished(60000));
    EXPECT_EQ(probe.process.exitCode(), 0) << probe.process.readAllStandardError().toStdString();
}
