// The pairing keys of the control-room tablets, end to end: the probe's real server pairs the
// Python tablet peer, then the key is found in the Secret Service (a keyring daemon in a private
// session bus, checked with secret-tool) or in the 0600 file when no Secret Service answers. The
// key never shows in the probe's output or the settings.
#include "devicelink/PythonTablet.h"
#include "remote/Wait.h"
#include "support/Probe.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/PrivateKeyring.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using namespace zevor::test;

namespace {

struct Pairing {
    QString out;  // the probe's standard output
    QString key;  // what the tablet kept
};

// A probe run with the server on and the window open; the peer pairs with the PIN it prints.
Pairing pairThroughProbe(const QString& state, const QProcessEnvironment& env) {
    Pairing result;
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(probePath(), {"run", "--real", "--zided", "0", "--state", state, "new", "-"});
    probe.write("zided on\nzided pairing open\n");
    auto read = [&] { return result.out += QString::fromUtf8(probe.readAllStandardOutput()); };
    const QRegularExpression listening(QStringLiteral("zided: in ascolto 127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpression pin(QStringLiteral("zided: pin (\\d{4}) «iPad del peer» 127\\.0\\.0\\.1"));
    if (!waitUntil([&] { return read().contains(listening); }, 60000)) return result;
    const QString keyFile = state + "/tablet-keys.json";
    PythonTablet tablet(quint16(listening.match(result.out).captured(1).toUInt()), keyFile, "",
                        {"--protocol", "zided", "--hello-first"});
    if (!waitUntil([&] { return tablet.saw("need-pin") && read().contains(pin); }, 60000)) return result;
    tablet.process.write(pin.match(result.out).captured(1).toUtf8() + "\n");
    if (!waitUntil([&] { return tablet.saw("state"); }, 60000)) return result;
    tablet.process.waitForFinished(60000);
    probe.write("dump\n");
    waitUntil([&] { return read().contains("\"keyStore\""); }, 60000);
    probe.closeWriteChannel();
    probe.waitForFinished(60000);
    read();
    QFile f(keyFile);
    if (f.open(QIODevice::ReadOnly)) {
        const QJsonObject keys = QJsonDocument::fromJson(f.readAll()).object();
        if (!keys.isEmpty()) result.key = keys.begin().value().toString();
    }
    return result;
}

QString secretTool(const QStringList& args) {
    QProcess p;
    p.start("secret-tool", args);
    if (!p.waitForFinished(60000)) return "(timeout)";
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

// Disabled: only ZidedKeys.InTheSecretService runs it, inside the private session.
TEST(ZidedKeysInside, DISABLED_PairingStoresAnItemPerTablet) {
    QTemporaryDir state;
    const Pairing p = pairThroughProbe(state.path(), QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(p.key.size(), 44) << p.out.toStdString();
    EXPECT_TRUE(p.out.contains("\"keyStore\": \"secretService\"")) << p.out.right(600).toStdString();
    EXPECT_EQ(secretTool({"lookup", "service", "zided", "device", "tab-py"}), p.key);
    EXPECT_FALSE(p.out.contains(p.key));
    EXPECT_FALSE(fileText(state.filePath("impostazioni.ini")).contains(p.key));
    EXPECT_FALSE(QFile::exists(state.filePath("Abbinamenti/chiavi.json")));
}

TEST(ZidedKeys, InTheSecretService) {
    ASSERT_TRUE(zevor::test::missingKeyringPrograms().isEmpty())
        << zevor::test::missingKeyringPrograms().toStdString() << "(scripts/packages.txt)";
    const auto inside = zevor::test::runInsidePrivateKeyring(QStringLiteral("ZidedKeysInside.*"));
    ASSERT_TRUE(inside.finished) << inside.output.toStdString();
    EXPECT_EQ(inside.exitCode, 0) << inside.output.toStdString();
    EXPECT_TRUE(inside.output.contains("[  PASSED  ] 1 test")) << inside.output.toStdString();
}

TEST(ZidedKeys, InTheFileWithoutASecretService) {
    QTemporaryDir state;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", zevor::test::kNoSessionBus);
    const Pairing p = pairThroughProbe(state.path(), env);
    ASSERT_EQ(p.key.size(), 44) << p.out.toStdString();
    EXPECT_TRUE(p.out.contains("\"keyStore\": \"file\"")) << p.out.right(600).toStdString();
    const QString file = state.filePath("Abbinamenti/chiavi.json");
    const QJsonObject stored = QJsonDocument::fromJson(fileText(file).toUtf8()).object();
    EXPECT_EQ(stored["zided"].toObject()["tab-py"].toString(), p.key);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(p.out.contains(p.key));
    EXPECT_FALSE(fileText(state.filePath("impostazioni.ini")).contains(p.key));
}
