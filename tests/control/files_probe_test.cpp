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
