// zevor-probe grab grid: the picture of the grid for a show after a script,
// and one line per tile with its number, line and state.
#include "support/Probe.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor::test;

namespace {

// Writes a show of three cues and gives back the path that runProbe is handed. The cues stand in
// the file as 1, 2, 3 but on layers 2, 4 and 1, so a listing from the top line down reads 2, 1, 3
// and can't be confused with file order. gridColumn counts from 0 while the printed column counts
// from 1: cue 2 has 1 here and prints "colonna 2". Cue 2 has no name and no cue sets its
// generator, and several tests below expect the text that follows from that.
QString show() {
    return writeTempFile(QStringLiteral("grab.json"),
                         R"({"format":"Vostrane","version":1,"name":"grab","gridPlay":true,"cues":[)"
                         R"({"kind":"generator","number":"1","name":"Uno","layer":2,"gridColumn":0,"id":"00000000-0000-4000-8000-000000000001"},)"
                         R"({"kind":"blackout","number":"2","layer":4,"gridColumn":1,"id":"00000000-0000-4000-8000-000000000002"},)"
                         R"({"kind":"generator","number":"3","name":"Tre","layer":1,"gridColumn":0,"id":"00000000-0000-4000-8000-000000000003"}]})");
}

}  // namespace

TEST(ProbeGrab, WritesTheGridAndListsEachTileWithItsLineAndState) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("griglia.png"));
    // A script holds one step per line, here a JSON action and then a plain advance. It ends with
    // cue 3 on air, so its tile reads "in onda" while the other two read "fermo".
    const QString script = writeTempFile(QStringLiteral("grab.txt"), "{\"action\":\"goNumber\",\"text\":\"3\"}\nadvance 1\n");
    const auto r = runProbe({"grab", "grid", show(), "--script", script, "--size", "1200x800", "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // trimmed() takes off the last line break first; otherwise split would add an empty entry and
    // the count would be 5 instead of 4, the path plus three tiles.
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], QFileInfo(png).absoluteFilePath());
    // Tiles from the top line down.
    EXPECT_EQ(lines.mid(1), (QStringList{"2 Sovraimpressioni colonna 2 fermo", "1 Principale colonna 1 fermo",
                                         "3 Sfondo colonna 1 in onda"}));
    const QImage img(png);
    EXPECT_EQ(img.size(), QSize(1200, 800));

    // Without a script: the opened show's first cue is the standby.
    const auto opened = runProbe({"grab", "grid", show(), "--png", png});
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    // The line break at each end makes this match a complete line, so extra text before the number
    // or after the state would fail.
    EXPECT_TRUE(opened.out.contains(QStringLiteral("\n1 Principale colonna 1 standby\n"))) << opened.out.toStdString();
    // With no --size the picture is 1400 by 900. The first run left 1200 by 800 in the same file,
    // so this also proves that the second run wrote it again.
    EXPECT_EQ(QImage(png).size(), QSize(1400, 900));
}

// Keeps two exit codes apart: 2 for a command line that can't be used, 1 for a well-formed one
// that fails on the show it names.
TEST(ProbeGrab, WrongArgumentsAreUsageErrors) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("x.png"));
    // In turn: no --png, a picture name that doesn't exist, and a --size that isn't two numbers.
    for (const QStringList& args : {QStringList{"grab", "grid", "new"}, QStringList{"grab", "elenco", "new", "--png", png},
                                    QStringList{"grab", "grid", "new", "--size", "enorme", "--png", png}}) {
        const auto r = runProbe(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // The path lies in a new temporary directory, so the show is certain to be absent while the
    // arguments themselves are valid.
    const auto missing = runProbe({"grab", "grid", dir.filePath("nessuno.json"), "--png", png});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Impossibile aprire lo show"))) << missing.err.toStdString();
}

TEST(ProbeGrab, ListPrintsTheVisibleColumnsOfEachRow) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("lista.png"));
    const QString script = writeTempFile(QStringLiteral("grab-list.txt"), "{\"action\":\"goNumber\",\"text\":\"3\"}\nadvance 1\n");
    const auto r = runProbe({"grab", "list", show(), "--script", script, "--size", "900x400", "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    // One path line and one row per cue. The rows come in file order, 1, 2, 3, unlike the tiles of
    // the grid.
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], QFileInfo(png).absoluteFilePath());
    // Only the start of the row is compared; the columns after the dash are left open.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1 | Uno | nessun file | — | "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2 | "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral(" | — | ")));
    // The state comes in brackets after the last column, which is why the end of the row is
    // checked.
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" [in onda]"))) << lines[3].toStdString();
    EXPECT_EQ(QImage(png).size(), QSize(900, 400));
}

TEST(ProbeGrab, InspectorPrintsTheSectionsOfTheChosenCueInOrder) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("ispettore.png"));
    const auto r = runProbe({"grab", "inspector", show(), "--cue", "2", "--size", "380x900", "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    // The path line plus the three sections of a blackout cue.
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Cue: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Fade a nero"))) << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("Avanzate"));

    // Without --cue: the standby, the show's first cue.
    const auto standby = runProbe({"grab", "inspector", show(), "--png", png});
    ASSERT_EQ(standby.exitCode, 0) << standby.err.toStdString();
    // Both titles are in one string, so this also proves that nothing is printed between the two
    // sections when --fields is absent.
    EXPECT_TRUE(standby.out.contains(QStringLiteral("\nCue: Uno · Principale\nGeneratore\n"))) << standby.out.toStdString();

    // A cue number that the show lacks is a failure on the data, so 1. On the next line cue 1
    // exists, but the list doesn't take --cue, so that is a usage error, 2.
    EXPECT_EQ(runProbe({"grab", "inspector", show(), "--cue", "99", "--png", png}).exitCode, 1);
    EXPECT_EQ(runProbe({"grab", "list", show(), "--cue", "1", "--png", png}).exitCode, 2);
}

TEST(ProbeGrab, InspectorFieldsListEachSectionsVisibleFields) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("campi.png"));
    const auto r = runProbe({"grab", "inspector", show(), "--cue", "1", "--fields", "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    // Section lines as without --fields, each followed by its fields.
    const qsizetype cue = lines.indexOf(QStringLiteral("Cue: Uno · Principale"));
    // indexOf gives -1 for a missing line, and 0 is the path line, so a real section starts at 1
    // or later. Stopping here keeps the reads at cue + 1 and cue + 2 from landing on unrelated
    // lines.
    ASSERT_GE(cue, 1) << r.out.toStdString();
    EXPECT_EQ(lines[cue + 1], QStringLiteral("  Nome: Uno"));
    EXPECT_EQ(lines[cue + 2], QStringLiteral("  Linea: Principale"));
    const qsizetype gen = lines.indexOf(QStringLiteral("Generatore"));
    ASSERT_GT(gen, cue);
    EXPECT_EQ(lines[gen + 1], QStringLiteral("  Tipo: Colore pieno"));
    // Cue 1 stores no generator settings in the show, so the solid type and white are the
    // defaults.
    EXPECT_EQ(lines[gen + 2], QStringLiteral("  Colore: #FFFFFF"));
    EXPECT_TRUE(lines.contains(QStringLiteral("  ‹Aggiungi effetto›"))) << r.out.toStdString();
    EXPECT_EQ(runProbe({"grab", "list", show(), "--fields", "--png", png}).exitCode, 2);
}

TEST(ProbeGrab, LayerEditorPrintsEachElementsFrameAndCrop) {
    QTemporaryDir dir;
    // A show of its own, since show() has no composition. The first element leaves out frame and
    // crop, the second gives both.
    const QString file = writeTempFile(
        QStringLiteral("grab-layer.json"),
        R"({"format":"Vostrane","version":1,"name":"strati","cues":[)"
        R"({"kind":"generator","number":"1","name":"Uno","id":"00000000-0000-4000-8000-000000000001"},)"
        R"({"kind":"composition","number":"2","name":"Scena","id":"00000000-0000-4000-8000-000000000002","elements":[)"
        R"({"kind":"generator","name":"Fondo","id":"00000000-0000-4000-8000-000000000021"},)"
        R"({"kind":"image","name":"Logo","id":"00000000-0000-4000-8000-000000000022",)"
        R"("frame":{"x":0.66,"y":0.04,"width":0.3,"height":0.3},"crop":{"x":0.25,"y":0,"width":0.5,"height":0.5}}]}]})");
    const QString png = dir.filePath(QStringLiteral("strati.png"));
    const auto r = runProbe({"grab", "layer-editor", file, "--cue", "2", "--size", "1200x760", "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], QFileInfo(png).absoluteFilePath());
    EXPECT_EQ(lines[1], "Cue 2 · Scena | Posizione sullo schermo");
    // With neither stored, frame and crop print as the whole area: origin 0, size 1.
    EXPECT_EQ(lines[2], "Fondo | frame 0.0000 0.0000 1.0000 1.0000 | crop 0.0000 0.0000 1.0000 1.0000");
    // Values are fractions printed with four decimals, so 0.66 becomes 0.6600. With no element
    // chosen on the command line, the last one is marked as current.
    EXPECT_EQ(lines[3], "Logo | frame 0.6600 0.0400 0.3000 0.3000 | crop 0.2500 0.0000 0.5000 0.5000 [corrente]");
    EXPECT_EQ(QImage(png).size(), QSize(1200, 760));

    const auto none = runProbe({"grab", "layer-editor", file, "--cue", "9", "--png", png});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("nessun cue con il numero 9"))) << none.err.toStdString();
}
