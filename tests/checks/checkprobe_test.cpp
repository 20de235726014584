// The pre-show check through the probe: `report --script` writes the report whose check section
// is compared line for line, and a run reads the two panes back from `dump`.
#include "support/Probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor::test;

namespace {

// The lines of the report's section "CONTROLLO DELLO SHOW", up to the next empty line.
QStringList checkSection(const QString& reportPath) {
    QFile f(reportPath);
    // An unreadable file gives one placeholder line, so a failed comparison tells a missing report
    // apart from a report whose section is missing, which gives an empty list.
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("(nessun resoconto)")};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // indexOf matches a whole line, not a part of one. When the heading is absent it returns -1,
    // and the test for at >= 0 below then keeps the loop from collecting lines from the top of the
    // file.
    const auto at = lines.indexOf(QStringLiteral("CONTROLLO DELLO SHOW"));
    QStringList out;
    for (qsizetype i = at + 1; at >= 0 && i < lines.size() && !lines[i].isEmpty(); ++i) out << lines[i];
    return out;
}

// Builds the show with dir in place of each %1; arg() replaces all places with the same number in
// one call. The path goes in as it is, so it must need no JSON escaping. The cues are chosen to
// set off the check: manca.mp4 is not created by the test, number 2 occurs twice, and the prize
// "Auto" has the folder itself as its sound while "Bici" has suono.wav in it.
QByteArray showWith(const QString& dir) {
    return QStringLiteral(R"({"format": "Vostrane", "version": 1, "name": "Prova",
  "layout": {"canvasWidth": 1920.0, "canvasHeight": 1080.0, "screens": []},
  "outputs": [{"id": "00000000-0000-4000-8000-000000000021", "name": "Palco"}],
  "cues": [
    {"number": "1", "name": "Apertura", "kind": "video", "filePath": "%1/manca.mp4"},
    {"number": "2", "name": "Ospite", "kind": "live", "liveSourceID": "cam2"},
    {"number": "2", "name": "Regia", "kind": "live", "liveSourceID": "cam1"},
    {"number": "3", "name": "Quiz", "kind": "board",
     "board": {"prizes": [{"id": "00000000-0000-4000-8000-0000000000a1", "label": "Auto", "soundPath": "%1"}, {"id": "00000000-0000-4000-8000-0000000000a2", "label": "Bici", "soundPath": "%1/suono.wav"}]}}
  ]})")
        .arg(dir)
        .toUtf8();
}

}  // namespace

TEST(CheckProbe, ReportWritesTheCheckOfTheScriptedWorld) {
    QTemporaryDir dir;
    // This file makes the sound of "Bici" exist, which is why the expected list below has a line
    // for "Auto" and none for "Bici".
    QFile sound(dir.filePath(QStringLiteral("suono.wav")));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.write("RIFF");
    // Closing flushes the buffered bytes, so the probe finds the file complete on disk.
    sound.close();
    QFile show(dir.filePath(QStringLiteral("show.json")));
    ASSERT_TRUE(show.open(QIODevice::WriteOnly));
    show.write(showWith(dir.path()));
    show.close();
    // The world has cam1 but not cam2: the cue "Regia" on cam1 therefore gets no line, and
    // "Ospite" on cam2 gets a warning. The last command lights the test signal that the third
    // expected line reports.
    const QString script = writeTempFile(QStringLiteral("world.txt"), R"(devices live cam1 "Camera 1"
devices outputs usb "Scheda USB"
testsignal bars
)");
    const QString folder = dir.filePath(QStringLiteral("resoconti"));
    QDir().mkpath(folder);
    const auto r = runProbe({"report", show.fileName(), folder, "--script", script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The path of the report is the last line the probe prints. Without trimmed() the final
    // newline would make last() an empty string.
    const QString path = r.out.trimmed().split(QLatin1Char('\n')).last();
    // Comparing whole lists fixes the order and the number of lines as well as their text: three
    // of [PROBLEMA] first, then four of [ATTENZIONE]. An additional finding would fail here too.
    EXPECT_EQ(checkSection(path),
              (QStringList{
                  QStringLiteral("[PROBLEMA] Cue 1 «Apertura»: file mancante — ") + dir.path() + QStringLiteral("/manca.mp4"),
                  QStringLiteral("[PROBLEMA] Uscita «Palco»: display non collegato — Nessun display scelto: finché non torna, l'uscita resta in finestra."),
                  QStringLiteral("[PROBLEMA] Segnale di prova acceso — Le uscite mostrano il pattern di test invece dello show."),
                  QStringLiteral("[ATTENZIONE] Numero 2 usato 2 volte — I comandi «cue 2» da MIDI, OSC o iPad non sanno quale scegliere. Usa «Rinumera»."),
                  QStringLiteral("[ATTENZIONE] Cue 2 «Ospite»: ingresso non collegato — La telecamera o la scheda di acquisizione non è disponibile ora."),
                  QStringLiteral("[ATTENZIONE] Cue 3 «Quiz»: suono del premio «Auto» mancante — ") + dir.path(),
                  QStringLiteral("[ATTENZIONE] Uscite spente — Il pubblico non vede nulla finché non accendi l'uscita."),
              }));
}

TEST(CheckProbe, RunReadsBothPanesFromDump) {
    // Each dump catches one stage: the check of the new show, the check again after a cue was
    // added, the log filtered to warnings and errors, and the log pane after a report was made.
    const QString script = writeTempFile(QStringLiteral("panes.txt"), R"(ui open tests
ui click "Controllo show"
dump
add blackout
ui click "Controlla di nuovo"
dump
ui click "Diagnostica"
ui click "Solo avvisi ed errori"
dump
ui click "Crea resoconto"
dump
)");
    const auto r = runProbe({"run", "new", script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    // Has to stop the test on failure, because dumps[0] to dumps[3] are read below.
    ASSERT_EQ(dumps.size(), 4u) << r.out.toStdString();
    // Picks the state of the window with id "tests" out of one dump, or a null value when that
    // window is not in the list.
    auto window = [](const nlohmann::json& d) {
        for (const auto& w : d["ui"]["windows"])
            if (w["id"] == "tests") return w["state"];
        return nlohmann::json();
    };
    // A new show: empty, its one output on no display, the outputs off.
    const auto first = window(dumps[0]);
    // The whole object is compared, so a key besides text and colour would fail as well.
    EXPECT_EQ(first["summary"], (nlohmann::json{{"text", "1 da sistemare prima dello show"}, {"colour", "rosso"}}));
    EXPECT_EQ(first["issues"][0]["severity"], "errore");
    EXPECT_EQ(first["issues"][0]["arrow"], false);
    // rfind with position 0 can match only at the start of the string, so this tests the prefix
    // and leaves the time after it open.
    EXPECT_TRUE(first["checkedAt"].get<std::string>().rfind("Controllato alle ", 0) == 0);
    bool emptyShow = false;
    // The issue may stand at any place in the list; its position is not part of the test.
    for (const auto& i : first["issues"]) emptyShow = emptyShow || i["title"] == "Lo show è vuoto";
    EXPECT_TRUE(emptyShow) << first.dump();
    const auto second = window(dumps[1]);
    // The blackout cue was added before "Controlla di nuovo" was clicked, so the repeated check
    // must have dropped this issue.
    for (const auto& i : second["issues"]) EXPECT_NE(i["title"], "Lo show è vuoto");
    const auto log = window(dumps[2]);
    EXPECT_EQ(log["tab"], "diagnostics");
    EXPECT_EQ(log["log"], nlohmann::json::array());
    EXPECT_EQ(log["empty"], "Nessun avviso o errore.");
    // Before "Crea resoconto" is clicked the key is there with a null value; afterwards it holds a
    // string, and get<std::string>() below would throw on null.
    EXPECT_EQ(log["report"], nullptr);
    const auto report = window(dumps[3])["report"].get<std::string>();
    EXPECT_EQ(report.rfind("Resoconto pronto: KIVO Zevor diagnostica ", 0), 0u) << report;
}

// A stand-in file manager on a private session bus records the ShowItems call of "Mostra nella
// cartella" with the report's URI.
TEST(CheckProbe, RevealSendsTheReportToTheFileManagerOnTheBus) {
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("shown.txt"));
    const QString script = writeTempFile(QStringLiteral("reveal.txt"), R"(ui open tests
ui click "Diagnostica"
ui click "Crea resoconto"
ui click "Mostra nella cartella"
dump
)");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is kept; the offscreen platform lets the probe open its windows
    // without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    // The bus lives as long as the command after "--". That command is the Python script, which
    // gets the record file first and then the probe's own command line.
    p.start(QStringLiteral("dbus-run-session"),
            {QStringLiteral("--"), QStringLiteral("/usr/bin/python3"),
             QStringLiteral(ZEVOR_SOURCE_DIR "/tests/mapping/data/file_manager.py"), record, probePath(),
             QStringLiteral("run"), QStringLiteral("new"), script});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // dbus-run-session hands on the exit status of the command it ran.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString() << out.toStdString();
    const auto dumps = probeDumps(out);
    ASSERT_EQ(dumps.size(), 1u) << out.toStdString();
    // Stays empty when no window has the id "tests", and the prefix assertion below then fails.
    std::string line;
    for (const auto& w : dumps[0]["ui"]["windows"])
        if (w["id"] == "tests") line = w["state"]["report"].get<std::string>();
    const std::string prefix = "Resoconto pronto: ";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // Cuts the sentence after the file name: "a.txt. More" becomes "a" at the first ".txt.", and
    // the ending is put back to give "a.txt".
    const QString name = QString::fromStdString(line.substr(prefix.size())).section(QStringLiteral(".txt."), 0, 0) + QStringLiteral(".txt");
    QFile r(record);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    const QStringList uris = QString::fromUtf8(r.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One non-empty line means one URI was recorded; the empty part after a final newline is
    // skipped.
    ASSERT_EQ(uris.size(), 1);
    const QUrl uri(uris[0]);
    EXPECT_TRUE(uri.isLocalFile());
    // The run's log folder (and the report in it) went with the run.
    EXPECT_EQ(QFileInfo(uri.toLocalFile()).fileName(), name);
}
