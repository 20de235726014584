#pragma once
// The scan tablet's links: ScanConnection turns one connection's frames into ScanEvents on the
// I/O thread and queues them to the main thread in order; ScanLinkService runs the listener,
// hands the events of pending connections to the handshake and those of authenticated links to
// its owner (the scan server).

#include "devicelink/Handshake.h"
#include "devicelink/LinkTransport.h"
#include "devicelink/ScanProtocol.h"

#include <QObject>

#include <map>
#include <memory>

namespace zevor::devicelink {

namespace ScanConnection {
// The scan service's texts of a connection's end.
LinkTexts texts();
// Sets the connection's callbacks: each event goes to `onEvent` in a main-thread task queued on
// `receiver`, in the order of the frames; one closed event, none after close(). The event is the
// task's own, so the receiver may move a large packet out of it.
void attach(LinkConnection& connection, QObject* receiver, std::function<void(ScanEvent&)> onEvent);
// Lifts the gate and raises the limit to 16,777,216.
void authenticate(LinkConnection& connection);
}  // namespace ScanConnection

class ScanLinkService final : public QObject {
    Q_OBJECT
public:
    ScanLinkService(ServiceDescription service, SettingsStore& settings, Scheduler& scheduler, KeyRing& keys,
                    QObject* parent = nullptr);
    ~ScanLinkService() override;

    HandshakeEngine& handshake() { return engine_; }

    // A tablet authenticated; its connection is now a link (already authenticated).
    std::function<void(PeerId, const std::shared_ptr<LinkConnection>&, const std::optional<ScanHello>&)> onPromoted;
    // A hello of a pending connection (the version check is the scan server's).
    std::function<void(const ScanHello&)> onHello;
    // An event of an authenticated link (the receiver may move from it); a closed event ends it.
    std::function<void(PeerId, ScanEvent&)> onLinkEvent;

    void listen(const QHostAddress& address, quint16 port,
                std::function<void(std::optional<quint16>, const QString&)> done);
    // Closes the listener only; connections stay.
    void stopListening();
    // Closes the listener, every pending connection and every link, reporting nothing.
    void stop();
    // Closes one link without a closed event.
    void closeLink(PeerId id);
    std::shared_ptr<LinkConnection> link(PeerId id) const;
    size_t linkCount() const { return links_.size(); }

private:
    void route(PeerId id, ScanEvent& event);

    HandshakeEngine engine_;
    LinkServer server_;
    std::map<PeerId, std::shared_ptr<LinkConnection>> links_;
};

}  // namespace zevor::devicelink
