#pragma once
// A call server over the hub rig: fake listener, memory settings and key store,
// a fixed address list and the set of sources on air, all on virtual time.

#include "CallRig.h"

#include "calls/CallCertificate.h"
#include "calls/CallServer.h"
#include "devicelink/SecretStore.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <set>

namespace zevor::calls::test {

class FakeListening final : public CallListening {
public:
    void open(quint16 port, const CallIdentity&, std::function<void(std::optional<QString>)> done) override {
        opened.push_back(port);
        pending = std::move(done);
        if (answerAtOnce) answer(failure);
    }
    void close() override { ++closes; }
    void answer(std::optional<QString> why) {
        if (auto fn = std::move(pending)) fn(why);
    }
    std::vector<int> opened;
    int closes = 0;
    bool answerAtOnce = true;
    std::optional<QString> failure;
    std::function<void(std::optional<QString>)> pending;
};

struct ServerRig : CallRig {
    MemorySettings settings;
    FakeListening listening;
    InlineRunner runner;
    devicelink::MemorySecretStore secrets;
    devicelink::SecretStore* store = nullptr;  // none: `secrets`
    bool identityWorks = true;
    QStringList addresses{QStringLiteral("192.168.1.20")};
    std::set<QString> onAir;
    std::unique_ptr<CallServer> server;
    int changes = 0;

    explicit ServerRig(bool autoStart = true, bool on = true) {
        settings.setValue(QString::fromLatin1(callSettings::enabled), on);
        // The hub rig's links carry keys of kMaster.
        secrets.write(QString::fromLatin1(kTokenService), QString::fromLatin1(kTokenItem), QString::fromLatin1(kMaster));
        if (autoStart) make();
    }

    CallServer& make() {
        CallServer::Services s;
        s.settings = &settings;
        s.scheduler = &time;
        s.wall = &time.wall();
        s.hub = &hub;
        s.listening = &listening;
        s.identity = [this]() -> std::optional<CallIdentity> {
            if (!identityWorks) return std::nullopt;
            return CallIdentity{};
        };
        s.identityRunner = &runner;
        s.addresses = [this] { return addresses; };
        s.toMain = [this](std::function<void()> fn) { time.post(std::move(fn)); };
        server = std::make_unique<CallServer>(std::move(s));
        server->setSecrets(store ? store : &secrets, &runner);
        server->setOnAir([this] { return onAir; });
        QObject::connect(server.get(), &CallServer::changed, [this] { ++changes; });
        server->start();
        return *server;
    }

    // A guest admitted to `slot`, its join handed to the server.
    Peer guest(int slot, const QByteArray& name = "Anna") {
        Peer p = joined(slot, name);
        time.runPending();
        p.take();
        return p;
    }

    // The text frames written to `p` since the last take().
    std::vector<QByteArray> texts(Peer& p) {
        time.runPending();
        std::vector<QByteArray> out;
        for (const auto& f : serverFrames(p.take()))
            if (f.opcode == 1) out.push_back(f.payload);
        return out;
    }
    QByteArray closeReason(Peer& p) {
        time.runPending();
        for (const auto& f : serverFrames(p.take()))
            if (f.opcode == 1 && f.payload.contains("bye")) return f.payload;
        return {};
    }
};

}  // namespace zevor::calls::test
