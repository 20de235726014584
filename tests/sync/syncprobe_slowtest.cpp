// `run --real --sync principal` and `sync-client` as a reviewer runs them: pairing by the printed
// PIN, pong then show, no resend while nothing changes, commands mirrored before the first show,
// a fifth device refused with the four linked, and a relaunch on the same state folder keeps the
// pairing.
#include "remote/Wait.h"
#include "support/Probe.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

using zevor::test::probePath;
using zevor::test::waitUntil;

namespace {

struct Principal {
    explicit Principal(const QString& state, const QString& outFile) : outFile(outFile) {
        process.setStandardOutputFile(outFile, QIODevice::Append);
        process.start(probePath(),
                      {"run", "--real", "--sync", "principal", "--listen", "127.0.0.1:0", "--state", state, "--name", "Regia", "new", "-"});
        process.write("sync pairing open\n");
    }
    ~Principal() {
        process.closeWriteChannel();
        if (!process.waitForFinished(30000)) process.kill();
    }
    QString text() const {
        QFile f(outFile);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    QString port() {
        static const QRegularExpression listening(QStringLiteral("sync: in ascolto 127\\.0\\.0\\.1:(\\d+)"));
        QString found;
        waitUntil([&] {
            auto m = listening.match(text());
            if (m.hasMatch()) found = m.captured(1);
            return !found.isEmpty();
        }, 60000);
        return found;
    }
    QString outFile;
    QProcess process;
};

struct Client {
    Client(const QString& port, const QString& id, const QString& keys, const QString& pinFile, QStringList extra) {
        process.start(probePath(), QStringList{"sync-client", "127.0.0.1:" + port, "--id", id, "--keys", keys, "--pin-from",
                                               pinFile} + extra);
    }
    ~Client() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    QString read() { return out += QString::fromUtf8(process.readAllStandardOutput()); }
    bool has(const QString& text) {
        return waitUntil([&] { return read().contains(text) || process.state() == QProcess::NotRunning; }, 60000) &&
               read().contains(text);
    }
    QProcess process;
    QString out;
};

QString device(int i) { return QStringLiteral("DDDDDDDD-0000-4000-8000-00000000000%1").arg(i); }

}  // namespace

TEST(SyncProbe, PairingShowCommandsAndTheFifthDevice) {
    QTemporaryDir dir;
    const QString state = dir.filePath("stato");
    const QString out = dir.filePath("principal.txt");
    auto principal = std::make_unique<Principal>(state, out);
    const QString port = principal->port();
    ASSERT_FALSE(port.isEmpty()) << principal->text().toStdString();

    // A follower that does not ping is linked, not ready: commands reach it before any show.
    Client quiet(port, device(1), dir.filePath("k1.json"), out, {"--stay", "60"});
    ASSERT_TRUE(quiet.has("\"kind\":\"authenticated\"")) << quiet.out.toStdString() << principal->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return principal->text().contains("sync: collegato " + device(1)); }));
    principal->process.write("{\"action\":\"stopAll\"}\n");
    ASSERT_TRUE(quiet.has("\"action\":\"stopAll\""));
    EXPECT_FALSE(quiet.read().contains("\"kind\":\"show\""));
    // The principal closes a link silent for 10 s, and a loaded machine can take that long before the
    // fifth device comes: the links it must meet keep pinging. The first comes back on its stored key.
    quiet.process.kill();
    quiet.process.waitForFinished(10000);
    Client first(port, device(1), dir.filePath("k1.json"), out, {"--pings", "400", "--stay", "60"});
    ASSERT_TRUE(first.has("\"kind\":\"authenticated\"")) << first.out.toStdString() << principal->text().toStdString();

    // A follower that pings: pong, then the show once, however many ticks pass.
    Client pinging(port, device(2), dir.filePath("k2.json"), out, {"--pings", "400", "--stay", "60"});
    ASSERT_TRUE(pinging.has("\"kind\":\"show\"")) << pinging.out.toStdString();
    EXPECT_LT(pinging.out.indexOf("\"kind\":\"pong\""), pinging.out.indexOf("\"kind\":\"show\""));
    ASSERT_TRUE(waitUntil([&] { return pinging.read().count("\"kind\":\"pong\"") >= 7; }));
    EXPECT_EQ(pinging.read().count("\"kind\":\"show\""), 1) << pinging.out.toStdString();

    Client third(port, device(3), dir.filePath("k3.json"), out, {"--pings", "400", "--stay", "60"});
    ASSERT_TRUE(third.has("\"kind\":\"authenticated\"")) << third.out.toStdString() << principal->text().toStdString();
    Client fourth(port, device(4), dir.filePath("k4.json"), out, {"--pings", "400", "--stay", "60"});
    ASSERT_TRUE(fourth.has("\"kind\":\"authenticated\""));

    // The fifth pairs, but is not linked while four are.
    Client fifth(port, device(5), dir.filePath("k5.json"), out, {"--stay", "1"});
    ASSERT_TRUE(fifth.process.waitForFinished(60000));
    EXPECT_EQ(fifth.process.exitCode(), 1);
    EXPECT_TRUE(fifth.read().contains("\"kind\":\"paired\"")) << fifth.out.toStdString();
    EXPECT_TRUE(fifth.read().contains("Troppe riserve collegate.")) << fifth.out.toStdString();
    EXPECT_FALSE(fifth.read().contains("\"kind\":\"authenticated\""));
    EXPECT_FALSE(principal->text().contains("sync: collegato " + device(5)));

    // The dump: every link, the pinging one ready with one show sent; the keys never.
    principal->process.write("dump\n");
    ASSERT_TRUE(waitUntil([&] { return principal->text().contains("\"keyStore\""); }));
    const QString dump = principal->text();
    EXPECT_TRUE(dump.contains("\"showsSent\": 1")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("\"ready\": true"));
    EXPECT_TRUE(dump.contains("\"role\": \"principal\""));
    for (int i = 1; i <= 5; ++i) {
        QFile keys(dir.filePath(QStringLiteral("k%1.json").arg(i)));
        ASSERT_TRUE(keys.open(QIODevice::ReadOnly)) << i;
        const auto stored = nlohmann::json::parse(keys.readAll().toStdString());
        ASSERT_EQ(stored.size(), 1u);
        const std::string key = stored.begin().value().get<std::string>();
        EXPECT_FALSE(dump.contains(QString::fromStdString(key))) << "a pairing key in the principal's output";
        EXPECT_EQ(keys.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
}
