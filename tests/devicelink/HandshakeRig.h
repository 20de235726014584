/*
 * Drives a handshake engine in memory: connect() hands it a FakePeer, the engine writes bytes back
 * through send(), and the peer splits them into frames that a test can query. auth() answers the
 * welcome held by that peer, so connect() has to come first. What the engine reports through its
 * callbacks collects in promoted, problems and logLines. Key store work goes through inline_
 * unless the test passes its own runner.
 */
#pragma once
// The handshake engine with fake peers, virtual time, memory settings and a memory key store.
#include "devicelink/Frames.h"
#include "devicelink/Handshake.h"
#include "devicelink/Messages.h"
#include "devicelink/Pairing.h"
#include "devicelink/ScanProtocol.h"
#include "devicelink/SecretStore.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <deque>
#include <memory>
#include <vector>

namespace zevor::test {

struct FakePeer final : devicelink::HandshakePeer {
    explicit FakePeer(QString a) : addr(std::move(a)) {}
    void send(const QByteArray& f) override {
        // One write may hold several frames or only part of one, so all complete frames are taken
        // out now and the rest waits in the reader for more bytes.
        reader.append(f);
        while (auto g = reader.next()) frames.push_back(*g);
    }
    void close() override { closedByServer = true; }
    QString address() const override { return addr; }

    // Searches from the newest frame back, so after repeated attempts this is the latest answer.
    // Empty when none has arrived or its payload does not decode.
    std::optional<devicelink::ScanAuthResult> lastResult() const {
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (it->kind == uint8_t(devicelink::ScanKind::authResult)) return devicelink::ScanAuthResult::decode(it->payload);
        return std::nullopt;
    }
    std::optional<devicelink::ScanPaired> lastPaired() const {
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (it->kind == uint8_t(devicelink::ScanKind::paired)) return devicelink::ScanPaired::decode(it->payload);
        return std::nullopt;
    }
    // Precondition: the first frame received is a welcome that decodes. Neither is checked here.
    devicelink::ScanWelcome welcome() const { return *devicelink::ScanWelcome::decode(frames.front().payload); }

    QString addr;
    devicelink::FrameReader reader{devicelink::kScanFrameLimit};
    std::vector<devicelink::RawFrame> frames;
    bool closedByServer = false;
};

// Runs work when told, so a test sees what happens while the key store is busy.
struct HeldRunner final : WorkRunner {
    void run(std::function<void()> work, std::function<void()> done) override {
        held.emplace_back(std::move(work), std::move(done));
    }
    void runAll() {
        while (!held.empty()) {
            // The pair leaves the queue before it runs, so work or done may call run() again: the
            // new entry goes to the back and this same loop reaches it.
            auto [w, d] = std::move(held.front());
            held.pop_front();
            if (w) w();
            if (d) d();
        }
    }
    std::deque<std::pair<std::function<void()>, std::function<void()>>> held;
};

struct HandshakeRig {
    explicit HandshakeRig(WorkRunner* runner = nullptr)
        : keys(store, runner ? *runner : inline_, "scan"),
          engine(describe(), settings, time, keys) {
        engine.promote = [this](devicelink::HandshakeEngine::Promoted&& p) { promoted.push_back(std::move(p)); };
        engine.problem = [this](const QString& t) { problems.push_back(t); };
        engine.log = [this](const QString& t) { logLines.push_back(t); };
    }

    devicelink::ServiceDescription describe() {
        auto s = devicelink::scanServiceDescription("KIVO Zevor su sala");
        // Read at each call, so a test can shut the window after the engine has been built.
        s.pairingWindowOpen = [this] { return windowOpen; };
        return s;
    }

    std::pair<devicelink::PeerId, std::shared_ptr<FakePeer>> connect(const QString& address = "127.0.0.1") {
        auto peer = std::make_shared<FakePeer>(address);
        auto id = engine.accept(peer);
        // A refused peer gives id 0 but is still returned, so the test can inspect its frames and
        // closedByServer.
        return {id.value_or(0), peer};
    }

    void auth(devicelink::PeerId id, const FakePeer& peer, const QString& deviceID, const QByteArray& key,
              const QString& clientNonce = "Y2xpZW50IG5vbmNl") {
        // The proof is bound to the nonce of this peer's own welcome, so id and peer must come
        // from the same connect(). A welcome without a nonce throws here.
        engine.auth(id, {deviceID, devicelink::ScanPairing::proof(key, devicelink::scanClientLabel(), peer.welcome().nonce.value()),
                         clientNonce});
    }

    // Declaration order matters: keys is built from store and inline_, and engine from settings,
    // time and keys, so those members must stay above the ones that use them.
    bool windowOpen = true;
    MemorySettings settings;
    VirtualTime time;
    devicelink::MemorySecretStore store;
    InlineRunner inline_;
    devicelink::KeyRing keys;
    devicelink::HandshakeEngine engine;
    std::vector<devicelink::HandshakeEngine::Promoted> promoted;
    std::vector<QString> problems, logLines;
};

}  // namespace zevor::test
