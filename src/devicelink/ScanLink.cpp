/*
 * Carries a tablet's frames from its connection to the owner of the service. Frames are decoded in
 * the connection's callbacks and posted as events to the receiver's thread, where route gives them
 * to the handshake engine while the id is pending and to onLinkEvent once it is in links_.
 * Promotion by the engine is what moves a connection into links_.
 */
#include "devicelink/ScanLink.h"

#include <QPointer>

namespace zevor::devicelink {

namespace ScanConnection {

LinkTexts texts() { return LinkTexts{scanTexts::invalidData, scanTexts::lostPrefix, {}}; }

void attach(LinkConnection& connection, QObject* receiver, std::function<void(ScanEvent&)> onEvent) {
    // Both callbacks and every queued task share this one function object, so state captured in
    // onEvent is not duplicated.
    auto handler = std::make_shared<std::function<void(ScanEvent&)>>(std::move(onEvent));
    QPointer<QObject> target(receiver);
    auto post = [target, handler](ScanEvent event) {
        if (!target) return;
        QMetaObject::invokeMethod(
            target.data(), [handler, event = std::move(event)]() mutable { (*handler)(event); }, Qt::QueuedConnection);
    };
    connection.onFrame = [post](const RawFrame& f, bool authenticated) {
        // A frame that yields no event is dropped here without closing the connection.
        if (auto event = scanDispatch(f.kind, f.payload, authenticated)) post(std::move(*event));
    };
    connection.onEnd = [post](const std::optional<QString>& reason) { post(scanevent::Closed{reason}); };
}

void authenticate(LinkConnection& connection) { connection.authenticate(kScanFrameLimit); }

}  // namespace ScanConnection

namespace {
bool scanGate(uint8_t raw) {
    const auto kind = scanKind(raw);
    return kind && scanBeforeAuth(*kind);
}
}  // namespace

ScanLinkService::ScanLinkService(ServiceDescription service, SettingsStore& settings, Scheduler& scheduler,
                                 KeyRing& keys, QObject* parent)
    : QObject(parent),
      engine_(std::move(service), settings, scheduler, keys),
      server_(LinkServer::Options{QStringLiteral("zevor.scan"), ScanConnection::texts(), scanGate, nullptr}) {
    server_.onConnection = [this](std::shared_ptr<LinkConnection> connection) {
        auto id = engine_.accept(connection);
        // A connection the engine refuses gets no callbacks, since there is no id to route its
        // events by.
        if (!id) return;
        ScanConnection::attach(*connection, this, [this, id = *id](ScanEvent& event) { route(id, event); });
    };
    engine_.promote = [this](HandshakeEngine::Promoted&& promoted) {
        auto connection = std::dynamic_pointer_cast<LinkConnection>(promoted.peer);
        if (!connection) return;
        ScanConnection::authenticate(*connection);
        // The gate is lifted and the link registered before onPromoted runs, so the owner can
        // already use link(id) inside that callback.
        links_[promoted.id] = connection;
        std::optional<ScanHello> hello;
        // This is the hello that route gave to the engine, returned as std::any; any other content
        // leaves the optional empty.
        if (const auto* h = std::any_cast<ScanHello>(&promoted.hello)) hello = *h;
        if (onPromoted) onPromoted(promoted.id, connection, hello);
    };
}

ScanLinkService::~ScanLinkService() {
    // Cleared first so that no promotion can add a link while the service is being torn down.
    engine_.promote = nullptr;
    stop();
}

void ScanLinkService::listen(const QHostAddress& address, quint16 port,
                             std::function<void(std::optional<quint16>, const QString&)> done) {
    server_.listen(address, port, std::move(done));
}

void ScanLinkService::stopListening() { server_.stopListening(); }

void ScanLinkService::stop() {
    server_.stopListening();
    engine_.stop();
    // The map is emptied before the closes, so a call back into the service finds no links and
    // cannot disturb the loop.
    auto links = std::move(links_);
    links_.clear();
    for (auto& [id, connection] : links) connection->close();
}

void ScanLinkService::closeLink(PeerId id) {
    auto it = links_.find(id);
    if (it == links_.end()) return;
    auto connection = std::move(it->second);
    links_.erase(it);
    connection->close();
}

std::shared_ptr<LinkConnection> ScanLinkService::link(PeerId id) const {
    auto it = links_.find(id);
    return it == links_.end() ? nullptr : it->second;
}

void ScanLinkService::route(PeerId id, ScanEvent& event) {
    if (engine_.isPending(id)) {
        if (const auto* h = std::get_if<scanevent::Hello>(&event)) {
            engine_.hello(id, h->hello.device, h->hello);
            if (onHello) onHello(h->hello);
        } else if (const auto* a = std::get_if<scanevent::Auth>(&event)) {
            engine_.auth(id, a->auth);
        } else if (const auto* p = std::get_if<scanevent::Pair>(&event)) {
            engine_.pair(id, p->pair);
        } else if (std::holds_alternative<scanevent::Closed>(event)) {
            engine_.closed(id);
        }
        // Other kinds, such as a mesh, are discarded while the handshake is pending.
        return;
    }
    // Events still queued when closeLink or stop removed the link end here.
    if (!links_.count(id)) return;
    // Erased before the callback, so linkCount no longer includes the link when the owner hears of
    // its end.
    if (std::holds_alternative<scanevent::Closed>(event)) links_.erase(id);
    if (onLinkEvent) onLinkEvent(id, event);
}

}  // namespace zevor::devicelink
