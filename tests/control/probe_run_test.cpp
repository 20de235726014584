// zevor-probe run, end to end: a show file and a script of commands; the
// dump's onCommand record shows each command once, nested ones not at all.
#include "support/Probe.h"

#include "model/Json.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Cue 2 waits 1.5 seconds before starting, which the scripts' advances are measured against. The
// stored volume of 0.8 differs from the 0.5 set later, so the dump can tell the command took
// effect.
const char* kShow = R"({"format":"Vostrane","version":1,"name":"Gala","cues":[
  {"id":"00000000-0000-4000-8000-000000000001","number":"1","name":"Apertura","kind":"generator"},
  {"id":"00000000-0000-4000-8000-000000000002","number":"2","name":"Titolo","kind":"text","preWait":1.5},
  {"id":"00000000-0000-4000-8000-000000000003","number":"3","kind":"blackout"}
],"masterVolume":0.8})";

Json lastDump(const QString& out) {
    // Looks for the last brace that opens a line and skips the newline before it; with none found,
    // the whole output is taken as the dump. Everything after that brace is parsed, so dump has to
    // be the script's last instruction that prints.
    const qsizetype at = out.lastIndexOf(QStringLiteral("\n{"));
    return json::parse((at < 0 ? out : out.mid(at + 1)).toStdString());
}

}  // namespace

TEST(ProbeRun, EachCommandReachesOnCommandOnceAndTheShowFollows) {
    const QString show = writeTempFile(QStringLiteral("run/gala.json"), kShow);
    // Comment and blank lines are skipped. The number " 2 " still finds cue 2 despite its spaces.
    // A second standbyNumber is needed because GO leaves no cue in standby by default.
    const QString script = writeTempFile(QStringLiteral("run/script.txt"), R"(# GO on the first cue, then by number
{"action":"go"}
{"action":"standbyNumber","text":" 2 "}
{"action":"go"}
log
advance 1
{"action":"masterVolume","value":0.5}
{"action":"masterVideo","value":7}
{"action":"stopNumber","text":"1"}

{"action":"moveStandby","number":-1}
advance 0.5
dump
)");
    const auto r = runProbe({QStringLiteral("run"), show, script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[GO]  Cue 1 «Apertura» (generator)\n")));
    // The script's single log instruction comes before any advance, so this entry is written at
    // the GO itself, while cue 2 is still in its pre-wait.
    EXPECT_TRUE(r.out.contains(QStringLiteral("[GO]  Cue 2 «Titolo» (text)\n")));
    const Json d = lastDump(r.out);
    // Commands are recorded as given, not as applied: the text keeps its spaces and the video
    // value stays 7, though the master below ends at 1.
    EXPECT_EQ(d["onCommand"], json::parse(R"([
        {"action":"go"},
        {"action":"standbyNumber","text":" 2 "},
        {"action":"go"},
        {"action":"masterVolume","value":0.5},
        {"action":"masterVideo","value":7},
        {"action":"stopNumber","text":"1"},
        {"action":"moveStandby","number":-1}
    ])"));
    EXPECT_EQ(d["masters"], json::parse(R"({"video":1,"volume":0.5})"));
    EXPECT_EQ(d["show"], "Gala");
    EXPECT_EQ(d["dirty"], true);
    // The second GO left the standby empty, and a step of -1 from nothing lands on the last cue.
    // From cue 2 it would have given "1".
    EXPECT_EQ(d["standby"]["number"], "3");
    EXPECT_EQ(d["onAir"], json::parse(R"(["2"])"));  // started after its pre-wait
    // The advances of 1 and 0.5 add up to exactly the pre-wait of cue 2, so reaching the limit is
    // enough to start it.
    EXPECT_EQ(d["seconds"], 1.5);
    EXPECT_EQ(d["cues"][2]["id"], "00000000-0000-4000-8000-000000000003");
    EXPECT_EQ(d["workMode"], "program");
}

TEST(ProbeRun, ErrorsNameTheLine) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"dump\n\nsalta 3\n", "riga 3: istruzione sconosciuta «salta 3»"},
        {"# ok\n{\"action\":\"Go\"}\n", "riga 2: comando non valido: «action»: valore sconosciuto \"Go\""},
        {"{\"action\":\n", "riga 1: comando non valido"},
        {"advance -1\n", "riga 1: «advance» vuole un numero di secondi non negativo"},
        {"advance ora\n", "riga 1: «advance»"},
        {"set volume 3\n", "riga 1: «set» conosce"},
        {"set advanceInSeries sì\n", "riga 1: valore non valido per «advanceInSeries»: «sì»"},
    };
    for (const auto& k : cases) {
        // With "-" in place of a script path, the script is the text given as second argument.
        const auto r = runProbe({QStringLiteral("run"), QStringLiteral("new"), QStringLiteral("-")}, k.script);
        EXPECT_EQ(r.exitCode, 1) << k.script;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(k.error))) << r.err.toStdString();
    }
    const auto missing = runProbe({QStringLiteral("run"), QStringLiteral("/nonexistent/show.json"), QStringLiteral("-")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Impossibile aprire lo show: "))) << missing.err.toStdString();
    // Leaving out the script argument exits with 2, apart from the 1 used when a show or a script
    // fails.
    EXPECT_EQ(runProbe({QStringLiteral("run"), QStringLiteral("new")}).exitCode, 2);
}

TEST(ProbeRun, SwitchesThatAreNotCommandsAreSetButNotMirrored) {
    const QString show = writeTempFile(QStringLiteral("run/switches.json"), kShow);
    // With advanceInSeries on, taking cue 1 moves the standby to cue 2 instead of emptying it. No
    // advance follows, so cue 1 has to be on air at once.
    const auto r = runProbe({QStringLiteral("run"), show, QStringLiteral("-")},
                            "set advanceInSeries true\nset quickDuration 0\nset workMode live\n"
                            "{\"action\":\"take\",\"transition\":\"crossfade\"}\ndump\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const Json d = lastDump(r.out);
    EXPECT_EQ(d["standby"]["number"], "2");
    EXPECT_EQ(d["workMode"], "live");
    EXPECT_EQ(d["onCommand"], json::parse(R"([{"action":"take","transition":"crossfade"}])"));
    EXPECT_EQ(d["onAir"], json::parse(R"(["1"])"));
}

TEST(ProbeRun, AnEmptyShowStartsWithNoStandbyAndGoBeeps) {
    const auto r = runProbe({QStringLiteral("run"), QStringLiteral("-"), QStringLiteral("-")},
                            "{\"action\":\"go\"}\n{\"action\":\"tbarBegin\"}\nlog\ndump\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const Json d = lastDump(r.out);
    // Two commands but one beep in all, as only the GO is expected to sound it.
    EXPECT_EQ(d["beeps"], 1);
    EXPECT_EQ(d["cues"], Json::array());
    EXPECT_EQ(d["standby"], nullptr);
    // Both commands are recorded even though an empty show gives them nothing to act on.
    EXPECT_EQ(d["onCommand"].size(), 2u);
}

TEST(ProbeRun, StopAllEndsATBarMoveSoTheNextOneCanBegin) {
    const QString show = writeTempFile(QStringLiteral("run/tbar.json"), kShow);
    // A T-bar move needs a cue in standby, hence standbyNumber before tbarBegin. The second
    // tbarBegin has no new standbyNumber: it relies on cue 2 having stayed in standby through
    // stopAll and the stray tbarEnd.
    const QString script = writeTempFile(QStringLiteral("run/tbar.txt"), R"({"action":"go"}
{"action":"standbyNumber","text":"2"}
{"action":"tbarBegin"}
{"action":"tbarMove","value":0.8}
{"action":"stopAll"}
dump
{"action":"tbarEnd"}
dump
{"action":"tbarBegin"}
{"action":"tbarMove","value":0.9}
{"action":"tbarEnd"}
advance 1
dump
)");
    const auto r = runProbe({QStringLiteral("run"), show, script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each dump is one object starting a line; nothing else is printed here.
    QStringList dumps = r.out.split(QStringLiteral("\n{"));
    // Splitting removes the separator, so the second and third pieces lose their opening brace
    // while the first keeps its own.
    ASSERT_EQ(dumps.size(), 3) << r.out.toStdString();
    ASSERT_TRUE(dumps[0].startsWith(QLatin1Char('{')));
    const Json stopped = json::parse(dumps[0].toStdString());
    // The move had reached 0.8 when stopAll came; it must be discarded, not completed, so neither
    // cue 1 nor cue 2 is on air.
    EXPECT_EQ(stopped["engine"]["manual"], nullptr);
    EXPECT_EQ(stopped["onAir"], Json::array());
    // A release after the panic is no take: the standby stays where it was.
    const Json released = json::parse(("{" + dumps[1]).toStdString());
    EXPECT_EQ(released["standby"]["number"], "2");
    EXPECT_EQ(released["onAir"], Json::array());
    // The operator can start again at once.
    const Json again = lastDump(r.out);
    // Released at 0.9, the new move completes within the one-second advance and leaves cue 2 alone
    // on air.
    EXPECT_EQ(again["onAir"], json::parse(R"(["2"])"));
    EXPECT_EQ(again["engine"]["lastError"], nullptr);
}
