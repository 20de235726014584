/*
 * Exercises the template export from its small rules up to the files on disk. The first tests call
 * the helpers for names, bitmap sizes and overlaps directly. The fixture then exports whole stages
 * into a temporary folder, and the tests read the results back: folder and file names, image sizes
 * and channels, single pixels and the bytes of the sheet. The result lists its files in a fixed
 * order of guide, mask, screens and sheet, and several tests index into it on that basis.
 */
#include "TemplateFixture.h"
#include "mapping/TemplateExporter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;
namespace T = zevor::TemplateExporter;

namespace {

QStringList fileNames(const T::Result& r) {
    QStringList names;
    for (const auto& f : r.files) names << f.name;
    return names;
}

// ASSERT leaves only this helper, so an invalid colour skips the channel checks while the calling
// test goes on.
void expectNear(const QColor& got, const QColor& want, int tolerance, const char* what) {
    ASSERT_TRUE(got.isValid()) << what;
    EXPECT_NEAR(got.red(), want.red(), tolerance) << what;
    EXPECT_NEAR(got.green(), want.green(), tolerance) << what;
    EXPECT_NEAR(got.blue(), want.blue(), tolerance) << what;
    EXPECT_NEAR(got.alpha(), want.alpha(), tolerance) << what;
}

// The colour expected when a translucent paint lies on an opaque one, rounded per channel. Yellow
// (255, 204, 0) at 0.12 over grey 20 gives red 30.6 + 17.6 = 48, green 42 and blue 18.
QColor over(const QColor& top, double alpha, const QColor& under) {
    auto mix = [&](int t, int u) { return int(std::lround(t * alpha + u * (1 - alpha))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

const QColor kBackground(20, 20, 20);

}  // namespace

TEST(TemplateNames, BaseNamesAndCutting) {
    EXPECT_EQ(T::baseName(QString()), QStringLiteral("KIVO Zevor"));
    EXPECT_EQ(T::baseName(QStringLiteral("A/B:C")), QStringLiteral("A-B-C"));
    EXPECT_EQ(T::baseName(QStringLiteral("Riga\nDue\tTre")), QStringLiteral("Riga-Due-Tre"));
    EXPECT_EQ(T::sizeText(1920, 1080.7), QStringLiteral("1920x1080"));

    // Two-byte letters and a four-byte emoji: the cut never splits one.
    for (const QString& unit : {QStringLiteral("è"), QStringLiteral("\U0001F3AD"), QStringLiteral("a")}) {
        // Even the one-byte letter repeated 400 times is over the limit, so each unit forces a
        // cut.
        const QString fitted = T::fitFileName(unit.repeated(400), QStringLiteral(" – guida 1920x1080.png"));
        EXPECT_LE(fitted.toUtf8().size(), 255);
        // The suffix takes 24 bytes, its dash being three of them, which leaves 231 for the name.
        // That holds 115 two-byte letters (254 bytes in all), 57 emoji (252) or 231 plain letters
        // (255). The lower bound therefore catches a cut that gives away more than a partial
        // character.
        EXPECT_GT(fitted.toUtf8().size(), 250);
        EXPECT_TRUE(fitted.endsWith(QStringLiteral(" – guida 1920x1080.png")));
        const QString head = fitted.chopped(QStringLiteral(" – guida 1920x1080.png").size());
        // Sizes here are in UTF-16 units, of which the emoji has two. Rebuilding the head from
        // whole units shows that nothing was split.
        EXPECT_EQ(head, unit.repeated(head.size() / unit.size()));
        // Half of a surrogate pair would not survive the trip through UTF-8.
        EXPECT_EQ(QString::fromUtf8(fitted.toUtf8()), fitted);
    }
    EXPECT_EQ(T::fitFileName(QStringLiteral("Breve"), QStringLiteral(".png")), QStringLiteral("Breve.png"));
}

// The longer side is limited to 16384 and the other shrinks by the same factor: 20000 × 5000 is
// scaled by 0.8192 to 16384 × 4096. A side never falls below one pixel, so 0.4 × 0.2 becomes 1 ×
// 1.
TEST(TemplateSizes, ScaleRuleUpToTheLimit) {
    struct Case {
        double w, h;
        QSize bitmap;
    } cases[] = {{1920, 1080, {1920, 1080}}, {20000, 5000, {16384, 4096}}, {16384, 100, {16384, 100}},
                 {0.4, 0.2, {1, 1}},       {5000, 40000, {2048, 16384}}};
    for (const auto& c : cases) EXPECT_EQ(T::bitmapSize(c.w, c.h), c.bitmap) << c.w << "x" << c.h;
}

TEST(TemplateGeometry, PartialOutputsAndOverlaps) {
    const Stage s = projectorStage();
    const auto partial = T::partialOutputs(s.outputs);
    ASSERT_EQ(partial.size(), 2u);  // not the whole canvas, not the LED wall
    EXPECT_EQ(partial[0].first, 0);
    EXPECT_EQ(partial[1].first, 1);
    const auto all = T::overlaps(s.outputs, s.layout);
    // Only the two partial outputs are passed on, which leaves a single overlapping pair to check
    // exactly.
    std::vector<OutputConfig> configs{partial[0].second, partial[1].second};
    const auto ov = T::overlaps(configs, s.layout);
    ASSERT_EQ(ov.size(), 1u);
    EXPECT_EQ(ov[0].names, QStringLiteral("Proiettore 1 + Proiettore 2"));
    // In canvas pixels: the projectors share the strip from 864 to 1056 over the full height.
    EXPECT_EQ(ov[0].rect, QRectF(864, 0, 192, 1080));
    EXPECT_GT(all.size(), 1u);  // the whole-canvas output overlaps everything when asked directly

    // A screen left at its defaults outlines the whole canvas.
    const QPainterPath empty = T::outlinePath(StageScreen(), ScreenLayout{});
    EXPECT_EQ(empty.boundingRect(), QRectF(0, 0, 1920, 1080));
    // With winding fill an outline that crosses itself in the same direction stays filled; the
    // odd-even rule would leave holes.
    EXPECT_EQ(T::outlinePath(s.layout.screens[1], s.layout).fillRule(), Qt::WindingFill);
}

class TemplateExport : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Options are given in the order guide, mask, screens, sheet, and the default writes all of
    // them. Writers left empty still produce real files.
    T::Result run(const QString& name, const Stage& s, T::Options o = {}, const T::Writers& w = {}) {
        return T::exportTo(name, s.layout, s.outputs, dir.path(), o, templateDate(), w);
    }
};

TEST_F(TemplateExport, FolderNamesAreNumberedAndFilesNamedWithTheirSizes) {
    const Stage s = projectorStage();
    QStringList folders;
    // The first folder carries no number and counting starts at 2.
    for (int i = 0; i < 3; ++i) {
        const auto r = run(QStringLiteral("Concerto"), s);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        folders << QFileInfo(r.folder).fileName();
    }
    EXPECT_EQ(folders, (QStringList{QStringLiteral("Concerto – template"), QStringLiteral("Concerto – template 2"),
                                    QStringLiteral("Concerto – template 3")}));
    // A file in the way counts as taken, like a folder.
    QFile blocker(dir.filePath(QStringLiteral("A-B-C – template")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto r = run(QStringLiteral("A/B:C"), s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(QFileInfo(r.folder).fileName(), QStringLiteral("A-B-C – template 2"));
    EXPECT_EQ(fileNames(r), (QStringList{QStringLiteral("A-B-C – guida 1920x1080.png"),
                                         QStringLiteral("A-B-C – maschera 1920x1080.png"),
                                         QStringLiteral("Schermo 1 – Fondale 576x324.png"),
                                         QStringLiteral("Schermo 2 – Sagoma 384x324.png"),
                                         QStringLiteral("LEGGIMI – misure.txt")}));
    // The folder holds exactly as many files as the result lists, so nothing stray is left behind.
    EXPECT_EQ(QDir(r.folder).entryList(QDir::Files, QDir::Name).size(), 5);

    const auto unnamed = run(QString(), s, {true, true, false, false});
    EXPECT_EQ(QFileInfo(unnamed.folder).fileName(), QStringLiteral("KIVO Zevor – template"));
    EXPECT_EQ(fileNames(unnamed), (QStringList{QStringLiteral("KIVO Zevor – guida 1920x1080.png"),
                                               QStringLiteral("KIVO Zevor – maschera 1920x1080.png")}));
}

TEST_F(TemplateExport, LongAndStrangeNamesStayWithinTheSystemLimit) {
    Stage s = projectorStage();
    // The slash and the colon would be path characters on some systems; both must turn into
    // hyphens, as checked below.
    s.layout.screens[0].name = QStringLiteral("Schermo/lungo:") + QStringLiteral("à").repeated(300);
    const auto r = run(QStringLiteral("Spettacolo ") + QStringLiteral("ù").repeated(300) + QStringLiteral("\x01"), s);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_LE(QFileInfo(r.folder).fileName().toUtf8().size(), 255);
    // The limit is 255 bytes of UTF-8, not characters: an accented letter takes two, so 300 of
    // them are far over it.
    for (const auto& f : r.files) {
        EXPECT_LE(f.name.toUtf8().size(), 255) << f.name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(QDir(r.folder).filePath(f.name))) << f.name.toStdString();
    }
    EXPECT_TRUE(r.files[2].name.startsWith(QStringLiteral("Schermo 1 – Schermo-lungo-à")));
    EXPECT_TRUE(r.files[2].name.endsWith(QStringLiteral(" 576x324.png")));
    // The second export of the same long name still finds a free folder.
    const auto again = run(QStringLiteral("Spettacolo ") + QStringLiteral("ù").repeated(300), s, {false, false, false, true});
    ASSERT_TRUE(again.ok()) << again.error.toStdString();
    // The number has to survive the shortening. If it were cut off with the end of the name, both
    // exports would ask for the same folder.
    EXPECT_NE(again.folder, r.folder);
}

TEST_F(TemplateExport, ImagesHaveTheirSizesChannelsAndPixels) {
    const auto r = run(QStringLiteral("Concerto"), projectorStage());
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const QDir d(r.folder);
    const QString guideFile = d.filePath(r.files[0].name), maskFile = d.filePath(r.files[1].name);
    const QString screen1 = d.filePath(r.files[2].name), screen2 = d.filePath(r.files[3].name);

    // The guide and the mask are opaque and have no alpha channel. The screen images need one,
    // because the area outside a freeform outline is transparent.
    struct Expected {
        QString file;
        QSize size;
        QString channels;
    } images[] = {{guideFile, {1920, 1080}, QStringLiteral("srgb")},
                  {maskFile, {1920, 1080}, QStringLiteral("srgb")},
                  {screen1, {576, 324}, QStringLiteral("srgba")},
                  {screen2, {384, 324}, QStringLiteral("srgba")}};
    for (const auto& e : images) {
        const Identity id = identify(e.file);
        EXPECT_EQ(id.size, e.size) << e.file.toStdString();
        EXPECT_EQ(id.channels, e.channels) << e.file.toStdString();
    }

    const QColor yellow(255, 204, 0), green(52, 199, 89);
    const QColor fondale = StageScreen::palette()[0];
    // Tolerance is zero where a flat colour is expected, as in the mask and the transparent
    // corners. Mixed colours get 2 or 3, since the painter may round differently from the sum in
    // over().
    struct Probe {
        const char* what;
        QString file;
        int x, y;
        QColor want;
        int tolerance;
    } probes[] = {
        {"background", guideFile, 1750, 250, kBackground, 1},
        {"screen fill", guideFile, 650, 380, over(fondale, 0.28, kBackground), 3},
        {"panel", guideFile, 1445, 1055, over(Qt::black, 0.7, kBackground), 2},
        {"left of the panel", guideFile, 1435, 1055, kBackground, 1},
        {"above the panel", guideFile, 1445, 970, kBackground, 1},
        {"dash of projector 1", guideFile, 8, 1, yellow, 2},
        {"gap of the dash", guideFile, 19, 1, kBackground, 2},
        {"overlap between hatch lines", guideFile, 960, 306, over(yellow, 0.12, kBackground), 3},
        {"LED wall frame", guideFile, 1450, 600, green, 2},
        {"mask: enabled screen", maskFile, 400, 300, Qt::white, 0},
        {"mask: disabled screen", maskFile, 1344, 150, Qt::black, 0},
        {"mask: outside", maskFile, 100, 700, Qt::black, 0},
        {"freeform: outside the outline", screen2, 5, 320, QColor(0, 0, 0, 0), 0},
        {"freeform: right corner outside", screen2, 380, 320, QColor(0, 0, 0, 0), 0},
    };
    // Several points come in pairs around an edge: the panel starts between x 1435 and 1445, and
    // along the top a dash covers x 8 while x 19 is in the gap.
    for (const auto& p : probes) expectNear(pixelAt(p.file, p.x, p.y), p.want, p.tolerance, p.what);

    EXPECT_EQ(pixelAt(screen2, 192, 60).alpha(), 255);  // inside the triangle
    EXPECT_EQ(pixelAt(screen1, 288, 40).alpha(), 255);  // a rectangle is opaque all over
    // The fill between the hatch lines has red 48 and blue 18, a difference of only 30, so a
    // difference above 80 can only come from a line.
    const QColor hatchLine = pixelAt(guideFile, 970, 290);
    EXPECT_GT(hatchLine.red(), 80);
    EXPECT_GT(hatchLine.red() - hatchLine.blue(), 80);
    // The background has equal channels, so any clear lead of green over red comes from the wall's
    // own drawing.
    const QColor cabinet = pixelAt(guideFile, 1450, 700);
    EXPECT_GT(cabinet.green() - cabinet.red(), 20);
}

TEST_F(TemplateExport, WholeCanvasOutputIsNotFramed) {
    Stage s;
    s.outputs = {projector(QStringLiteral("Regia"), NormRect::full(), false)};
    const auto r = run(QStringLiteral("Solo"), s, {true, false, false, false});
    ASSERT_TRUE(r.ok());
    // The same point where projector 1 has a dash in the test above; here it must be plain
    // background.
    expectNear(pixelAt(QDir(r.folder).filePath(r.files[0].name), 8, 1), kBackground, 1, "no dash");
}

TEST_F(TemplateExport, FailuresNameTheFileAndKeepWhatWasWritten) {
    const Stage s = projectorStage();
    QFile file(dir.filePath(QStringLiteral("occupato")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The target is an existing file, so no folder can be created below it. The export is called
    // directly because run() always uses the temporary folder.
    const auto blocked = T::exportTo(QStringLiteral("Concerto"), s.layout, s.outputs, file.fileName(), {},
                                     templateDate());
    EXPECT_FALSE(blocked.ok());
    EXPECT_TRUE(blocked.error.startsWith(QStringLiteral("Impossibile creare la cartella «") + file.fileName()))
        << blocked.error.toStdString();
    EXPECT_TRUE(blocked.files.empty());

    int images = 0;
    T::Writers failSecond;
    // A writer returns nothing on success and an error text on failure; that text ends up after
    // the colon in the export's error. The second image is the mask, so the guide is saved first.
    failSecond.image = [&](const QImage& image, const QString& path) -> std::optional<QString> {
        if (++images == 2) return QStringLiteral("disco pieno");
        image.save(path, "png");
        return std::nullopt;
    };
    const auto r = run(QStringLiteral("Concerto"), s, {}, failSecond);
    EXPECT_EQ(r.error, QStringLiteral("Impossibile scrivere «Concerto – maschera 1920x1080.png»: disco pieno"));
    // The guide stays on disk and nothing after the failed mask is written, neither the screens
    // nor the sheet.
    EXPECT_EQ(QDir(r.folder).entryList(QDir::Files), QStringList{QStringLiteral("Concerto – guida 1920x1080.png")});
}

TEST_F(TemplateExport, SheetIsUtf8WithLineFeedsOnly) {
    const auto r = run(QStringLiteral("Concerto"), projectorStage(), {false, false, false, true});
    ASSERT_TRUE(r.ok());
    const QString path = QDir(r.folder).filePath(QStringLiteral("LEGGIMI – misure.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_TRUE(bytes.endsWith('\n'));
    // An independent decoder: iconv stops with an error on malformed UTF-8, and converting to the
    // same encoding must return identical bytes.
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                          QStringLiteral("UTF-8"), path});
    ASSERT_TRUE(iconv.waitForFinished(30000));
    EXPECT_EQ(iconv.exitCode(), 0);
    EXPECT_EQ(iconv.readAllStandardOutput(), bytes);
}
