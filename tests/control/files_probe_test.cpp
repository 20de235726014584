// zevor-probe end to end: a show opened by `run` and written by `save` reads
// back equal under `canon`; `report` writes a support report.
#include "support/Probe.h"

#include "model/Json.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

TEST(ProbeFiles, FixtureOpenedAndSavedReadsBackEqual) {
    const QString fixture = QStringLiteral(ZEVOR_SOURCE_DIR "/tests/model/data/full_show.json");
    const QString script = writeTempFile(QStringLiteral("files/script.txt"), "{\"action\":\"go\"}\nsave copia.json\n");
    const QString copy = QFileInfo(script).absolutePath() + QStringLiteral("/copia.json");
    const QString saved = QDir::currentPath();
    QDir::setCurrent(QFileInfo(script).absolutePath());
    const auto run = runProbe({QStringLiteral("run"), fixture, script});
    QDir::setCurrent(saved);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const auto a = runProbe({QStringLiteral("canon"), fixture});
    const auto b = runProbe({QStringLiteral("canon"), copy});
    ASSERT_EQ(a.exitCode, 0);
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    Json expected = json::parse(a.out.toStdString());
    Json got = json::parse(b.out.toStdString());
    // What opening changes by rule: the name follows the file, grid play gives
    // every cue a column, an output without a connected display opens in a window.
    expected["name"] = "copia";
    expected["outputs"][1]["windowed"] = true;
    for (auto& cue : got["cues"])
        if (cue.contains("gridColumn")) cue.erase("gridColumn");
    for (auto& cue : expected["cues"])
        if (cue.contains("gridColumn")) cue.erase("gridColumn");
    EXPECT_EQ(got.dump(1), expected.dump(1));
}

TEST(ProbeFiles, CanonIsTheTextASaveWrites) {
    // Saved under the show's own name, the file is canon's text to the byte.
    const QString fixture = QStringLiteral(ZEVOR_SOURCE_DIR "/tests/model/data/full_show.json");
    const QString folder = QFileInfo(writeTempFile(QStringLiteral("canon/x"), "")).absolutePath();
    const QString copy = folder + QString::fromUtf8("/Prova generale — ènne.json");
    const QString script = writeTempFile(QStringLiteral("canon/script.txt"), ("save " + copy + "\n").toUtf8());
    const auto run = runProbe({QStringLiteral("run"), fixture, script});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const auto canon = runProbe({QStringLiteral("canon"), fixture});
    ASSERT_EQ(canon.exitCode, 0) << canon.err.toStdString();
    EXPECT_EQ(canon.out.toUtf8(), saved.readAll());

    // A bare file: everything a save adds is there as well.
    const QString bare = writeTempFile(QStringLiteral("canon/bare.json"), R"({"format":"V","version":3,"name":"bare","cues":[
      {"id":"00000000-0000-4000-8000-000000000001","kind":"generator","preWait":100000,"mediaDuration":-5}]})");
    // Saved over itself, as the operator's Save does.
    const QString bareScript = writeTempFile(QStringLiteral("canon/bare.txt"), ("save " + bare + "\n").toUtf8());
    const auto bareCanon = runProbe({QStringLiteral("canon"), bare});
    ASSERT_EQ(bareCanon.exitCode, 0) << bareCanon.err.toStdString();
    const auto bareRun = runProbe({QStringLiteral("run"), bare, bareScript});
    ASSERT_EQ(bareRun.exitCode, 0) << bareRun.err.toStdString();
    QFile bareSaved(bare);
    ASSERT_TRUE(bareSaved.open(QIODevice::ReadOnly));
    // Each opening gives the output it makes a fresh id; all else is the same.
    Json j = json::parse(bareCanon.out.toStdString());
    Json written = json::parse(bareSaved.readAll().toStdString());
    ASSERT_EQ(j["outputs"].size(), 1u);
    j["outputs"][0].erase("id");
    written["outputs"][0].erase("id");
    EXPECT_EQ(j.dump(1), written.dump(1));
    EXPECT_TRUE(j.contains("layout"));
    EXPECT_EQ(j["masterVolume"], 1.0);
    // Stored times are written back as they were.
    EXPECT_EQ(j["cues"][0]["preWait"], 100000.0);
    EXPECT_EQ(j["cues"][0]["mediaDuration"], -5.0);
}

TEST(ProbeFiles, ReportIsWrittenIntoTheFolder) {
    const QString folder = QFileInfo(writeTempFile(QStringLiteral("report/x"), "")).absolutePath() + QStringLiteral("/out");
    const auto r = runProbe({QStringLiteral("report"), QStringLiteral("new"), folder});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString path = r.out.trimmed();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("KIVO Zevor diagnostica ")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).startsWith(QStringLiteral("KIVO ZEVOR — RESOCONTO DIAGNOSTICO\n")));
}
