// The pane in the probe's real run, with the Python tablet: the PIN the tablet must type is the
// one `zidedPane` shows, the paired tablet gets a row, a role picked there reaches the tablet, a
// board role on a cue that is no board of the show shows as "Tabellone non più nello show" until
// another entry is picked, and forgetting asks first (cancel keeps the link, "Dimentica" ends it).
#include "devicelink/PythonTablet.h"
#include "remote/Wait.h"
#include "support/Probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor::test;
using nlohmann::json;

namespace {

// Cue 1 a generator, cue 2 a board.
QString boardShow() {
    QJsonArray cues;
    cues.append(QJsonObject{{"id", "3D1C0B0A-0000-4000-8000-000000000001"}, {"number", "1"}, {"name", "Apertura"},
                            {"kind", "generator"}});
    cues.append(QJsonObject{{"id", "3D1C0B0A-0000-4000-8000-000000000002"}, {"number", "2"}, {"name", "Gioco"},
                            {"kind", "board"}, {"board", QJsonObject{{"title", "Pacchi"}}}});
    const QJsonObject show{{"format", "Vostrane"}, {"version", 1}, {"name", "Quiz"}, {"cues", cues}};
    return writeTempFile(QStringLiteral("zided-pane.json"), QJsonDocument(show).toJson());
}

struct PaneRun {
    PaneRun() {
        probe.start(probePath(), {"run", "--real", "--zided", "0", "--state", state.path(), boardShow(), "-"});
        send("zided pane open\nzided pane switch on\n");
        const QRegularExpression listening(QStringLiteral("zided: in ascolto 127\\.0\\.0\\.1:(\\d+)"));
        if (waitUntil([&] { return read().contains(listening); }, 60000))
            port = quint16(listening.match(out).captured(1).toUInt());
    }
    ~PaneRun() {
        probe.closeWriteChannel();
        if (!probe.waitForFinished(30000)) probe.kill();
        probe.waitForFinished(10000);
    }
    const QString& read() { return out += QString::fromUtf8(probe.readAllStandardOutput()); }
    void send(const QByteArray& lines) { probe.write(lines); }
    // The pane as a fresh dump shows it.
    json pane() {
        const size_t before = probeDumps(read()).size();
        send("dump\n");
        waitUntil([&] { return probeDumps(read()).size() > before; }, 60000);
        const auto dumps = probeDumps(out);
        return dumps.size() > before ? dumps.back()["zidedPane"] : json();
    }

    QTemporaryDir state;
    QProcess probe;
    QString out;
    quint16 port = 0;
};

}  // namespace

TEST(ZidedPaneTablet, PinRowsRolesAndForgettingInARealRun) {
    PaneRun run;
    ASSERT_NE(run.port, 0) << run.out.toStdString();
    PythonTablet tablet(run.port, run.state.filePath("keys.json"), "interactive",
                        {"--protocol", "zided", "--hello-first", "--device-id", "tab-a"});
    const QRegularExpression pinLine(QStringLiteral("zided: pin (\\d{4}) «iPad del peer»"));
    ASSERT_TRUE(waitUntil([&] { return tablet.saw("need-pin") && run.read().contains(pinLine); }, 60000))
        << run.out.toStdString() << tablet.errors();
    const QString pin = pinLine.match(run.out).captured(1);
    json pane = run.pane();
    QString spaced;
    for (QChar c : pin) spaced += (spaced.isEmpty() ? QString() : QStringLiteral(" ")) + c;
    EXPECT_EQ(pane["pin"], spaced.toStdString());
    EXPECT_NE(std::find(pane["texts"].begin(), pane["texts"].end(),
                        "«iPad del peer» chiede di collegarsi. Scrivi questo PIN su KIVO Zided:"),
              pane["texts"].end());
    tablet.process.write(pin.toUtf8() + "\n");
    ASSERT_TRUE(waitUntil([&] { return tablet.saw("state"); }, 60000)) << tablet.errors();

    pane = run.pane();
    EXPECT_TRUE(pane["pin"].is_null());
    ASSERT_EQ(pane["rows"].size(), 1u) << pane.dump();
    EXPECT_EQ(pane["rows"][0]["id"], "tab-a");
    EXPECT_EQ(pane["rows"][0]["status"], "Collegato");
    EXPECT_EQ(pane["rows"][0]["role"], "In attesa");
    EXPECT_EQ(pane["rows"][0]["entries"], json({"In attesa", "Comandi show (GO, Stop)", "---", "Tabellone 2 · Gioco"}));

    run.send("zided pane role tab-a \"Tabellone 2 · Gioco\"\n");
    ASSERT_TRUE(waitUntil([&] {
        const auto states = tablet.all("state");
        return !states.empty() && states.back()["state"]["role"]["kind"] == "board";
    }, 60000)) << tablet.errors();

    // Cue 1 is no board: the role is stored all the same and the picker says so.
    run.send("zided role tab-a board 1\n");
    pane = run.pane();
    EXPECT_EQ(pane["rows"][0]["role"], "Tabellone non più nello show");
    EXPECT_EQ(pane["rows"][0]["entries"].back(), "Tabellone non più nello show");
    run.send("zided pane role tab-a \"Comandi show (GO, Stop)\"\n");
    pane = run.pane();
    EXPECT_EQ(pane["rows"][0]["role"], "Comandi show (GO, Stop)");
    EXPECT_EQ(pane["rows"][0]["entries"].size(), 4u);
    ASSERT_TRUE(waitUntil([&] {
        const auto states = tablet.all("state");
        return !states.empty() && states.back()["state"]["role"]["kind"] == "show";
    }, 60000)) << tablet.errors();

    run.send("answer 0\nzided pane forget tab-a\n");
    pane = run.pane();
    EXPECT_EQ(pane["rows"].size(), 1u);
    run.send("answer 1\nzided pane forget tab-a\n");
    pane = run.pane();
    EXPECT_TRUE(pane["rows"].empty());
    EXPECT_TRUE(waitUntil([&] { return run.read().contains("zided: scollegato tab-a"); }, 60000));
    const auto dumps = probeDumps(run.out);
    ASSERT_FALSE(dumps.empty());
    const json& alerts = dumps.back()["alerts"];
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0]["title"], "Dimenticare «iPad del peer»?");
    EXPECT_EQ(alerts[0]["buttons"], json({"Annulla", "Dimentica"}));
}
