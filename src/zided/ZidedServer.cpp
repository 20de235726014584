#include "zided/ZidedServer.h"

#include "control/ShowController.h"
#include "devicelink/Messages.h"
#include "devicelink/SecretStore.h"
#include "platform/Settings.h"
#include "zided/Texts.h"

#include <QVariantMap>

namespace zevor::zided {

using namespace devicelink;

namespace {

devicelink::ServiceDescription describe(const QString& name) {
    ServiceDescription s;
    s.keyService = ZidedServer::kKeyService;
    s.name = name;
    s.version = ZidedProtocol::welcomeVersion;
    s.welcomeKind = ZidedProtocol::raw(ZidedProtocol::Kind::welcome);
    s.pairedKind = ZidedProtocol::raw(ZidedProtocol::Kind::paired);
    s.authResultKind = ZidedProtocol::raw(ZidedProtocol::Kind::authResult);
    // The tablet app speaks the scan tablet's label words.
    s.clientLabel = scanClientLabel();
    s.serverLabel = scanServerLabel();
    s.refusalText = texts::notRecognised;
    s.wrongPinText = texts::wrongPIN;
    s.promptText = texts::typePIN;
    s.windowClosedText = texts::openWindowForPIN;
    s.tooManyPinsText = texts::tooManyPINsTablet;
    s.fallbackName = texts::defaultDeviceName;
    s.maxPending = 4;
    s.maxPendingPerAddress = 2;
    s.firstFrameSeconds = 10;
    s.deadlineSeconds = 120;
    s.maxWrongPins = 5;
    s.closeAfterLockout = true;
    s.closeRefusedLink = true;
    return s;
}

bool zidedGate(uint8_t raw) {
    const auto kind = ZidedProtocol::kind(raw);
    return kind && ZidedProtocol::beforeAuth(*kind);
}

QString peerName(const QString& device) {
    const QString clean = cleanPeerText(device).trimmed();
    return clean.isEmpty() ? texts::defaultDeviceName : clean;
}

}  // namespace

// The handshake's view of one connection; closing it tells the server why.
class ZidedServer::Peer final : public HandshakePeer {
public:
    explicit Peer(std::shared_ptr<LinkConnection> c) : connection(std::move(c)) {}
    void send(const QByteArray& frame) override { connection->send(frame); }
    void close() override { closeFor(texts::closedByPeer); }
    void closeFor(const QString& reason) override {
        if (connection->isClosed()) return;
        // A refusal just sent is read before the close.
        connection->closeAfterSent();
        if (onClosed) onClosed(reason);
    }
    QString address() const override { return connection->address(); }

    std::shared_ptr<LinkConnection> connection;
    std::function<void(const QString&)> onClosed;
    std::optional<QString> deviceID;  // once linked
};

ZidedServer::ZidedServer(Options options, Services services, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      services_(services),
      engine_(description(), *services.settings, *services.scheduler, *services.keys) {
    enabled_ = services_.settings->boolean(kEnabledSetting, false);
    engine_.promote = [this](HandshakeEngine::Promoted&& p) { promote(std::move(p)); };
    engine_.paired = [this](PeerId, const QString& deviceID, const std::optional<QString>& helloName) {
        setDeviceName(deviceID, helloName.value_or(texts::defaultDeviceName));
        emit paired(deviceID);
    };
    engine_.changed = [this] { pairingStateChanged(); };
    engine_.problem = [this](const QString& text) { setProblem(text); };
}

ServiceDescription ZidedServer::description() {
    auto d = describe(options_.serviceName);
    // Called only once the server is whole.
    d.pairingWindowOpen = [this] { return pairingOpen_; };
    d.refuseLink = [this](const QString& deviceID) -> std::optional<QString> {
        if (int(links_.size()) >= kMaxLinks && !links_.count(deviceID)) return texts::tooManyTablets;
        return std::nullopt;
    };
    return d;
}

ZidedServer::~ZidedServer() {
    *alive_ = false;
    services_.scheduler->cancel(timer_);
    services_.scheduler->cancel(retry_);
    engine_.promote = nullptr;
    engine_.paired = nullptr;
    engine_.changed = nullptr;
    engine_.problem = nullptr;
    for (auto& [id, link] : links_) link.connection->close();
    links_.clear();
    engine_.stop();
    advert_.reset();
    server_.reset();
}

QStringList ZidedServer::linkIDs() const {
    QStringList out;
    for (const auto& [id, link] : links_) out << id;
    return out;
}

std::map<QString, QString> ZidedServer::deviceNames() const {
    std::map<QString, QString> out;
    const auto value = services_.settings->value(kNamesSetting);
    if (!value || value->typeId() != QMetaType::QVariantMap) return out;
    const QVariantMap map = value->toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() != QMetaType::QString) return {};
        out[it.key()] = it.value().toString();
    }
    return out;
}

void ZidedServer::setDeviceName(const QString& deviceID, const std::optional<QString>& name) {
    auto names = deviceNames();
    if (name) names[deviceID] = *name;
    else names.erase(deviceID);
    QVariantMap map;
    for (const auto& [id, n] : names) map.insert(id, n);
    services_.settings->setValue(kNamesSetting, map);
    ++revision_;
    notify();
}

// --- switching -------------------------------------------------------------------------------

void ZidedServer::start() {
    if (started_) return;
    started_ = true;
    update();
}

void ZidedServer::update() {
    if (!started_) return;
    if (enabled_ && !listenerOpen_) startListener();
    else if (!enabled_) stopListener();
}

void ZidedServer::setEnabled(bool on) {
    services_.settings->setValue(kEnabledSetting, on);
    if (enabled_ != on) {
        enabled_ = on;
        notify();
    }
    update();
}

void ZidedServer::setPairingWindowOpen(bool open) {
    if (pairingOpen_ == open) return;
    pairingOpen_ = open;
    engine_.pairingWindowChanged();
    notify();
}

void ZidedServer::startListener() {
    setProblem(std::nullopt);
    listenerOpen_ = true;
    const uint64_t generation = ++generation_;
    if (!server_) {
        LinkServer::Options o;
        o.threadName = QStringLiteral("dorbel.zided");
        o.texts = LinkTexts{texts::invalidData, texts::lostPrefix, texts::tooMuchUnsent};
        o.beforeAuth = zidedGate;
        o.maxUnsent = kMaxUnsent;
        o.keepAlive = true;
        o.keepAliveIdle = 30;
        o.keepAliveInterval = 10;
        o.keepAliveCount = 3;
        o.lowDelay = true;
        server_ = std::make_unique<LinkServer>(std::move(o));
        server_->onConnection = [this](std::shared_ptr<LinkConnection> c) { accepted(std::move(c)); };
    }
    server_->listen(options_.address, options_.port,
                    [this, alive = alive_, generation](std::optional<quint16> port, const QString& error) {
                        if (!*alive || generation != generation_ || !listenerOpen_) return;
                        if (!port) {
                            listenFailed(error);
                            return;
                        }
                        port_ = *port;
                        publish();
                    });
    services_.scheduler->cancel(timer_);
    timer_ = services_.scheduler->every(kStateInterval, [this, alive = alive_] {
        if (*alive) sendState(false);
    });
}

void ZidedServer::publish() {
    const uint64_t generation = generation_;
    Discovery::AdvertCallbacks callbacks;
    callbacks.registered = [this, generation](const QString&) {
        if (generation != generation_ || !listenerOpen_) return;
        needsLocalNetwork_ = false;
        setProblem(std::nullopt);
        setListening(true);
        notify();
    };
    callbacks.failed = [this, generation](const QString& text) {
        if (generation != generation_ || !listenerOpen_) return;
        advertFailed(text);
    };
    advert_ = services_.discovery->advertise({texts::serviceType, options_.serviceName, port_, {}}, std::move(callbacks));
}

// The port could not be opened: no retry until the service is switched again.
void ZidedServer::listenFailed(const QString& error) {
    listenerOpen_ = false;
    ++generation_;
    setListening(false);
    setProblem(texts::cannotOpen + error);
}

// Published no more (or never): the port stays open for the tablets that know it, and the
// publication is tried again every 4 s while the service is on.
void ZidedServer::advertFailed(const QString& error) {
    setListening(false);
    if (error == DnsSdDiscovery::notRunningText()) {
        needsLocalNetwork_ = true;
        setProblem(texts::noAvahi);
    } else {
        setProblem(texts::networkDown + error);
    }
    notify();
    scheduleRetry();
}

void ZidedServer::scheduleRetry() {
    services_.scheduler->cancel(retry_);
    const uint64_t generation = generation_;
    retry_ = services_.scheduler->after(kRetrySeconds, [this, alive = alive_, generation] {
        if (!*alive) return;
        retry_ = 0;
        if (!enabled_ || generation != generation_ || !listenerOpen_ || listening_) return;
        // The failed advert's handle goes before the new one is asked for.
        advert_.reset();
        publish();
    });
}

void ZidedServer::stopListener() {
    services_.scheduler->cancel(timer_);
    services_.scheduler->cancel(retry_);
    timer_ = retry_ = 0;
    auto links = std::move(links_);
    links_.clear();
    for (auto& [id, link] : links) {
        link.connection->close();
        emit connectionClosed(link.connection->address(), devicelink::handshakeTexts::closedStopped);
        emit unlinked(id);
    }
    for (auto it = peers_.begin(); it != peers_.end();)
        it = it->second->deviceID ? peers_.erase(it) : std::next(it);
    engine_.stop();
    peers_.clear();
    advert_.reset();
    if (server_) server_->stopListening();
    listenerOpen_ = false;
    ++generation_;
    setListening(false);
    notify();
}

// --- connections -----------------------------------------------------------------------------

void ZidedServer::accepted(std::shared_ptr<LinkConnection> connection) {
    // One that was on its way while the service was switched off.
    if (!listenerOpen_) {
        connection->close();
        return;
    }
    auto peer = std::make_shared<Peer>(connection);
    std::weak_ptr<Peer> weakPeer = peer;
    const QString address = connection->address();
    std::shared_ptr<PeerId> idBox = std::make_shared<PeerId>(0);
    peer->onClosed = [this, alive = alive_, address, idBox](const QString& reason) {
        if (!*alive) return;
        peers_.erase(*idBox);
        emit connectionClosed(address, reason);
    };
    const auto id = engine_.accept(peer);
    if (!id) return;
    *idBox = *id;
    peers_[*id] = peer;
    // The I/O thread hands every frame and the end to the main thread, in order.
    connection->onFrame = [this, weakPeer, id = *id](const RawFrame& f, bool) {
        QMetaObject::invokeMethod(
            this,
            [this, weakPeer, id, f] {
                if (auto p = weakPeer.lock()) frame(p, id, f);
            },
            Qt::QueuedConnection);
    };
    connection->onEnd = [this, weakPeer, id = *id](const std::optional<QString>& reason) {
        QMetaObject::invokeMethod(
            this,
            [this, weakPeer, id, reason] {
                if (auto p = weakPeer.lock()) ended(p, id, reason);
            },
            Qt::QueuedConnection);
    };
}

void ZidedServer::frame(const std::shared_ptr<Peer>& peer, PeerId id, const RawFrame& f) {
    const auto kind = ZidedProtocol::kind(f.kind);
    if (!kind) return;
    if (engine_.isPending(id)) {
        switch (*kind) {
        case ZidedProtocol::Kind::hello:
            if (auto hello = ZidedHello::decode(f.payload)) engine_.hello(id, peerName(hello->device), *hello);
            else engine_.clearHello(id);
            break;
        case ZidedProtocol::Kind::auth:
            if (auto auth = ScanAuth::decode(f.payload)) engine_.auth(id, *auth);
            break;
        case ZidedProtocol::Kind::pair:
            if (auto pair = ScanPair::decode(f.payload)) engine_.pair(id, *pair);
            break;
        default:
            break;
        }
        return;
    }
    if (!peer->deviceID || *kind != ZidedProtocol::Kind::command) return;
    auto it = links_.find(*peer->deviceID);
    if (it == links_.end() || it->second.connection != peer->connection) return;
    if (auto command = ZidedCommand::decode(f.payload)) perform(*command, *peer->deviceID);
}

void ZidedServer::ended(const std::shared_ptr<Peer>& peer, PeerId id, const std::optional<QString>& reason) {
    peers_.erase(id);
    emit connectionClosed(peer->address(), reason.value_or(texts::closedByPeer));
    if (engine_.isPending(id)) {
        engine_.closed(id);
        return;
    }
    if (!peer->deviceID) return;
    auto it = links_.find(*peer->deviceID);
    if (it == links_.end() || it->second.connection != peer->connection) return;
    links_.erase(it);
    emit unlinked(*peer->deviceID);
    notify();
}

void ZidedServer::promote(HandshakeEngine::Promoted&& promoted) {
    auto peer = std::dynamic_pointer_cast<Peer>(promoted.peer);
    if (!peer) return;
    // A tablet that links again replaces its older link.
    dropLink(promoted.deviceID, texts::replaced);
    peer->deviceID = promoted.deviceID;
    links_[promoted.deviceID] = Link{peer->connection, std::nullopt};
    peer->connection->authenticate(ZidedProtocol::linkLimit);
    if (promoted.helloName) setDeviceName(promoted.deviceID, *promoted.helloName);
    setProblem(std::nullopt);
    emit linked(promoted.deviceID);
    sendState(true);
    notify();
}

void ZidedServer::dropLink(const QString& deviceID, const QString& reason) {
    auto it = links_.find(deviceID);
    if (it == links_.end()) return;
    auto connection = std::move(it->second.connection);
    links_.erase(it);
    for (auto p = peers_.begin(); p != peers_.end(); ++p)
        if (p->second->connection == connection) {
            peers_.erase(p);
            break;
        }
    if (!connection->isClosed()) {
        connection->close();
        emit connectionClosed(connection->address(), reason);
    }
    emit unlinked(deviceID);
}

void ZidedServer::forget(const QString& deviceID) {
    dropLink(deviceID, texts::forgotten);
    services_.keys->forget(deviceID, {});
    setDeviceName(deviceID, std::nullopt);
}

// --- roles (the tablet waits until it has one) -----------------------------------------------

ZidedRole ZidedServer::role(const QString&) const { return ZidedRole::waiting(); }

ZidedState ZidedServer::makeState(const ZidedRole& role) const {
    ZidedState s;
    s.dorbel = options_.serviceName;
    s.showName = services_.controller ? services_.controller->showName() : QString();
    s.role = role;
    s.missing = false;
    return s;
}

void ZidedServer::perform(const ZidedCommand&, const QString&) {}

void ZidedServer::sendState(bool force) {
    for (auto& [id, link] : links_) {
        ZidedState state = makeState(role(id));
        if (!force && link.lastSent && *link.lastSent == state) continue;
        link.connection->send(ZidedProtocol::frame(ZidedProtocol::Kind::state, state.encoded()));
        link.lastSent = std::move(state);
    }
}

// --- observable ------------------------------------------------------------------------------

void ZidedServer::pairingStateChanged() {
    if (engine_.pairingSuspended()) setProblem(texts::tooManyPINsProblem);
    else if (problem_ == texts::tooManyPINsProblem) setProblem(std::nullopt);
    notify();
}

void ZidedServer::setProblem(const std::optional<QString>& text) {
    if (problem_ == text) return;
    problem_ = text;
    notify();
}

void ZidedServer::setListening(bool on) {
    if (listening_ == on) return;
    listening_ = on;
    notify();
}

}  // namespace zevor::zided
