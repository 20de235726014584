// The pairing keys in a real Secret Service: a keyring daemon in a private session bus with a
// temporary home, checked with secret-tool. The outer test starts this binary again inside it.
#include "devicelink/SecretStore.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::devicelink;

namespace {

QString secretTool(const QStringList& args) {
    QProcess p;
    p.start("secret-tool", args);
    if (!p.waitForFinished(60000)) return "(timeout)";
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Disabled: only SecretService.RealKeyring runs it, inside the private session.
TEST(SecretServiceInside, DISABLED_KeysAreItemsFoundByDevice) {
    ASSERT_TRUE(SecretServiceStore::available());
    QTemporaryDir dir;
    FixedAppPaths paths(dir.path());
    std::vector<QString> lines;
    auto store = openSecretStore(paths, [&](const QString& l) { lines.push_back(l); });
    EXPECT_TRUE(lines.empty());  // nothing asks the bus before the first call
    ASSERT_TRUE(store->write("scan", "tab-1", "a2V5LW9uZQ=="));
    ASSERT_EQ(lines, std::vector<QString>{"Chiavi degli abbinamenti: Secret Service"});
    ASSERT_TRUE(store->write("scan", "tab-2", "a2V5LXR3bw=="));
    ASSERT_TRUE(store->write("scan", "tab-1", "a2V5LW5ldw=="));  // replaces, one item per device
    ASSERT_TRUE(store->write("sync", "mac", "bWFj"));
    EXPECT_EQ(store->readAll("scan"), (KeyMap{{"tab-1", "a2V5LW5ldw=="}, {"tab-2", "a2V5LXR3bw=="}}));
    EXPECT_EQ(secretTool({"lookup", "service", "scan", "device", "tab-1"}), "a2V5LW5ldw==");
    ASSERT_TRUE(store->removeAll("scan"));
    EXPECT_EQ(store->readAll("scan"), KeyMap{});
    EXPECT_EQ(secretTool({"lookup", "service", "scan", "device", "tab-2"}), "");
    EXPECT_EQ(secretTool({"lookup", "service", "sync", "device", "mac"}), "bWFj");
    EXPECT_FALSE(QFile::exists(secretFilePath(paths)));
}

TEST(SecretService, FallsBackToTheFileWithoutOne) {
    // No session bus at all: nothing answers.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zevor-no-bus");
    QTemporaryDir dir;
    FixedAppPaths paths(dir.path());
    std::vector<QString> lines;
    auto store = openSecretStore(paths, [&](const QString& l) { lines.push_back(l); });
    EXPECT_TRUE(store->write("scan", "tab", "a2V5"));
    EXPECT_EQ(store->readAll("scan"), (KeyMap{{"tab", "a2V5"}}));
    if (saved.isNull()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    // Chosen once, logged once, without the key.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Chiavi degli abbinamenti: file " + secretFilePath(paths));
    EXPECT_TRUE(QFile::exists(secretFilePath(paths)));
}

TEST(SecretService, RealKeyring) {
    for (const char* program : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(program).isEmpty()) << program << " (scripts/packages.txt)";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString script = QStringLiteral(
        "printf zevor | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec \"$0\" "
        "--gtest_filter=SecretServiceInside.* --gtest_also_run_disabled_tests");
    p.start("dbus-run-session", {"--", "sh", "-c", script, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(p.waitForFinished(240000));
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
