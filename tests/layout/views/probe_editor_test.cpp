// `zevor-probe run` with the layout editor: draw, move, nudge and delete,
// each step seen in `dump`.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Result of one probe run. The code stays -1, with no dumps and no error text, when the process
// does not finish in time, so a check on the exit code also catches a hang.
struct ProbeRun {
    int code = -1;
    std::vector<QJsonObject> dumps;
    QByteArray err;
};

// Runs the probe in a process of its own on an empty show and the given script, one command per
// line, then cuts its output into dumps. The show and the script live in a temporary directory
// that is removed on return, so nothing carries over from one run to the next.
ProbeRun runScript(const QString& script) {
    QTemporaryDir dir;
    const QString show = dir.filePath("show.json"), lines = dir.filePath("script.txt");
    QFile s(show), l(lines);
    EXPECT_TRUE(s.open(QIODevice::WriteOnly) && l.open(QIODevice::WriteOnly));
    s.write(R"({"format":"Vostrane","version":1,"name":"prova","cues":[]})");
    l.write(script.toUtf8());
    // Both files must be closed before the probe starts; otherwise their text could still sit in
    // the write buffers and the probe would read them empty or cut short.
    s.close();
    l.close();
    QProcess p;
    p.start(ZEVOR_PROBE, {"run", show, lines});
    ProbeRun r;
    // The early return leaves two minutes as the limit for a run; the process still running is
    // killed when p is destroyed.
    if (!p.waitForFinished(120000)) return r;
    r.code = p.exitCode();
    r.err = p.readAllStandardError();
    // One pretty-printed object per dump, each opening on a line of its own.
    const QByteArray out = p.readAllStandardOutput();
    // Splits the output by brace depth: an object starts where the depth leaves 0 and ends where
    // it returns to 0. For {"a":{}} the depth goes 1, 2, 1, 0 and gives one dump. Braces inside
    // strings count as well, so names used in scripts must not hold unpaired ones.
    int depth = 0, start = -1;
    for (int i = 0; i < out.size(); ++i) {
        if (out[i] == '{' && depth++ == 0) start = i;
        else if (out[i] == '}' && --depth == 0) r.dumps.push_back(QJsonDocument::fromJson(out.mid(start, i - start + 1)).object());
    }
    return r;
}

// A missing "layout" or "screens" key gives an empty array, so a size check fails cleanly instead
// of the lookup crashing.
QJsonArray screens(const QJsonObject& dump) { return dump["layout"].toObject()["screens"].toArray(); }
// The frame is in fractions of the canvas, while the scripts give points of the editor's canvas.
QJsonObject frame(const QJsonObject& dump, int i) { return screens(dump)[i].toObject()["frame"].toObject(); }

}  // namespace

TEST(LayoutEditorProbe, DrawMoveNudgeAndDeleteShowInEachDump) {
    // Snapping is switched off so that the frames come out exactly where the drags put them, and
    // each later step works on the screen left by the one before.
    const ProbeRun r = runScript(
        "dump\n"
        "editor open 1000 1000\n"
        "editor snap off\n"
        "editor tool rectangle\n"
        "editor drag 100 100 300 200 steps 3\n"
        "dump\n"
        "editor drag 150 150 250 150\n"
        "dump\n"
        "editor key Right shift\n"
        "editor hover 999.9 0\n"
        "dump\n"
        "editor key Backspace\n"
        "editor hover out\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.dumps.size(), 5u);
    // Until "editor open" has run there is no editor, and the dump says so with a null.
    EXPECT_TRUE(r.dumps[0]["editor"].isNull());

    const QJsonObject drawn = r.dumps[1];
    const QJsonObject ed = drawn["editor"].toObject();
    // A 1920 × 1080 canvas fitted into 1000 × 1000 points is limited by the width: 1000 × 9 / 16 =
    // 562.5 points high.
    EXPECT_EQ(ed["canvas"].toArray(), (QJsonArray{1000.0, 562.5}));
    // Finishing a rectangle returns to the select tool and selects the new screen, which is why
    // the next drag in the script moves it instead of drawing another.
    EXPECT_EQ(ed["tool"].toString(), "select");
    EXPECT_EQ(ed["selected"].toString(), "Schermo 1");
    EXPECT_FALSE(ed["focused"].toBool());
    ASSERT_EQ(screens(drawn).size(), 1);
    // The drag from 100 to 300 across 1000 points gives x = 0.1 and width = 0.2.
    EXPECT_DOUBLE_EQ(frame(drawn, 0)["x"].toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(frame(drawn, 0)["width"].toDouble(), 0.2);
    // 0.2 × 1920 = 384 px wide, and 100 of 562.5 points is 192 of 1080 px high.
    EXPECT_EQ(screens(drawn)[0].toObject()["label"].toString(), QStringLiteral("384 × 192 px"));
    // Identifiers are left out of the dump; the scripts address screens by name.
    EXPECT_FALSE(screens(drawn)[0].toObject().contains("id"));
    // The first handle is the resize square, at the bottom right corner where the drawing drag
    // ended.
    const QJsonObject square = ed["handles"].toArray()[0].toObject();
    EXPECT_EQ(square["kind"].toString(), "square");
    EXPECT_DOUBLE_EQ(square["x"].toDouble(), 300);
    EXPECT_DOUBLE_EQ(square["y"].toDouble(), 200);

    const QJsonObject moved = r.dumps[2];
    // Dragging from inside the screen by 100 points moves it by 0.1 of the canvas, from 0.1 to
    // 0.2.
    EXPECT_DOUBLE_EQ(frame(moved, 0)["x"].toDouble(), 0.2);
    // Drawing had left the editor without focus; the moving drag gives it, and the key presses
    // come after that.
    EXPECT_TRUE(moved["editor"].toObject()["focused"].toBool());

    const QJsonObject nudged = r.dumps[3];
    // With Shift an arrow key moves the screen by 10 canvas pixels, here 10 / 1920 of the width.
    EXPECT_NEAR(frame(nudged, 0)["x"].toDouble(), 0.2 + 10.0 / 1920, 1e-12);
    // 999.9 of 1000 points is 1919.8 px, and the caption drops the fraction rather than rounding
    // to 1920, which would lie outside the canvas.
    EXPECT_EQ(nudged["editor"].toObject()["pointer"].toString(), QStringLiteral("1919, 0 px"));

    const QJsonObject deleted = r.dumps[4];
    // Backspace removes the selected screen and the selection with it; "hover out" is what clears
    // the pointer.
    EXPECT_TRUE(screens(deleted).isEmpty());
    EXPECT_TRUE(deleted["editor"].toObject()["selected"].isNull());
    EXPECT_TRUE(deleted["editor"].toObject()["pointer"].isNull());
}

TEST(LayoutEditorProbe, ScreensWithAClipOnAirShowInTheDump) {
    // The rectangle tool is chosen again before the second drag, because drawing the first screen
    // went back to select.
    const ProbeRun r = runScript(
        "editor open 1000 1000\n"
        "editor tool rectangle\n"
        "editor drag 100 100 300 200\n"
        "editor tool rectangle\n"
        "editor drag 500 100 700 200\n"
        "dump\n"
        "add generator solid\n"
        "key Space\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.dumps.size(), 2u);
    // Both screens already exist here, but nothing has been played, so the list must be empty
    // rather than name them.
    EXPECT_EQ(r.dumps[0]["editor"].toObject()["onAir"].toArray(), QJsonArray());
    // A cue for the whole canvas plays on every screen.
    EXPECT_EQ(r.dumps[1]["editor"].toObject()["onAir"].toArray(), (QJsonArray{"Schermo 1", "Schermo 2"}));
}

TEST(LayoutEditorProbe, ShapeAndBadLines) {
    // The fourth click lands 3 points across and 2 down from the first, close enough to close the
    // outline instead of adding a corner.
    const ProbeRun r = runScript(
        "editor open\n"
        "editor tool shape\n"
        "editor click 100 100\n"
        "editor click 300 100\n"
        "dump\n"
        "editor click 200 300\n"
        "editor click 103 102\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.dumps.size(), 2u);
    const QJsonObject two = r.dumps[0]["editor"].toObject();
    // With two corners placed the outline is still pending: it is in "polygon" and not yet a
    // screen.
    EXPECT_EQ(two["polygon"].toArray().size(), 2);
    EXPECT_TRUE(two["hint"].toString().startsWith("2 punti"));
    const QJsonObject closed = r.dumps[1]["editor"].toObject();
    // Closing empties the pending outline and leaves a selected shape with a round handle for each
    // of its three corners; the closing click added none.
    EXPECT_TRUE(closed["polygon"].toArray().isEmpty());
    EXPECT_EQ(closed["handles"].toArray().size(), 3);
    EXPECT_EQ(closed["handles"].toArray()[0].toObject()["kind"].toString(), "dot");

    // A command before "editor open", an unknown tool and a drag with a coordinate missing: each
    // must stop the run with code 1 and an error that points to the script line ("riga").
    for (const char* bad : {"editor click 1 1\n", "editor open\neditor tool pen\n", "editor open\neditor drag 1 2 3\n"}) {
        const ProbeRun b = runScript(QString::fromLatin1(bad));
        EXPECT_EQ(b.code, 1) << bad;
        EXPECT_TRUE(b.err.contains("riga")) << b.err.toStdString();
    }
}

TEST(LayoutImportProbe, ARealPhotoshopFileIsListedImportedAndConfirmed) {
    const QString convert = QStandardPaths::findExecutable("convert");
    if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    const QString psd = dir.filePath("palco.psd");
    // The merged picture, then two layers placed on the canvas.
    ASSERT_EQ(QProcess::execute(convert, {"-size", "200x100", "xc:gray", "(", "-size", "80x60", "xc:red", "-set", "page",
                                          "+10+20", ")", "(", "-size", "60x60", "xc:blue", "-set", "page", "+120+20",
                                          ")", psd}),
              0);
    QProcess lister;
    // Lists the file's layers without opening an editor; "--existing 1" states how many screens
    // the layout is taken to have already.
    lister.start(ZEVOR_PROBE, {"layout", "import", psd, "--existing", "1"});
    ASSERT_TRUE(lister.waitForFinished(120000));
    ASSERT_EQ(lister.exitCode(), 0) << lister.readAllStandardError().toStdString();
    const QJsonObject preview = QJsonDocument::fromJson(lister.readAllStandardOutput()).object();
    EXPECT_EQ(preview["width"].toDouble(), 200);
    const QJsonArray found = preview["screens"].toArray();
    ASSERT_EQ(found.size(), 2);
    // The first layer is placed at +10+20 on a 200 × 100 picture, so its outline starts at 10 /
    // 200 = 0.05 and 20 / 100 = 0.2.
    EXPECT_EQ(found[0].toObject()["outline"].toArray()[0].toArray(), (QJsonArray{0.05, 0.2}));
    EXPECT_EQ(preview["buttons"].toArray()[2].toObject()["label"].toString(), QStringLiteral("Sostituisci con 2 schermi"));

    // The first confirm comes right after "import-none", so the lines below it, with the second
    // dump, are there to prove that they do not run.
    const ProbeRun r = runScript(QStringLiteral("editor open\n"
                                                "editor import %1\n"
                                                "dump\n"
                                                "editor import-none\n"
                                                "editor import-confirm replace\n"
                                                "editor import-all\n"
                                                "editor import-confirm replace\n"
                                                "dump\n")
                                     .arg(psd));
    // Nothing chosen: the button is off and the run stops there.
    ASSERT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("disattivato")) << r.err.toStdString();
    // Only the dump taken before the refused confirm was printed.
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0]["import"].toObject()["screens"].toArray().size(), 2);

    // The layer's name comes from the listing above, which ties the two commands to the same
    // naming. Passing both values in one arg() call keeps a percent sign in the path from being
    // taken for a placeholder.
    const ProbeRun ok = runScript(QStringLiteral("editor open\n"
                                                 "editor import %1\n"
                                                 "editor import-confirm replace\n"
                                                 "editor row %2 select\n"
                                                 "editor set x 50\n"
                                                 "dump\n")
                                      .arg(psd, found[0].toObject()["name"].toString()));
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    const QJsonObject layout = ok.dumps[0]["layout"].toObject();
    // Confirming also makes the imported file the reference picture, and the canvas takes the
    // file's width.
    EXPECT_EQ(layout["referencePath"].toString(), psd);
    EXPECT_EQ(layout["canvasWidth"].toDouble(), 200);
    EXPECT_EQ(screens(ok.dumps[0]).size(), 2);
    EXPECT_TRUE(ok.dumps[0]["import"].isNull());
    // The canvas is now 200 px wide, so the X of 50 set by the script is stored as 50 / 200 =
    // 0.25.
    EXPECT_EQ(frame(ok.dumps[0], 0)["x"].toDouble(), 0.25);
    const QJsonObject inspector = ok.dumps[0]["inspector"].toObject();
    EXPECT_EQ(inspector["rows"].toObject()["X"].toString(), "50");
    // The first layer is the lower of the two screens, so only the first two order buttons, which
    // move it up, are on.
    EXPECT_EQ(inspector["order"].toArray(), (QJsonArray{true, true, false, false}));
    EXPECT_TRUE(ok.dumps[0]["reference"].toArray()[0].toString().endsWith("palco.psd"));
}

// The sheet's canvas toggle says when the canvas will be smaller than the file.
TEST(LayoutImportProbe, TheCanvasToggleSaysWhenTheCanvasIsReduced) {
    QTemporaryDir dir;
    const QString svg = dir.filePath("fondale.svg");
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the width of 20000 is above the limit of 16384 px, which is enough for the notice.
    f.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="1000" viewBox="0 0 20000 1000">)"
            R"(<rect id="Fondale" x="1000" y="100" width="8000" height="800"/></svg>)");
    f.close();
    // The label keeps the file's real size and adds the limit after it. The listing and the
    // editor's sheet must both give this same text.
    const QString reduced =
        QStringLiteral("La tela prende la dimensione del file (20000 × 1000 px) (ridotta a 16384 px per lato)");

    QProcess lister;
    lister.start(ZEVOR_PROBE, {"layout", "import", svg});
    ASSERT_TRUE(lister.waitForFinished(120000));
    ASSERT_EQ(lister.exitCode(), 0) << lister.readAllStandardError().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(lister.readAllStandardOutput()).object()["resizeLabel"].toString(), reduced);

    // One dump on each side of the import shows that the sheet's data is null before and present
    // after.
    const ProbeRun r = runScript(QStringLiteral("editor open\ndump\neditor import %1\ndump\n").arg(svg));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.dumps.size(), 2u);
    EXPECT_TRUE(r.dumps[0]["import"].isNull());
    const QJsonObject sheet = r.dumps[1]["import"].toObject();
    // Nothing in the script touched the toggle: it starts on.
    EXPECT_TRUE(sheet["resizeCanvas"].toBool());
    EXPECT_EQ(sheet["resizeLabel"].toString(), reduced);
}

TEST(LayoutImportProbe, PresetsAskAndRowsAndReferenceFollowTheScript) {
    // The answer is queued ahead of the preset that will ask for it. In "rename" the first word is
    // the old name and the rest the new one; in "row" the last word is the action, so names with
    // spaces work in both.
    const ProbeRun r = runScript(
        "editor open\n"
        "editor preset 2\n"
        "answer 1\n"
        "editor preset 5\n"
        "dump\n"
        "editor preset 5\n"
        "editor rename Sinistra LED grande\n"
        "editor row LED grande lock\n"
        "editor circle\n"
        "editor canvas 0 99999\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.dumps.size(), 2u);
    EXPECT_EQ(screens(r.dumps[0]).size(), 3);  // the second preset was refused
    const QJsonObject after = r.dumps[1];
    const QJsonArray rows = after["screensSection"].toObject()["rows"].toArray();
    // The accepted preset brings two screens and the circle makes three; the circle is added last
    // and becomes the selected one.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toObject()["name"].toString(), "LED grande");
    EXPECT_EQ(rows[0].toObject()["lockHelp"].toString(), QStringLiteral("Bloccato: non si sposta. Clic per sbloccare"));
    EXPECT_EQ(rows[2].toObject()["name"].toString(), "Cerchio 1");
    EXPECT_TRUE(rows[2].toObject()["selected"].toBool());
    // Both sides are held within their limits: 0 becomes 16 and 99999 becomes 16384.
    EXPECT_EQ(after["layout"].toObject()["canvasWidth"].toDouble(), 16);
    EXPECT_EQ(after["layout"].toObject()["canvasHeight"].toDouble(), 16384);
    // Two questions for three presets: the first one found no screens to replace and did not ask.
    EXPECT_EQ(after["alerts"].toArray().size(), 2);
}

TEST(ScreenBarProbe, ClicksEyeFadeAndAddShowInTheDump) {
    // A plain click makes one screen the target. Ctrl-click adds a screen, or takes out one that
    // is already a target, so Sinistra is in the first dump and gone from the second.
    const ProbeRun r = runScript(
        "editor open\n"
        "editor preset 2\n"
        "bar click Sinistra\n"
        "bar click Destra ctrl\n"
        "dump\n"
        "bar click Sinistra ctrl\n"
        "bar eye Centro\n"
        "bar fade Destra\n"
        "bar add\n"
        "dump\n"
        "bar eye all\n");
    ASSERT_EQ(r.code, 1);  // the last line: the all-screens tile has no eye
    EXPECT_TRUE(r.err.contains("nessuno schermo")) << r.err.toStdString();
    // Both dumps come before the line that fails, so they can still be checked.
    ASSERT_EQ(r.dumps.size(), 2u);
    const QJsonObject first = r.dumps[0]["screenBar"].toObject();
    EXPECT_EQ(first["targets"].toArray(), (QJsonArray{"Sinistra", "Destra"}));
    EXPECT_EQ(first["caption"].toString(), QStringLiteral("SCHERMI\nClic: dove va il prossimo cue\nCtrl-clic: più schermi"));
    const QJsonArray tiles = first["tiles"].toArray();
    // Four tiles for three screens: index 0 stands for all screens, so its "screen" is null, and
    // the preset's own screens start at index 1.
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_TRUE(tiles[0].toObject()["screen"].isNull());
    // The all-screens tile is not a target while single screens are chosen.
    EXPECT_FALSE(tiles[0].toObject()["isTarget"].toBool());
    EXPECT_TRUE(tiles[1].toObject()["isTarget"].toBool());
    EXPECT_FALSE(tiles[2].toObject()["isTarget"].toBool());
    EXPECT_EQ(tiles[1].toObject()["help"].toString(), "Nero");
    // Each of the three screens is 1920 × 1080: 56 × 16/9 points wide.
    EXPECT_NEAR(tiles[1].toObject()["thumbnailWidth"].toDouble(), 56 * 16.0 / 9, 1e-9);
    // The tile is wider than its thumbnail of about 99.6 points.
    EXPECT_EQ(tiles[1].toObject()["tileWidth"].toDouble(), 110);
    EXPECT_TRUE(first["addButton"].toBool());

    const QJsonObject second = r.dumps[1]["screenBar"].toObject();
    EXPECT_EQ(second["targets"].toArray(), QJsonArray{"Destra"});
    // Index 2 is Centro, counting the all-screens tile, and the eye in the script switched it off.
    const QJsonObject centre = second["tiles"].toArray()[2].toObject();
    EXPECT_TRUE(centre["off"].toBool());
    EXPECT_EQ(centre["eyeHelp"].toString(), QStringLiteral("Riaccendi lo schermo"));
    const QJsonArray commands = r.dumps[1]["onCommand"].toArray();
    ASSERT_FALSE(commands.isEmpty());
    // "bar add" runs after "bar fade" in the script, yet the fade is still the last command
    // recorded.
    EXPECT_EQ(commands.last().toObject()["action"].toString(), "fadeOutScreen");
}

TEST(IdentifyProbe, DisplaysGiveACardEachThatLastsSixSecondsAndBadSizesAreRefused) {
    // Time moves only through "advance": 5.9 s falls just short of the six seconds, and another
    // 0.2 s goes past them. The faulty line comes last so that the dumps before it are all
    // printed.
    const ProbeRun r = runScript(
        "displays HDMI-1 1920x1080 DP-2 1280x720\n"
        "identify\n"
        "dump\n"
        "advance 5.9\n"
        "dump\n"
        "advance 0.2\n"
        "dump\n"
        "displays\n"
        "identify\n"
        "dump\n"
        "displays HDMI-1 1920x\n");
    ASSERT_EQ(r.code, 1);
    // The error names the script's eleventh line and quotes the size it could not read.
    EXPECT_TRUE(r.err.contains("riga 11")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("dimensione non valida «1920x»").toUtf8())) << r.err.toStdString();
    ASSERT_EQ(r.dumps.size(), 4u);
    const QJsonArray cards = r.dumps[0]["cards"].toArray();
    ASSERT_EQ(cards.size(), 2);
    const QJsonObject main = cards[0].toObject(), side = cards[1].toObject();
    // No output is set up in this show, so the card has a dash for its number and says that there
    // is none.
    EXPECT_EQ(main["number"].toString(), QStringLiteral("–"));
    EXPECT_EQ(main["title"].toString(), "Nessuna uscita");
    EXPECT_EQ(main["subtitle"].toString(), QStringLiteral("HDMI-1 — 1920×1080"));
    EXPECT_TRUE(main["detail"].toString().startsWith("Schermo principale del computer"));
    EXPECT_FALSE(main["highlighted"].toBool());
    // Without outputs a display's card is its display shrunk to the middle.
    EXPECT_EQ(main["frame"].toArray()[1].toInt(), 270);
    // The card is half the display's height and centred: 1080 / 2 = 540 high, with (1080 - 540) /
    // 2 = 270 above it.
    EXPECT_EQ(main["frame"].toArray()[3].toInt(), 540);
    EXPECT_DOUBLE_EQ(main["s"].toDouble(), 540);
    // The number's font and the outline both scale with the card's side s, so for 540 they are
    // 226.8 and 6.48.
    EXPECT_DOUBLE_EQ(main["numberFont"].toDouble(), 0.42 * 540);
    EXPECT_DOUBLE_EQ(main["outline"].toDouble(), 0.012 * 540);
    EXPECT_EQ(side["subtitle"].toString(), QStringLiteral("DP-2 — 1280×720"));
    EXPECT_FALSE(side["detail"].toString().contains("principale"));
    EXPECT_GE(side["frame"].toArray()[0].toInt(), 1920);  // beside the main display
    // Half of the second display's 720: each card is sized from its own display, not from the main
    // one.
    EXPECT_DOUBLE_EQ(side["s"].toDouble(), 360);

    // The whole array is compared, so the cards must be unchanged and not merely present.
    EXPECT_EQ(r.dumps[1]["cards"].toArray(), cards);  // still there at 5.9 s
    EXPECT_TRUE(r.dumps[2]["cards"].toArray().isEmpty());
    EXPECT_TRUE(r.dumps[3]["cards"].toArray().isEmpty());  // no displays, no cards
}
