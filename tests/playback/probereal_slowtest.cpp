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

    // A dump every quarter second for twelve seconds: the checks look for
    // what happened in that sequence, so a loaded machine that starts the
    // players late still passes.
    QByteArray script = "{\"action\":\"goNumber\",\"text\":\"1\"}\n"
                        "{\"action\":\"goNumber\",\"text\":\"2\"}\n";
    constexpr int kDumps = 48;
    for (int i = 0; i < kDumps; ++i) script += "advance 0.25\ndump\n";
    const auto r = test::runProbe({QStringLiteral("run"), QStringLiteral("--real"), showPath, QStringLiteral("-")}, script,
                                  120000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto all = zevor::test::probeDumps(r.out);
    ASSERT_EQ(all.size(), size_t(kDumps)) << r.out.toStdString();
    EXPECT_GE(all.back().at("seconds").get<double>(), 0.25 * kDumps) << "advance waited in real time";

    auto playing = [](const nlohmann::json* clip) {
        return clip && clip->at("finished") == false && clip->at("leaving") == false && clip->at("media").size() == 1 &&
               clip->at("media")[0].at("duration").is_number() && clip->at("media")[0].at("time").get<double>() > 0.1;
    };
    // Both play a movie of two seconds, part-way in.
    size_t bothPlaying = all.size();
    for (size_t i = 0; i < all.size() && bothPlaying == all.size(); ++i)
        if (playing(clipOf(all[i], "1")) && playing(clipOf(all[i], "2"))) bothPlaying = i;
    ASSERT_LT(bothPlaying, all.size()) << "the two movies never played together";
    for (const char* number : {"1", "2"}) {
        SCOPED_TRACE(number);
        const auto& media = clipOf(all[bothPlaying], number)->at("media")[0];
        EXPECT_NEAR(media.at("duration").get<double>(), 2.0, 0.05);
        EXPECT_LT(media.at("time").get<double>(), 2.0);
    }
    EXPECT_TRUE(all[bothPlaying].at("engine").at("lastError").is_null()) << all[bothPlaying].at("engine").dump(2);

    // Later the single play ends and clears, and stays gone.
    size_t ended = all.size();
    for (size_t i = bothPlaying + 1; i < all.size() && ended == all.size(); ++i) {
        const auto* once = clipOf(all[i], "1");
        if (!once || once->at("finished") == true || once->at("leaving") == true) ended = i;
    }
    ASSERT_LT(ended, all.size()) << "cue 1 never ended: " << all.back().dump(2);
    for (size_t i = ended; i < all.size(); ++i) EXPECT_FALSE(playing(clipOf(all[i], "1"))) << i;

    // The loop plays on throughout, and wraps to its start at least once.
    bool wrapped = false;
    double last = -1;
    for (size_t i = bothPlaying; i < all.size(); ++i) {
        const auto* loop = clipOf(all[i], "2");
        ASSERT_TRUE(loop) << all[i].dump(2);
        EXPECT_EQ(loop->at("finished"), false) << i;
        EXPECT_EQ(loop->at("leaving"), false) << i;
        ASSERT_EQ(loop->at("media").size(), 1u);
        const double t = loop->at("media")[0].at("time").get<double>();
        // Within the movie, give or take the length's own rounding.
        EXPECT_LE(t, 2.05);
        if (last >= 0 && t < last - 0.5) wrapped = true;
        last = t;
    }
    EXPECT_TRUE(wrapped) << "the loop never started again";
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
