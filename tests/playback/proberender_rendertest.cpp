// zevor-probe render end to end: a show made here (a still, a text, the
// generator styles, a prize board, an output with a corner pin) run through
// the probe and its pictures read back (needs X and OpenGL: runs under xvfb).
#include "support/Probe.h"

#include "model/ShowFile.h"

#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;
using zevor::test::runProbe;
using zevor::test::writeTempFile;

namespace {

constexpr int W = 320;
constexpr int H = 180;

// The output's pinned quad, top-left, top-right, bottom-right, bottom-left
// in output fractions (y down).
const std::vector<NormPoint> kPin = {{0.2, 0.15}, {0.85, 0.1}, {0.8, 0.9}, {0.15, 0.8}};

Cue generator(const QString& number, GeneratorStyle style, const QString& c1, const QString& c2) {
    Cue c;
    c.number = number;
    c.kind = CueKind::generator;
    c.transition = TransitionKind::cut;
    GeneratorSpec g;
    g.style = style;
    g.color1 = c1;
    g.color2 = c2;
    g.divisions = 8;
    c.generator = g;
    return c;
}

// Cue 1: a still in four quadrants (red, green / blue, yellow), a cut.
// Cue 2: solid blue, a 2 s crossfade. Cue 3: a text. Cues 4 to 8: one per
// generator style. Cue 9: a board of 16 prizes. Output 1 is corner-pinned.
class ProbeRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        QImage still(160, 90, QImage::Format_RGB32);
        QPainter p(&still);
        p.fillRect(0, 0, 80, 45, Qt::red);
        p.fillRect(80, 0, 80, 45, Qt::green);
        p.fillRect(0, 45, 80, 45, Qt::blue);
        p.fillRect(80, 45, 80, 45, Qt::yellow);
        p.end();
        const QString picture = dir->filePath("quadranti.png");
        QImageWriter writer(picture, "png");
        ASSERT_TRUE(writer.write(still)) << writer.errorString().toStdString();

        ShowFile show;
        show.name = "Prova render";
        Cue image;
        image.number = "1";
        image.kind = CueKind::image;
        image.filePath = picture;
        image.transition = TransitionKind::cut;
        Cue blue = generator("2", GeneratorStyle::solid, "#0000FF", "#000000");
        blue.transition = TransitionKind::crossfade;
        blue.transitionDuration = 2;
        Cue text;
        text.number = "3";
        text.kind = CueKind::text;
        text.transition = TransitionKind::cut;
        TextStyle t;
        t.content = "Benvenuti";
        t.size = 20;
        t.shadow = false;
        text.text = t;
        Cue board;
        board.number = "9";
        board.kind = CueKind::board;
        board.transition = TransitionKind::cut;
        BoardSpec b;
        b.prizes.clear();
        for (int i = 0; i < 16; ++i) {
            BoardPrize prize;
            prize.label = QString("Premio %1").arg(i + 1);
            b.prizes.push_back(prize);
        }
        board.board = b;
        show.cues = {image,
                     blue,
                     text,
                     generator("4", GeneratorStyle::solid, "#00FF00", "#000000"),
                     generator("5", GeneratorStyle::gradient, "#FF0000", "#0000FF"),
                     generator("6", GeneratorStyle::bars, "#FFFFFF", "#000000"),
                     generator("7", GeneratorStyle::grid, "#FFFFFF", "#000000"),
                     generator("8", GeneratorStyle::checker, "#FFFFFF", "#000000"),
                     board};
        OutputConfig out("Proiettore");
        out.mapping.corners = kPin;
        show.outputs = std::vector<OutputConfig>{out};
        path = new QString(dir->filePath("prova.zvs"));
        auto error = show.write(*path);
        ASSERT_FALSE(error) << error->toStdString();
    }
    static void TearDownTestSuite() {
        delete path;
        delete dir;
    }

    // Renders through the probe; a null image (and the test skipped) without OpenGL.
    QImage render(const QStringList& source, const QByteArray& script = {}) {
        QStringList args = {"render", *path};
        if (!script.isEmpty()) args << "--script" << writeTempFile("script.txt", script);
        const QString png = dir->filePath(QString("out%1.png").arg(++count));
        args << source << "--size" << QString("%1x%2").arg(W).arg(H) << "--png" << png;
        const auto r = runProbe(args);
        if (r.exitCode == 1 && r.err.contains("rendering impossibile")) {
            skipped = r.err;
            return {};
        }
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString("immagine %1x%2 ").arg(W).arg(H))) << r.out.toStdString();
        return QImage(png).convertToFormat(QImage::Format_RGB32);
    }

    static QTemporaryDir* dir;
    static QString* path;
    static int count;
    QString skipped;
};

QTemporaryDir* ProbeRender::dir = nullptr;
QString* ProbeRender::path = nullptr;
int ProbeRender::count = 0;

#define RENDER_OR_SKIP(img, ...)                                   \
    const QImage img = render(__VA_ARGS__);                        \
    if (img.isNull() && !skipped.isEmpty()) GTEST_SKIP() << skipped.toStdString(); \
    ASSERT_FALSE(img.isNull())

// Within a few levels of a colour (software GL rounds).
::testing::AssertionResult near(QColor got, QColor want, int tolerance = 6) {
    if (std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
        std::abs(got.blue() - want.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.name().toStdString() << " instead of " << want.name().toStdString();
}

// The pixel at output fractions (y down).
QColor at(const QImage& img, double x, double y) {
    return img.pixelColor(std::min(int(x * img.width()), img.width() - 1), std::min(int(y * img.height()), img.height() - 1));
}

// Share of the pixels within a few levels of `c`.
double share(const QImage& img, QColor c, int tolerance = 8) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (near(img.pixelColor(x, y), c, tolerance)) ++n;
    return double(n) / (img.width() * img.height());
}

const QColor kBlack(0, 0, 0), kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0),
    kWhite(255, 255, 255);

TEST_F(ProbeRender, ProgramAfterGoShowsTheStillAndPreviewTheStandby) {
    // Opened, nothing is on air and the first cue stands by.
    RENDER_OR_SKIP(before, {"--program"});
    EXPECT_GT(share(before, kBlack), 0.999);
    RENDER_OR_SKIP(standby, {"--preview"});
    EXPECT_TRUE(near(at(standby, 0.25, 0.25), kRed));
    EXPECT_TRUE(near(at(standby, 0.75, 0.75), kYellow));

    // After GO the still is on air in its four quadrants; cue 2 is put on standby.
    const QByteArray go = R"({"action":"go"})"
                          "\n"
                          R"({"action":"standbyNumber","text":"2"})"
                          "\n";
    RENDER_OR_SKIP(program, {"--program"}, go);
    const struct {
        double x, y;
        QColor colour;
    } quadrants[] = {{0.25, 0.25, kRed}, {0.75, 0.25, kGreen}, {0.25, 0.75, kBlue}, {0.75, 0.75, kYellow},
                     {0.02, 0.03, kRed}, {0.98, 0.97, kYellow}};
    for (const auto& q : quadrants) EXPECT_TRUE(near(at(program, q.x, q.y), q.colour)) << q.x << ", " << q.y;
    RENDER_OR_SKIP(next, {"--preview"}, go);
    EXPECT_GT(share(next, kBlue), 0.99);
}

TEST_F(ProbeRender, OutputShowsTheCornerPinnedPictureInsideTheQuadAndBlackOutside) {
    RENDER_OR_SKIP(img, {"--output", "1"}, R"({"action":"goNumber","text":"1"})");
    // Just inside each pinned corner: the quadrant of the still at that corner.
    double cx = 0, cy = 0;
    for (const auto& p : kPin) cx += p.x / 4, cy += p.y / 4;
    const QColor corners[] = {kRed, kGreen, kYellow, kBlue};
    for (size_t i = 0; i < 4; ++i) {
        const double x = kPin[i].x + 0.12 * (cx - kPin[i].x), y = kPin[i].y + 0.12 * (cy - kPin[i].y);
        EXPECT_TRUE(near(at(img, x, y), corners[i], 10)) << "corner " << i;
        // Just outside it, on the far side from the centre: black.
        const double ox = kPin[i].x - 0.08 * (cx - kPin[i].x), oy = kPin[i].y - 0.08 * (cy - kPin[i].y);
        EXPECT_TRUE(near(at(img, ox, oy), kBlack, 2)) << "outside corner " << i;
    }
    // The picture's own corners (0, 0) and (1, 1) are outside the quad.
    EXPECT_TRUE(near(at(img, 0.01, 0.01), kBlack, 2));
    EXPECT_TRUE(near(at(img, 0.99, 0.99), kBlack, 2));
    // The program itself is not pinned.
    RENDER_OR_SKIP(program, {"--program"}, R"({"action":"goNumber","text":"1"})");
    EXPECT_TRUE(near(at(program, 0.01, 0.01), kRed));
}

// A calibration picture covers the pinned output whole and straight; once
// cleared the pinned show is back.
TEST_F(ProbeRender, CalibrationPictureIsDrawnUnwarpedOverThePinnedOutput) {
    const QByteArray shown = "{\"action\":\"goNumber\",\"text\":\"1\"}\ncalibration show column-0\n";
    RENDER_OR_SKIP(img, {"--output", "1"}, shown);
    // Pixels 0 to 1023 of the 1920 are black, the rest white, at every height.
    const int edge = W * 1024 / 1920;
    for (int y : {0, H / 2, H - 1}) {
        for (int x : {0, edge - 2}) EXPECT_TRUE(near(img.pixelColor(x, y), kBlack, 4)) << x << "," << y;
        for (int x : {edge + 2, W - 1}) EXPECT_TRUE(near(img.pixelColor(x, y), kWhite, 4)) << x << "," << y;
    }
    RENDER_OR_SKIP(cleared, {"--output", "1"}, shown + "calibration show none\n");
    EXPECT_TRUE(near(at(cleared, 0.99, 0.99), kBlack, 2));
    EXPECT_TRUE(near(at(cleared, 0.3, 0.3), kRed, 10));
}

TEST_F(ProbeRender, OutputNumbersCountFromOneAsTheShowHasThem) {
    QStringList args = {"render", *path, "--output", "2", "--size", "64x36", "--png", dir->filePath("none.png")};
    const auto r = runProbe(args);
    if (r.err.contains("rendering impossibile")) GTEST_SKIP() << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("nessuna uscita 2: lo show ne ha 1")) << r.err.toStdString();
}

TEST_F(ProbeRender, HalfwayThroughACrossfadeGivesTheMidpoint) {
    const QByteArray script = R"({"action":"goNumber","text":"1"})"
                              "\n"
                              R"({"action":"goNumber","text":"2"})"
                              "\n"
                              "advance 1\n";
    RENDER_OR_SKIP(img, {"--program"}, script);
    // Blue coming in at half over red going out at half: 0.5 blue + 0.25 red.
    EXPECT_TRUE(near(at(img, 0.25, 0.25), QColor(64, 0, 128), 8));
    EXPECT_TRUE(near(at(img, 0.75, 0.75), QColor(64, 64, 128), 8));  // from yellow
    // A moment before the end nearly all blue; at the end all blue.
    RENDER_OR_SKIP(late, {"--program"}, script + "advance 0.9\n");
    EXPECT_GT(at(late, 0.25, 0.25).blue(), 230);
    EXPECT_LT(at(late, 0.25, 0.25).red(), 12);
    RENDER_OR_SKIP(done, {"--program"}, script + "advance 1.5\n");
    EXPECT_GT(share(done, kBlue), 0.999);
}

TEST_F(ProbeRender, TextIsDrawnCentredOnItsLine) {
    RENDER_OR_SKIP(img, {"--program"}, R"({"action":"goNumber","text":"3"})");
    // White letters on the middle band, nothing above or below it.
    int left = W, right = -1, top = H, bottom = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (img.pixelColor(x, y).lightness() > 200) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no text drawn";
    EXPECT_NEAR((left + right) / 2.0, W / 2.0, W * 0.04);
    EXPECT_NEAR((top + bottom) / 2.0, H / 2.0, H * 0.08);
    // About a fifth of the height, and wider than tall.
    EXPECT_GT(bottom - top, H * 0.1);
    EXPECT_LT(bottom - top, H * 0.3);
    EXPECT_GT(right - left, 2 * (bottom - top));
}

TEST_F(ProbeRender, GeneratorStylesDrawTheirPatterns) {
    const auto go = [](const char* n) { return QByteArray(R"({"action":"goNumber","text":")") + n + "\"}"; };
    {
        RENDER_OR_SKIP(solid, {"--program"}, go("4"));
        EXPECT_GT(share(solid, kGreen), 0.999);
    }
    {
        RENDER_OR_SKIP(gradient, {"--program"}, go("5"));
        EXPECT_TRUE(near(at(gradient, 0.005, 0.5), kRed, 12));
        EXPECT_TRUE(near(at(gradient, 0.995, 0.5), kBlue, 12));
        EXPECT_TRUE(near(at(gradient, 0.5, 0.5), QColor(128, 0, 128), 12));
        EXPECT_TRUE(near(at(gradient, 0.5, 0.1), at(gradient, 0.5, 0.9), 2));  // horizontal only
    }
    {
        RENDER_OR_SKIP(bars, {"--program"}, go("6"));
        // Seven bars of 75 % over a grey ramp on the bottom quarter.
        const QColor top[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                              {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
        for (int i = 0; i < 7; ++i) EXPECT_TRUE(near(at(bars, (i + 0.5) / 7, 0.3), top[i], 3)) << "bar " << i;
        EXPECT_TRUE(near(at(bars, 0.02, 0.9), kBlack, 3));
        EXPECT_TRUE(near(at(bars, 0.98, 0.9), kWhite, 3));
    }
    {
        RENDER_OR_SKIP(grid, {"--program"}, go("7"));
        // Thin white lines on black, one of them along the middle.
        const double lines = share(grid, kWhite, 60);
        EXPECT_GT(lines, 0.02);
        EXPECT_LT(lines, 0.4);
        EXPECT_GT(share(grid, kBlack), 0.5);
        int middle = 0;
        for (int y = H / 2 - 1; y <= H / 2 + 1; ++y) {
            int lit = 0;
            for (int x = 0; x < W; ++x) lit += grid.pixelColor(x, y).lightness() > 128 ? 1 : 0;
            middle = std::max(middle, lit);
        }
        EXPECT_GT(middle, W * 0.9);
    }
    {
        RENDER_OR_SKIP(checker, {"--program"}, go("8"));
        // Half white, half black, and neighbouring squares differ.
        EXPECT_NEAR(share(checker, kWhite), 0.5, 0.08);
        EXPECT_NEAR(share(checker, kBlack), 0.5, 0.08);
        EXPECT_GT(share(checker, kWhite) + share(checker, kBlack), 0.98);
    }
}

TEST_F(ProbeRender, BoardOfSixteenPrizesShowsItsPlates) {
    // Once the plates have come in.
    RENDER_OR_SKIP(img, {"--program"}, R"({"action":"goNumber","text":"9"})"
                                       "\nadvance 1\n");
    // Plates: dark blue with a sheen, so counted by hue.
    const auto bluish = [](QColor c) { return c.blue() > c.red() + 40 && c.blue() > c.green() + 20; };
    int plateCount = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) plateCount += bluish(img.pixelColor(x, y)) ? 1 : 0;
    const double plates = double(plateCount) / (W * H);
    EXPECT_GT(plates, 0.25);
    EXPECT_LT(plates, 0.6);
    EXPECT_GT(share(img, kWhite, 40), 0.002);  // the prize labels
    // Two columns along the edges, eight plates each: the middle stays dark.
    EXPECT_TRUE(near(at(img, 0.5, 0.5), kBlack, 10));
    int leftRuns = 0;
    bool inPlate = false;
    for (int y = 0; y < H; ++y) {
        const bool p = bluish(img.pixelColor(int(W * 0.03), y));
        if (p && !inPlate) ++leftRuns;
        inPlate = p;
    }
    EXPECT_EQ(leftRuns, 8);
}

TEST(ProbeRenderArguments, AreCheckedBeforeAnythingRuns) {
    const QString png = writeTempFile("nessuna.png", "");
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"new", "--program", "--size", "64x36"}, "manca «--png»"},
        {{"new", "--program", "--png", png}, "manca «--size»"},
        {{"new", "--size", "64x36", "--png", png}, "manca cosa disegnare"},
        {{"new", "--program", "--preview", "--size", "64x36", "--png", png}, "una sola"},
        {{"new", "--output", "0", "--size", "64x36", "--png", png}, "da 1"},
        {{"new", "--program", "--size", "0x36", "--png", png}, "dimensione non valida"},
        {{"new", "--program", "--size", "8193x8", "--png", png}, "dimensione non valida"},
        {{"new", "--program", "--size", "99999x99999", "--png", png}, "dimensione non valida"},
        {{"new", "--program", "--size", "-5x5", "--png", png}, "dimensione non valida"},
        {{"--program", "--size", "64x36", "--png", png}, "manca lo show"},
    };
    for (const auto& c : cases) {
        const auto r = runProbe(QStringList{"render"} + c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
}

TEST(ProbeRenderArguments, ABadShowOrScriptIsAnErrorNamingIt) {
    const QString png = writeTempFile("nessuna2.png", "");
    const QString broken = writeTempFile("rotto.zvs", "{ non è json");
    const auto r = runProbe({"render", broken, "--program", "--size", "64x36", "--png", png});
    if (r.err.contains("rendering impossibile")) GTEST_SKIP() << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Impossibile aprire lo show: ")) << r.err.toStdString();
    const QString script = writeTempFile("salta.txt", "salta 3\n");
    const auto s = runProbe({"render", "new", "--script", script, "--program", "--size", "64x36", "--png", png});
    EXPECT_EQ(s.exitCode, 1);
    EXPECT_TRUE(s.err.contains("riga 1: istruzione sconosciuta «salta 3»")) << s.err.toStdString();
}

TEST(ProbeRenderArguments, WithoutOpenGLItSaysSoAndFails) {
    // The minimal platform has no OpenGL at all.
    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "minimal");
    const auto r = runProbe({"render", "new", "--program", "--size", "64x36", "--png", writeTempFile("gl.png", "")});
    qputenv("QT_QPA_PLATFORM", saved);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("rendering impossibile: ")) << r.err.toStdString();
}

}  // namespace
