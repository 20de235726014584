// The COLMAP reconstruction: its log read into progress and stages, the normals of the sparse
// points, and whole runs against a scripted `colmap` first on PATH (phases, arguments, skipped
// photos, failures, cancel and the files left behind).
#include "scan/ColmapReconstruction.h"
#include "scan/ModelImporter.h"
#include "scan/Photogrammetry.h"

#include "platform/AppPaths.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "support/RealApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <signal.h>

using namespace zevor;
using namespace zevor::scan;
using Step = ColmapProgress::Step;

// Feeds log lines to one tracker of 10 photos and checks after each that progress did not fall and
// that `line` told correctly whether it moved.
TEST(ColmapLog, LinesMoveOneProgressThatNeverGoesBack) {
    ColmapProgress p(10);
    p.begin(Step::extract);
    const double start = p.progress();
    // Nothing is done yet, so there is no rate from which to estimate the time left.
    EXPECT_FALSE(p.remaining(100).has_value());
    struct Line {
        Step step;  // begun before the line when it differs
        const char* text;
        // What `line` must return for this text.
        bool moves;
    } lines[] = {
        {Step::extract, "Processed file [1/10]", true},
        {Step::extract, "  ERROR: Failed to read image file format.", false},
        {Step::extract, "Processed file [10/10]", true},
        {Step::extract, "Processed file [3/10]", false},  // never back
        {Step::match, "Matching block [1/2, 1/2] in 0.2s", true},
        {Step::match, "Matching block [2/2, 2/2] in 0.2s", true},
        {Step::map, "Registering image #7 (1)", true},
        {Step::map, "Registering image #3 (10)", true},
        {Step::map, "Registering image #3 (4)", false},
        {Step::map, "I1227 18:00:00.000 mapper.cc:12] nothing here", false},
    };
    double last = start;
    Step current = Step::extract;
    for (const auto& l : lines) {
        SCOPED_TRACE(l.text);
        if (l.step != current) {
            p.begin(l.step);
            current = l.step;
            // Read again after `begin`, so the check below compares only what the line itself did.
            last = p.progress();
        }
        EXPECT_EQ(p.line(QString::fromLatin1(l.text)), l.moves);
        EXPECT_GE(p.progress(), last);
        last = p.progress();
    }
    EXPECT_EQ(p.stage(), ReconstructionStage::pointCloudGeneration);
    // 0.85 is where the map step stands with 10 of 10 photos registered; the later line with 4 did
    // not pull it back.
    EXPECT_NEAR(p.progress(), 0.85, 1e-9);
    EXPECT_EQ(p.unreadable(), 1);
    // The indent and the "ERROR: " prefix are cut from the message.
    EXPECT_EQ(p.lastError(), "Failed to read image file format.");
    // 17 spent on 0.85 of the work leaves 3 for the other 0.15.
    EXPECT_NEAR(*p.remaining(17), 17 * 0.15 / 0.85, 1e-9);
    // A fatal line has no "ERROR: " in it; it is known by its leading F, kept whole, and replaces
    // the earlier error.
    p.line(u"F1227 12:00:00.000 option_manager.cc:810] Check failed: ExistsDir(x)");
    EXPECT_EQ(p.lastError(), "F1227 12:00:00.000 option_manager.cc:810] Check failed: ExistsDir(x)");
    EXPECT_EQ(describe(ColmapProgress(1).stage()), "Preparazione delle foto");
}

// A surface fitted to points has two opposite normals. These cases check that `towardCameras`
// picks the side, and that the result follows the surface rather than just copying that direction.
TEST(ColmapNormals, FaceTheCamerasThatSawEachPoint) {
    // A noisy floor seen from above and a sphere seen from outside.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<PointObservation> floor;
    // Heights stay within 0.001 of zero, so the true normal is straight up or down, while the
    // camera direction leans a little to one side.
    for (int i = 0; i < 400; ++i) floor.push_back({{u(rng), u(rng), 0.001f * u(rng)}, {0.1f, 0, 1}});
    // The same points are seen first from above, then from below; only the sign of the normal may
    // change.
    for (float side : {1.0f, -1.0f}) {
        auto pts = floor;
        for (auto& p : pts) p.towardCameras[2] = side;
        const auto n = pointNormals(pts);
        // Above 0.99 means a unit normal within about 8 degrees of the vertical, on the cameras'
        // side.
        for (const auto& v : n) ASSERT_GT(v[2] * side, 0.99f);
    }
    std::vector<PointObservation> sphere;
    for (int i = 0; i < 2000; ++i) {
        std::array<float, 3> d{u(rng), u(rng), u(rng)};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Directions this short are dropped before the division by their length, so the sphere has
        // somewhat fewer than 2000 points.
        if (len < 0.1f) continue;
        for (float& c : d) c /= len;
        // The sphere has radius 3 and its centre at x = 5, so a normal measured from the origin
        // would be wrong.
        sphere.push_back({{3 * d[0] + 5, 3 * d[1], 3 * d[2]}, d});
    }
    const auto n = pointNormals(sphere);
    int good = 0;
    for (size_t i = 0; i < sphere.size(); ++i) {
        const auto& t = sphere[i].towardCameras;
        // The dot product with the outward direction exceeds 0.95 when the two are within about 18
        // degrees; each such point adds one.
        good += n[i][0] * t[0] + n[i][1] * t[1] + n[i][2] * t[2] > 0.95f;
    }
    // A few points may miss: with 1990 points, more than 1890 must be good.
    EXPECT_GT(good, int(sphere.size() * 95 / 100));
    EXPECT_EQ(pointNormals({}).size(), 0u);
    // A lone point has no neighbours to fit a surface to, so it takes the camera direction.
    EXPECT_EQ(pointNormals({{{1, 2, 3}, {0, 1, 0}}})[0], (std::array<float, 3>{0, 1, 0}));
}

namespace {

// A `colmap` of our own on PATH. It logs each call's arguments, prints what the real one prints
// for each step, writes the files the next step reads, and does what FAKE_MODE asks.
const char* kFakeColmap = R"SH(#!/bin/bash
echo "$@" >> "$FAKE_DIR/calls"
arg() { local want=$1; shift; while [ $# -gt 0 ]; do [ "$1" = "$want" ] && { echo "$2"; return; }; shift; done; }
case "$1" in
help) exit 0 ;;
feature_extractor)
  imgs=$(arg --image_path "$@"); n=$(ls "$imgs" | wc -l); i=0
  ls "$imgs" > "$FAKE_DIR/seen"
  for f in $(ls "$imgs"); do i=$((i+1)); echo "Processed file [$i/$n]"; echo "  Name: $f"
    if grep -q broken "$imgs/$f" 2>/dev/null; then echo "  ERROR: Failed to read image file format."; fi; done
  touch "$(arg --database_path "$@")" ;;
exhaustive_matcher)
  echo "Matching block [1/2, 1/2] in 0.1s"
  if [ "$FAKE_MODE" = hang ]; then trap '' TERM; echo $$ > "$FAKE_DIR/pid"; sleep 60 & echo $! >> "$FAKE_DIR/pid"; wait; fi
  if [ "$FAKE_MODE" = slow ]; then echo $$ > "$FAKE_DIR/pid"; sleep 60; fi
  echo "Matching block [2/2, 2/2] in 0.1s" ;;
mapper)
  if [ "$FAKE_MODE" = fail ]; then echo "I1227 mapper.cc:1] Loading"; echo "ERROR: the mapper broke"; echo "Elapsed"; exit 1; fi
  echo "Registering image #1 (1)"; echo "Registering image #2 (2)"
  [ "$FAKE_MODE" = nomodel ] && { echo "ERROR: failed to create sparse model"; exit 0; }
  mkdir -p "$(arg --output_path "$@")/0" ;;
model_converter) cp "$FAKE_DIR"/text/* "$(arg --output_path "$@")/" ;;
poisson_mesher)
  [ "$FAKE_MODE" = nomesh ] && { echo "[ERROR] Failed to validate properties in file"; exit 0; }
  cp "$FAKE_DIR/mesh.ply" "$(arg --output_path "$@")" ;;
*) echo "ERROR: unknown command $1"; exit 1 ;;
esac
)SH";

// Gives each test its own folder holding the scripted `colmap`, the photos and the support folder.
// The script is steered through the environment: FAKE_DIR says where it logs calls and finds its
// canned results, FAKE_MODE which failure it plays. A test therefore sets the mode before it
// starts a job.
class ColmapRun : public ::testing::Test {
protected:
    ColmapRun() : paths(root.path()) {}

    void SetUp() override {
        fake = root.filePath("fake");
        QDir().mkpath(fake + "/bin");
        QDir().mkpath(fake + "/text");
        write(fake + "/bin/colmap", kFakeColmap);
        // Without the execute permission the search along PATH would pass over the script.
        QFile::setPermissions(fake + "/bin/colmap", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Two registered images looking down at a small patch of points.
        write(fake + "/text/images.txt", "# Image list\n1 1 0 0 0 0 0 5 1 a.jpg\n\n2 1 0 0 0 0.5 0 5 1 b.jpg\n1 2 3\n");
        QByteArray points = "# 3D point list\n";
        // Thirty points on a flat grid of 6 by 5: i = 13 lies at x = 1, y = 2. The last four
        // numbers say that images 1 and 2 both saw the point.
        for (int i = 0; i < 30; ++i)
            points += QByteArray::number(i) + " " + QByteArray::number(i % 6) + " " + QByteArray::number(i / 6) +
                      " 0 128 128 128 0.5 1 0 2 0\n";
        write(fake + "/text/points3D.txt", points);
        write(fake + "/mesh.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                  "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                  "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
        oldPath = qgetenv("PATH");
        // Our folder comes first so that its `colmap` wins; the rest stays because the script
        // needs tools such as ls, grep and sleep.
        qputenv("PATH", (fake + "/bin:").toLocal8Bit() + oldPath);
        qputenv("FAKE_DIR", fake.toLocal8Bit());
        qunsetenv("FAKE_MODE");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so later tests would otherwise search a
        // deleted folder.
        qputenv("PATH", oldPath);
        qunsetenv("FAKE_MODE");
    }

    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // A failed assertion here returns from `write` alone; the test that called it goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Writes `count` files and returns their folder. The first `broken` of them hold the word for
    // which the script reports a read error. Two-digit numbers, as in IMG_07.jpg, keep the names
    // in order.
    QString photos(int count, int broken = 0) {
        const QString dir = root.filePath("Palco");
        QDir().mkpath(dir);
        for (int i = 0; i < count; ++i)
            write(dir + QStringLiteral("/IMG_%1.jpg").arg(i, 2, 10, QChar('0')), i < broken ? "broken" : "jpeg");
        return dir;
    }
    // Names, sizes and modification times to the millisecond, hidden entries included, so that an
    // added, removed or rewritten file shows as a difference.
    QString listing(const QString& dir) {
        QStringList out;
        for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            out << f.fileName() + " " + QString::number(f.size()) + " " + f.lastModified().toString(Qt::ISODateWithMs);
        return out.join('\n');
    }
    QString modelFolder() const { return paths.supportFolder() + "/Fotogrammetria"; }
    // The calls in the order they were made, one line each with the arguments; empty when the
    // script never ran.
    QStringList calls() {
        QFile f(fake + "/calls");
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList steps = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        steps.removeAll("help");  // the support check
        return steps;
    }
    // An idle job does not count as ended, so the wait cannot pass before the run has begun.
    bool ended(const PhotogrammetryJob& job) {
        using K = PhotogrammetryPhase::Kind;
        return test::waitUntil([&job] { return job.phase().kind != K::running && job.phase().kind != K::idle; }, 60000);
    }

    // Declared first because `paths` is built from it; it is also destroyed last, after everything
    // that uses the folder.
    QTemporaryDir root;
    FixedAppPaths paths;
    QString fake;
    QByteArray oldPath;
    MemorySettings settings;
    InlineRunner inlineFiles;
    ColmapReconstruction colmap{mainScheduler(), systemMediaClock(), inlineFiles};
};

}  // namespace

TEST_F(ColmapRun, AWholeRunWritesTheModelAndLeavesOnlyIt) {
    // Of 22 photos, one is unreadable; the script's image list registers two of the other 21.
    const QString folder = photos(22, 1);
    const QString before = listing(folder);
    // An earlier model of the folder's name is replaced.
    QDir().mkpath(modelFolder());
    write(modelFolder() + "/Palco.ply", "earlier");
    PhotogrammetryJob job(colmap, settings, paths);
    job.setDetail(PhotogrammetryDetail::preview);
    std::vector<double> progress;
    QStringList stages;
    QObject::connect(&job, &PhotogrammetryJob::progressChanged, [&] { progress.push_back(job.progress()); });
    QObject::connect(&job, &PhotogrammetryJob::stageChanged, [&] {
        // Repeats of the same stage are folded, leaving just the changes in order.
        if (job.stage() && (stages.isEmpty() || stages.last() != *job.stage())) stages << *job.stage();
    });
    QString model;
    job.onModel = [&model](const QString& path) { model = path; };
    job.start(folder);
    ASSERT_TRUE(ended(job));
    ASSERT_EQ(job.phase().kind, PhotogrammetryPhase::Kind::finished) << job.phase().message.toStdString();
    EXPECT_EQ(model, modelFolder() + "/Palco.ply");
    // Loading the result shows that it is a real mesh with faces and no longer the "earlier" text.
    EXPECT_GT(ModelImporter::load(model).indices.size(), 0u);
    // One photo unreadable, 19 of the 21 others left out by the mapper.
    EXPECT_EQ(job.skipped(), 1 + 19);
    EXPECT_EQ(stages, (QStringList{"Preparazione delle foto", "Allineamento delle foto", "Nuvola di punti", "Superfici",
                                   "Ottimizzazione"}));
    // Equal neighbours are allowed; only a step back fails.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
    // No workspace is left and the photo folder is as it was.
    EXPECT_EQ(QDir(modelFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Palco.ply"});
    EXPECT_EQ(listing(folder), before);
    const QStringList c = calls();
    // One call for each step, with none repeated or left out.
    ASSERT_EQ(c.size(), 5);
    EXPECT_TRUE(c[0].startsWith("feature_extractor ")) << c[0].toStdString();
    for (const char* opt : {"--SiftExtraction.use_gpu 0", "--ImageReader.single_camera 1", "--SiftExtraction.max_image_size 1000"})
        EXPECT_TRUE(c[0].contains(opt)) << opt;
    EXPECT_TRUE(c[1].startsWith("exhaustive_matcher ") && c[1].contains("--SiftMatching.use_gpu 0"));
    EXPECT_TRUE(c[2].startsWith("mapper "));
    EXPECT_TRUE(c[3].startsWith("model_converter ") && c[3].contains("--output_type TXT"));
    EXPECT_TRUE(c[4].startsWith("poisson_mesher "));
    for (const char* opt : {"--PoissonMeshing.num_threads 1", "--PoissonMeshing.trim 5", "--PoissonMeshing.depth 8"})
        EXPECT_TRUE(c[4].contains(opt)) << opt;
}

// Only "fail" exits with an error code. The other two modes exit with 0 and yield no result, so
// success cannot be judged by the exit code alone.
TEST_F(ColmapRun, FailuresKeepTheEarlierModelAndLeaveNoWork) {
    struct Case {
        const char* mode;
        QString message;
    } cases[] = {
        {"fail", "Ricostruzione non riuscita: the mapper broke. Servono più foto, ben sovrapposte e nitide."},
        {"nomodel", "Ricostruzione non riuscita: failed to create sparse model. Servono più foto, ben sovrapposte e nitide."},
        {"nomesh", "Ricostruzione non riuscita: [ERROR] Failed to validate properties in file. Servono più foto, ben "
                   "sovrapposte e nitide."},
    };
    QDir().mkpath(modelFolder());
    write(modelFolder() + "/Palco.ply", "earlier");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Set before the start, because the child process inherits the environment as it is then.
        qputenv("FAKE_MODE", c.mode);
        PhotogrammetryJob job(colmap, settings, paths);
        job.start(photos(20));
        ASSERT_TRUE(ended(job));
        EXPECT_EQ(job.phase(), (PhotogrammetryPhase{PhotogrammetryPhase::Kind::failed, c.message}));
        // The work folder may go a little after the job reports its end, so its removal is waited
        // for.
        EXPECT_TRUE(test::waitUntil([&] {
            return QDir(modelFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
                   QStringList{"Palco.ply"};
        }, 10000));
        QFile f(modelFolder() + "/Palco.ply");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "earlier");
    }
}

// In "slow" mode the script dies at the first signal. In "hang" mode it ignores SIGTERM, and its
// background sleep inherits that, so both must be ended by force.
TEST_F(ColmapRun, CancelEndsTheWholeGroupEvenWhenItIgnoresTheFirstSignal) {
    QDir().mkpath(modelFolder());
    write(modelFolder() + "/Palco.ply", "earlier");
    for (const char* mode : {"slow", "hang"}) {
        SCOPED_TRACE(mode);
        // A pid file left by the earlier mode would satisfy the wait below with old processes.
        QFile::remove(fake + "/pid");
        qputenv("FAKE_MODE", mode);
        PhotogrammetryJob job(colmap, settings, paths);
        job.start(photos(20));
        ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(fake + "/pid").size() > 0 && job.stage() == "Allineamento delle foto"; }));
        QFile pidFile(fake + "/pid");
        // In "hang" mode the script writes its own pid and then that of its sleep, so the file can
        // be seen with only one line. Closing it after each look makes the next read start from
        // the top.
        ASSERT_TRUE(test::waitUntil([&] {
            pidFile.open(QIODevice::ReadOnly);
            const bool both = std::strcmp(mode, "slow") == 0 || pidFile.readAll().count('\n') == 2;
            pidFile.close();
            return both;
        }));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        std::vector<pid_t> pids;
        for (const QByteArray& l : pidFile.readAll().split('\n'))
            if (!l.isEmpty()) pids.push_back(pid_t(l.toInt()));
        QElapsedTimer t;
        t.start();
        job.cancel();
        ASSERT_TRUE(ended(job));
        EXPECT_EQ(job.phase().kind, PhotogrammetryPhase::Kind::cancelled);
        // Ignoring SIGTERM buys the script two seconds, not more.
        if (std::strcmp(mode, "hang") == 0) {
            // Just under two seconds, to leave some room for timing.
            EXPECT_GE(t.elapsed(), 1900);
        }
        // Signal 0 delivers nothing and only asks whether the process exists. One that has ended
        // still counts until its parent collects it, hence the wait.
        for (pid_t pid : pids) EXPECT_TRUE(test::waitUntil([pid] { return ::kill(pid, 0) != 0; }, 10000)) << pid;
        EXPECT_TRUE(test::waitUntil([&] {
            return QDir(modelFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
                   QStringList{"Palco.ply"};
        }, 10000));
    }
    QFile f(modelFolder() + "/Palco.ply");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "earlier");
}

TEST_F(ColmapRun, HeicPhotosAreConvertedAndBadOnesSkipped) {
    if (!test::haveTool("heif-enc") || !test::haveTool("heif-convert")) {
        GTEST_SKIP() << "libheif-examples missing";
    }
    const QString folder = photos(19);
    const QString png = root.filePath("p.png");
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(png));
    QProcess enc;
    // The upper-case extension here and the lower-case one below check that both spellings are
    // picked up.
    enc.start("heif-enc", {"-o", folder + "/foto.HEIC", png});
    ASSERT_TRUE(enc.waitForFinished(30000));
    ASSERT_EQ(enc.exitCode(), 0) << enc.readAllStandardError().toStdString();
    write(folder + "/rotta.heic", "not a heic");
    PhotogrammetryJob job(colmap, settings, paths);
    job.start(folder);
    // 19 JPEGs, one real HEIC and the bad one: all are counted before any is converted.
    EXPECT_EQ(job.imageCount(), 21);
    ASSERT_TRUE(ended(job));
    EXPECT_EQ(job.phase().kind, PhotogrammetryPhase::Kind::finished);
    QFile seen(fake + "/seen");
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    const QStringList names = QString::fromUtf8(seen.readAll()).split('\n', Qt::SkipEmptyParts);
    // What the extractor was given: the 19 JPEGs and the converted photo, now also named .jpg. The
    // bad HEIC never reached it.
    EXPECT_EQ(names.size(), 20);
    EXPECT_EQ(names.filter(".jpg").size(), 20);
    // The broken HEIC, then the 18 photos the mapper did not register.
    EXPECT_EQ(job.skipped(), 1 + 18);
}
