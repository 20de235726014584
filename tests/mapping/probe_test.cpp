/*
 * Runs the probe program as a child process and judges it by its exit code, its two output streams
 * and the files it leaves behind. The template verb is run into a temporary folder, and its
 * printed list is compared with fixed names and sizes; the sheet verb must then print the same
 * text that the first run wrote to disk. Failures are provoked by giving a plain file where a
 * folder is needed, once directly and once through a script whose dump lists the alerts raised.
 */
#include "TemplateFixture.h"
#include "support/Probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor::test;

namespace {
const QString kShow = QStringLiteral(ZEVOR_TEST_DATA "/stage_show.json");
// Passed to both the export and the sheet verb, so that their texts can be compared character by
// character.
const QString kDate = QStringLiteral("2026-01-05T10:00");
}  // namespace

// Two overlapping projectors, an LED wall and a freeform screen.
TEST(TemplateProbe, WritesTheFolderAndListsItsFiles) {
    QTemporaryDir dir;
    const auto r = runProbe({QStringLiteral("template"), kShow, dir.path(), QStringLiteral("--date"), kDate});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString folder = dir.filePath(QStringLiteral("Concerto d'estate – template"));
    EXPECT_EQ(r.out, QStringLiteral("file Concerto d'estate – guida 3840x1080.png 3840x1080\n"
                                    "file Concerto d'estate – maschera 3840x1080.png 3840x1080\n"
                                    "file Schermo 1 – Fondale 2880x1080.png 2880x1080\n"
                                    "file Schermo 2 – Vela 768x648.png 768x648\n"
                                    "file LEGGIMI – misure.txt\n"
                                    "cartella ") +
                         folder + u'\n');
    EXPECT_EQ(identify(QDir(folder).filePath(QStringLiteral("Schermo 2 – Vela 768x648.png"))).channels,
              QStringLiteral("srgba"));

    // Same destination as before, where the first folder still stands, so this one gets a name
    // ending in "template 2". With screens, sheet and mask switched off, a single file line is
    // left.
    const auto only = runProbe({QStringLiteral("template"), kShow, dir.path(), QStringLiteral("--no-screens"),
                                QStringLiteral("--no-sheet"), QStringLiteral("--no-mask")});
    ASSERT_EQ(only.exitCode, 0) << only.err.toStdString();
    EXPECT_TRUE(only.out.endsWith(QStringLiteral("template 2\n"))) << only.out.toStdString();
    EXPECT_EQ(only.out.count(QStringLiteral("file ")), 1);

    // Without a folder the verb prints the sheet to standard output. The file read below is the
    // one from the first run, as the second wrote none.
    const auto sheet = runProbe({QStringLiteral("template"), QStringLiteral("sheet"), kShow, QStringLiteral("--date"), kDate});
    ASSERT_EQ(sheet.exitCode, 0);
    QFile written(QDir(folder).filePath(QStringLiteral("LEGGIMI – misure.txt")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(sheet.out, QString::fromUtf8(written.readAll()));
    // The overlap is 346 px wide and starts at x 1267, so it ends at 1613.
    EXPECT_TRUE(sheet.out.contains(QStringLiteral("  Proiettore 1 + Proiettore 2: 346 × 1080 px da x 1267 y 0\n")));
}

TEST(TemplateProbe, FailureGoesToStandardError) {
    // No folder can be made beneath a plain file, whatever rights the user running the test has.
    const QString file = writeTempFile(QStringLiteral("non-una-cartella"), "x");
    const auto r = runProbe({QStringLiteral("template"), QStringLiteral("new"), file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("Impossibile creare la cartella «") + file + QStringLiteral("»: ")))
        << r.err.toStdString();
}

// The script verbs: a failed export through the panel shows its alert; a
// cancelled panel shows nothing.
TEST(TemplateProbe, RunScriptsAnswerPanelsAndRecordAlerts) {
    const QString file = writeTempFile(QStringLiteral("occupato"), "x");
    // Two exports but only one chosen path, so just one of them can reach the disk and fail. That
    // is why a single alert is expected in the dump.
    const QString script = QStringLiteral("template export\nchoose %1\nanswer 0\ntemplate export\ndump\n").arg(file);
    const auto r = runProbe({QStringLiteral("run"), kShow, QStringLiteral("-")}, script.toUtf8());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 1u);
    const auto& alerts = dumps[0]["alerts"];
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]["title"], "Template non esportato");
    // The fixed start of the message is 32 characters long; the path after it changes with each
    // run. Cutting is done on a QString because « takes two bytes in the UTF-8 string from the
    // JSON.
    EXPECT_EQ(QString::fromStdString(alerts[0]["text"].get<std::string>()).left(32),
              QStringLiteral("Impossibile creare la cartella «"));
    EXPECT_EQ(alerts[0]["buttons"].size(), 1u);

    // A word where the verb needs a number ends the run with code 1, and the error names the verb.
    const auto bad = runProbe({QStringLiteral("run"), QStringLiteral("new"), QStringLiteral("-")}, "answer due\n");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("«answer»"))) << bad.err.toStdString();
}
