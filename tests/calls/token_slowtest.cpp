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

#include "support/PrivateKeyring.h"

#include <gtest/gtest.h>

#include <optional>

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
    std::optional<zevor::test::NoSessionBus> noBus(std::in_place);
    QTemporaryDir dir;
    FixedAppPaths paths(dir.path());
    auto store = devicelink::openSecretStore(paths, nullptr);
    bool kept = true;
    const QString token = tokenThrough(*store, kept);
    noBus.reset();
    EXPECT_FALSE(kept);
    EXPECT_EQ(token.size(), 24);
    QFile file(devicelink::secretFilePath(paths));
    EXPECT_TRUE(!file.exists() || (file.open(QIODevice::ReadOnly) && !file.readAll().contains(token.toUtf8())));
}

TEST(CallToken, RealKeyring) {
    ASSERT_TRUE(zevor::test::missingKeyringPrograms().isEmpty())
        << zevor::test::missingKeyringPrograms().toStdString() << "(scripts/packages.txt)";
    const auto inside = zevor::test::runInsidePrivateKeyring(QStringLiteral("CallTokenInside.*"));
    ASSERT_TRUE(inside.finished) << inside.output.toStdString();
    EXPECT_EQ(inside.exitCode, 0) << inside.output.toStdString();
    EXPECT_TRUE(inside.output.contains("[  PASSED  ] 1 test")) << inside.output.toStdString();
}
