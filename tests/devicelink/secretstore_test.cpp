// The file that keeps the pairing keys when no Secret Service answers, and the key ring over a store.
#include "devicelink/SecretStore.h"
#include "platform/AppPaths.h"
#include "platform/WorkRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zevor;
using namespace zevor::devicelink;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

}  // namespace

TEST(SecretStore, FileIsPrivateAndReplacedWhole) {
    QTemporaryDir dir;
    FixedAppPaths paths(dir.path());
    const QString path = secretFilePath(paths);
    EXPECT_TRUE(path.startsWith(paths.supportFolder() + "/"));
    FileSecretStore store(path);
    EXPECT_EQ(store.readAll("scan"), KeyMap{});
    ASSERT_TRUE(store.write("scan", "tab-1", "a2V5MQ=="));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);

    // A file left with a wider mode is replaced by a new one of mode 0600.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const ino_t before = inodeOf(path);
    ASSERT_TRUE(store.write("scan", "tab-2", "a2V5Mg=="));
    EXPECT_NE(inodeOf(path), before);
    ASSERT_TRUE(store.write("sync", "mac-1", "a2V5Mw=="));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(store.readAll("scan"), (KeyMap{{"tab-1", "a2V5MQ=="}, {"tab-2", "a2V5Mg=="}}));

    ASSERT_TRUE(store.removeAll("scan"));
    EXPECT_EQ(store.readAll("scan"), KeyMap{});
    EXPECT_EQ(store.readAll("sync"), (KeyMap{{"mac-1", "a2V5Mw=="}}));
}

TEST(SecretStore, FileFailures) {
    QTemporaryDir dir;
    // The folder cannot be made: a plain file stands where it should be.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FileSecretStore blocked(dir.filePath("blocked/chiavi.json"));
    EXPECT_FALSE(blocked.write("scan", "tab", "a2V5"));

    // A damaged file is neither read as keys nor overwritten.
    QDir().mkpath(dir.filePath("bad"));
    QFile damaged(dir.filePath("bad/chiavi.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"scan\": {\"tab\": ");
    damaged.close();
    FileSecretStore bad(damaged.fileName());
    EXPECT_FALSE(bad.readAll("scan"));
    EXPECT_FALSE(bad.write("scan", "tab", "a2V5"));
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), "{\"scan\": {\"tab\": ");
}

TEST(SecretStore, KeyRingReadsOnceAndWritesThrough) {
    MemorySecretStore store;
    store.write("scan", "tab-1", "b2xk");
    InlineRunner runner;
    KeyRing ring(store, runner, "scan");
    int changes = 0;
    QObject::connect(&ring, &KeyRing::changed, [&] { ++changes; });
    int loads = 0;
    ring.load([&] { ++loads; });
    store.write("scan", "tab-late", "bGF0ZQ==");  // written behind the ring's back: not seen
    ring.load([&] { ++loads; });
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(ring.key("tab-1"), "b2xk");
    EXPECT_FALSE(ring.key("tab-late"));
    EXPECT_EQ(changes, 1);  // the keys read

    bool ok = false;
    ring.store("tab-2", "bmV3", [&](bool r) { ok = r; });
    EXPECT_TRUE(ok);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(ring.key("tab-2"), "bmV3");
    store.setFailing(true);
    ring.store("tab-3", "bm8=", [&](bool r) { ok = r; });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(ring.key("tab-3"));
    EXPECT_EQ(changes, 2);  // a failed write changes nothing
    store.setFailing(false);
    ring.forget("tab-none", nullptr);
    EXPECT_EQ(changes, 2);
    ring.forgetAll([&](bool r) { ok = r; });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ring.keys().empty());
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(store.readAll("scan"), KeyMap{});
}
