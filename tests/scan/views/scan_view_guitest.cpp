// The scan window and its import sheet on the offscreen platform over a stand-in source:
// the status rules, the enabling rules, loads and drops, the confirmation, the sheet's rules
// and its cancellation, and a failed OBJ export.
#include "ScanViewRig.h"

#include "scan/views/ModelImportSheet.h"
#include "scan/views/ScanViewTexts.h"
#include "shell/Theme.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::scan;
using namespace zevor::test;

namespace {

// The file object closes when the function returns, so the text is written out before a caller
// opens the path. The folder has to exist already, since opening a file does not create it.
QString writeObj(const QDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// In plan this measures 1.5 by 0.5, so an import from the photos folder starts with a real length
// of 1.5 rounded to 2.
const QByteArray kTriangle = "v 0 0 0\nv 1.5 0 0\nv 0 1 0.5\nf 1 2 3\n";

// Three vertices span the box from the origin to (x, y, z). A larger index count repeats the same
// triangle, which makes a model heavy without changing its dimensions.
std::shared_ptr<ImportedModel> boxModel(float x, float y, float z, size_t indices = 3) {
    auto m = std::make_shared<ImportedModel>();
    m->name = QStringLiteral("sala.obj");
    m->vertices = {{0, 0, 0}, {x, y, z}, {x, 0, 0}};
    m->indices.assign(indices, 0);
    for (size_t i = 0; i < indices; ++i) m->indices[i] = uint32_t(i % 3);
    return m;
}

}  // namespace

// Text and colour rank the same facts differently, so each state adds one fact to the one before.
// A connected device replaces the problem text while the dot stays orange for the problem. A
// waiting PIN then turns the dot yellow and leaves the text alone.
TEST(ScanViewTexts, StatusTextAndColourByTheirFirstRule) {
    ScanLinkState problem;
    problem.problem = QStringLiteral("Rete non disponibile: x");
    ScanLinkState problemConnected = problem;
    problemConnected.deviceName = QStringLiteral("iPad di Sala");
    ScanLinkState pairing = problemConnected;
    pairing.pairingPIN = QStringLiteral("1234");
    ScanLinkState connected;
    connected.deviceName = QStringLiteral("iPad di Sala");
    ScanLinkState listening;
    listening.listening = true;
    listening.serviceName = QStringLiteral("KIVO Zevor su regia");
    const struct {
        ScanLinkState s;
        QString text;
        QColor colour;
    } cases[] = {
        {problem, "Rete non disponibile: x", QColor(255, 149, 0)},
        {problemConnected, "Collegato: iPad di Sala", QColor(255, 149, 0)},
        {pairing, "Collegato: iPad di Sala", QColor(Qt::yellow)},
        {connected, "Collegato: iPad di Sala", Theme::program},
        {listening, "In attesa dell'iPad (visibile come «KIVO Zevor su regia»)", Theme::preview},
        {ScanLinkState{}, "Avvio…", QColor(Qt::gray)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scanViewTexts::statusText(c.s), c.text);
        EXPECT_EQ(scanViewTexts::dotColor(c.s), c.colour) << c.text.toStdString();
    }
}

TEST(ScanViewTexts, RemainingPhaseAndPathRules) {
    // A missing or zero remaining time shows the percentage alone. The percentage rounds, so 0.125
    // becomes 13%. Exactly 60 seconds still counts as under a minute, and 61 rounds up to 2
    // minutes.
    const struct {
        double progress;
        std::optional<double> remaining;
        const char* text;
    } times[] = {{0.5, std::nullopt, "50%"}, {0.5, 0.0, "50%"}, {0.125, 30.0, "13% · meno di un minuto"},
                 {0.2, 60.0, "20% · meno di un minuto"}, {0.2, 61.0, "20% · circa 2 min"}};
    for (const auto& t : times) {
        PhotoJobState p;
        p.progress = t.progress;
        p.remaining = t.remaining;
        EXPECT_EQ(scanViewTexts::remainingText(p), QString::fromUtf8(t.text));
    }
    PhotoJobState done;
    done.phase.kind = PhotogrammetryPhase::Kind::finished;
    done.folderName = QStringLiteral("Teatro");
    EXPECT_EQ(scanViewTexts::phaseLine(done), QStringLiteral("Modello creato da «Teatro»."));
    // With no skipped photos the bracket is left out entirely, as the line before this one shows.
    done.skipped = 3;
    EXPECT_EQ(scanViewTexts::phaseLine(done), QStringLiteral("Modello creato da «Teatro» (3 foto scartate)."));

    // By path components: a sibling folder with a longer name is not inside.
    EXPECT_TRUE(scanViewTexts::isUnder("/s/Fotogrammetria/x.ply", "/s/Fotogrammetria"));
    // Dot segments are resolved before comparing, and a trailing slash on the folder makes no
    // difference.
    EXPECT_TRUE(scanViewTexts::isUnder("/s/Fotogrammetria/a/../x.ply", "/s/Fotogrammetria/"));
    EXPECT_FALSE(scanViewTexts::isUnder("/s/Fotogrammetria2/x.ply", "/s/Fotogrammetria"));
    // The folder does not count as being inside itself.
    EXPECT_FALSE(scanViewTexts::isUnder("/s/Fotogrammetria", "/s/Fotogrammetria"));

    // Decimals shrink as the number grows, two for 2.5 and one for 12.5, with a decimal comma.
    EXPECT_EQ(scanViewTexts::meters(2.5f), QStringLiteral("2,50"));
    EXPECT_EQ(scanViewTexts::meters(12.5f), QStringLiteral("12,5"));
    // Photos: the larger horizontal side rounded, halves away from zero.
    EXPECT_EQ(*scanViewTexts::startingOptions(*boxModel(1.5f, 9, 0.2f), true).realLength, 2.0f);
    // Depth 2.6 beats width 0.3 and rounds to 3. The height is not a candidate, which is why the 9
    // in the case above has no effect.
    EXPECT_EQ(*scanViewTexts::startingOptions(*boxModel(0.3f, 1, 2.6f), true).realLength, 3.0f);
    // The same model from elsewhere gets no starting length, because its file units are taken as
    // given.
    EXPECT_FALSE(scanViewTexts::startingOptions(*boxModel(0.3f, 1, 2.6f), false).realLength);
}

TEST(ScanView, StatusBlockFollowsTheSwitchAndThePIN) {
    ScanViewRig rig;
    // All of this is set while the switch is still off, so the first check proves that the switch
    // hides the block and not that the data is absent.
    rig.source.linkState.pairingPIN = QStringLiteral("4821");
    rig.source.linkState.pairingDevice = QStringLiteral("iPad di Sala");
    rig.source.linkState.hasPairedDevices = true;
    rig.source.set();
    // Off: no status, no PIN, no forget button even while a tablet waits for a PIN.
    for (const QString& l : rig.view->lines()) {
        EXPECT_FALSE(l.contains("PIN")) << l.toStdString();
        EXPECT_FALSE(l.contains("Dimentica")) << l.toStdString();
    }
    rig.view->setControl(QStringLiteral("Ricevi dall'iPad"), QStringLiteral("sì"));
    EXPECT_EQ(rig.source.calls.last(), QStringLiteral("enabled=1"));
    rig.source.linkState.enabled = true;
    rig.source.set();
    EXPECT_TRUE(rig.has("testo: «iPad di Sala» chiede di collegarsi. Scrivi questo PIN su KIVO Scan:"));
    // The digits are spaced apart for reading, so 4821 appears as 4 8 2 1.
    EXPECT_TRUE(rig.has("testo: 4 8 2 1"));
    // A waiting PIN hides the forget button even though paired devices exist.
    EXPECT_FALSE(rig.has("pulsante: Dimentica gli iPad abbinati"));
    // The address is optional: the sentence gains a bracket once it is known and reads without one
    // before.
    rig.source.linkState.pairingAddress = QStringLiteral("192.168.1.40");
    rig.source.set();
    EXPECT_TRUE(rig.has("testo: «iPad di Sala» (192.168.1.40) chiede di collegarsi. Scrivi questo PIN su KIVO Scan:"));
    const QString suspended =
        "testo: 5 PIN sbagliati: abbinamento sospeso. Chiudi e riapri questa finestra per abbinare un iPad.";
    EXPECT_FALSE(rig.has(suspended));
    // With the PIN gone and pairing suspended, the notice appears and the forget button is back,
    // so the click below can succeed.
    rig.source.linkState.pairingPIN.reset();
    rig.source.linkState.pairingSuspended = true;
    rig.source.set();
    EXPECT_TRUE(rig.has(suspended));
    EXPECT_TRUE(rig.view->click(QStringLiteral("Dimentica gli iPad abbinati")));
    EXPECT_EQ(rig.source.calls.last(), QStringLiteral("forget"));
}

TEST(ScanView, EmptyScanImportedModelAndTheConfirmation) {
    ScanViewRig rig;
    for (const char* line : {"campo: Fonte = —", "campo: Pezzi = 0", "pulsante: Inquadra tutto [disattivato]",
                             "pulsante: Esporta OBJ… [disattivato]", "pulsante: Cancella scansione [disattivato]"})
        EXPECT_TRUE(rig.has(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(rig.view->lines().last().contains("Nessuna scansione"));

    // The window takes its counts from the link state, so the piece map can stay empty here.
    rig.source.linkState.pieces = 2;
    rig.source.linkState.triangles = 1234567;
    rig.source.linkState.sourceName = QStringLiteral("palco.obj");
    rig.source.set();
    EXPECT_TRUE(rig.has("campo: Fonte = File: palco.obj"));
    rig.source.linkState.lastUpdate = QDateTime(QDate(2026, 3, 7), QTime(21, 5, 9));
    rig.source.set();
    EXPECT_TRUE(rig.has("campo: Triangoli = 1.234.567"));
    EXPECT_TRUE(rig.has("campo: Aggiornata = 07/03/26 21:05"));
    // Answer 1 picks the second button, since button 0 is the confirming one. The source must then
    // receive no clear command.
    rig.alerts.queueAnswer(1);  // Annulla
    ASSERT_TRUE(rig.view->click(QStringLiteral("Togli modello")));
    ASSERT_EQ(rig.alerts.asked().size(), 1u);
    EXPECT_EQ(rig.alerts.asked()[0].title, QStringLiteral("Togliere il modello?"));
    EXPECT_EQ(rig.alerts.asked()[0].buttons[0], QStringLiteral("Togli"));
    EXPECT_FALSE(rig.source.calls.contains("clear"));
    // Without a file name the pieces count as a scan, which changes both the button and the title
    // of its question. No answer is queued for this second question, and the clear goes through.
    rig.source.linkState.sourceName.reset();
    rig.source.set();
    ASSERT_TRUE(rig.view->click(QStringLiteral("Cancella scansione")));
    EXPECT_EQ(rig.alerts.asked()[1].title, QStringLiteral("Cancellare la scansione?"));
    EXPECT_TRUE(rig.source.calls.contains("clear"));

    // Framing is requested by raising a counter. The test compares it with the earlier value
    // because other actions, such as an import, raise it too.
    const int token = rig.view->frameToken();
    rig.view->click(QStringLiteral("Inquadra tutto"));
    EXPECT_EQ(rig.view->frameToken(), token + 1);
}

TEST(ScanView, OneLoadAtATimeDropsAndTheErrorAlert) {
    QTemporaryDir dir;
    const QString good = writeObj(dir.path(), "palco.obj", kTriangle);
    const QString bad = writeObj(dir.path(), "rotto.obj", "questo non è un modello\n");
    ScanViewRig rig;
    EXPECT_FALSE(rig.view->dropUrls({}));
    // Only the first of the two dropped items is acted on: one read is queued, and the folder
    // behind it starts nothing.
    ASSERT_TRUE(rig.view->dropUrls({QUrl::fromLocalFile(good), QUrl::fromLocalFile(dir.path())}));
    EXPECT_TRUE(rig.view->loading());
    EXPECT_TRUE(rig.has("testo: Leggo «palco.obj»…"));
    EXPECT_TRUE(rig.has("pulsante: Importa modello… [disattivato]"));
    // A second drop and a handed file while loading: ignored (the handed one consumed).
    rig.view->dropUrls({QUrl::fromLocalFile(bad)});
    // The bad file is used on purpose: if it were read despite the running load, the drain below
    // would raise an error alert.
    rig.pending = bad;
    rig.view->pendingModelChanged();
    EXPECT_FALSE(rig.pending);
    EXPECT_EQ(rig.files.jobs.size(), 1u);
    // The drain does the reading and delivers its result, which opens the import sheet for the
    // good file.
    rig.files.drain();
    ASSERT_TRUE(rig.view->sheet());
    EXPECT_TRUE(rig.alerts.asked().empty());
    rig.view->sheet()->reject();

    rig.view->load(bad);
    rig.files.drain();
    ASSERT_EQ(rig.alerts.asked().size(), 1u);
    EXPECT_EQ(rig.alerts.asked()[0].title, QStringLiteral("Modello non importato"));
    EXPECT_FALSE(rig.alerts.asked()[0].text.isEmpty());

    // A folder starts photogrammetry.
    rig.view->dropUrls({QUrl::fromLocalFile(dir.path())});
    EXPECT_EQ(rig.source.calls.last(), QStringLiteral("photos ") + dir.path());
}

TEST(ScanView, ImportReplacesTheScanAndCancelDuringTheBuildDoesNot) {
    QTemporaryDir dir;
    // The folder must exist before the model is written into it. The same path goes to the rig
    // below, and that is what marks the file as coming from photos.
    QDir(dir.path()).mkpath("Fotogrammetria");
    const QString fromPhotos = writeObj(dir.path() + "/Fotogrammetria", "Teatro.obj", kTriangle);
    ScanViewRig rig(dir.path() + "/Fotogrammetria");
    rig.source.linkState.pieces = 1;
    rig.source.set();

    rig.view->load(fromPhotos);
    rig.files.drain();
    ModelImportSheet* sheet = rig.view->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->lines().contains("testo: Sostituisce il modello del luogo attuale."));
    EXPECT_TRUE(sheet->options().realLength);  // from photos: a real length prefilled
    EXPECT_EQ(*sheet->options().realLength, 2.0f);
    // Importing only queues the building of the packets. Until the drain the sheet stays open with
    // its button disabled, which is the gap in which the test cancels.
    sheet->importNow();
    EXPECT_TRUE(sheet->lines().contains("pulsante: Importa [disattivato]"));
    sheet->reject();  // Annulla while the packets are built
    // The queued build may still run after the cancel, but its result must not reach the source.
    rig.files.drain();
    EXPECT_FALSE(rig.source.calls.join(',').contains("replace"));

    const int token = rig.view->frameToken();
    rig.view->load(fromPhotos);
    rig.files.drain();
    ASSERT_TRUE(rig.view->sheet());
    rig.view->sheet()->importNow();
    rig.files.drain();
    EXPECT_TRUE(rig.source.calls.contains("replace Teatro.obj 1"));
    // A completed import asks for one new framing, so the camera moves to the replaced model.
    EXPECT_EQ(rig.view->frameToken(), token + 1);
}

TEST(ModelImportSheet, RowsFollowTheOptions) {
    HeldRunner files;
    {
        // The limit lies at 3,000,000 triangles: 9,000,003 indices make 3,000,001 and bring the
        // warning, while exactly 9,000,000 do not.
        ModelImportSheet heavy(boxModel(1, 1, 1, 9000003), false, {}, files);
        EXPECT_TRUE(heavy.lines().join('\n').contains("Modello molto pesante"));
        ModelImportSheet light(boxModel(1, 1, 1, 9000000), false, {}, files);
        EXPECT_FALSE(light.lines().join('\n').contains("Modello molto pesante"));
    }
    ModelImportOptions start;
    start.recenter = false;
    ModelImportSheet sheet(boxModel(2.5f, 3, 12.5f), false, start, files);
    EXPECT_TRUE(sheet.lines().contains(QStringLiteral("campo: Dimensioni = 2,50 × 12,5 m, alto 3,00 m")));
    // In millimetres the 12.5 becomes 0.0125 m, shown as 0,01, while 2.5 and 3 fall below half a
    // centimetre and show as 0,00.
    ASSERT_TRUE(sheet.setControl(QStringLiteral("Unità del file"), QStringLiteral("Millimetri")));
    EXPECT_TRUE(sheet.lines().contains(QStringLiteral("campo: Dimensioni = 0,00 × 0,01 m, alto 0,00 m")));
    sheet.setControl(QStringLiteral("Unità del file"), QStringLiteral("Metri"));
    // With Z up, the file's Z becomes the height and its Y moves into the plan, so 12.5 and 3
    // change places.
    sheet.setControl(QStringLiteral("Asse Z verso l'alto (CAD, rilievi laser)"), QStringLiteral("sì"));
    EXPECT_TRUE(sheet.lines().contains(QStringLiteral("campo: Dimensioni = 2,50 × 3,00 m, alto 12,5 m")));
    sheet.setControl(QStringLiteral("Asse Z verso l'alto (CAD, rilievi laser)"), QStringLiteral("no"));

    // Switching this on proposes the longer plan side rounded, 12.5 to 13. The real length then
    // decides the scale, so the unit is locked and setting it is refused.
    ASSERT_TRUE(sheet.setControl(QStringLiteral("Conosco una misura reale"), QStringLiteral("sì")));
    EXPECT_EQ(*sheet.options().realLength, 13.0f);
    EXPECT_TRUE(sheet.lines().contains(QStringLiteral("scelta: Unità del file = Metri [disattivato]")));
    EXPECT_FALSE(sheet.setControl(QStringLiteral("Unità del file"), QStringLiteral("Piedi")));
    // Zero and negative lengths are raised to 0.01, which keeps the scale above zero.
    for (const char* typed : {"0", "-3"}) {
        sheet.setControl(QStringLiteral("Lato più lungo in pianta (m)"), QString::fromUtf8(typed));
        EXPECT_FLOAT_EQ(*sheet.options().realLength, 0.01f) << typed;
    }
    // The scale is 25 / 12.5 = 2, applied to all three dimensions: 2.5 becomes 5, 12.5 becomes 25
    // and the height 3 becomes 6.
    sheet.setControl(QStringLiteral("Lato più lungo in pianta (m)"), QStringLiteral("25"));
    EXPECT_TRUE(sheet.lines().contains(QStringLiteral("campo: Lato più lungo in pianta (m) = 25")));
    EXPECT_TRUE(sheet.lines().contains(QStringLiteral("campo: Dimensioni = 5,00 × 25,0 m, alto 6,00 m")));
    // Switching it off drops the length and unlocks the unit, which still has its earlier value.
    sheet.setControl(QStringLiteral("Conosco una misura reale"), QStringLiteral("no"));
    EXPECT_FALSE(sheet.options().realLength);
    EXPECT_TRUE(sheet.lines().contains(QStringLiteral("scelta: Unità del file = Metri")));
}

TEST(ScanView, FailedObjExportIsReported) {
    QTemporaryDir dir;
    ScanViewRig rig;
    rig.source.linkState.pieces = 1;
    rig.source.set();
    // The folder in this path does not exist, so the write fails once the runner is drained.
    rig.panels.queuePaths({dir.path() + "/manca/Scansione palco.obj"});
    ASSERT_TRUE(rig.view->click(QStringLiteral("Esporta OBJ…")));
    rig.files.drain();
    ASSERT_EQ(rig.alerts.asked().size(), 1u);
    EXPECT_TRUE(rig.alerts.asked()[0].text.startsWith(QStringLiteral("Esportazione OBJ non riuscita: ")));
    EXPECT_EQ(rig.panels.asked()[0].suggestedName, QStringLiteral("Scansione palco.obj"));

    rig.panels.queuePaths({dir.path() + "/ok.obj"});
    rig.view->click(QStringLiteral("Esporta OBJ…"));
    rig.files.drain();
    // The count is still one from the failed export, so the successful one raised no alert.
    EXPECT_EQ(rig.alerts.asked().size(), 1u);
    QFile f(dir.path() + "/ok.obj");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), rig.source.obj);
}

TEST(ScanView, PhotoSectionByPhase) {
    ScanViewRig rig;
    // A running job locks the detail choice and offers cancel in place of create. No remaining
    // time is set, so the progress text is the bare 42%.
    rig.source.photoState.phase.kind = PhotogrammetryPhase::Kind::running;
    rig.source.photoState.folderName = QStringLiteral("Teatro");
    rig.source.photoState.imageCount = 42;
    rig.source.photoState.progress = 0.42;
    rig.source.photoState.hasSession = true;
    rig.source.set();
    for (const char* line : {"scelta: Dettaglio = Medio [disattivato]", "testo: «Teatro» · 42 foto",
                             "avanzamento: 0.42", "testo: Avvio…", "testo: 42%", "pulsante: Annulla"})
        EXPECT_TRUE(rig.has(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(rig.has("pulsante: Crea modello da foto…"));
    rig.view->click(QStringLiteral("Annulla"));
    EXPECT_EQ(rig.source.calls.last(), QStringLiteral("cancel"));

    // After a failure the reason is shown as it stands, and both the create button and the detail
    // choice are usable again.
    rig.source.photoState.phase = {PhotogrammetryPhase::Kind::failed, QStringLiteral("Servono almeno 20 foto.")};
    rig.source.set();
    EXPECT_TRUE(rig.has("testo: Servono almeno 20 foto."));
    EXPECT_TRUE(rig.has("pulsante: Crea modello da foto…"));
    ASSERT_TRUE(rig.view->setControl(QStringLiteral("Dettaglio"), QStringLiteral("Ridotto")));
    EXPECT_EQ(rig.source.calls.last(), QStringLiteral("detail=reduced"));
    // Without support the create button is removed, not merely disabled.
    rig.source.photoState.supported = false;
    rig.source.set();
    EXPECT_FALSE(rig.has("pulsante: Crea modello da foto…"));
}

TEST(ModelImportSheet, EscapeCancelsReturnImports) {
    HeldRunner files;
    const struct {
        Qt::Key key;
        bool imported;
    } cases[] = {{Qt::Key_Escape, false}, {Qt::Key_Return, true}};
    // Both cases share one runner, so each drains its own work before the next sheet is made.
    for (const auto& c : cases) {
        ModelImportSheet sheet(boxModel(1, 1, 1), false, {}, files);
        int calls = 0;
        sheet.onImport = [&](const std::vector<PacketRef>& packets, const QString& name) {
            ++calls;
            EXPECT_EQ(name, QStringLiteral("sala.obj"));
            EXPECT_EQ(packets.size(), 1u);
        };
        sheet.show();
        QTest::keyClick(&sheet, c.key);
        // The import callback runs from the queued build, so calls are counted only after the
        // drain. Escape must leave the count at zero.
        files.drain();
        EXPECT_EQ(calls, c.imported ? 1 : 0) << int(c.key);
        EXPECT_EQ(sheet.result(), c.imported ? QDialog::Accepted : QDialog::Rejected);
    }
}
