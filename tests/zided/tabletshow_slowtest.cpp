// The Python tablet peer against the probe's real run with the control-room server and a show
// holding a prize board: show tablets run GO, stop and the standby; a board tablet plays a game;
// two show tablets get identical states in the same push; an idle show sends nothing.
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

#include <memory>

using namespace zevor::test;
using nlohmann::json;

namespace {

const char* kBoardID = "2D1C0B0A-0000-4000-8000-000000000002";

// Cue 1 and 3 generators, cue 2 a board with reveal on and its three boxes dealt in prize order.
QString quizShow() {
    QJsonArray prizes, boxes;
    for (int i = 1; i <= 3; ++i) {
        const QString id = QStringLiteral("0000000%1-0000-4000-8000-000000000000").arg(i);
        prizes.append(QJsonObject{{"id", id}, {"label", QString::number(i * 100) + QStringLiteral(" €")}});
        boxes.append(id);
    }
    const QJsonObject board{{"title", "Pacchi"}, {"prizes", prizes}, {"reveal", true}, {"columns", 3}, {"boxes", boxes}};
    QJsonArray cues;
    cues.append(QJsonObject{{"id", "2D1C0B0A-0000-4000-8000-000000000001"}, {"number", "1"}, {"name", "Apertura"},
                            {"kind", "generator"}});
    cues.append(QJsonObject{{"id", kBoardID}, {"number", "2"}, {"name", "Gioco"}, {"kind", "board"}, {"board", board}});
    cues.append(QJsonObject{{"id", "2D1C0B0A-0000-4000-8000-000000000003"}, {"number", "3"}, {"name", "Chiusura"},
                            {"kind", "generator"}});
    const QJsonObject show{{"format", "Vostrane"}, {"version", 1}, {"name", "Quiz"}, {"cues", cues}};
    return writeTempFile(QStringLiteral("zided-quiz.json"), QJsonDocument(show).toJson());
}

// The probe's real run with the server on and the window open, its script fed line by line.
struct ProbeRun {
    ProbeRun() {
        probe.start(probePath(), {"run", "--real", "--zided", "0", "--state", state.path(), quizShow(), "-"});
        // GO moves the standby on, as an operator running a show in order has it.
        send("set advanceInSeries true\nzided on\nzided pairing open\n");
        const QRegularExpression listening(QStringLiteral("zided: in ascolto 127\\.0\\.0\\.1:(\\d+)"));
        if (waitUntil([&] { return read().contains(listening); }, 60000))
            port = quint16(listening.match(out).captured(1).toUInt());
    }
    ~ProbeRun() {
        probe.closeWriteChannel();
        if (!probe.waitForFinished(30000)) probe.kill();
        probe.waitForFinished(10000);
    }
    const QString& read() { return out += QString::fromUtf8(probe.readAllStandardOutput()); }
    void send(const QByteArray& lines) { probe.write(lines); }

    // A tablet paired with the PIN the run prints, then linked and taking commands on its input.
    std::unique_ptr<PythonTablet> tablet(const QString& id) {
        const qsizetype from = read().size();
        auto t = std::make_unique<PythonTablet>(port, state.filePath(id + "-keys.json"), "interactive",
                                                QStringList{"--protocol", "zided", "--hello-first", "--device-id", id});
        const QRegularExpression pin(QStringLiteral("zided: pin (\\d{4}) «iPad del peer»"));
        if (!waitUntil([&] { return t->saw("need-pin") && read().mid(from).contains(pin); }, 60000)) return t;
        t->process.write(pin.match(out.mid(from)).captured(1).toUtf8() + "\n");
        waitUntil([&] { return t->saw("state"); }, 60000);
        return t;
    }

    QTemporaryDir state;
    QProcess probe;
    QString out;
    quint16 port = 0;
};

// The show part of a state; an empty object for other roles.
json showOf(const json& state) { return state.contains("show") ? state["show"] : json::object(); }

void command(PythonTablet& t, const json& c) { t.process.write(QByteArray::fromStdString(c.dump() + "\n")); }

// The newest state that `ok` accepts among those after the first `from`, waited for.
std::optional<json> stateWhere(PythonTablet& t, const std::function<bool(const json&)>& ok, size_t from = 0) {
    std::optional<json> found;
    waitUntil(
        [&] {
            const auto states = t.all("state");
            for (size_t i = states.size(); i > from; --i)
                if (ok(states[i - 1]["state"])) {
                    found = states[i - 1]["state"];
                    return true;
                }
            return t.process.state() == QProcess::NotRunning;
        },
        60000);
    return found;
}

}  // namespace

TEST(ZidedTabletShow, ShowTabletsRunTheShowAndIdleSendsNothing) {
    ProbeRun run;
    ASSERT_NE(run.port, 0) << run.out.toStdString();
    auto a = run.tablet("tab-a");
    auto b = run.tablet("tab-b");
    ASSERT_TRUE(a->saw("state") && b->saw("state")) << run.out.toStdString() << a->errors() << b->errors();
    EXPECT_EQ((*a->line("state"))["state"]["role"]["kind"], "waiting");

    run.send("zided role tab-a show\nzided role tab-b show\n");
    const auto isShow = [](const json& s) { return s["role"]["kind"] == "show"; };
    auto sa = stateWhere(*a, isShow);
    ASSERT_TRUE(sa) << a->errors();
    EXPECT_EQ((*sa)["showName"], "Quiz");
    EXPECT_EQ((*sa)["show"]["onAir"], json::array());
    ASSERT_TRUE(stateWhere(*b, isShow));

    // Standby to cue 1, then GO: the other tablet sees it too, the same state.
    const std::string first = "1 Apertura";
    for (int i = 0; i < 3; ++i) command(*a, {{"action", "previous"}});
    sa = stateWhere(*a, [&](const json& s) { return showOf(s).value("standby", "") == first; });
    ASSERT_TRUE(sa) << a->errors();
    command(*a, {{"action", "go"}});
    const auto playing = [&](const json& s) { return showOf(s).value("onAir", json()) == json::array({first}); };
    sa = stateWhere(*a, playing);
    auto sb = stateWhere(*b, playing);
    ASSERT_TRUE(sa && sb) << run.out.toStdString();
    EXPECT_EQ(*sa, *sb);
    EXPECT_EQ((*sa)["show"].value("standby", ""), "2 Gioco") << json(a->all("state")).dump();

    command(*b, {{"action", "next"}});
    command(*b, {{"action", "stop"}});
    sa = stateWhere(*a, [](const json& s) {
        return showOf(s).value("standby", "") == "3 Chiusura" && showOf(s).value("onAir", json()) == json::array();
    });
    ASSERT_TRUE(sa);
    EXPECT_EQ((*sa)["show"]["standby"], "3 Chiusura");

    // Nothing changes: nothing is sent, for 10 s of the run's real clock.
    ASSERT_TRUE(waitUntil([&] { return !b->all("state").empty() && b->all("state").back()["state"] == *sa; }, 60000));
    const size_t seenA = a->all("state").size(), seenB = b->all("state").size();
    run.send("advance 10\ndump\n");
    ASSERT_TRUE(waitUntil([&] { return run.read().contains("\"lastSent\""); }, 60000)) << run.out.toStdString();
    EXPECT_EQ(a->all("state").size(), seenA);
    EXPECT_EQ(b->all("state").size(), seenB);

    // The dump: both tablets listed with their roles, the last state sent equal on both links.
    const auto dumps = probeDumps(run.out);
    ASSERT_FALSE(dumps.empty());
    const json& z = dumps.back()["zided"];
    EXPECT_EQ(z["roles"]["tab-a"], json({{"kind", "show"}}));
    ASSERT_EQ(z["devices"].size(), 2u);
    EXPECT_TRUE(z["devices"][0]["connected"]);
    EXPECT_EQ(z["lastSent"]["tab-a"], z["lastSent"]["tab-b"]);
    EXPECT_EQ(z["lastSent"]["tab-a"], a->all("state").back()["state"]);
}

TEST(ZidedTabletShow, BoardTabletPlaysAGame) {
    ProbeRun run;
    ASSERT_NE(run.port, 0) << run.out.toStdString();
    auto t = run.tablet("tab-board");
    ASSERT_TRUE(t->saw("state")) << run.out.toStdString() << t->errors();

    run.send("zided role tab-board board 2\n");
    auto s = stateWhere(*t, [](const json& s) { return s.contains("board"); });
    ASSERT_TRUE(s) << t->errors();
    EXPECT_EQ((*s)["role"], json({{"kind", "board"}, {"cueID", kBoardID}}));
    EXPECT_EQ((*s)["board"]["title"], "Pacchi");
    EXPECT_FALSE((*s)["board"]["onAir"]);
    EXPECT_TRUE((*s)["board"]["assigned"]);
    ASSERT_EQ((*s)["board"]["boxes"].size(), 3u);

    struct Step {
        json command;
        std::function<bool(const json& board)> then;
    };
    const std::vector<Step> steps{
        {{{"action", "boardOnAir"}}, [](const json& b) { return b["onAir"] == true; }},
        {{{"action", "boardBox"}, {"number", 2}},
         [](const json& b) { return b.value("revealing", 0) == 2 && b["revealingLabel"] == "200 €" && b["canUndo"] == true; }},
        {{{"action", "boardConfirm"}},
         [](const json& b) { return !b.contains("revealing") && b["boxes"][1] == json({{"number", 2}, {"opened", true}, {"label", "200 €"}}); }},
        {{{"action", "boardUndo"}}, [](const json& b) { return b["boxes"][1]["opened"] == false && b["canUndo"] == false; }},
        {{{"action", "boardPrize"}, {"prizeID", "00000003-0000-4000-8000-000000000000"}},
         [](const json& b) { return b["prizes"][2]["eliminated"] == true; }},
        {{{"action", "boardOfferText"}, {"text", std::string(250, 'x')}},
         [](const json& b) { return b["offerText"] == std::string(200, 'x'); }},
        {{{"action", "boardOfferShow"}}, [](const json& b) { return b["offerState"] == "pending"; }},
        {{{"action", "boardOfferAccept"}}, [](const json& b) { return b["offerState"] == "accepted"; }},
        {{{"action", "boardOfferHide"}}, [](const json& b) { return b["offerState"] == "hidden"; }},
        {{{"action", "boardOffAir"}}, [](const json& b) { return b["onAir"] == false; }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command.dump());
        const size_t before = t->all("state").size();
        command(*t, step.command);
        const auto got =
            stateWhere(*t, [&](const json& s) { return s.contains("board") && step.then(s["board"]); }, before);
        ASSERT_TRUE(got) << t->errors() << (t->all("state").empty() ? "" : t->all("state").back().dump());
    }
    run.send("dump\n");
    ASSERT_TRUE(waitUntil([&] { return run.read().contains("\"lastSent\""); }, 60000));
    const auto dumps = probeDumps(run.out);
    ASSERT_FALSE(dumps.empty());
    EXPECT_EQ(dumps.back()["zided"]["devices"][0]["role"]["kind"], "board");

    // A number that names no cue fails the line, and the run with it.
    run.send("zided role tab-board board 99\n");
    ASSERT_TRUE(run.probe.waitForFinished(60000));
    EXPECT_EQ(run.probe.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(run.probe.readAllStandardError()).contains("nessun cue numero «99»"));
}
