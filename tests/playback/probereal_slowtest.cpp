// zevor-probe run --real end to end: a 2 s movie made by ffmpeg, played by
// the real players on the real clock, watched while it plays, ends and loops.
// Only wide windows: the run's waits are real time.
#include "media_fixtures.h"

#include "model/ShowFile.h"
#include "support/Probe.h"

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
        // Moving (a loaded machine takes up to about half a second to the first picture).
        EXPECT_GE(media.at("time").get<double>(), 0.2);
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
