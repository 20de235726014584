// The master token in a real Secret Service (a keyring daemon in a private session bus, read back
// with secret-tool), and without one: for the run only, never in the key file. The outer test
// starts this binary again inside the private session.
#include "ServerRig.h"

#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::calls;
using namespace zevor::calls::test;

namespace {

QString secretTool(const QStringList& args) {
    QProcess p;
    p.start("secret-tool", args);
    if (!p.waitForFinished(60000)) return "(timeout)";
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A server on the application's key store of `paths`; its token once it is in.
QString tokenThrough(devicelink::SecretStore& store, bool& kept) {
    ServerRig rig(false);
    rig.secrets.removeAll(QString::fromLatin1(kTokenService));
    rig.store = &store;
    rig.settings.setValue(QString::fromLatin1(callSettings::oldToken), QStringLiteral("zyxwvutsrqpnmkjhgfedcba9"));
    rig.make();
    kept = rig.server->tokenKept();
    EXPECT_FALSE(rig.settings.value(QString::fromLatin1(callSettings::oldToken)));
    return rig.hub.token();
}

}  // namespace

// Disabled: only CallToken.RealKeyring runs it, inside the private session.
TEST(CallTokenInside, DISABLED_KeptInTheKeyringAndReadBack) {
    QTemporaryDir dir;
    FixedAppPaths paths(dir.path());
    auto store = devicelink::openSecretStore(paths, nullptr);
    bool kept = false;
    const QString token = tokenThrough(*store, kept);
    EXPECT_TRUE(kept);
    EXPECT_EQ(token, QStringLiteral("zyxwvutsrqpnmkjhgfedcba9")) << "the older setting, moved";
    EXPECT_EQ(secretTool({"lookup", "service", kTokenService, "device", kTokenItem}), token);
    // The next launch reads it from the keyring.
    auto again = devicelink::openSecretStore(paths, nullptr);
    ServerRig rig(false);
    rig.secrets.removeAll(QString::fromLatin1(kTokenService));
    rig.store = again.get();
    rig.make();
    EXPECT_EQ(rig.hub.token(), token);
    rig.server->newToken();
    EXPECT_EQ(secretTool({"lookup", "service", kTokenService, "device", kTokenItem}), rig.hub.token());
    EXPECT_FALSE(QFile::exists(devicelink::secretFilePath(paths)));
}

TEST(CallToken, WithoutASecretServiceItLivesForTheRunOnly) {
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zevor-no-bus");
    QTemporaryDir dir;
    FixedAppPaths paths(dir.path());
    auto store = devicelink::openSecretStore(paths, nullptr);
    bool kept = true;
    const QString token = tokenThrough(*store, kept);
    if (saved.isNull()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    EXPECT_FALSE(kept);
    EXPECT_EQ(token.size(), 24);
    QFile file(devicelink::secretFilePath(paths));
    EXPECT_TRUE(!file.exists() || (file.open(QIODevice::ReadOnly) && !file.readAll().contains(token.toUtf8())));
}

TEST(CallToken, RealKeyring) {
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
        "--gtest_filter=CallTokenInside.* --gtest_also_run_disabled_tests");
    p.start("dbus-run-session", {"--", "sh", "-c", script, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(p.waitForFinished(240000));
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
