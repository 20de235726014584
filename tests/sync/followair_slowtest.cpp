// What a follower keeps on air and finds on disk as a real process: a generator and a movie made
// by ffmpeg stay on air, the movie's time advancing, while the principal is killed; a show's media
// relinked in a 50,000-entry media folder on tmpfs.
#include "sync/ProbeNode.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor::test;

namespace {

// Renders a 120 s test pattern at 25 fps (3,000 frames) and blocks until ffmpeg is done. The
// result is true only if the process ended within 120,000 ms, returned 0 and left a file, so an
// ffmpeg that fails to start also gives false. The length matters to the first test, which needs
// the movie's time to go on advancing through several waits.
bool makeMovie(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=120:size=320x240:rate=25",
                                            "-pix_fmt", "yuv420p", path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0 && QFile::exists(path);
}

// Takes a fresh dump and gives the id of the first cue of that kind, or an empty string if there
// is none. With two cues of one kind the later one is never returned, so the tests add one of
// each.
std::string cueID(ProbeNode& node, const std::string& kind) {
    for (const auto& c : node.fullDump().value("cues", nlohmann::json::array()))
        if (c.value("kind", "") == kind) return c.value("id", "");
    return {};
}

// The clips on air in the node's engine: number → media time of its first playing file (-1: none).
std::map<std::string, double> onAir(ProbeNode& node) {
    std::map<std::string, double> out;
    const auto d = node.fullDump();
    if (!d.contains("engine") || !d["engine"].is_object()) return out;
    for (const auto& c : d["engine"].value("clips", nlohmann::json::array())) {
        // A clip on its way out is not counted, so a size of 2 means two clips that are staying.
        if (c.value("leaving", false)) continue;
        const auto media = c.value("media", nlohmann::json::array());
        // The cue number is the key, so two clips with the same number would share one entry and
        // the size would fall short. A clip without media files is still listed, with -1, and so
        // counts as on air.
        out[c.value("number", "")] = media.empty() ? -1.0 : media[0].value("time", -1.0);
    }
    return out;
}

// The largest time of all the clips. One without media holds -1 and cannot win over a playing
// movie, so the caller need not know the movie's number; an empty map gives -1 too.
double movieTime(const std::map<std::string, double>& clips) {
    double t = -1;
    for (const auto& [number, time] : clips) t = std::max(t, time);
    return t;
}

}  // namespace

TEST(SyncFollowAir, AGeneratorAndAMovieStayOnAirWhileThePrincipalIsKilled) {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) GTEST_SKIP() << "ffmpeg missing";
    LinkedNodes l;
    const QString movie = l.dir.filePath("prova.mp4");
    ASSERT_TRUE(makeMovie(movie));
    ASSERT_TRUE(l.following()) << l.follower->text().toStdString();
    // Set before anything plays, so that once the principal is dead the follower takes over with
    // no further command.
    l.follower->say("sync takeover-seconds 3");
    l.follower->say("sync autotakeover on");

    l.principal->say("add generator bars");
    l.principal->say("add media " + movie);
    const std::string generator = cueID(*l.principal, "generator");
    const std::string video = cueID(*l.principal, "video");
    ASSERT_FALSE(generator.empty()) << l.principal->fullDump().dump();
    ASSERT_FALSE(video.empty()) << l.principal->fullDump().dump();
    // A cue played replaces what is on air unless it is laid on top: the movie is.
    const QString saved = l.dir.filePath("aria.json");
    l.principal->say("save " + saved);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(saved); }, 30000));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto show = nlohmann::json::parse(file.readAll().toStdString());
    file.close();
    // The flag is set by editing the saved JSON and opening it again. The cue ids were read before
    // the save, so the play commands below rely on ids that survive a save and an open.
    for (auto& c : show["cues"])
        if (c["kind"] == "video") c["layerOnTop"] = true;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(show.dump()));
    // Closed before the principal is told to open it, so that buffered bytes are on disk by then.
    file.close();
    l.principal->say("open " + saved);
    const std::string name = l.principal->fullDump().value("show", "");
    ASSERT_FALSE(name.empty());
    // The follower must have the reopened show before the cues are played, or it would have
    // nothing to play them from. The name read from the principal is the sign that it has arrived.
    ASSERT_TRUE(waitUntil([&] { return l.follower->fullDump().value("show", "") == name; }, 60000))
        << l.follower->fullDump().dump();
    l.principal->say(QString::fromStdString(R"({"action":"play","cueID":")" + generator + "\"}"));
    l.principal->say(QString::fromStdString(R"({"action":"play","cueID":")" + video + "\"}"));
    std::map<std::string, double> before;
    // Each poll overwrites the snapshot, so afterwards it holds the state that met the condition.
    // Asking for more than 0.2 s rules out both -1 and a movie loaded but not yet moving.
    ASSERT_TRUE(waitUntil([&] {
        before = onAir(*l.follower);
        return before.size() == 2 && movieTime(before) > 0.2;
    }, 60000)) << l.follower->fullDump().dump();

    l.principal->process.kill();  // SIGKILL; its entry stays listed
    ASSERT_TRUE(l.follower->has("sync: stato silent «" + kPrincipalName + "»")) << l.follower->text().toStdString();
    // Silent, still both on air, the movie's time going on.
    std::map<std::string, double> silent;
    // The gain is measured against the snapshot taken before the kill: if the movie stood at 0.3 s
    // then, it must now be past 0.8 s. A clip frozen on its last frame would stay on air but fail
    // here.
    EXPECT_TRUE(waitUntil([&] {
        silent = onAir(*l.follower);
        return silent.size() == 2 && movieTime(silent) > movieTime(before) + 0.5;
    }, 30000)) << l.follower->fullDump().dump();
    ASSERT_TRUE(l.follower->has("sync: stato tookOver «" + kPrincipalName + "»", 30000)) << l.follower->text().toStdString();
    std::map<std::string, double> after;
    // Compared with the silent snapshot, not the first one, so a movie that stopped or restarted
    // at the takeover does not pass on time gained earlier.
    EXPECT_TRUE(waitUntil([&] {
        after = onAir(*l.follower);
        return after.size() == 2 && movieTime(after) > movieTime(silent);
    }, 30000)) << l.follower->fullDump().dump();
    EXPECT_TRUE(l.follower->dump().value("outputVisible", false));
}

TEST(SyncFollowAir, AShowsMediaAreFoundInAFiftyThousandEntryFolderOnTmpfs) {
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()) GTEST_SKIP() << "no tmpfs at /dev/shm";
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) GTEST_SKIP() << "ffmpeg missing";
    // Removed with all its entries when the test ends, which frees the memory tmpfs takes.
    QTemporaryDir tree(QStringLiteral("/dev/shm/zevor-media-XXXXXX"));
    ASSERT_TRUE(tree.isValid());
    LinkedNodes l;
    // Both files have the same bytes and differ only in name. As just one name is put in the media
    // folder, a match by content alone would wrongly find the other as well.
    const QString found = l.dir.filePath("trovato.mp4"), gone = l.dir.filePath("sparito.mp4");
    ASSERT_TRUE(makeMovie(found));
    ASSERT_TRUE(QFile::copy(found, gone));
    // 49,998 other entries in 50 folders, the movie deep inside one of them.
    for (int d = 0; d < 50; ++d) {
        const QString folder = tree.filePath(QStringLiteral("cartella%1").arg(d));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The last folder gets one file fewer to leave room for the movie: 49 × 999 + 998 = 49,949
        // text files, plus 50 folders and the movie, make 50,000 entries.
        for (int f = 0; f < 999 - (d == 49 ? 1 : 0); ++f) {
            QFile file(folder + QStringLiteral("/f%1.txt").arg(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // Has to come before the original is removed below, since it is the source of this copy.
    ASSERT_TRUE(QFile::copy(found, tree.filePath("cartella37/trovato.mp4")));
    ASSERT_TRUE(l.following()) << l.follower->text().toStdString();

    l.principal->say("add media " + found + " " + gone);
    // Both cues must exist before the files are deleted, as adding media needs the files on disk.
    ASSERT_TRUE(waitUntil([&] { return l.principal->fullDump().value("cues", nlohmann::json::array()).size() == 2; }, 60000))
        << l.principal->text().toStdString();
    // Gone from the principal's disk as well, so only the media folder can hold them.
    ASSERT_TRUE(QFile::remove(found));
    ASSERT_TRUE(QFile::remove(gone));
    l.follower->say("sync media " + tree.path());
    nlohmann::json missing;
    // An empty list can also mean that no show has arrived yet, so the wait asks for a show and
    // exactly one missing entry. The two checks after it tell which of the two files that is.
    ASSERT_TRUE(waitUntil([&] {
        const auto d = l.follower->dump();
        missing = d.value("missing", nlohmann::json::array());
        return d.value("hasShow", false) && missing.size() == 1;
    }, 60000)) << l.follower->dump().dump();
    EXPECT_NE(missing.dump().find("sparito.mp4"), std::string::npos) << missing.dump();
    EXPECT_EQ(missing.dump().find("trovato.mp4"), std::string::npos) << missing.dump();
}
