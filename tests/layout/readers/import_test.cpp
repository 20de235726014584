// The layout import: screens of a Photoshop document, the three reading
// paths with their alerts, the preview sheet's texts and buttons, and the
// confirmation as one layout change. Real files come from the test-side
// Photoshop writer, ImageMagick, Qt's PDF writer and heif-enc.
#include "PsdWriter.h"
#include "layout/readers/PSDDocument.h"
#include "layout/editor/EditorRig.h"
#include "layout/editor/LayoutImport.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

using namespace zevor;
using namespace zevor::test;

namespace {

// Builds a layer from its four edges, not from a corner and a size: (60, 0, 90, 50) is 30 pixels
// wide. Group and outline stay at their defaults, so a test that needs them sets them afterwards.
PSDLayer layer(const char* name, int l, int t, int r, int b, bool visible = true) {
    PSDLayer x;
    x.name = QString::fromUtf8(name);
    x.left = l;
    x.top = t;
    x.right = r;
    x.bottom = b;
    x.visible = visible;
    return x;
}

// Keeps the order of the screens, so comparing with a list checks the stacking order as well as
// the names.
QStringList names(const std::vector<StageScreen>& screens) {
    QStringList n;
    for (const auto& s : screens) n << s.name;
    return n;
}

// The QFile closes when it goes out of scope, so all bytes are on disk before the path is handed
// to a reader. A plain literal converts to QByteArray up to its first NUL; content with a NUL
// inside must come with an explicit length.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// False both when the tool is missing and when it ends with an error, since QProcess::execute()
// gives a negative code for a failed start or a crash. Callers answer false with GTEST_SKIP.
bool makeWithConvert(const QStringList& args) {
    const QString convert = QStandardPaths::findExecutable("convert");
    return !convert.isEmpty() && QProcess::execute(convert, args) == 0;
}

// A 200 × 100 document: a background, two layers and a shaped one.
QByteArray plan() {
    psdtest::Document d;
    d.width = 200;
    d.height = 100;
    // Bottom layer first, as the writer wants it. The background covers the whole canvas and is
    // left out on import, so the tests expect Sinistra, Destra and Led in this order.
    d.layers = {psdtest::pixels("Sfondo", 0, 0, 200, 100), psdtest::pixels("Sinistra", 0, 0, 100, 100),
                psdtest::pixels("Destra", 100, 0, 200, 100), psdtest::pixels("Led", 20, 20, 80, 80)};
    // Index 3 is Led. The triangle is in canvas pixels and touches the sides of the layer's box
    // from 20 to 80.
    d.layers[3].mask = {{psdtest::corner(20, 20), psdtest::corner(80, 20), psdtest::corner(50, 80)}};
    QImage merged(200, 100, QImage::Format_RGB32);
    merged.fill(Qt::darkCyan);
    d.merged = merged;
    return psdtest::write(d);
}

}  // namespace

// A group called "schermi", in any of the casings used here and also when nested, limits the
// import to its contents: Titolo and Logo lie outside and are dropped, while the hidden B inside
// still counts.
TEST(LayoutImportPSD, GroupedLayersWinAndHiddenOnesCount) {
    PSDDocument doc;
    doc.width = 100;
    doc.height = 100;
    // Top-most first.
    doc.layers = {layer("Titolo", 10, 10, 20, 20), layer("C", 60, 0, 90, 50), layer("B", 30, 0, 60, 50, false),
                  layer("A", 0, 0, 30, 50), layer("Logo", 50, 50, 70, 70)};
    // C and B share the nested group, A sits in a second one at the top level. Both groups
    // contribute to the same result.
    doc.layers[1].group = doc.layers[2].group = doc.addGroupPath({"Palco", "SCHERMI"});
    doc.layers[3].group = doc.addGroupPath({"Schermi"});
    const auto screens = layoutImport::screensFrom(doc);
    // The document lists layers from the top down, the screens come out from the bottom up, so A,
    // the lowest grouped layer, is first and takes colour 0.
    EXPECT_EQ(names(screens), (QStringList{"A", "B", "C"}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(screens[size_t(k)].colorIndex, k);
}

// Each row lists its layers top-most first and its expected screens bottom-most first. In the
// first row the nameless layer is the lowest one kept, so it becomes "Schermo 1". A layer reaching
// from -5 to 105 counts as covering the 100-pixel canvas.
TEST(LayoutImportPSD, BackgroundsAndFullCanvasLayersAreLeftOut) {
    struct Case {
        const char* what;
        std::vector<PSDLayer> layers;
        QStringList expected;
    } cases[] = {
        {"named background under others",
         {layer("Destra", 50, 0, 100, 100), layer("", 0, 0, 50, 100), layer("sFoNdO", 0, 0, 100, 100)},
         {"Schermo 1", "Destra"}},
        {"a full layer among others, whatever its name",
         {layer("Led", 10, 10, 20, 20), layer("Tutto", -5, -5, 105, 105)},
         {"Led"}},
        {"a single full layer stays", {layer("Tutto", 0, 0, 100, 100)}, {"Tutto"}},
        {"a single full background goes", {layer("BACKGROUND", 0, 0, 100, 100)}, {}},
        {"hidden layers go outside a screens group", {layer("Nascosto", 0, 0, 10, 10, false), layer("Su", 0, 0, 10, 10)}, {"Su"}},
        {"empty boxes are no candidates", {layer("Vuoto", 10, 10, 10, 20), layer("Pieno", 0, 0, 10, 10)}, {"Pieno"}},
    };
    for (const auto& c : cases) {
        PSDDocument doc;
        doc.width = 100;
        doc.height = 100;
        doc.layers = c.layers;
        // The row's description is printed on failure, because all rows fail at this same line.
        EXPECT_EQ(names(layoutImport::screensFrom(doc)), c.expected) << c.what;
    }
}

TEST(LayoutImportPSD, FramesAreClippedOutlinesClampedAndLayersOffTheCanvasDropped) {
    PSDDocument doc;
    doc.width = 200;
    doc.height = 100;
    PSDLayer shaped = layer("Forma", 150, 50, 250, 150);
    // Half of this square lies beyond the right and bottom edges of the 200 × 100 canvas, so both
    // the frame and the outline have to be cut.
    shaped.outline = std::vector<QPointF>{{150, 50}, {250, 50}, {250, 150}, {150, 150}};
    // The box is empty and the outline lies wholly left of the canvas, with x from -50 to -40.
    // Unlike an empty box without an outline, it is a candidate, and so it is counted as outside.
    PSDLayer flatOutline = layer("Fuori forma", 0, 0, 0, 0);
    flatOutline.outline = std::vector<QPointF>{{-50, 10}, {-40, 20}, {-45, 90}};
    doc.layers = {shaped, layer("Oltre", -20, -10, 100, 50), layer("Lontano", 300, 0, 400, 50),
                  layer("Sottile", 199, 0, 260, 50), flatOutline, layer("Sopra", 10, -80, 50, -10)};
    int outside = -1;
    const auto screens = layoutImport::screensFrom(doc, &outside);
    EXPECT_EQ(outside, 3);  // Lontano, the flat outline, Sopra
    ASSERT_EQ(names(screens), (QStringList{"Sottile", "Oltre", "Forma"}));
    // Frames are fractions of the canvas after clipping. From 199 to 260 one pixel column is left,
    // hence 1/200 of the width.
    EXPECT_EQ(screens[0].frame, (NormRect{199.0 / 200, 0, 1.0 / 200, 0.5}));
    // The box from (-20, -10) to (100, 50) is cut to start at 0, then 100/200 and 50/100 give a
    // half each.
    EXPECT_EQ(screens[1].frame, (NormRect{0, 0, 0.5, 0.5}));
    EXPECT_EQ(screens[2].frame, (NormRect{0.75, 0.5, 0.25, 0.5}));
    ASSERT_TRUE(screens[2].shape);
    // Clamping moves points to the edge and keeps their number: x = 250 would be 1.25 of the width
    // and becomes 1.
    EXPECT_EQ(screens[2].shape->size(), 4u);
    for (const auto& p : screens[2].outline()) {
        EXPECT_GE(p.x, 0.75);
        EXPECT_LE(p.x, 1.0);
        EXPECT_LE(p.y, 1.0);
    }
    // Colour indices count the screens made, not the layers read.
    EXPECT_EQ(screens[2].colorIndex, 2);

    // Frames are divided by the canvas size, so a canvas without width must give no screens
    // instead of infinite or NaN frames.
    doc.width = 0;
    EXPECT_TRUE(layoutImport::screensFrom(doc).empty());
}

// Each way of failing must end the same way: one alert with the right title and text, no open
// sheet and an unchanged layout.
TEST(LayoutImportRead, EveryFailureIsAnAlertWithItsTexts) {
    QTemporaryDir dir;
    psdtest::Document zero;
    zero.width = 0;
    const QString noCanvas = writeFile(dir, "vuota.psd", psdtest::write(zero));
    // The length is given because the bytes contain a NUL. The signature is right but the version
    // after it is 3, where the format knows 1 and 2. The upper-case extension must still lead to
    // the Photoshop reader.
    const QString notPSD = writeFile(dir, "finto.PSD", QByteArray("8BPS\0\x03", 6));
    // Three bytes are too few even for the signature, which is reported as an incomplete file, not
    // as a foreign one.
    const QString truncated = writeFile(dir, "rotto.psb", "8BP");
    const QString badSVG = writeFile(dir, "rotto.svg", "<svg");
    // Well-formed SVG, but a line encloses no area, so there is nothing to make a screen from.
    // This has a title of its own, apart from the one for broken SVG.
    const QString emptySVG = writeFile(dir, "vuoto.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><line x1='0' y1='0' x2='5' y2='5'/></svg>");
    const QString text = writeFile(dir, "note.png", "non un'immagine");
    const QString fifo = dir.filePath("tubo.jpg");
    // Opening a FIFO for reading normally waits for a writer, so a reader that just opens the path
    // would hang the whole test run.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    struct Case {
        QString path;
        const char* title;
        QString text;
    } cases[] = {
        {noCanvas, "Impossibile leggere il file Photoshop", "Il file Photoshop non ha una tela valida."},
        {notPSD, "Impossibile leggere il file Photoshop", "Il file non è un documento Photoshop."},
        {truncated, "Impossibile leggere il file Photoshop", "Il file Photoshop è incompleto o danneggiato."},
        {badSVG, "Impossibile leggere il file SVG", "File SVG non valido"},
        {emptySVG, "Nessuna forma nel file SVG", "Servono rettangoli, cerchi, poligoni o tracciati chiusi."},
        {text, "Immagine non leggibile", "note.png"},
        {dir.filePath("manca.tiff"), "Immagine non leggibile", "manca.tiff"},
        // A FIFO nobody writes must not block the reading.
        {fifo, "Immagine non leggibile", "tubo.jpg"},
    };
    // A new rig per case lets the alert count start at zero. Its one screen gives the comparison
    // of the layout before and after something to lose.
    for (const auto& c : cases) {
        EditorRig rig;
        rig.withScreens({{0, 0, 0.5, 0.5}});
        const ScreenLayout before = rig.layout();
        rig.editor->importURL(c.path);
        ASSERT_EQ(rig.fakes.alerts.asked().size(), 1u) << c.path.toStdString();
        EXPECT_EQ(rig.fakes.alerts.asked()[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(rig.fakes.alerts.asked()[0].text, c.text) << c.path.toStdString();
        EXPECT_FALSE(rig.editor->pendingImport());
        EXPECT_EQ(rig.layout(), before);
    }
}

// Pictures carry no screens, so they become a reference image. The proposal to resize the canvas
// depends on whether the layout already has screens, which is why each file is imported into both
// kinds of layout.
TEST(LayoutImportRead, PicturesOfEveryKindBecomeAReferencePreview) {
    QTemporaryDir dir;
    const QString png = dir.filePath("pianta.png"), jpg = dir.filePath("render.JPG"), tif = dir.filePath("scan.tiff");
    if (!makeWithConvert({"-size", "320x180", "gradient:red-blue", png}) ||
        !makeWithConvert({"-size", "64x48", "xc:green", jpg}) || !makeWithConvert({"-size", "30x20", "xc:navy", tif}))
        GTEST_SKIP() << "ImageMagick is not installed";
    const QString pdf = dir.filePath("pianta.pdf");
    {
        // The inner scope matters: the painter is destroyed first and ends the drawing, then the
        // writer finishes the file. Without it the import would meet an incomplete PDF.
        QPdfWriter w(pdf);
        w.setPageSize(QPageSize(QPageSize::A5));
        QPainter p(&w);
        p.fillRect(QRect(0, 0, 500, 500), Qt::red);
    }
    // A width of -1 means that the test fixes no size. The pixel size of a PDF page depends on the
    // resolution it is rendered at.
    struct Case {
        QString path;
        int width, height;
    } cases[] = {{png, 320, 180}, {jpg, 64, 48}, {tif, 30, 20}, {pdf, -1, -1}};
    for (const auto& c : cases) {
        for (bool withScreens : {false, true}) {
            EditorRig rig;
            if (withScreens) rig.withScreens({{0, 0, 0.5, 0.5}});
            rig.editor->importURL(c.path);
            // The streamed part is evaluated just when the assertion fails, that is when there is
            // at least one alert, so the index 0 exists.
            ASSERT_TRUE(rig.fakes.alerts.asked().empty()) << c.path.toStdString() << " "
                                                           << rig.fakes.alerts.asked()[0].title.toStdString();
            const auto& p = rig.editor->pendingImport();
            ASSERT_TRUE(p);
            if (c.width > 0) {
                EXPECT_EQ(p->width, c.width);
                EXPECT_EQ(p->height, c.height);
            } else {
                EXPECT_GT(p->width, 0);
            }
            EXPECT_TRUE(p->screens.empty());
            EXPECT_TRUE(p->chosen.empty());
            // With screens in place a new canvas size would change what they are laid out on, so
            // the option starts switched off. An empty layout takes the size by default.
            EXPECT_EQ(p->resizeCanvas, !withScreens);
            EXPECT_FALSE(p->picture.isNull());
        }
    }
}

TEST(LayoutImportRead, HeicIsReadWhereQtCanElseItIsAnUnreadablePicture) {
    const QString enc = QStandardPaths::findExecutable("heif-enc");
    QTemporaryDir dir;
    const QString png = dir.filePath("a.png"), heic = dir.filePath("foto.heic");
    if (enc.isEmpty() || !makeWithConvert({"-size", "64x64", "xc:orange", png})) GTEST_SKIP() << "no heif-enc or ImageMagick";
    // Reached when both tools are present, so a failing encoder is an error here and no reason to
    // skip.
    ASSERT_EQ(QProcess::execute(enc, {png, "-o", heic}), 0);
    EditorRig rig;
    rig.editor->importURL(heic);
    // HEIC support comes from an image plugin that may be missing. The test asks Qt at run time
    // and checks the matching outcome, so it passes on both kinds of machine.
    if (QImageReader::supportedImageFormats().contains("heic")) {
        EXPECT_TRUE(rig.editor->pendingImport());
    } else {
        ASSERT_EQ(rig.fakes.alerts.asked().size(), 1u);
        EXPECT_EQ(rig.fakes.alerts.asked()[0].title, QStringLiteral("Immagine non leggibile"));
        EXPECT_EQ(rig.fakes.alerts.asked()[0].text, QStringLiteral("foto.heic"));
    }
}

TEST(LayoutImportSheet, ButtonsAndNotesFollowTheCase) {
    ImportPreview withScreens;
    // Fractions on both sides of a half show that sizes are rounded, not cut: 1920.4 gives 1920
    // and 1079.6 gives 1080.
    withScreens.width = 1920.4;
    withScreens.height = 1079.6;
    withScreens.screens = {StageScreen(), StageScreen()};
    // The choice is a set of screen ids. The label with "2" holds because two default-made screens
    // have different ids.
    for (const auto& s : withScreens.screens) withScreens.chosen.insert(s.id);
    // Folds label and state into one string, so a single comparison covers order, wording and the
    // enabled state.
    auto labels = [](const std::vector<ImportButton>& bs) {
        QStringList out;
        for (const auto& b : bs) out << b.label + (b.enabled ? "" : " (off)");
        return out;
    };
    // The flag tells whether the layout already has screens. With them the user may add or
    // replace; without them both would mean the same, and one import button is left.
    EXPECT_EQ(labels(layoutImport::buttons(withScreens, true)),
              (QStringList{"Annulla", "Aggiungi agli schermi", "Sostituisci con 2 schermi"}));
    EXPECT_EQ(labels(layoutImport::buttons(withScreens, false)), (QStringList{"Annulla", "Importa 2 schermi"}));
    // With nothing chosen the buttons stay in place but are disabled, and the count in the label
    // drops to 0.
    withScreens.chosen.clear();
    EXPECT_EQ(labels(layoutImport::buttons(withScreens, true)),
              (QStringList{"Annulla", "Aggiungi agli schermi (off)", "Sostituisci con 0 schermi (off)"}));
    EXPECT_EQ(layoutImport::sizeText(withScreens), QStringLiteral("1920 × 1080 px"));
    EXPECT_EQ(layoutImport::resizeLabel(withScreens), QStringLiteral("La tela prende la dimensione del file (1920 × 1080 px)"));
    EXPECT_EQ(layoutImport::notes(withScreens),
              QStringList{"Il file resta sotto gli schermi come immagine di riferimento."});

    ImportPreview picture;
    // Above the limit of 16384 on the longer side, so the resize label has to mention the
    // reduction.
    picture.width = 20000;
    picture.height = 10000;
    // Layers dropped for lying off the canvas are reported even when no screen is left to import.
    picture.outsideLayers = 3;
    EXPECT_EQ(labels(layoutImport::buttons(picture, true)), (QStringList{"Annulla", "Usa come riferimento"}));
    EXPECT_EQ(layoutImport::resizeLabel(picture),
              QStringLiteral("La tela prende la dimensione del file (20000 × 10000 px) (ridotta a 16384 px per lato)"));
    EXPECT_EQ(layoutImport::notes(picture),
              (QStringList{"Nessun livello da importare: il file diventa l'immagine di riferimento su cui disegnare "
                           "gli schermi.",
                           "3 livelli fuori dalla tela non importati",
                           "Il file resta sotto gli schermi come immagine di riferimento."}));
}

// Both sides shrink by one factor, then each is held between 16 and 16384. 20000 × 10000 is scaled
// by 0.8192 to 16384 × 8192; 40000 × 10 is scaled by 0.4096, which leaves about 4 for the height,
// raised to 16. A NaN side becomes 16 and leaves the other as it is.
TEST(LayoutImportSheet, CanvasSidesStayWithinBoundsOnEveryPath) {
    struct Case {
        double w, h, ew, eh;
    } cases[] = {{1920, 1080, 1920, 1080}, {20000, 10000, 16384, 8192}, {40000, 10, 16384, 16},
                 {0, 5, 16, 16},           {NAN, 100, 16, 100},         {16384, 16384, 16384, 16384}};
    for (const auto& c : cases) {
        const auto [w, h] = layoutImport::canvasFor(c.w, c.h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    }
    // The single side follows the same bounds without a ratio. Infinity goes to the upper bound
    // and NaN to the lower one, so no value that isn't finite reaches the layout.
    EXPECT_EQ(layoutImport::canvasSide(-5), 16);
    EXPECT_EQ(layoutImport::canvasSide(1e9), 16384);
    EXPECT_EQ(layoutImport::canvasSide(INFINITY), 16384);
    EXPECT_EQ(layoutImport::canvasSide(NAN), 16);
}

TEST(LayoutImportConfirm, APhotoshopFileReplacesOrJoinsTheScreensInOneChange) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "palco.psd", plan());
    for (bool replace : {true, false}) {
        EditorRig rig;
        // The old canvas of 1000 × 1000 differs from the file's 200 × 100, so the size checked
        // below can come from the import alone.
        const auto old = rig.withScreens({{0, 0, 0.1, 0.1}}, 1000, 1000);
        rig.editor->importURL(path);
        ASSERT_TRUE(rig.editor->pendingImport());
        // This refers to the editor's own pending import, which confirming clears. The id is
        // therefore copied out first, and p is not used after confirmImport().
        const auto& p = *rig.editor->pendingImport();
        EXPECT_EQ(names(p.screens), (QStringList{"Sinistra", "Destra", "Led"}));
        EXPECT_EQ(p.chosen.size(), 3u);
        // On, although the layout has a screen: a file that brings screens proposes its own
        // canvas, unlike a plain picture.
        EXPECT_TRUE(p.resizeCanvas);
        const QUuid destra = p.screens[1].id;
        rig.editor->setImportChosen(destra, false);
        rig.editor->setImportChosen(QUuid::createUuid(), true);  // not offered: ignored
        // Remembers how many engine calls the setup made, so that the count below covers the
        // confirmation alone.
        const auto calls = rig.engine.calls.size();
        rig.editor->confirmImport(replace);
        // One layout change; a replaced screen leaves the engine.
        EXPECT_EQ(std::count_if(rig.engine.calls.begin() + std::ptrdiff_t(calls), rig.engine.calls.end(),
                                [](const std::string& c) { return c.rfind("setLayout", 0) == 0; }),
                  1);
        const ScreenLayout& l = rig.layout();
        EXPECT_EQ(l.canvasWidth, 200);
        EXPECT_EQ(l.canvasHeight, 100);
        EXPECT_EQ(l.referencePath, path);
        EXPECT_EQ(names(l.screens), replace ? QStringList({"Sinistra", "Led"}) : QStringList({"S1", "Sinistra", "Led"}));
        // The first imported screen gets selected. It is at index 0 after replacing, and at 1 when
        // S1 stays in front.
        EXPECT_EQ(rig.editor->selectedID(), l.screens[replace ? 0 : 1].id);
        EXPECT_EQ(rig.editor->tool(), ScreenLayoutEditor::Tool::select);
        EXPECT_TRUE(rig.editor->showReference());
        EXPECT_FALSE(rig.editor->pendingImport());
        EXPECT_EQ(std::count(rig.engine.calls.begin(), rig.engine.calls.end(),
                             "removeScreen " + json::uuidText(old[0]).toStdString()),
                  replace ? 1 : 0);
        for (const auto& s : l.screens) {
            // One NaN or infinite term makes the sum non-finite, so one check covers all four
            // numbers.
            EXPECT_TRUE(std::isfinite(s.frame.x + s.frame.y + s.frame.width + s.frame.height));
        }
    }
}

TEST(LayoutImportConfirm, NothingChosenKeepsTheSheetAndAPictureOnlySetsTheReference) {
    QTemporaryDir dir;
    const QString psd = writeFile(dir, "palco.psd", plan());
    EditorRig rig;
    rig.withScreens({{0, 0, 0.1, 0.1}}, 1000, 1000);
    rig.editor->importURL(psd);
    rig.editor->chooseNoImport();
    // Index 1 is the button after "Annulla", here the one that adds to the existing screens.
    EXPECT_FALSE(layoutImport::buttons(*rig.editor->pendingImport(), true)[1].enabled);
    // The file offers screens but none is chosen, so confirming does nothing and the sheet stays
    // open. A picture has no screens to choose and passes through the same call below.
    rig.editor->confirmImport(true);
    EXPECT_TRUE(rig.editor->pendingImport());
    EXPECT_EQ(rig.layout().screens.size(), 1u);
    rig.editor->chooseAllImport();
    EXPECT_EQ(rig.editor->pendingImport()->chosen.size(), 3u);
    rig.editor->cancelImport();
    EXPECT_FALSE(rig.editor->pendingImport());
    EXPECT_EQ(rig.layout().canvasWidth, 1000);

    const QString png = dir.filePath("pianta.png");
    // The tool is first needed here, so the checks above also run on machines without it.
    if (!makeWithConvert({"-size", "300x100", "xc:gray", png})) GTEST_SKIP() << "ImageMagick is not installed";
    rig.editor->importURL(png);
    ASSERT_TRUE(rig.editor->pendingImport());
    EXPECT_FALSE(rig.editor->pendingImport()->resizeCanvas);
    rig.editor->confirmImport(false);
    EXPECT_EQ(rig.layout().referencePath, png);
    EXPECT_EQ(rig.layout().canvasWidth, 1000);
    EXPECT_EQ(rig.layout().screens.size(), 1u);

    // An empty layout takes the picture's size and goes on drawing.
    EditorRig empty;
    empty.withScreens({}, 1000, 1000);
    empty.editor->importURL(png);
    empty.editor->confirmImport(false);
    EXPECT_EQ(empty.layout().canvasWidth, 300);
    // With no screens to select, the editor switches to the rectangle tool so that the user can
    // draw over the picture.
    EXPECT_EQ(empty.editor->tool(), ScreenLayoutEditor::Tool::rectangle);
    EXPECT_FALSE(empty.editor->selectedID());
}

TEST(LayoutImportConfirm, AnSvgWithoutAPictureLeavesTheReferenceAsItWas) {
    QTemporaryDir dir;
    const QString svg = writeFile(dir, "pianta.svg",
                                  "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='200'>"
                                  "<rect id='LED' x='0' y='0' width='200' height='100'/></svg>");
    EditorRig rig;
    // Gives the layout an earlier reference, to show whether the import overwrites it.
    rig.editor->show().updateLayout([](ScreenLayout& l) { l.referencePath = QStringLiteral("/vecchia.png"); });
    rig.editor->importURL(svg);
    ASSERT_TRUE(rig.editor->pendingImport());
    // Qt draws SVG files as pictures where its plugin is installed.
    const bool decodes = !rig.editor->pendingImport()->picture.isNull();
    rig.editor->confirmImport(true);
    // The path is replaced only if the file could be decoded as a picture; otherwise the earlier
    // reference would give way to a file that can't be shown. Canvas and screens are taken over in
    // both cases.
    EXPECT_EQ(rig.layout().referencePath, decodes ? svg : QStringLiteral("/vecchia.png"));
    EXPECT_EQ(rig.layout().canvasWidth, 400);
    ASSERT_EQ(rig.layout().screens.size(), 1u);
    EXPECT_EQ(rig.layout().screens[0].name, QStringLiteral("LED"));
}

TEST(LayoutImportRead, APhotoshopFileOffersAtMostAsManyScreensAsAnSvgDrawing) {
    QTemporaryDir dir;
    // Tests the limit itself and one more. A file above it is refused as a whole, not cut to the
    // first screens.
    for (size_t count : {layoutImport::kMaxScreens, layoutImport::kMaxScreens + 1}) {
        psdtest::Document d;
        for (size_t i = 0; i < count; ++i) {
            // The position runs from 0 to 89, so the 10-pixel boxes end at 99 at most and stay
            // inside the default 100-pixel canvas. None is dropped as outside and the count stays
            // exact.
            const int x = int(i % 90);
            d.layers.push_back(psdtest::pixels("", x, 0, x + 10, 10));
        }
        const auto result = layoutImport::read(writeFile(dir, QStringLiteral("tanti.psd"), psdtest::write(d)), false);
        if (count <= layoutImport::kMaxScreens) {
            ASSERT_TRUE(result.preview);
            EXPECT_EQ(result.preview->screens.size(), count);
        } else {
            ASSERT_TRUE(result.failure);
            EXPECT_EQ(result.failure->title, QStringLiteral("Impossibile leggere il file Photoshop"));
            EXPECT_EQ(result.failure->text, QStringLiteral("Il file Photoshop ha troppi livelli per diventare schermi."));
        }
    }
}

// The file is read and its screens made on a worker; the sheet opens when
// they are ready, and only for the latest file asked for.
TEST(LayoutImportRead, TheFileIsReadOnAWorkerAndTheSheetOpensWhenReady) {
    QTemporaryDir dir;
    const QString psd = writeFile(dir, "palco.psd", plan());
    const QString svg = writeFile(dir, "pianta.svg",
                                  "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='200'>"
                                  "<rect id='LED' x='0' y='0' width='200' height='100'/></svg>");
    // Holds the background jobs until the test finishes them by hand, which makes the order of
    // request and result predictable. In a rig without it the import is complete when importURL()
    // returns.
    HeldWork held;
    EditorRig rig(&held);
    SignalCount sheet(rig.editor.get(), &ScreenLayoutEditor::importChanged);
    rig.editor->importURL(psd);
    EXPECT_FALSE(rig.editor->pendingImport());
    EXPECT_EQ(rig.editor->importReading(), psd);
    ASSERT_EQ(held.jobs.size(), 1u);
    rig.editor->importURL(svg);  // a later choice wins
    // Finishes the Photoshop job and takes it off the list, so the SVG job moves to index 0 for
    // the next call. The outdated result is dropped without a signal.
    held.finish(0);
    EXPECT_FALSE(rig.editor->pendingImport());
    EXPECT_EQ(sheet.count(), 0);
    held.finish(0);
    ASSERT_TRUE(rig.editor->pendingImport());
    EXPECT_EQ(rig.editor->pendingImport()->fileName(), QStringLiteral("pianta.svg"));
    EXPECT_FALSE(rig.editor->importReading());
    // The signal comes once for two requests, so views see one sheet and no short-lived first one.
    EXPECT_EQ(sheet.count(), 1);
    rig.editor->cancelImport();

    // A failure is an alert once the read is done.
    rig.editor->importURL(writeFile(dir, "rotto.psd", "8BPS"));
    EXPECT_TRUE(rig.fakes.alerts.asked().empty());
    held.finishAll();
    ASSERT_EQ(rig.fakes.alerts.asked().size(), 1u);
    EXPECT_EQ(rig.fakes.alerts.asked()[0].title, QStringLiteral("Impossibile leggere il file Photoshop"));

    // An editor closed while its file is read is left alone.
    rig.editor->importURL(psd);
    // Destroys the editor while its job is still held. The finished job must notice that its
    // receiver is gone instead of reporting to it.
    rig.editor.reset();
    held.finishAll();
}

TEST(LayoutImportPending, TheRequestIsTakenAtOnceAndImportedOneTurnLater) {
    QTemporaryDir dir;
    const QString psd = writeFile(dir, "palco.psd", plan());
    EditorRig rig;
    // The request goes through the show, not the editor. Clearing it at once keeps it from being
    // taken twice; the import itself waits for the next turn.
    rig.show->setPendingLayoutImport(psd);
    // Taken by the editor as soon as it was set.
    EXPECT_FALSE(rig.show->pendingLayoutImport());
    EXPECT_FALSE(rig.editor->pendingImport());
    // Advancing by zero runs what was put off to the next turn without letting any time pass.
    rig.fakes.time.advance(0);
    ASSERT_TRUE(rig.editor->pendingImport());
    EXPECT_EQ(rig.editor->pendingImport()->fileName(), QStringLiteral("palco.psd"));
}

TEST(LayoutImportPanel, TheOpenPanelOffersLayoutFilesAndImportsTheChoice) {
    QTemporaryDir dir;
    const QString psd = writeFile(dir, "palco.psd", plan());
    EditorRig rig;
    // No path has been queued, so the fake panel answers as if the user had cancelled. The request
    // is still recorded, and its filters are checked below.
    rig.editor->importFile();  // cancelled
    EXPECT_FALSE(rig.editor->pendingImport());
    ASSERT_EQ(rig.fakes.panels.asked().size(), 1u);
    const QString filter = rig.fakes.panels.asked()[0].nameFilters.join(";");
    for (const char* ext : {"*.psd", "*.psb", "*.svg", "*.png", "*.jpg", "*.tiff", "*.pdf"})
        EXPECT_TRUE(filter.contains(QString::fromLatin1(ext))) << ext;
    // Queues the answer for the next panel, so it has to come before the second importFile().
    rig.fakes.panels.queuePaths({psd});
    rig.editor->importFile();
    EXPECT_TRUE(rig.editor->pendingImport());
}
