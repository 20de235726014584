// Followers as real processes against real and scripted principals: an operator computer's
// allowed and refused commands, an outputs computer's display among three, an impostor under the
// principal's name, and a principal that sends `paired`, pong, show and commands before proving
// itself.
#include "sync/ProbeNode.h"

#include "devicelink/Frames.h"
#include "devicelink/Messages.h"
#include "devicelink/Tls.h"
#include "model/ShowFile.h"
#include "platform/Displays.h"
#include "sync/SyncProtocol.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {

// Compared word for word with the operator's message and searched for in the client's output, so
// it must match the application's text exactly.
const QString kNotAllowed = QStringLiteral("Il computer principale non ti permette questo comando.");

// True if the dump's onCommand list holds the action. A dump without that list also gives false,
// so a false alone does not prove that the list was there.
bool anyAction(const nlohmann::json& dump, const std::string& action) {
    for (const auto& c : dump.value("onCommand", nlohmann::json::array()))
        if (c.value("action", "") == action) return true;
    return false;
}

// A principal in this process that welcomes with a given id, then, without waiting for any proof,
// sends a `paired` nobody asked for, a pong, a show and a GO.
class EagerPrincipal {
public:
    // Takes the id to claim, so a test can pass the genuine principal's id and make the follower
    // look up the key it really has stored.
    explicit EagerPrincipal(QString serverID) : id_(std::move(serverID)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }
    quint16 port() const { return server_.serverPort(); }
    // Counts accepted TCP connections, so a value of 2 means that the follower gave up on the
    // first and tried again.
    int connections = 0;
    // Counts the auth frames received, over all connections together.
    int authsSeen = 0;

private:
    void accept() {
        QTcpSocket* s = server_.nextPendingConnection();
        ++connections;
        // The TLS session, the sent flag and the frame reader belong to one connection. The
        // handler on the socket shares them, so each retry gets a fresh handshake and the whole
        // set of frames again.
        auto tls = std::make_shared<devicelink::TlsSession>(devicelink::TlsSession::Side::server, devicelink::tls::defaultSyncPsk());
        auto sent = std::make_shared<bool>(false);
        auto reader = std::make_shared<devicelink::FrameReader>(SyncProtocol::kPendingLimit);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, tls, sent, reader] {
            QByteArray plain;
            tls->receive(s->readAll(), plain);
            reader->append(plain);
            // The other kinds are read and dropped. Nothing is ever checked or answered, which is
            // what makes this principal one that never proves itself.
            while (auto f = reader->next())
                if (f->kind == uint8_t(SyncKind::auth)) ++authsSeen;
            // Sending starts as soon as the channel is up, without waiting even for the hello. The
            // flag keeps later reads on the same connection from sending the set twice.
            if (tls->established() && !*sent) {
                *sent = true;
                const devicelink::ScanWelcome welcome{kPrincipalName, SyncProtocol::kVersion, id_,
                                                      QStringLiteral("bm9uY2UgZGVsIHByaW5jaXBhbGUgZmFsc28h")};
                tls->send(SyncProtocol::frame(SyncKind::welcome, welcome.encoded()));
                tls->send(SyncProtocol::frame(SyncKind::paired,
                                              devicelink::ScanPaired{QByteArray(32, 'k').toBase64()}.encoded()));
                tls->send(SyncProtocol::frame(SyncKind::pong, SyncPong{0, 1}.encoded()));
                SyncShow show;
                show.file = ShowFile{}.toJson();
                tls->send(SyncProtocol::frame(SyncKind::show, show.encoded()));
                tls->send(SyncProtocol::frame(SyncKind::command,
                                              SyncCommandFrame{ShowCommand(ShowCommand::Action::go), 1}.encoded()));
            }
            // One write at the end carries both the handshake replies and the frames queued above,
            // and it runs on every read because the handshake needs several exchanges.
            s->write(tls->takeWire());
        });
    }
    QString id_;
    QTcpServer server_;
};

}  // namespace

TEST(SyncFollowPeers, AnOperatorComputersAllowedAndRefusedCommands) {
    LinkedNodes l(QStringLiteral("operator"));
    ASSERT_TRUE(l.following()) << l.follower->text().toStdString() << l.principal->text().toStdString();
    ASSERT_FALSE(l.deviceID.isEmpty());
    // Only the master rights are given, so one link can show both an allowed command (the volume)
    // and a refused one (the GO).
    l.principal->say("sync rights " + l.deviceID + R"( {"show":false,"board":false,"master":true,"layers":[]})");
    // The operator computer checks commands against its own copy of the rights, so that copy has
    // to arrive before the first command is tried.
    ASSERT_TRUE(waitUntil([&] {
        const auto rights = l.follower->dump().value("operatorRightsHere", nlohmann::json());
        return rights.is_object() && rights.value("master", false);
    }, 60000)) << l.follower->text().toStdString();

    // Allowed: performed on the principal.
    l.follower->say(R"({"action":"masterVolume","value":0.25})");
    ASSERT_TRUE(waitUntil([&] {
        // The default of 1.0 is far from 0.25, so a dump without the volume does not pass.
        return std::abs(l.principal->fullDump()["masters"].value("volume", 1.0) - 0.25) < 1e-9;
    }, 60000)) << l.principal->text().toStdString();

    // Not in the rights: refused on the operator computer with the principal's words, never sent.
    l.follower->say(R"({"action":"go"})");
    ASSERT_TRUE(waitUntil([&] { return l.follower->fullDump().value("message", nlohmann::json()) == kNotAllowed.toStdString(); },
                          60000))
        << l.follower->text().toStdString();

    // An operator whose own check is skipped (the scripted client) is refused by the principal:
    // denied, then the standby back.
    QProcess client;
    // The client pairs under an id of its own, with a PIN read from the principal's output, and
    // stays connected for 3 s so that the answers to its GO can arrive.
    client.start(probePath(), {"sync-client", "127.0.0.1:" + l.port, "--id", "DDDDDDDD-0000-4000-8000-000000000009",
                               "--keys", l.dir.filePath("k.json"), "--pin-from", l.principal->outFile, "--role", "operator",
                               "--command", R"({"command":{"action":"go"},"time":0})", "--stay", "3"});
    ASSERT_TRUE(client.waitForFinished(60000));
    const QString out = QString::fromUtf8(client.readAllStandardOutput());
    EXPECT_TRUE(out.contains("\"kind\":\"authenticated\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("\"kind\":\"denied\"")) << out.toStdString();
    EXPECT_TRUE(out.contains(kNotAllowed)) << out.toStdString();
    EXPECT_TRUE(out.contains("\"action\":\"standby\"")) << out.toStdString();
    // Looked up in the principal's own dump: the denial sent to the client does not by itself
    // prove that the GO was not performed.
    EXPECT_FALSE(anyAction(l.principal->fullDump(), "go")) << "a refused GO performed on the principal";
}

TEST(SyncFollowPeers, AnImpostorUnderThePrincipalsNameIsRefusedUntilChosenAgain) {
    LinkedNodes l;
    ASSERT_TRUE(l.following()) << l.follower->text().toStdString();
    // Stopped first because the node started below uses the same folder and name, and so the same
    // stored principal and key.
    l.follower->stop();
    l.principal->stop();

    // Another principal with the same name, its own state and so its own id.
    const QString other = l.dir.filePath("altro");
    QDir().mkpath(other);
    ProbeNode impostor(other, "Regia", {"principal", "--listen", "127.0.0.1:0"});
    impostor.say("sync pairing open");
    // The impostor listens on port 0, so the port really given has to be read from its output.
    const QString port = impostor.capture("sync: in ascolto 127\\.0\\.0\\.1:(\\d+)");
    ASSERT_FALSE(port.isEmpty()) << impostor.text().toStdString();

    // The restarted node's text continues the old one's, so this length marks where the new run
    // begins. Without it the old "stato following" would break the checks below.
    const qsizetype from = l.follower->text().size();
    ProbeNode again(l.dir.path(), "Palco", {"backup", "--follow", kPrincipalName + "=127.0.0.1:" + port});
    ASSERT_TRUE(waitUntil([&] { return again.text().mid(from).contains("non è il computer principale abbinato"); }, 60000))
        << again.text().toStdString();
    EXPECT_TRUE(again.text().mid(from).contains(
        "sync: stato failed ««" + kPrincipalName + "» non è il computer principale abbinato: scegli di nuovo il principale.»"))
        << again.text().toStdString();
    EXPECT_FALSE(again.text().mid(from).contains("sync: stato following")) << again.text().toStdString();
    EXPECT_FALSE(again.text().mid(from).contains("sync: stato pairing")) << again.text().toStdString();

    // "Segui questo" accepts it: pairing by its PIN.
    again.say("sync connect " + kPrincipalName);
    ASSERT_TRUE(waitUntil([&] { return again.text().mid(from).contains("sync: stato pairing"); }, 60000))
        << again.text().toStdString();
}

TEST(SyncFollowPeers, FramesBeforeThePrincipalsProofAreIgnoredAndTheKeyStays) {
    LinkedNodes l;
    ASSERT_TRUE(l.following()) << l.follower->text().toStdString();
    // With automatic takeover on, the silence would end in a takeover, after which the follower no
    // longer reconnects. The test needs it to keep retrying.
    l.follower->say("sync autotakeover off");
    const std::string serverID = l.principal->dump().value("serverID", "");
    ASSERT_FALSE(serverID.empty());
    l.principal->stop();

    EagerPrincipal eager{QString::fromStdString(serverID)};
    const qsizetype from = l.follower->text().size();
    // The name stays and only the address changes, so to the follower this looks like its own
    // principal come back on another port.
    l.follower->say("sync unlist " + kPrincipalName);
    l.follower->say("sync list " + kPrincipalName + "=127.0.0.1:" + QString::number(eager.port()));
    // It retries every 2 s; a handshake not finished in 10 s is a lost link, so two connections
    // mean the first ended without following.
    ASSERT_TRUE(waitUntil([&] { return eager.connections >= 2; }, 60000)) << l.follower->text().toStdString();
    EXPECT_GE(eager.authsSeen, 1) << "the follower proves itself and waits for the principal's proof";
    const QString after = l.follower->text().mid(from);
    EXPECT_FALSE(after.contains("sync: stato following")) << after.toStdString();
    EXPECT_FALSE(after.contains("sync: stato pairing")) << after.toStdString();
    const auto d = l.follower->fullDump();
    EXPECT_FALSE(anyAction(d, "go")) << "a command before the proof was performed";
    // The default of -1 makes the check fail if the counter is absent from the dump, so 0 has to
    // be a real count.
    EXPECT_EQ(d["sync"].value("commandsRepeated", -1), 0);

    // The real principal again, on its state: the stored key still opens the link, no PIN.
    const qsizetype before = l.principal->text().size();
    ProbeNode back(l.dir.path(), "Regia", {"principal", "--listen", "127.0.0.1:0"});
    const QString port = back.capture("sync: in ascolto 127\\.0\\.0\\.1:(\\d+)", before);
    ASSERT_FALSE(port.isEmpty()) << back.text().toStdString();
    // Taken before the principal is listed again, so the state found below cannot be the one from
    // the first link.
    const qsizetype resumed = l.follower->text().size();
    l.follower->say("sync unlist " + kPrincipalName);
    l.follower->say("sync list " + kPrincipalName + "=127.0.0.1:" + port);
    ASSERT_TRUE(waitUntil([&] { return l.follower->text().mid(resumed).contains("sync: stato following"); }, 60000))
        << l.follower->text().toStdString() << back.text().toStdString();
}

TEST(SyncFollowPeers, AnOutputsComputerKeepsItsDisplayAmongThreeByID) {
    LinkedNodes l(QStringLiteral("outputs"));
    ASSERT_TRUE(l.following()) << l.follower->text().toStdString();
    const QString saved = l.dir.filePath("show.json");
    l.principal->say("save " + saved);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(saved); }, 30000)) << l.principal->text().toStdString();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The id is read from a saved copy of the show. The show's first output is the one assigned to
    // the follower.
    const std::string output = nlohmann::json::parse(file.readAll().toStdString())["outputs"][0]["id"];
    const QString outputID = QString::fromStdString(output);
    l.principal->say("sync assign " + outputID + " " + l.deviceID + " on");

    // Gives the first assigned output, or an empty object while there is none, so that value() can
    // be called on the result during the waits.
    auto assigned = [&](ProbeNode& node) {
        const auto list = node.dump().value("assignedOutputs", nlohmann::json::array());
        return list.empty() ? nlohmann::json::object() : list[0];
    };
    // The assignment has to reach the follower before a display is chosen for that output.
    ASSERT_TRUE(waitUntil([&] { return assigned(*l.follower).value("id", "") == output; }, 60000))
        << l.follower->dump().dump();
    l.follower->say("displays HDMI-1 1920x1080 DP-1 1920x1080 DP-2 1920x1080");
    l.follower->say("sync display " + outputID + " " + QString::number(displayIdForName(QStringLiteral("DP-2"))));
    ASSERT_TRUE(waitUntil([&] { return assigned(*l.follower).value("displayName", nlohmann::json()) == "DP-2"; }, 60000))
        << l.follower->dump().dump();
    // Compared with the id computed from the name, and the default of 0 stands in when none is
    // reported.
    EXPECT_EQ(assigned(*l.follower).value("displayID", 0u), displayIdForName(QStringLiteral("DP-2")));

    // Started again with the three displays in another order: the choice follows the display.
    l.follower->stop();
    ProbeNode again(l.dir.path(), "Palco", {"outputs", "--follow", kPrincipalName + "=127.0.0.1:" + l.port});
    // DP-2 was third and is now first, while DP-1 has taken third place. A choice remembered by
    // position would therefore come back as DP-1 and fail the wait below.
    again.say("displays DP-2 1920x1080 HDMI-1 1920x1080 DP-1 1920x1080");
    ASSERT_TRUE(waitUntil([&] { return assigned(again).value("displayName", nlohmann::json()) == "DP-2"; }, 60000))
        << again.dump().dump() << again.text().toStdString();
    EXPECT_EQ(assigned(again).value("displayID", 0u), displayIdForName(QStringLiteral("DP-2")));
}
