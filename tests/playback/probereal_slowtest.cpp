// zevor-probe run --real end to end: a 2 s movie made by ffmpeg, played by
// the real players on the real clock, watched while it plays, ends and loops.
// Only wide windows: the run's waits are real time.
#include "media_fixtures.h"

#include "model/ShowFile.h"
#include "support/Probe.h"

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zevor;

namespace {


Cue movieCue(const QString& number, const QString& path, CueLayer layer, EndAction end) {
    Cue c;
    c.number = number;
    c.kind = CueKind::video;
    c.filePath = path;
    c.layer = layer;
    c.transition = TransitionKind::cut;
    c.endAction = end;
    c.endFadeDuration = 0;
    return c;
}

const nlohmann::json* clipOf(const nlohmann::json& dump, const std::string& number) {
    for (const auto& c : dump.at("engine").at("clips"))
        if (c.at("number") == number) return &c;
    return nullptr;
}

}  // namespace

TEST(ProbeReal, MovieCuesPlayEndAndLoopOnTheRealClock) {
    if (!testmedia::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("tono.mp4"));
    ASSERT_TRUE(testmedia::makeMovie(movie, 2.0));

    // Cue 1 plays once and clears; cue 2, laid on top of it, loops.
    ShowFile show;
    show.name = QStringLiteral("Prova reale");
    Cue looping = movieCue(QStringLiteral("2"), movie, CueLayer::overlay, EndAction::loop);
    looping.layerOnTop = true;
    show.cues = {movieCue(QStringLiteral("1"), movie, CueLayer::main, EndAction::clear), looping};
    const QString showPath = dir.filePath(QStringLiteral("reale.zvs"));
    auto error = show.write(showPath);
    ASSERT_FALSE(error) << error->toStdString();

    const QByteArray script = "{\"action\":\"goNumber\",\"text\":\"1\"}\n"
                              "{\"action\":\"goNumber\",\"text\":\"2\"}\n"
                              "advance 1\n"
                              "dump\n"
                              "advance 2\n"
                              "dump\n";
    const auto r = test::runProbe({QStringLiteral("run"), QStringLiteral("--real"), showPath, QStringLiteral("-")}, script);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto all = zevor::test::probeDumps(r.out);
    ASSERT_EQ(all.size(), 2u) << r.out.toStdString();

    // One second in: both play, near a second into a movie of two.
    for (const char* number : {"1", "2"}) {
        SCOPED_TRACE(number);
        const auto* clip = clipOf(all[0], number);
        ASSERT_TRUE(clip) << all[0].dump(2);
        ASSERT_EQ(clip->at("media").size(), 1u);
        const auto& media = clip->at("media")[0];
        EXPECT_GE(media.at("time").get<double>(), 0.5);
        EXPECT_LE(media.at("time").get<double>(), 1.8);
        ASSERT_TRUE(media.at("duration").is_number()) << media.dump();
        EXPECT_NEAR(media.at("duration").get<double>(), 2.0, 0.05);
        EXPECT_EQ(clip->at("finished"), false);
    }
    EXPECT_GE(all[0].at("seconds").get<double>(), 1.0) << "advance waited in real time";
    EXPECT_TRUE(all[0].at("engine").at("lastError").is_null()) << all[0].at("engine").dump(2);

    // Three seconds in: the single play has ended and cleared, the loop plays on.
    const auto* once = clipOf(all[1], "1");
    EXPECT_TRUE(!once || once->at("finished") == true || once->at("leaving") == true) << all[1].dump(2);
    const auto* loop = clipOf(all[1], "2");
    ASSERT_TRUE(loop) << all[1].dump(2);
    EXPECT_EQ(loop->at("finished"), false);
    EXPECT_EQ(loop->at("leaving"), false);
    ASSERT_EQ(loop->at("media").size(), 1u);
    EXPECT_LE(loop->at("media")[0].at("time").get<double>(), 2.0);
}

TEST(ProbeReal, GoesTakeEffectInTheOrderGivenAndAMovieThatCannotOpenGivesTheAirBack) {
    if (!testmedia::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("tono.mp4"));
    ASSERT_TRUE(testmedia::makeMovie(movie, 2.0));
    const QString broken = dir.filePath(QStringLiteral("rotto.mov"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a movie at all");
    }
    const QString still = dir.filePath(QStringLiteral("foto.png"));
    ASSERT_TRUE(testmedia::writePng(still, 64, 36, 0x2040ff));

    // 1 (a movie, read on a worker) continues at once to 2 (a generator, no
    // read): 2 must end on air. 3 is GO'd right after 4, again a movie
    // before a generator. 5 is a still; 6 a movie that cannot be opened.
    auto generator = [](const QString& number) {
        Cue c;
        c.number = number;
        c.kind = CueKind::generator;
        c.transition = TransitionKind::cut;
        return c;
    };
    Cue first = movieCue(QStringLiteral("1"), movie, CueLayer::main, EndAction::holdLastFrame);
    first.continueMode = ContinueMode::autoContinue;
    Cue picture;
    picture.number = QStringLiteral("5");
    picture.kind = CueKind::image;
    picture.filePath = still;
    picture.transition = TransitionKind::cut;
    ShowFile show;
    show.name = QStringLiteral("Ordine");
    show.cues = {first,
                 generator(QStringLiteral("2")),
                 movieCue(QStringLiteral("3"), movie, CueLayer::main, EndAction::holdLastFrame),
                 generator(QStringLiteral("4")),
                 picture,
                 movieCue(QStringLiteral("6"), broken, CueLayer::main, EndAction::holdLastFrame)};
    const QString showPath = dir.filePath(QStringLiteral("ordine.zvs"));
    auto error = show.write(showPath);
    ASSERT_FALSE(error) << error->toStdString();

    const QByteArray script = "{\"action\":\"goNumber\",\"text\":\"1\"}\n"
                              "advance 1\n"
                              "dump\n"
                              "{\"action\":\"goNumber\",\"text\":\"3\"}\n"
                              "{\"action\":\"goNumber\",\"text\":\"4\"}\n"
                              "advance 1\n"
                              "dump\n"
                              "{\"action\":\"goNumber\",\"text\":\"5\"}\n"
                              "advance 0.5\n"
                              "{\"action\":\"goNumber\",\"text\":\"6\"}\n"
                              "advance 2\n"
                              "dump\n";
    const auto r = test::runProbe({QStringLiteral("run"), QStringLiteral("--real"), showPath, QStringLiteral("-")}, script);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto all = zevor::test::probeDumps(r.out);
    ASSERT_EQ(all.size(), 3u) << r.out.toStdString();
    EXPECT_EQ(all[0].at("onAir"), nlohmann::json::array({"2"})) << all[0].at("engine").dump(2);
    EXPECT_EQ(all[1].at("onAir"), nlohmann::json::array({"4"})) << all[1].at("engine").dump(2);
    EXPECT_EQ(all[2].at("onAir"), nlohmann::json::array({"5"})) << all[2].at("engine").dump(2);
    ASSERT_TRUE(all[2].at("engine").at("lastError").is_string()) << all[2].at("engine").dump(2);
    EXPECT_EQ(all[2].at("engine").at("lastError").get<std::string>().rfind("Cue 6 – ", 0), 0u)
        << all[2].at("engine").at("lastError").get<std::string>();
}
