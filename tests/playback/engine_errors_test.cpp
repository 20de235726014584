// What GO reports when a clip cannot be made, per cue kind, and how the
// error reaches the log.
#include "engine_support.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Each row builds its cue inside the running test, because make needs that test's temporary
// folder. The error is the whole expected text, checked both as the engine's last error and as the
// log entry.
struct FailureCase {
    const char* name;
    std::function<Cue(EngineTest&, const QString& dir)> make;
    QString error;
    int elementsOnAir;  // 0: nothing goes on air
};

// The file exists and is a regular one, so it gets past the checks for a missing or special file
// and fails only when its content is read. The extension in the name decides which kind of picture
// the engine takes it for.
QString junk(const QString& dir, const QString& name) {
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("\x01\x02 no picture here");
    return path;
}

// The fixed number is why the expected texts speak of cue 3. File, source and elements stay unset,
// so for several kinds this bare cue is already the failing case.
Cue named(CueKind kind, const QString& name) {
    Cue c;
    c.number = QStringLiteral("3");
    c.name = name;
    c.kind = kind;
    c.transition = TransitionKind::cut;
    return c;
}

// The punctuation carries meaning: "Cue 3 – …" goes with a cue that is refused whole, "Cue 3: …"
// with a composition that goes on air without one of its elements. An empty composition has a
// sentence of its own.
const FailureCase kFailures[] = {
    {"video without a file", [](EngineTest&, const QString&) { return named(CueKind::video, "Intro"); },
     "Cue 3 – file mancante (Intro)", 0},
    {"video whose file is gone",
     [](EngineTest&, const QString& d) {
         Cue c = named(CueKind::video, "Intro");
         // The path is set but nothing is created there; the result must read the same as having
         // no path at all, with the cue's name and not the file's.
         c.filePath = QDir(d).filePath("gone.mov");
         return c;
     },
     "Cue 3 – file mancante (Intro)", 0},
    {"image named by a folder",
     [](EngineTest&, const QString& d) {
         Cue c = named(CueKind::image, "Foto");
         // The folder exists, so the answer must be "not a regular file" rather than "missing".
         c.filePath = d;
         return c;
     },
     "Cue 3 – non è un file normale (Foto)", 0},
    {"image named by a FIFO",
     [](EngineTest&, const QString& d) {
         Cue c = named(CueKind::image, "Foto");
         // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
         // here. The refusal therefore has to come from the file's type, before any attempt to
         // read it, or GO would hang.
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
         // The upper-case extension shows that PDFs are recognised whatever the case, while the
         // message keeps the file name as written.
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
         // The folder has to exist for this row to differ from the one above; empty and missing
         // share one message.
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
         // A blackout is not accepted inside a composition but the text is, so one element of the
         // two reaches the air.
         c.elements = {named(CueKind::blackout, "Nero"), named(CueKind::text, "Titolo")};
         return c;
     },
     "Cue 3: tipo non valido in una composizione", 1},
    {"composition losing every element",
     [](EngineTest&, const QString&) {
         Cue c = named(CueKind::composition, "Comp");
         // Both kinds are refused as elements, which leaves nothing to show. Two elements fail,
         // yet a single text is expected in the log.
         c.elements = {named(CueKind::timeline, "T"), named(CueKind::composition, "Inner")};
         return c;
     },
     "Cue 3 – tipo non valido in una composizione", 0},
};

}  // namespace

class FailureTest : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, GoReportsTheFirstElementError) {
    const FailureCase& fc = GetParam();
    // Something must already be on air, otherwise "nothing changes" could not be told from "the
    // air was cleared".
    Cue before = text("1");
    engine->go(before);
    const Cue cue = fc.make(*this, dir.path());
    engine->go(cue);
    EXPECT_EQ(engine->lastError(), fc.error);
    // Comparing the whole list also proves that the first GO logged no error and that the failure
    // was logged once.
    EXPECT_EQ(logged(QStringLiteral("Errore")), std::vector<QString>{fc.error});
    if (fc.elementsOnAir == 0) {
        EXPECT_EQ(onAirNumbers(), std::vector<QString>{"1"}) << "nothing on air changes";
    } else {
        // This has to be an ASSERT: the next line dereferences the clip.
        ASSERT_TRUE(onAir(cue));
        EXPECT_EQ(int(onAir(cue)->elements.size()), fc.elementsOnAir);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "video without a
// file" becomes "video_without_a_file". Row names must still differ after the replacement, since
// duplicate test names are rejected.
INSTANTIATE_TEST_SUITE_P(Engine, FailureTest, ::testing::ValuesIn(kFailures), [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Repeating the current text adds no entry, and neither does clearing it with nullopt or an empty
// string, so five calls leave two entries. The final GO succeeds and so drops "due".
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

// The element is lost while the standby is being built, but the operator hears of it only when
// that clip takes the air. The error must therefore wait with the prepared clip and come out by
// either route, GO or T-bar.
TEST_F(EngineTest, CompositionFromStandbyReportsTheElementItLostWhenItGoesOnAir) {
    Cue lost = named(CueKind::video, "Intro");
    lost.filePath = dir.filePath(QStringLiteral("gone.mov"));
    Cue comp = named(CueKind::composition, "Insieme");
    comp.elements = {text("t"), lost};
    const QString expected = QStringLiteral("Cue 3: file mancante (Intro)");
    struct Case {
        const char* name;
        std::function<void()> fire;
    };
    const Case cases[] = {
        {"GO", [&] { engine->go(comp); }},
        {"T-bar", [&] { ASSERT_TRUE(engine->beginManual(comp)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild(runner);
        // Counted anew for each case, so that entries from an earlier pass do not matter, only the
        // increase of one.
        const size_t before = logged(QStringLiteral("Errore")).size();
        engine->prepare(comp);
        ASSERT_TRUE(engine->previewClip());
        EXPECT_EQ(engine->lastError(), std::nullopt) << "a failing standby is silent";
        c.fire();
        ASSERT_TRUE(onAir(comp)) << "the rest goes on air";
        EXPECT_EQ(onAir(comp)->elements.size(), 1u);
        EXPECT_EQ(engine->previewClip(), nullptr) << "the prepared clip served";
        EXPECT_EQ(engine->lastError(), expected);
        const auto errors = logged(QStringLiteral("Errore"));
        ASSERT_EQ(errors.size(), before + 1);
        EXPECT_EQ(errors.back(), expected);
        // The T-bar case leaves a manual transition open; it is closed before the next pass.
        if (engine->manualClip()) engine->endManual();
    }
}

// A movie takes the air before it has opened, so what it replaces has to be kept until the opening
// succeeds or fails. Each case lets the failure land at a different point of the transition and
// expects the old clip back untouched.
TEST_F(EngineTest, MovieThatCannotOpenGivesTheAirBackToWhatItReplaced) {
    const QString broken = QStringLiteral("impossibile aprire il filmato «rotto.mov»");
    struct Case {
        const char* name;
        bool before;          // a movie on air before (else a still)
        TransitionKind transition;
        double duration;
        // Set against the duration, this picks the moment: a 0.5 s crossfade failing at 1 s is
        // long over, while a 2 s fade through black failing at 0.5 s has not reached its middle at
        // 1 s and still has a step pending.
        double failsAfter;    // seconds from GO to the failure
        bool partial;         // the old clip also plays on screen B
    };
    const Case cases[] = {
        {"cut over a still", false, TransitionKind::cut, 0, 0, false},
        {"cut over a movie", true, TransitionKind::cut, 0, 0, false},
        {"crossfade, failing halfway", true, TransitionKind::crossfade, 2, 1, false},
        {"crossfade, failing after the fade", false, TransitionKind::crossfade, 0.5, 1, false},
        {"fade through black, failing before its second half", false, TransitionKind::fadeThroughBlack, 2, 0.5, false},
        {"cut on one of the old clip's screens", false, TransitionKind::cut, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild(runner);
        // The previous case left a failure in the defaults, and the old clip of this one must open
        // normally.
        backend.defaults = {};
        Cue old = c.before ? video("1") : still("1");
        // In the partial case the old clip plays on A and B while the movie takes only A, so the
        // failure must give A back to a clip that kept B throughout.
        old.screenIDs = c.partial ? std::vector<QUuid>{A, B} : std::vector<QUuid>{A};
        engine->go(old);
        time.runPending();
        ASSERT_TRUE(onAir(old));
        const ClipPtr oldClip = onAir(old);
        const std::shared_ptr<MediaPlayer> oldPlayer = c.before ? oldClip->elements.front()->player : nullptr;

        backend.defaults.failure = broken;
        backend.defaults.loadDelay = c.failsAfter;
        Cue movie = video("2");
        movie.screenIDs = {A};
        movie.transition = c.transition;
        movie.transitionDuration = c.duration;
        engine->go(movie);
        // The extra 0.01 s moves the clock just past the failure, also when the delay is zero.
        advance(c.failsAfter + 0.01);

        EXPECT_FALSE(onAir(movie)) << "a movie that cannot play leaves no black clip on air";
        // Pointers are compared, not cue numbers: a clip built again from the same cue would start
        // over instead of carrying on.
        ASSERT_EQ(onAir(old), oldClip) << "the same clip, never released";
        EXPECT_DOUBLE_EQ(oldClip->opacity, 1);
        // A fade or removal flag left from the transition could still take the restored clip off
        // the air.
        EXPECT_FALSE(oldClip->fade);
        EXPECT_FALSE(oldClip->removeWhenFadedOut);
        EXPECT_EQ(oldClip->screens, old.screenIDs);
        EXPECT_EQ(engine->lastError(), QStringLiteral("Cue 2 – ") + broken);
        if (oldPlayer) {
            EXPECT_EQ(oldPlayer->rate(), 1) << "it kept playing";
            EXPECT_GT(oldPlayer->volume(), 0.99) << "and is heard again";
        }
        // Longer than the longest transition in the table, 2 s, so a deferred step that survived
        // the failure would have run by now.
        advance(3);
        EXPECT_EQ(onAir(old), oldClip) << "no step left behind takes it off later";
        EXPECT_EQ(oldClip->screens, old.screenIDs);
        EXPECT_FALSE(onAir(movie));
        engine->stopAll();
    }
}

// The counterpart of the failing movie: the old player is silenced at GO but let go only after the
// 0.2 s opening.
TEST_F(EngineTest, MovieThatOpensReleasesWhatItReplaced) {
    Cue old = video("1");
    engine->go(old);
    time.runPending();
    // This extra reference keeps the player alive after the engine drops its clip, so the checks
    // below can still question it.
    const std::shared_ptr<MediaPlayer> held = onAir(old)->elements.front()->player;
    auto* oldPlayer = static_cast<FakeMediaPlayer*>(held.get());
    backend.defaults.loadDelay = 0.2;
    const Cue movie = video("2");
    engine->go(movie);
    EXPECT_EQ(onAirNumbers(), std::vector<QString>{"2"}) << "the cut takes the air at once";
    EXPECT_EQ(oldPlayer->volume(), 0) << "kept silent while the new movie opens";
    advance(0.25);
    EXPECT_EQ(onAirNumbers(), std::vector<QString>{"2"});
    EXPECT_EQ(oldPlayer->rate(), 0) << "released once the new movie opened";
    EXPECT_EQ(oldPlayer->endObserverCount(), 0);
    EXPECT_EQ(engine->lastError(), std::nullopt);
}

// While a movie is opening, the clip it replaced is held only for that movie's sake. If the movie
// leaves first, the held clip must go too, and the failure that was due at 0.5 s must not bring it
// back.
TEST_F(EngineTest, WhatAnOpeningMovieReplacedGoesForGoodWhenTheMovieLeavesFirst) {
    struct Case {
        const char* name;
        std::function<void()> then;  // while the failing movie still opens
        std::vector<QString> onAir;
    };
    const Case cases[] = {
        {"stop all", [this] { engine->stopAll(); }, {}},
        {"another GO", [this] { engine->go(text("3")); }, {"3"}},
        {"fade out", [this] { engine->fadeOut({}, 0.1); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild(runner);
        backend.defaults = {};
        const Cue old = video("1");
        engine->go(old);
        time.runPending();
        const std::shared_ptr<MediaPlayer> held = onAir(old)->elements.front()->player;
        auto* oldPlayer = static_cast<FakeMediaPlayer*>(held.get());
        backend.defaults.failure = QStringLiteral("impossibile aprire il filmato «rotto.mov»");
        backend.defaults.loadDelay = 0.5;
        engine->go(video("2"));
        c.then();
        // The 0.1 s fade out has ended before the failure is due, so in all three cases the movie
        // is already gone by then.
        advance(1);  // the movie would have failed by now
        EXPECT_EQ(onAirNumbers(), c.onAir) << "nothing comes back";
        EXPECT_EQ(oldPlayer->rate(), 0) << "released with the movie that replaced it";
        EXPECT_EQ(oldPlayer->endObserverCount(), 0);
    }
}

TEST_F(EngineTest, UndecodableMovieOnAirIsReported) {
    backend.defaults.failure = QStringLiteral("impossibile aprire il filmato «rotto.mov»");
    Cue cue = video("4");
    engine->go(cue);
    time.runPending();  // the fake player fails on the next turn
    EXPECT_TRUE(engine->clips().empty()) << "no dead black clip";
    EXPECT_EQ(engine->lastError(), QStringLiteral("Cue 4 – impossibile aprire il filmato «rotto.mov»"));
    EXPECT_EQ(logged(QStringLiteral("Errore")).size(), 1u);

    // Prepared as the standby, it failed before the GO: the GO changes nothing.
    const Cue shown = still("5");
    // This GO also clears the earlier error, so finding the same text at the end shows that cue 4
    // reported it again.
    engine->go(shown);
    engine->prepare(cue);
    time.runPending();
    engine->go(cue);
    EXPECT_EQ(onAirNumbers(), std::vector<QString>{"5"});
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
    // Closing flushes QFile's buffer; without it the engine might read an incomplete file.
    f.close();
    Cue vec = still("2");
    vec.filePath = svg;
    engine->go(vec);
    ASSERT_TRUE(onAir(vec));
    const QImage& image = onAir(vec)->elements.front()->image;
    // The drawing is 100 × 50, so the long side grows by 38.4 and the short one follows: 50 × 38.4
    // = 1920.
    EXPECT_EQ(image.size(), QSize(3840, 1920)) << "vector images fill 3840 px on the long side";
    EXPECT_EQ(QColor(image.pixel(1920, 960)), QColor(0, 255, 0));
}
