// The pairing keys in a real Secret Service: a keyring daemon in a private session bus with a
// temporary home, checked with secret-tool. The outer test starts this binary again inside it.
#include "devicelink/SecretStore.h"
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
    std::optional<zevor::test::NoSessionBus> noBus(std::in_place);
    QTemporaryDir dir;
    FixedAppPaths paths(dir.path());
    std::vector<QString> lines;
    auto store = openSecretStore(paths, [&](const QString& l) { lines.push_back(l); });
    EXPECT_TRUE(store->write("scan", "tab", "a2V5"));
    EXPECT_EQ(store->readAll("scan"), (KeyMap{{"tab", "a2V5"}}));
    noBus.reset();
    // Chosen once, logged once, without the key.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Chiavi degli abbinamenti: file " + secretFilePath(paths));
    EXPECT_TRUE(QFile::exists(secretFilePath(paths)));
}

TEST(SecretService, RealKeyring) {
    ASSERT_TRUE(zevor::test::missingKeyringPrograms().isEmpty())
        << zevor::test::missingKeyringPrograms().toStdString() << "(scripts/packages.txt)";
    const auto inside = zevor::test::runInsidePrivateKeyring(QStringLiteral("SecretServiceInside.*"));
    ASSERT_TRUE(inside.finished) << inside.output.toStdString();
    EXPECT_EQ(inside.exitCode, 0) << inside.output.toStdString();
    EXPECT_TRUE(inside.output.contains("[  PASSED  ] 1 test")) << inside.output.toStdString();
}
