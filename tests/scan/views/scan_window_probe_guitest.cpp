// zevor-probe's scan window in a run: the stand-in's fields as the window shows them, the model
// hand-over through the sheet and the OBJ export, drops, refusals, and `grab scan`.
#include "scan/SavedScan.h"
#include "support/Probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;
using nlohmann::json;

namespace {

// Checks the scan window from outside, by giving scripts to separate probe runs and reading what
// they print. Good scripts end in JSON dumps, where `lastWindow` picks the window's part and
// `hasLine` looks for one exact line; bad scripts are judged by exit code and error text. The
// dumps also carry a `calls` log, which shows what the window asked of its model and in what
// order. The last test uses the `grab` command instead and checks a picture along with plain text
// lines.
const QByteArray kObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n";

bool hasLine(const json& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

json lastWindow(const ProbeResult& r) {
    const auto dumps = probeDumps(r.out);
    // Gives null when nothing was dumped and also when the window was closed, so callers check for
    // an object before looking inside.
    return dumps.empty() ? json() : dumps.back()["scanWindow"];
}

}  // namespace

TEST(ScanWindowProbe, StandInFieldsReachTheWindow) {
    // Each case names just the lines its state should bring; other lines in the window are not
    // compared.
    const struct {
        QByteArray state;
        std::vector<std::string> lines;
    } cases[] = {
        {R"({"scan": {"enabled": true, "listening": true, "pairingPIN": "4821", "pairingDevice": "iPad di Sala"}})",
         {"interruttore: Ricevi dall'iPad sì", "testo: 4 8 2 1"}},
        {R"({"scan": {"enabled": true, "hasPairedDevices": true}})", {"pulsante: Dimentica gli iPad abbinati"}},
        {R"({"photos": {"phase": "running", "folderName": "Sala", "imageCount": 60, "progress": 0.42}})",
         {"avanzamento: 0.42", "testo: «Sala» · 60 foto", "pulsante: Annulla"}},
        {R"({"photos": {"supported": false}})", {"testo: Questo computer non può fare la fotogrammetria (manca COLMAP)."}},
    };
    for (const auto& c : cases) {
        const QString state = writeTempFile(QStringLiteral("stato.json"), c.state);
        // The window is opened before the state is loaded, so the lines must follow a change made
        // while it is open.
        const auto r = runProbe({"run", "new", "-"}, ("scanwindow open\nscanwindow state " + state + "\ndump\n").toUtf8());
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const json w = lastWindow(r);
        ASSERT_TRUE(w.is_object()) << r.out.toStdString();
        EXPECT_EQ(w["title"], "Scansione palco");
        EXPECT_TRUE(w["sheet"].is_null());
        for (const auto& line : c.lines) EXPECT_TRUE(hasLine(w["lines"], line)) << line << "\n" << w["lines"].dump(1);
    }
    // Closed: null, after the window closed pairing again; a run that never opened it has none.
    const auto r = runProbe({"run", "new", "-"}, "scanwindow open\ndump\nscanwindow close\ndump\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 2u);
    // The whole array is compared, so any further call made by opening the window would fail here.
    EXPECT_EQ(dumps[0]["scanWindow"]["calls"], json::array({"setPairingWindowOpen sì"}));
    EXPECT_TRUE(dumps[1]["scanWindow"].is_null());
    // `contains` tells a missing key from a null one, and `at(0)` throws if the run printed no
    // dump.
    EXPECT_FALSE(probeDumps(runProbe({"run", "new", "-"}, "dump\n").out).at(0).contains("scanWindow"));
}

TEST(ScanWindowProbe, HandedModelGoesThroughTheSheetAndExportsAgain) {
    QTemporaryDir dir;
    const QString model = dir.filePath("palco.obj"), exported = dir.filePath("uscita.obj");
    {
        // The inner block closes the file, so its content is on disk before the probe reads it.
        QFile f(model);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kObj);
    }
    // Order matters: `choose` and `answer` set the reply for a dialog that the next click opens,
    // so each comes before its click. The three dumps show the sheet waiting, the model accepted
    // with Return, and the state after the cancelled removal.
    const QString script = "request model " + model + "\ndump\nscanwindow key Return\ndump\nchoose " + exported +
                           "\nscanwindow click Esporta OBJ…\nanswer 1\n"
                           "scanwindow click Togli modello\ndump\n";
    const auto r = runProbe({"run", "new", "-"}, script.toUtf8());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 3u);
    const json& sheet = dumps[0]["scanWindow"]["sheet"];
    ASSERT_TRUE(sheet.is_array()) << dumps[0].dump(1);
    EXPECT_TRUE(hasLine(sheet, "campo: File = palco.obj")) << sheet.dump(1);
    // `kObj` has two faces, 1 2 3 and 1 3 4, each already a triangle.
    EXPECT_TRUE(hasLine(sheet, "campo: Triangoli = 2")) << sheet.dump(1);
    const json after = dumps[1]["scanWindow"];
    EXPECT_TRUE(after["sheet"].is_null());
    EXPECT_TRUE(hasLine(after["lines"], "campo: Pezzi = 1")) << after["lines"].dump(1);
    EXPECT_TRUE(hasLine(after["lines"], "pulsante: Togli modello")) << after["lines"].dump(1);
    QFile out(exported);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Proves only that faces were written; the coordinates are not compared.
    EXPECT_TRUE(out.readAll().contains("f "));
    const json last = dumps[2]["scanWindow"];
    // The piece is still there because the removal was not confirmed.
    EXPECT_TRUE(hasLine(last["lines"], "campo: Pezzi = 1"));
    const json calls = last["calls"];
    // Guards the three lookups below; the exact count is checked after them, once the calls are
    // known to be right.
    ASSERT_GE(calls.size(), 3u) << calls.dump(1);
    EXPECT_EQ(calls[0], "setPairingWindowOpen sì");
    // `rfind` with position 0 is a "starts with" test, so whatever follows the name is left open.
    EXPECT_EQ(std::string(calls[1]).rfind("replace 1 pezzi «palco", 0), 0u) << calls.dump(1);
    EXPECT_EQ(calls[2], "objText");
    EXPECT_EQ(calls.size(), 3u) << calls.dump(1);  // "Annulla" on the confirmation: no clearScan
    EXPECT_EQ(dumps[2]["alerts"].back()["title"], "Togliere il modello?");
}

TEST(ScanWindowProbe, DropsAndRefusals) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("Foto");
    const QString bad = writeTempFile(QStringLiteral("rotto.obj"), "questo non è un modello");
    // The same command takes both drops: a folder starts the photos, a file is tried as a model.
    const auto r = runProbe({"run", "new", "-"},
                            ("scanwindow open\nscanwindow drop " + dir.filePath("Foto") + "\nscanwindow drop " + bad +
                             "\ndump\n").toUtf8());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Copied out of the vector, which is gone at the end of this statement.
    const json last = probeDumps(r.out).back();
    // Index 1, because opening the window has already logged its pairing call at 0.
    EXPECT_EQ(last["scanWindow"]["calls"][1], "startPhotos «" + dir.filePath("Foto").toStdString() + "»");
    EXPECT_EQ(last["alerts"].back()["title"], "Modello non importato");
    // A file that cannot be read must stop at the alert and never reach the sheet.
    EXPECT_TRUE(last["scanWindow"]["sheet"].is_null());

    // The first two scripts send the same click, once with the window closed and once open but
    // empty, and must get different errors.
    const struct {
        QByteArray script;
        const char* error;
    } refusals[] = {
        {"scanwindow click Inquadra tutto\n", "la finestra di scansione è chiusa"},
        {"scanwindow open\nscanwindow click Inquadra tutto\n", "nessun pulsante attivo «Inquadra tutto»"},
        {"scanwindow open\nscanwindow set \"Dettaglio=Enorme\"\n", "nessun controllo «Dettaglio»"},
        {"scanwindow open\nscanwindow key Tab\n", "«scanwindow» vuole"},
        {"scanwindow state /nessun/file.json\n", "non riesco a leggere"},
        {"request model\n", "«request model» vuole un file"},
    };
    for (const auto& c : refusals) {
        const auto f = runProbe({"run", "new", "-"}, c.script);
        EXPECT_EQ(f.exitCode, 1) << c.script.toStdString();
        // Only a fragment of the message is looked for. `fromUtf8` is needed for the accents and
        // quotes in the literals.
        EXPECT_NE(f.err.indexOf(QString::fromUtf8(c.error)), -1) << f.err.toStdString();
    }
    // One fault each: a wrong type, an unknown field, an unknown phase, and valid JSON that is not
    // an object. The window is never opened, so the state must be refused without it.
    const struct {
        QByteArray state;
        const char* error;
    } states[] = {
        {R"({"scan": {"enabled": "sì"}})", "scan.enabled vuole true o false"},
        {R"({"scan": {"colore": 1}})", "scan: campo sconosciuto «colore»"},
        {R"({"photos": {"phase": "fermo"}})", "photos.phase vuole"},
        {R"([1, 2])", "non è un oggetto JSON"},
    };
    for (const auto& c : states) {
        const QString state = writeTempFile(QStringLiteral("stato.json"), c.state);
        const auto f = runProbe({"run", "new", "-"}, ("scanwindow state " + state + "\n").toUtf8());
        EXPECT_EQ(f.exitCode, 1) << c.state.toStdString();
        EXPECT_NE(f.err.indexOf(QString::fromUtf8(c.error)), -1) << f.err.toStdString();
    }
}

TEST(ScanWindowProbe, GrabScanDrawsTheWindowThenItsLines) {
    QTemporaryDir dir;
    const std::vector<scan::PacketRef> none;
    auto p = std::make_shared<devicelink::ScanMeshPacket>();
    p->id = QUuid::createUuid();
    // The identity matrix, so the triangle stays at the coordinates given below.
    p->transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    p->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    p->indices = {0, 1, 2};
    // Written with the program's own `savedScanBytes`, so the test holds no copy of the file
    // format.
    const QString saved = writeTempFile(QStringLiteral("pezzi.dorbelscan"), scan::savedScanBytes({p}));
    const QString script = writeTempFile(QStringLiteral("grab.txt"), ("scanwindow pieces " + saved + "\n").toUtf8());
    const QString png = dir.filePath("scan.png");
    const auto r = runProbe({"grab", "scan", "new", "--script", script, "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Skipping empty parts drops the one after the final newline. The first line is the picture's
    // path, the window's lines follow.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], QFileInfo(png).absoluteFilePath());
    EXPECT_TRUE(lines.contains("campo: Pezzi = 1")) << r.out.toStdString();
    // The button that is refused in an empty window is listed here, now that there is a piece to
    // frame.
    EXPECT_TRUE(lines.contains("pulsante: Inquadra tutto")) << r.out.toStdString();
    const QImage picture(png);
    EXPECT_EQ(picture.size(), QSize(1000, 720));
    // The 3D pane's background at the right edge.
    EXPECT_EQ(picture.pixelColor(picture.width() - 20, picture.height() / 2).red(), 20);
}
