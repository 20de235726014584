// What GO reports when a clip cannot be made, per cue kind, and how the
// error reaches the log.
#include "engine_support.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace zevor;
using namespace zevor::test;

namespace {

struct FailureCase {
    const char* name;
    std::function<Cue(EngineTest&, const QString& dir)> make;
    QString error;
    int elementsOnAir;  // 0: nothing goes on air
};

QString junk(const QString& dir, const QString& name) {
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("\x01\x02 no picture here");
    return path;
}

Cue named(CueKind kind, const QString& name) {
    Cue c;
    c.number = QStringLiteral("3");
    c.name = name;
    c.kind = kind;
    c.transition = TransitionKind::cut;
    return c;
}

const FailureCase kFailures[] = {
    {"video without a file", [](EngineTest&, const QString&) { return named(CueKind::video, "Intro"); },
     "Cue 3 – file mancante (Intro)", 0},
    {"video whose file is gone",
     [](EngineTest&, const QString& d) {
         Cue c = named(CueKind::video, "Intro");
         c.filePath = QDir(d).filePath("gone.mov");
         return c;
     },
     "Cue 3 – file mancante (Intro)", 0},
    {"image named by a folder",
     [](EngineTest&, const QString& d) {
         Cue c = named(CueKind::image, "Foto");
         c.filePath = d;
         return c;
     },
     "Cue 3 – non è un file normale (Foto)", 0},
    {"image named by a FIFO",
     [](EngineTest&, const QString& d) {
         Cue c = named(CueKind::image, "Foto");
         c.filePath = QDir(d).filePath("tubo.png");
         ::mkfifo(QFile::encodeName(*c.filePath).constData(), 0600);
         return c;
     },
     "Cue 3 – non è un file normale (Foto)", 0},
    {"unreadable still",
     [](EngineTest&, const QString& d) {
         Cue c = named(CueKind::image, "Foto");
         c.filePath = junk(d, "rotta.png");
         return c;
     },
     "Cue 3 – impossibile leggere rotta.png", 0},
    {"unreadable vector image",
     [](EngineTest&, const QString& d) {
         Cue c = named(CueKind::image, "Logo");
         c.filePath = junk(d, "logo.svg");
         return c;
     },
     "Cue 3 – impossibile leggere logo.svg", 0},
    {"unreadable PDF",
     [](EngineTest&, const QString& d) {
         Cue c = named(CueKind::image, "Slide");
         c.filePath = junk(d, "slide.PDF");
         return c;
     },
     "Cue 3 – impossibile leggere il PDF slide.PDF", 0},
    {"live without a source", [](EngineTest&, const QString&) { return named(CueKind::live, "Camera"); },
     "Cue 3 – nessuna sorgente live scelta", 0},
    {"sequence without a folder", [](EngineTest&, const QString&) { return named(CueKind::sequence, "Seq"); },
     "Cue 3 – cartella di immagini mancante o vuota (Seq)", 0},
    {"sequence of an empty folder",
     [](EngineTest&, const QString& d) {
         Cue c = named(CueKind::sequence, "Seq");
         QDir(d).mkpath("vuota");
         c.filePath = QDir(d).filePath("vuota");
         return c;
     },
     "Cue 3 – cartella di immagini mancante o vuota (Seq)", 0},
    {"empty composition", [](EngineTest&, const QString&) { return named(CueKind::composition, "Comp"); },
     "La composizione 3 non ha elementi", 0},
    {"composition losing one element",
     [](EngineTest&, const QString&) {
         Cue c = named(CueKind::composition, "Comp");
         c.elements = {named(CueKind::blackout, "Nero"), named(CueKind::text, "Titolo")};
         return c;
     },
     "Cue 3: tipo non valido in una composizione", 1},
    {"composition losing every element",
     [](EngineTest&, const QString&) {
         Cue c = named(CueKind::composition, "Comp");
         c.elements = {named(CueKind::timeline, "T"), named(CueKind::composition, "Inner")};
         return c;
     },
     "Cue 3 – tipo non valido in una composizione", 0},
};

}  // namespace

class FailureTest : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, GoReportsTheFirstElementError) {
    const FailureCase& fc = GetParam();
    Cue before = text("1");
    engine->go(before);
    const Cue cue = fc.make(*this, dir.path());
    engine->go(cue);
    EXPECT_EQ(engine->lastError(), fc.error);
    EXPECT_EQ(logged(QStringLiteral("Errore")), std::vector<QString>{fc.error});
    if (fc.elementsOnAir == 0) {
        EXPECT_EQ(onAirNumbers(), std::vector<QString>{"1"}) << "nothing on air changes";
    } else {
        ASSERT_TRUE(onAir(cue));
        EXPECT_EQ(int(onAir(cue)->elements.size()), fc.elementsOnAir);
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, FailureTest, ::testing::ValuesIn(kFailures), [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST_F(EngineTest, LastErrorLogsEachNewTextOnceAndGoClearsIt) {
    engine->setLastError(QStringLiteral("uno"));
    engine->setLastError(QStringLiteral("uno"));
    engine->setLastError(std::nullopt);
    engine->setLastError(QString());
    engine->setLastError(QStringLiteral("due"));
    EXPECT_EQ(logged(QStringLiteral("Errore")), (std::vector<QString>{"uno", "due"}));
    engine->go(text("1"));
    EXPECT_EQ(engine->lastError(), std::nullopt);
}

TEST_F(EngineTest, UndecodableMovieOnAirIsReported) {
    backend.defaults.failure = QStringLiteral("impossibile aprire il filmato «rotto.mov»");
    Cue cue = video("4");
    engine->go(cue);
    time.runPending();  // the fake player fails on the next turn
    ASSERT_TRUE(onAir(cue)) << "the element exists; it shows nothing";
    EXPECT_EQ(engine->lastError(), QStringLiteral("Cue 4 – impossibile aprire il filmato «rotto.mov»"));
}

TEST_F(EngineTest, StillsAndVectorImagesAreReadAtTheirSizes) {
    Cue png = still("1");
    png.filePath = picture(QStringLiteral("big.png"), {5000, 100});
    engine->go(png);
    ASSERT_TRUE(onAir(png));
    EXPECT_EQ(onAir(png)->elements.front()->image.size(), QSize(5000, 100)) << "stills at full size";

    const QString svg = dir.filePath(QStringLiteral("logo.svg"));
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
            "<rect width='100' height='50' fill='#00ff00'/></svg>");
    f.close();
    Cue vec = still("2");
    vec.filePath = svg;
    engine->go(vec);
    ASSERT_TRUE(onAir(vec));
    const QImage& image = onAir(vec)->elements.front()->image;
    EXPECT_EQ(image.size(), QSize(3840, 1920)) << "vector images fill 3840 px on the long side";
    EXPECT_EQ(QColor(image.pixel(1920, 960)), QColor(0, 255, 0));
}
