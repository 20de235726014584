/*
 * Starts a listening scan service and records what it reports, so a test can connect real sockets
 * to port and then check promoted, links and events. The constructor returns once the listen
 * callback has run or the wait gives up. Network traffic needs the Qt event loop, so tests wait
 * with waitUntil rather than sleeping, while timeouts move only when time is advanced.
 */
#pragma once
// The scan tablet service over real sockets on 127.0.0.1, with virtual time for its timeouts.
#include "devicelink/Pairing.h"
#include "devicelink/ScanCameraLink.h"
#include "devicelink/ScanLink.h"
#include "devicelink/SecretStore.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"
#include "remote/Wait.h"

#include <QDir>

#include <memory>
#include <vector>

namespace zevor::test {

struct LinkRig {
    LinkRig()
        : keys(store, runner, "scan"), service(describe(), settings, time, keys) {
        service.onPromoted = [this](devicelink::PeerId id, const std::shared_ptr<devicelink::LinkConnection>& c,
                                    const std::optional<devicelink::ScanHello>& hello) {
            // promoted and links grow together, so the same index in both means the same
            // connection.
            promoted.push_back(id);
            links.push_back(c);
            if (hello) helloDevice = hello->device;
        };
        service.onLinkEvent = [this](devicelink::PeerId id, const devicelink::ScanEvent& e) { events.emplace_back(id, e); };
        // Port 0 lets the system pick a free port, so test runs do not collide; the callback
        // reports which one it was.
        service.listen(QHostAddress::LocalHost, 0, [this](std::optional<quint16> p, const QString&) {
            port = p.value_or(0);
            // Set on failure too, so the wait below ends either way; port is then 0.
            listening = true;
        });
        waitUntil([this] { return listening; });
    }

    devicelink::ServiceDescription describe() {
        auto s = devicelink::scanServiceDescription("KIVO Zevor su prova");
        s.pairingWindowOpen = [] { return true; };
        return s;
    }

    devicelink::HandshakeEngine& engine() { return service.handshake(); }

    // Counts events of one type over all connections; the bool from holds_alternative adds 0 or 1.
    template <class T> int count() const {
        int n = 0;
        for (const auto& [id, e] : events) n += std::holds_alternative<T>(e);
        return n;
    }

    // keys and service are built from the members above them, so this order must stay.
    MemorySettings settings;
    VirtualTime time;
    devicelink::MemorySecretStore store;
    InlineRunner runner;
    devicelink::KeyRing keys;
    devicelink::ScanLinkService service;
    quint16 port = 0;
    bool listening = false;
    std::vector<devicelink::PeerId> promoted;
    std::vector<std::shared_ptr<devicelink::LinkConnection>> links;
    QString helloDevice;
    std::vector<std::pair<devicelink::PeerId, devicelink::ScanEvent>> events;
};

inline int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

}  // namespace zevor::test
