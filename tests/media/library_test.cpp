// The media library's catalogue: the walk, the probe, the order, the folders
// and the scan, on a tree made at test time.

#include "LibraryFixture.h"
#include "control/ControllerRig.h"
#include "media/library/LibraryItem.h"
#include "media/library/MediaLibrary.h"

#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

namespace zevor::media {
namespace {

using test::HeldWork;

// Shares one generated tree among its tests, since making the media files once per suite is
// enough. The tests must therefore only read it: a file added or removed by one would change what
// the next one scans.
class LibraryTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without ffmpeg `dir` stays null and `made` false. SetUp asks for ffmpeg before it looks
        // at `made`, so a missing tool skips the tests, while a tree that could not be built fails
        // them.
        if (!test::haveFfmpeg()) return;
        dir = new QTemporaryDir;
        made = tree.make(dir->path());
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir also removes the tree from the disk. After an early return in
        // SetUpTestSuite the pointer is null, and deleting it does nothing.
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        if (!test::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(made) << "the fixture tree could not be made";
    }
    // Collects on a thread of its own: a FIFO opened for reading would block
    // it, and the test then fails instead of hanging.
    static std::vector<LibraryItem> collectWithin(const QStringList& folders) {
        // The folders are captured by copy, so the thread does not depend on the caller's list. A
        // future from std::async waits for its thread when destroyed, so giving up on a blocked
        // scan would still hang unless the scan is released first.
        auto task = std::async(std::launch::async, [folders] { return collectLibrary(folders); });
        if (task.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            // Opening the write end lets a reader blocked in open() go on, and closing it gives
            // that reader an end of file. With O_NONBLOCK this open fails at once when nobody is
            // reading, instead of blocking the test as well.
            const int w = ::open(QFile::encodeName(tree.folder + "/Tunnel/tubo.mp4").constData(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
            ADD_FAILURE() << "the scan did not end (a FIFO or a link loop held it)";
        }
        return task.get();
    }
    static inline QTemporaryDir* dir = nullptr;
    static inline test::LibraryTree tree;
    static inline bool made = false;
};

TEST_F(LibraryTreeTest, ScansToTheItemsKindsSizesDurationsAlphaAndOrderOfTheLibrary) {
    const std::vector<LibraryItem> items = collectWithin({tree.folder});
    struct Expected {
        const char* path;
        const char* category;
        const char* name;
        bool video;
        QSizeF size;
        double duration;  // < 0: not checked beyond being above 0
        bool alpha;
    };
    // The rows stand in the order the catalogue must have, since they are compared by index. "Blu
    // 2" comes before "blu 10" because digits compare as numbers and case is ignored. The file
    // three folders down, under Astratti/uno/due, still belongs to "Astratti". The sound file
    // counts as a video with no size and a duration of 0.
    const Expected expected[] = {
        {"logo.jpg", "Altro", "logo", false, {30, 20}, 0, false},
        {"logo.png", "Altro", "logo", false, {20, 10}, 0, false},
        {"Astratti/opaco.png", "Astratti", "opaco", false, {1080, 1920}, 0, false},
        {"Astratti/uno/due/trasparente.png", "Astratti", "trasparente", false, {40, 30}, 0, true},
        {"Sfondi/alfa prores.mov", "Sfondi", "alfa prores", true, {64, 36}, 1, true},
        {"Sfondi/alfa rle.mov", "Sfondi", "alfa rle", true, {64, 36}, 1, true},
        {"Sfondi/tono.wav", "Sfondi", "tono", true, {0, 0}, 0, false},
        {"Tunnel/Blu 2.mp4", "Tunnel", "Blu 2", true, {320, 180}, 1, false},
        {"Tunnel/blu 10.mp4", "Tunnel", "blu 10", true, {320, 180}, 2, false},
        {"Tunnel/verticale.mp4", "Tunnel", "verticale", true, {160, 180}, 1.5, false},
    };
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        const Expected& e = expected[i];
        const LibraryItem& item = items[i];
        SCOPED_TRACE(e.path);
        EXPECT_EQ(item.path, tree.folder + "/" + QString::fromUtf8(e.path));
        EXPECT_EQ(item.folder, tree.folder);
        EXPECT_EQ(item.category, QString::fromUtf8(e.category));
        EXPECT_EQ(item.name, QString::fromUtf8(e.name));
        EXPECT_EQ(item.isVideo, e.video);
        EXPECT_EQ(item.size, e.size);
        // Encoded files may differ a little from their nominal length, so 1.35 to 1.65 passes for
        // 1.5. The pictures expect 0 under the same tolerance.
        EXPECT_NEAR(item.duration, e.duration, 0.15);
        EXPECT_EQ(item.hasAlpha, e.alpha);
    }
}

TEST_F(LibraryTreeTest, EveryItemHasItsOwnIdentityEvenForOneNameOrANestedLibraryFolder) {
    // Sfondi is a library folder of its own as well: its files come twice.
    const std::vector<LibraryItem> items = collectWithin({tree.folder, tree.folder + "/Sfondi"});
    std::set<QString> ids;
    int twice = 0;
    for (const LibraryItem& i : items) {
        // insert() reports false in `second` when the id is already in the set, so a repeated
        // identity fails here with its path.
        EXPECT_TRUE(ids.insert(i.id()).second) << i.path.toStdString();
        if (i.path.endsWith("tono.wav")) {
            ++twice;
            // The category depends on the library folder through which the file was found: seen
            // from the tree, tono.wav lies in Sfondi; seen from Sfondi, it lies at the top and
            // falls under "Altro". The path is the same both times, so the identity must take in
            // the folder too.
            EXPECT_EQ(i.category, i.folder == tree.folder ? QStringLiteral("Sfondi") : QStringLiteral("Altro"));
        }
    }
    EXPECT_EQ(twice, 2);
    // logo.jpg and logo.png: one name, one category, two items.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const LibraryItem& i) { return i.name == "logo"; }), 2);
}

TEST(LibraryWalk, ALinkLoopEndsAndPipesDevicesAndDanglingLinksArePassedOver) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/L";
    ASSERT_TRUE(QDir().mkpath(root + "/a/b"));
    // The one real picture, and the only item the walk may return. Through the links below it
    // could also be reached by other paths, such as a/b/back/b/x.png.
    QImage(4, 4, QImage::Format_RGB32).save(root + "/a/b/x.png");
    // b/back -> a and a/self -> . : both loops; /dev/null as a movie; a FIFO as a picture.
    ASSERT_EQ(::symlink("../../a", QFile::encodeName(root + "/a/b/back").constData()), 0);
    ASSERT_EQ(::symlink(".", QFile::encodeName(root + "/a/self").constData()), 0);
    // The device, the pipe and the dangling link have media extensions, so libraryKindOf alone
    // would accept them. The walk has to look at the type of the file as well.
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(root + "/a/null.mp4").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/a/pipe.png").constData(), 0600), 0);
    ASSERT_EQ(::symlink("gone.png", QFile::encodeName(root + "/gone-link.png").constData()), 0);
    auto task = std::async(std::launch::async, [root] { return collectLibrary({root}); });
    ASSERT_EQ(task.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the walk did not end";
    const std::vector<LibraryItem> items = task.get();
    ASSERT_EQ(items.size(), 1u);
    // The path is the direct one, without a link in it, and the category is the first folder below
    // the root, not the "b" that holds the file.
    EXPECT_EQ(items[0].path, root + "/a/b/x.png");
    EXPECT_EQ(items[0].category, "a");
}

TEST(LibraryKinds, ByTheExtensionAlone) {
    // True stands for video, which takes in sounds, false for a picture, and nullopt for a file
    // the library passes over. None of these files exists, so the answer cannot come from their
    // contents.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"a.mp4", true},  {"a.MOV", true},  {"a.mkv", true},  {"a.webm", true}, {"a.wav", true},
        {"a.mp3", true},  {"a.png", false}, {"a.JPG", false}, {"a.svg", false}, {"a.tiff", false},
        {"a.pdf", std::nullopt}, {"a.txt", std::nullopt}, {"senza", std::nullopt}, {"a.json", std::nullopt},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(libraryKindOf(QString::fromUtf8(name)), kind) << name;
}

TEST(LibraryOrder, CategoriesThenNamesAsTheFileManagerSortsThem) {
    auto item = [](const char* category, const char* name) {
        LibraryItem i;
        i.category = QString::fromUtf8(category);
        i.name = QString::fromUtf8(name);
        // The path is just category and name joined, so the sorted list can be compared as text
        // that still shows the case of both.
        i.path = i.category + "/" + i.name;
        return i;
    };
    // Compared by code point, "Àrchi" would come after "Tunnel" and "Loop 10" before "Loop 2".
    // "loop 2" stands before "Loop 2" here, and the sort must keep it so.
    std::vector<LibraryItem> items{item("Tunnel", "b"),       item("Altro", "z"),      item("Astratti", "Loop 10"),
                                   item("Astratti", "loop 2"), item("astratti", "a"),   item("Tunnel", "a"),
                                   item("Astratti", "Loop 2"), item("Àrchi", "x")};
    sortLibraryItems(items);
    QStringList got;
    for (const auto& i : items) got << i.path;
    // "astratti" differs from "Astratti" by case only: the collator ties them,
    // so the stable sort keeps their first order against each other.
    EXPECT_EQ(got.join(" | ").toStdString(), QStringList({"Altro/z", "Àrchi/x", "Astratti/loop 2", "Astratti/Loop 2", "Astratti/Loop 10",
                                "astratti/a", "Tunnel/a", "Tunnel/b"}).join(" | ").toStdString());
    // Two spellings that differ by case stay two categories, listed in the order in which the
    // sorted items bring them up.
    EXPECT_EQ(libraryCategories(items), QStringList({"Altro", "Àrchi", "Astratti", "astratti", "Tunnel"}));
}

TEST(LibraryCategories, FirstLevelFolderOrAltro) {
    EXPECT_EQ(libraryCategory("/L", "/L/x.mp4"), "Altro");
    EXPECT_EQ(libraryCategory("/L", "/L/Tunnel/x.mp4"), "Tunnel");
    EXPECT_EQ(libraryCategory("/L", "/L/Tunnel/a/b/x.mp4"), "Tunnel");
}

// ---- the library ---------------------------------------------------------------

struct CountingRunner final : WorkRunner {
    // Counts a scan when it is handed over, before any result exists, then leaves both callbacks
    // to HeldWork. A test can thus look at the library while a scan is pending and end it with
    // finishAll.
    void run(std::function<void()> work, std::function<void()> done) override {
        ++runs;
        held.run(std::move(work), std::move(done));
    }
    int runs = 0;
    HeldWork held;
};

// The library is declared last and so destroyed first, while the settings, the runner and the log
// that its callback writes to still exist.
struct LibraryRig {
    QTemporaryDir dir;
    MemorySettings settings;
    CountingRunner runner;
    QStringList logged;
    LibraryPlaces places;
    std::unique_ptr<MediaLibrary> library;

    LibraryRig() {
        // The constructor makes none of these four folders. A test creates the ones it wants with
        // folder(), and the others then count as missing.
        const QString d = dir.path();
        places.bundled = d + "/bundle/" + kLibraryFolderName;
        places.movies = d + "/Video/" + kLibraryFolderName;
        places.support = d + "/support/Libreria";
        places.besideApp = d + "/bin/" + kLibraryFolderName;
        library = std::make_unique<MediaLibrary>(settings, runner, places,
                                                 [this](const QString& c, const QString& t) { logged << c + ": " + t; });
    }
    QString folder(const QString& rel) {
        QDir().mkpath(dir.path() + "/" + rel);
        return dir.path() + "/" + rel;
    }
    void picture(const QString& path) {
        // QImage::save does not create folders, so the parent has to exist first.
        QDir().mkpath(QFileInfo(path).path());
        QImage(8, 8, QImage::Format_RGB32).save(path);
    }
};

TEST(MediaLibraryFolders, ExistingOnesInOrderEachOnceByItsResolvedPath) {
    LibraryRig rig;
    const QString support = rig.folder("support/Libreria");
    const QString beside = rig.folder("bin/" + kLibraryFolderName);
    const QString mine = rig.folder("miei");
    // A link to the support folder and the same folder twice in the setting.
    ASSERT_EQ(::symlink(QFile::encodeName(support).constData(), QFile::encodeName(rig.dir.path() + "/collegamento").constData()), 0);
    // Of the four stored texts one adds a folder: the link resolves to the support folder, which
    // is listed already, "assente" does not exist, and the last is the first with a slash. The
    // standard places come before the added folders.
    rig.settings.setValue(kLibraryFoldersKey, QStringList{mine, rig.dir.path() + "/collegamento", rig.dir.path() + "/assente", mine + "/"});
    EXPECT_EQ(rig.library->folders(), QStringList({support, beside, mine}));
    // Resolving and dropping duplicates affects folders() alone; the stored texts stay as they
    // were entered.
    EXPECT_EQ(rig.library->addedFolders().size(), 4);
}

TEST(MediaLibraryFolders, AddingAndRemovingStoreTheTextAndRescan) {
    LibraryRig rig;
    const QString mine = rig.folder("miei");
    rig.library->addFolder(mine);
    EXPECT_EQ(rig.library->addedFolders(), QStringList{mine});
    EXPECT_EQ(rig.runner.runs, 1);
    // A scan asked for while another is pending is dropped, so each one must be finished before
    // the next change, or `runs` would not rise.
    rig.runner.held.finishAll();
    // The same text again: no change, no scan.
    rig.library->addFolder(mine);
    EXPECT_EQ(rig.runner.runs, 1);
    EXPECT_EQ(rig.settings.writes(kLibraryFoldersKey), 1);
    // Another text for the same folder is stored, but listed once.
    rig.library->addFolder(mine + "/../miei");
    EXPECT_EQ(rig.library->addedFolders().size(), 2);
    EXPECT_EQ(rig.library->folders(), QStringList{mine});
    rig.runner.held.finishAll();
    rig.library->removeFolder(mine);
    // Removal compares the text, not the resolved path, so the other spelling of the same folder
    // stays stored and the folder stays in the library.
    EXPECT_EQ(rig.library->addedFolders(), QStringList{mine + "/../miei"});
    // The three runs are the first add, the add of the second spelling and the removal; adding the
    // same text again caused none.
    EXPECT_EQ(rig.runner.runs, 3);
    // Removing what is not there still writes and rescans.
    rig.runner.held.finishAll();
    rig.library->removeFolder("/nessuna");
    EXPECT_EQ(rig.runner.runs, 4);
}

TEST(MediaLibraryScan, OneAtATimeTheListSwappedAtTheEndAndFewChanges) {
    LibraryRig rig;
    const QString mine = rig.folder("miei");
    rig.picture(mine + "/Cat/a.png");
    rig.settings.setValue(kLibraryFoldersKey, QStringList{mine});
    test::SignalCount items(rig.library.get(), &MediaLibrary::itemsChanged);
    test::SignalCount scanning(rig.library.get(), &MediaLibrary::scanningChanged);
    test::SignalCount once(rig.library.get(), &MediaLibrary::scannedOnceChanged);

    rig.library->scan();
    EXPECT_TRUE(rig.library->isScanning());
    rig.library->scan();  // dropped, not queued
    EXPECT_EQ(rig.runner.runs, 1);
    // A folder added during the scan is stored at once; its files come with a later scan.
    const QString more = rig.folder("altri");
    rig.picture(more + "/b.png");
    rig.library->addFolder(more);
    EXPECT_EQ(rig.library->addedFolders(), QStringList({mine, more}));
    EXPECT_EQ(rig.runner.runs, 1);
    // The list is replaced when the scan finishes, so until finishAll it is still the empty one
    // from the start.
    EXPECT_TRUE(rig.library->items().empty());
    rig.runner.held.finishAll();
    EXPECT_FALSE(rig.library->isScanning());
    EXPECT_TRUE(rig.library->scannedOnce());
    // The scan keeps the folders it had when it began: "altri" was stored before finishAll, yet
    // its picture is missing and the log counts one folder. The next scan() brings it in.
    ASSERT_EQ(rig.library->items().size(), 1u);
    EXPECT_EQ(rig.library->items()[0].name, "a");
    EXPECT_EQ(items.count(), 1);
    // One change when the scan starts and one when it ends. The dropped scan() adds none, so three
    // finished scans make 6 further down.
    EXPECT_EQ(scanning.count(), 2);
    EXPECT_EQ(once.count(), 1);
    EXPECT_EQ(rig.logged.last(), "Libreria: 1 media in 1 cartelle");

    rig.library->scan();
    rig.runner.held.finishAll();
    EXPECT_EQ(rig.library->items().size(), 2u);
    EXPECT_EQ(rig.logged.last(), "Libreria: 2 media in 2 cartelle");
    // The same list again notifies nobody of the list.
    rig.library->scan();
    EXPECT_EQ(rig.library->items().size(), 2u);  // the old list during the scan
    rig.runner.held.finishAll();
    // Two changes for three scans: from none to one item, then to two. The third scan found an
    // equal list and sent no signal for it.
    EXPECT_EQ(items.count(), 2);
    EXPECT_EQ(once.count(), 1);
    EXPECT_EQ(scanning.count(), 6);
}

TEST(MediaLibraryContains, InsideAFolderByResolvedPathNotASiblingWithALongerName) {
    LibraryRig rig;
    const QString mine = rig.folder("Loop");
    rig.folder("Loop2");
    rig.settings.setValue(kLibraryFoldersKey, QStringList{mine});
    ASSERT_EQ(::symlink(QFile::encodeName(mine).constData(), QFile::encodeName(rig.dir.path() + "/via").constData()), 0);
    rig.picture(mine + "/a/x.png");
    EXPECT_TRUE(rig.library->contains(mine + "/a/x.png"));
    EXPECT_TRUE(rig.library->contains(rig.dir.path() + "/via/a/x.png"));
    // The folder "b" was never made, so the file system could not resolve this path; the ".." has
    // to be collapsed in the text.
    EXPECT_TRUE(rig.library->contains(mine + "/b/../a/x.png"));
    // "Loop2" begins with the text "Loop", so a plain prefix comparison would accept it; the match
    // has to end at a path separator.
    EXPECT_FALSE(rig.library->contains(rig.dir.path() + "/Loop2/x.mp4"));
    // The library folder itself does not count as inside the library.
    EXPECT_FALSE(rig.library->contains(mine));
}

TEST(LibraryPlacesTest, StandardPlacesFromTheProgramVideosAndDataFolders) {
    const LibraryPlaces p = LibraryPlaces::standard("/opt/kz/bin", "/home/u/Video", "/home/u/.local/share/Dorbel");
    // The bundled folder is found from the program's folder by going one level up, from
    // /opt/kz/bin to /opt/kz/share, so it moves along with the installation.
    EXPECT_EQ(p.bundled, "/opt/kz/share/kivo-zevor/Dorbel Libreria media");
    EXPECT_EQ(p.movies, "/home/u/Video/Dorbel Libreria media");
    EXPECT_EQ(p.support, "/home/u/.local/share/Dorbel/Libreria");
    EXPECT_EQ(p.besideApp, "/opt/kz/bin/Dorbel Libreria media");
    // An unknown videos folder gives an empty place. Joining the name to an empty path would
    // instead point to a folder at the root of the disk.
    EXPECT_TRUE(LibraryPlaces::standard("/b", "", "").movies.isEmpty());
}

}  // namespace
}  // namespace zevor::media
