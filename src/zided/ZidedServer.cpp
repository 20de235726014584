/*
 * Runs the tablet service: it listens, advertises its port, admits tablets through the handshake
 * engine, carries out their commands and pushes state back. A connection starts as a Peer known to
 * the engine; promote enters it in links_, and from then on its commands count and it receives
 * states. Frames arrive on an I/O thread and are queued to this object's thread, where the maps
 * are touched. generation_ changes whenever listening starts, fails or stops, so answers from an
 * earlier run are ignored, while alive_ guards callbacks that may outlast the server. Roles are
 * reread from the settings before use.
 */
#include "zided/ZidedServer.h"

#include "control/PlaybackApi.h"
#include "control/ShowController.h"
#include "devicelink/Messages.h"
#include "devicelink/SecretStore.h"
#include "model/Cue.h"
#include "platform/Settings.h"
#include "zided/Texts.h"

#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <set>

namespace zevor::zided {

using namespace devicelink;

namespace {

// Fits the shared handshake engine to this link: its kind bytes, its texts and its limits. The two
// callbacks that need the server itself are added in description().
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
    // Four connections may wait in the handshake, but only two from one address, so a single
    // address cannot take all the places.
    s.maxPending = 4;
    s.maxPendingPerAddress = 2;
    s.firstFrameSeconds = 10;
    s.deadlineSeconds = 120;
    s.maxWrongPins = 5;
    s.closeAfterLockout = true;
    s.closeRefusedLink = true;
    return s;
}

// True only for hello, auth and pair. Byte 4 is a known kind but not allowed this early, and byte
// 5 names no kind at all; both give false.
bool zidedGate(uint8_t raw) {
    const auto kind = ZidedProtocol::kind(raw);
    return kind && ZidedProtocol::beforeAuth(*kind);
}

// Trimming comes after cleaning, so a name left with nothing but spaces also falls back to the
// default.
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
        // A connection that is already closed is not reported again.
        if (connection->isClosed()) return;
        // A refusal just sent is read before the close.
        connection->closeAfterSent();
        if (onClosed) onClosed(reason);
    }
    QString address() const override { return connection->address(); }

    std::shared_ptr<LinkConnection> connection;
    std::function<void(const QString&)> onClosed;
    // Empty during the handshake and set by promote; frame, ended and stopListener use it to tell
    // a linked tablet from a pending one.
    std::optional<QString> deviceID;  // once linked
};

// The engine is built from description(), which reads options_, so options_ has to be initialised
// before engine_.
ZidedServer::ZidedServer(Options options, Services services, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      services_(services),
      engine_(description(), *services.settings, *services.scheduler, *services.keys) {
    // A missing setting means off. Nothing is opened here: listening waits for start().
    enabled_ = services_.settings->boolean(kEnabledSetting, false);
    engine_.promote = [this](HandshakeEngine::Promoted&& p) { promote(std::move(p)); };
    // The name is stored before the signal, so a slot that reads devices() already finds it.
    engine_.paired = [this](PeerId, const QString& deviceID, const std::optional<QString>& helloName) {
        setDeviceName(deviceID, helloName.value_or(texts::defaultDeviceName));
        emit paired(deviceID);
    };
    engine_.changed = [this] { pairingStateChanged(); };
    engine_.problem = [this](const QString& text) { setProblem(text); };
    // Loads the roles now, so the first sendState does not take the initial load for a change.
    refreshRoles();
    // The paired list follows the keys.
    connect(services_.keys, &KeyRing::changed, this, [this] {
        ++revision_;
        notify();
    });
}

ServiceDescription ZidedServer::description() {
    auto d = describe(options_.serviceName);
    // Called only once the server is whole.
    d.pairingWindowOpen = [this] { return pairingOpen_; };
    // When the links are full, a tablet that already has one is still let in, because promote
    // replaces its old link and the number does not grow.
    d.refuseLink = [this](const QString& deviceID) -> std::optional<QString> {
        if (int(links_.size()) >= kMaxLinks && !links_.count(deviceID)) return texts::tooManyTablets;
        return std::nullopt;
    };
    return d;
}

// alive_ is cleared first, so timers and connection callbacks that check it return at once while
// the members are taken down.
ZidedServer::~ZidedServer() {
    *alive_ = false;
    services_.scheduler->cancel(timer_);
    services_.scheduler->cancel(retry_);
    // The engine's callbacks are removed before engine_.stop(), so whatever stopping sets off
    // cannot call back into a server that is being destroyed.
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

// All or nothing: one entry that is not a string yields an empty map, unlike the roles, which are
// read entry by entry.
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

// An empty name removes the entry. The map is read afresh and written back whole, because the
// settings hold it as a single value.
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
    // A second call does nothing. Before the first, update() returns early, so setEnabled only
    // stores the choice.
    if (started_) return;
    started_ = true;
    update();
}

void ZidedServer::update() {
    if (!started_) return;
    // An open listener is left alone. After a failed open listenerOpen_ is false, so calling
    // setEnabled(true) again tries once more even though the service was already on.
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

// The flag changes before the engine is told, because the engine asks for it through
// pairingWindowOpen.
void ZidedServer::setPairingWindowOpen(bool open) {
    if (pairingOpen_ == open) return;
    pairingOpen_ = open;
    engine_.pairingWindowChanged();
    notify();
}

// listenerOpen_ is set before the port is known, so another update() does not start a second
// attempt. listening_ becomes true only once the service is published.
void ZidedServer::startListener() {
    setProblem(std::nullopt);
    listenerOpen_ = true;
    // Suppose this start is generation 5: a stop makes it 6 and a restart 7, so a late answer that
    // carries 5 is dropped.
    const uint64_t generation = ++generation_;
    // The link server is built once and kept while the service is off; a later start only calls
    // listen again.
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
                        // The port that was actually opened is kept, because publish() advertises
                        // this one and not the requested one.
                        port_ = *port;
                        publish();
                    });
    // listenFailed leaves the timer running, so an earlier one is cancelled first; otherwise two
    // would push states side by side.
    services_.scheduler->cancel(timer_);
    // The regular push carries changes that no tablet caused, such as a cue ending. It is
    // unforced, so a link whose state is unchanged receives nothing.
    timer_ = services_.scheduler->every(kStateInterval, [this, alive = alive_] {
        if (*alive) sendState(false);
    });
}

// Needs port_ to be set. Called when the port opens and again on each retry, always within the
// current generation.
void ZidedServer::publish() {
    const uint64_t generation = generation_;
    Discovery::AdvertCallbacks callbacks;
    callbacks.registered = [this, generation](const QString&) {
        if (generation != generation_ || !listenerOpen_) return;
        needsLocalNetwork_ = false;
        setProblem(std::nullopt);
        // Only a confirmed registration counts as listening, and it also ends the retries, since
        // scheduleRetry stops when listening_ is true.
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
    // Clearing listenerOpen_ lets a later update() try again, and the new generation silences
    // whatever this attempt left pending.
    listenerOpen_ = false;
    ++generation_;
    setListening(false);
    setProblem(texts::cannotOpen + error);
}

// Published no more (or never): the port stays open for the tablets that know it, and the
// publication is tried again every 4 s while the service is on.
void ZidedServer::advertFailed(const QString& error) {
    setListening(false);
    // The failure arrives only as text, so a missing Avahi daemon is recognised by comparing it
    // with the discovery's own wording.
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
    // Repeated failures replace the waiting retry, so at most one is scheduled.
    services_.scheduler->cancel(retry_);
    const uint64_t generation = generation_;
    retry_ = services_.scheduler->after(kRetrySeconds, [this, alive = alive_, generation] {
        if (!*alive) return;
        retry_ = 0;
        // The service may have been switched off, restarted or published while this retry was
        // waiting; in each case there is nothing left to do.
        if (!enabled_ || generation != generation_ || !listenerOpen_ || listening_) return;
        // The failed advert's handle goes before the new one is asked for.
        advert_.reset();
        publish();
    });
}

// Ends the links first, then the pending handshakes, then the advert and the port. server_ itself
// stays for the next start.
void ZidedServer::stopListener() {
    services_.scheduler->cancel(timer_);
    services_.scheduler->cancel(retry_);
    timer_ = retry_ = 0;
    // The links are moved out before any signal, so a slot that asks for linkIDs() sees none and
    // the loop does not walk a map that a slot could change.
    auto links = std::move(links_);
    links_.clear();
    for (auto& [id, link] : links) {
        link.connection->close();
        emit connectionClosed(link.connection->address(), devicelink::handshakeTexts::closedStopped);
        emit unlinked(id);
    }
    // Linked peers were reported just above, so they leave peers_ before the engine is stopped;
    // those still in the handshake remain for it.
    for (auto it = peers_.begin(); it != peers_.end();)
        it = it->second->deviceID ? peers_.erase(it) : std::next(it);
    engine_.stop();
    peers_.clear();
    advert_.reset();
    if (server_) server_->stopListening();
    listenerOpen_ = false;
    // Answers and retries that belong to the run just ended no longer match.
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
    // The Peer owns the connection, so the connection's callbacks hold the Peer only weakly;
    // otherwise the two would keep each other alive. Queued frames whose Peer is gone are dropped.
    auto peer = std::make_shared<Peer>(connection);
    std::weak_ptr<Peer> weakPeer = peer;
    const QString address = connection->address();
    // onClosed is installed before accept returns the id, so the id travels in a shared box that
    // is filled in afterwards.
    std::shared_ptr<PeerId> idBox = std::make_shared<PeerId>(0);
    peer->onClosed = [this, alive = alive_, address, idBox](const QString& reason) {
        if (!*alive) return;
        peers_.erase(*idBox);
        emit connectionClosed(address, reason);
    };
    const auto id = engine_.accept(peer);
    // Without an id the engine did not take the connection, so it never enters peers_ and gets no
    // frame callbacks.
    if (!id) return;
    *idBox = *id;
    peers_[*id] = peer;
    // The I/O thread hands every frame and the end to the main thread, in order.
    connection->onFrame = [this, weakPeer, id = *id](const RawFrame& f, bool) {
        // The frame is copied into the queued call, because the reference is good only during the
        // callback. With this object as context, Qt discards the call if the server is destroyed
        // first.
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

// During the handshake only hello, auth and pair are passed on, to the engine; after it only a
// command from the device's current link is carried out. Other frames are ignored without closing
// the connection.
void ZidedServer::frame(const std::shared_ptr<Peer>& peer, PeerId id, const RawFrame& f) {
    const auto kind = ZidedProtocol::kind(f.kind);
    if (!kind) return;
    if (engine_.isPending(id)) {
        switch (*kind) {
        case ZidedProtocol::Kind::hello:
            // A hello that does not decode calls clearHello, whereas an undecodable auth or pair
            // is simply skipped.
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
    // After a tablet has linked again, a frame still queued from its old connection finds the new
    // one here and is not performed.
    if (it == links_.end() || it->second.connection != peer->connection) return;
    if (auto command = ZidedCommand::decode(f.payload)) perform(*command, *peer->deviceID);
}

void ZidedServer::ended(const std::shared_ptr<Peer>& peer, PeerId id, const std::optional<QString>& reason) {
    // The caller's shared pointer keeps the peer alive for the rest of this function.
    peers_.erase(id);
    emit connectionClosed(peer->address(), reason.value_or(texts::closedByPeer));
    // The engine still tracks a pending connection and has to be told; no link exists for it yet,
    // so nothing is unlinked.
    if (engine_.isPending(id)) {
        engine_.closed(id);
        return;
    }
    if (!peer->deviceID) return;
    auto it = links_.find(*peer->deviceID);
    // The end of a replaced connection must not remove the newer link stored under the same
    // device.
    if (it == links_.end() || it->second.connection != peer->connection) return;
    links_.erase(it);
    emit unlinked(*peer->deviceID);
    notify();
}

// Turns a finished handshake into a link. The old link is dropped first, so listeners get unlinked
// for it before linked for the new one.
void ZidedServer::promote(HandshakeEngine::Promoted&& promoted) {
    auto peer = std::dynamic_pointer_cast<Peer>(promoted.peer);
    if (!peer) return;
    // A tablet that links again replaces its older link.
    dropLink(promoted.deviceID, texts::replaced);
    peer->deviceID = promoted.deviceID;
    // lastSent starts empty, so the first state goes out whatever it contains.
    links_[promoted.deviceID] = Link{peer->connection, std::nullopt};
    // Moves the connection from the handshake to the link's own limit of 2,097,152.
    peer->connection->authenticate(ZidedProtocol::linkLimit);
    // A handshake without a hello name leaves the stored name as it was.
    if (promoted.helloName) setDeviceName(promoted.deviceID, *promoted.helloName);
    setProblem(std::nullopt);
    emit linked(promoted.deviceID);
    // Forced, so every linked tablet receives its state now, not only the new one.
    sendState(true);
    notify();
}

void ZidedServer::dropLink(const QString& deviceID, const QString& reason) {
    auto it = links_.find(deviceID);
    if (it == links_.end()) return;
    // The pointer is taken out before the link is erased, since it is still needed to find the
    // peer and to close the connection.
    auto connection = std::move(it->second.connection);
    links_.erase(it);
    for (auto p = peers_.begin(); p != peers_.end(); ++p)
        if (p->second->connection == connection) {
            // Erasing invalidates the iterator, so the loop has to end here.
            peers_.erase(p);
            break;
        }
    // The closing is reported here because the peer has left peers_, so ended() is not expected to
    // report it. A connection that had already closed is not reported a second time.
    if (!connection->isClosed()) {
        connection->close();
        emit connectionClosed(connection->address(), reason);
    }
    emit unlinked(deviceID);
}

// The link goes first, so the tablet can send no more commands while its key, name and role are
// removed.
void ZidedServer::forget(const QString& deviceID) {
    dropLink(deviceID, texts::forgotten);
    services_.keys->forget(deviceID, {});
    setDeviceName(deviceID, std::nullopt);
    // Rereads the setting, so that storing the map without this device does not undo a role
    // written elsewhere.
    refreshRoles();
    if (roles_.erase(deviceID)) {
        storeRoles();
        notify();
    }
}

// --- roles ---------------------------------------------------------------------------------

bool ZidedServer::refreshRoles() const {
    // Compares the raw value first, so an unchanged setting costs no parsing. If bytes written
    // here come back as a string with the same JSON, the values differ but the maps are equal and
    // the result is false.
    auto value = services_.settings->value(kRolesSetting);
    if (value == rolesValue_) return false;
    // A store may give back what was written in another type: only a new map counts as a change.
    const auto before = roles_;
    readRoles(value);
    rolesValue_ = std::move(value);
    return roles_ != before;
}

// Entry by entry: one entry that does not read costs only that device its role. The stored value
// is kept aside until the first write, so an unreadable entry is never lost unseen.
void ZidedServer::readRoles(const std::optional<QVariant>& value) const {
    // Starts from an empty map, so an absent setting or one that cannot be parsed gives every
    // device the waiting role. Bytes and strings are both accepted as JSON text.
    roles_.clear();
    unreadableRoles_.reset();
    if (!value) return;
    QByteArray bytes;
    if (value->typeId() == QMetaType::QByteArray) bytes = value->toByteArray();
    else if (value->typeId() == QMetaType::QString) bytes = value->toString().toUtf8();
    else {
        unreadableRoles_ = *value;
        return;
    }
    Json object;
    try {
        object = json::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const DecodeError&) {
        unreadableRoles_ = *value;
        return;
    } catch (const Json::exception&) {
        unreadableRoles_ = *value;
        return;
    }
    if (!object.is_object()) {
        unreadableRoles_ = *value;
        return;
    }
    for (const auto& [key, entry] : object.items()) {
        try {
            // An entry sits one level below the root, hence depth 1 and its key as the path.
            roles_[QString::fromStdString(key)] = ZidedRole::fromJson(entry, key, 1);
        } catch (const DecodeError&) {
            // The whole original value is set aside, not just this entry, and the loop goes on so
            // the other devices keep their roles.
            unreadableRoles_ = *value;
        } catch (const Json::exception&) {
            unreadableRoles_ = *value;
        }
    }
}

void ZidedServer::storeRoles() {
    // The value set aside is saved under its own setting before the roles setting is overwritten
    // with the readable entries only.
    if (unreadableRoles_) {
        services_.settings->setValue(kUnreadableRolesSetting, *unreadableRoles_);
        unreadableRoles_.reset();
    }
    try {
        Json object = Json::object();
        for (const auto& [id, r] : roles_) object[json::utf8(id)] = r.toJson();
        const std::string text = json::dumpCompact(object);
        const QByteArray bytes(text.data(), qsizetype(text.size()));
        services_.settings->setValue(kRolesSetting, bytes);
        // Remembers what was just written, so the next refreshRoles does not take it for a change
        // from elsewhere.
        rolesValue_ = QVariant(bytes);
    } catch (const Json::exception&) {
        // If the roles cannot be written as JSON, the setting and the remembered value are cleared
        // together, so the roles in memory stay in force for this run.
        services_.settings->remove(kRolesSetting);
        rolesValue_.reset();
    }
    ++revision_;
}

// Replaces the whole map without rereading the setting, so entries stored elsewhere in the
// meantime are overwritten.
void ZidedServer::setRoles(std::map<QString, ZidedRole> roles) {
    roles_ = std::move(roles);
    storeRoles();
    notify();
}

// The refresh comes first, so writing the whole map back keeps roles that were stored elsewhere.
void ZidedServer::setRole(const QString& deviceID, const ZidedRole& r) {
    refreshRoles();
    roles_[deviceID] = r;
    storeRoles();
    notify();
    sendState(true);
}

// Returns a reference to the cached map, whose content can change with the next refresh or write;
// copy it to keep it.
const std::map<QString, ZidedRole>& ZidedServer::roles() const {
    refreshRoles();
    return roles_;
}

ZidedRole ZidedServer::role(const QString& deviceID) const {
    refreshRoles();
    return storedRole(deviceID);
}

// Looks only at the cached map, so callers refresh first. A device without an entry is waiting.
ZidedRole ZidedServer::storedRole(const QString& deviceID) const {
    const auto it = roles_.find(deviceID);
    return it == roles_.end() ? ZidedRole::waiting() : it->second;
}

// The keys decide who is listed: a name or role left over for a device without a key does not
// appear.
std::vector<ZidedServer::Device> ZidedServer::devices() const {
    std::vector<Device> out;
    const auto names = deviceNames();
    refreshRoles();
    for (const auto& [id, key] : services_.keys->keys()) {
        const auto name = names.find(id);
        out.push_back({id, name == names.end() ? texts::defaultDeviceName : name->second, links_.count(id) > 0, storedRole(id)});
    }
    // Connected tablets come first, then names in QString order, which is case-sensitive: "Zeta"
    // stands before "alfa". Equal names keep the order of the keys.
    std::stable_sort(out.begin(), out.end(), [](const Device& a, const Device& b) {
        if (a.connected != b.connected) return a.connected;
        return a.name < b.name;
    });
    return out;
}

// --- state -----------------------------------------------------------------------------------

// On air as the controller's commands see it: a clip playing it that is not fading out.
std::set<QUuid> ZidedServer::onAirIDs() const {
    std::set<QUuid> out;
    if (!services_.controller) return out;
    // A cue with one clip fading out and another still playing counts as on air, and the set lists
    // it once.
    for (const auto& clip : services_.controller->engine().clipStates())
        if (!clip.fadingOut) out.insert(clip.cue.id);
    return out;
}

bool ZidedServer::onAir(const QUuid& cueID) const { return onAirIDs().count(cueID) > 0; }

// Builds what a tablet sees of a board from the cue alone. A cue without a board spec gives the
// state of a default one.
ZidedBoard ZidedServer::boardState(const Cue& cue, bool onAir) {
    const BoardSpec spec = cue.board.value_or(BoardSpec());
    const auto eliminated = spec.eliminated();
    const auto opened = spec.openedBoxes();
    ZidedBoard b;
    b.title = spec.title.isEmpty() ? cue.displayName() : spec.title;
    b.onAir = onAir;
    b.reveal = spec.reveal;
    b.assigned = spec.isAssigned();
    // Zero or negative columns become 1, so the tablet can lay out its grid.
    b.columns = std::max(spec.columns, 1);
    b.prizes.reserve(spec.prizes.size());
    for (const auto& p : spec.prizes)
        b.prizes.push_back({p.id, p.label, p.color.value_or(spec.plateColor), eliminated.count(p.id) > 0});
    // Boxes exist only in reveal mode, one per prize and numbered from 1: three prizes give boxes
    // 1, 2 and 3.
    if (spec.reveal) {
        const int count = int(spec.prizes.size());
        b.boxes.reserve(size_t(count));
        for (int n = 1; n <= count; ++n) {
            ZidedBox box{n, opened.count(n) > 0, std::nullopt};
            if (box.opened)
                if (auto prize = spec.prizeInBox(n)) box.label = prize->label;
            b.boxes.push_back(std::move(box));
        }
    }
    // The box being revealed has its label in a separate field, because its entry in boxes has one
    // only once it is opened.
    if (spec.revealing) {
        b.revealing = *spec.revealing;
        if (auto prize = spec.prizeInBox(*spec.revealing)) b.revealingLabel = prize->label;
    }
    // A reveal in progress can be undone even when the history is still empty.
    b.canUndo = spec.revealing.has_value() || !spec.history.empty();
    b.offerText = spec.offerText;
    switch (spec.offerState) {
    case BoardOfferState::hidden: b.offerState = QStringLiteral("hidden"); break;
    case BoardOfferState::pending: b.offerState = QStringLiteral("pending"); break;
    case BoardOfferState::accepted: b.offerState = QStringLiteral("accepted"); break;
    case BoardOfferState::refused: b.offerState = QStringLiteral("refused"); break;
    }
    b.offerPendingColor = spec.offerPendingColor;
    b.offerAcceptedColor = spec.offerAcceptedColor;
    return b;
}

// For a single state; sendState works out the on-air set once and passes it to the other overload
// for each link.
ZidedState ZidedServer::makeState(const ZidedRole& r) const { return makeState(r, onAirIDs()); }

ZidedState ZidedServer::makeState(const ZidedRole& r, const std::set<QUuid>& onAir) const {
    ZidedState s;
    s.dorbel = options_.serviceName;
    s.showName = services_.controller ? services_.controller->showName() : QString();
    s.role = r;
    s.missing = false;
    switch (r.kind) {
    case ZidedRole::Kind::waiting:
        break;
    case ZidedRole::Kind::board: {
        const Cue* cue = boardCue(r);
        if (!cue) {
            // The role still goes out with its cue id, so the tablet can tell a lost board from a
            // waiting role.
            s.missing = true;
            break;
        }
        s.board = boardState(*cue, onAir.count(cue->id) > 0);
        break;
    }
    case ZidedRole::Kind::show: {
        ZidedShow show;
        if (services_.controller) {
            const auto& cues = services_.controller->cues();
            const auto& selection = services_.controller->selection();
            // A working copy, because ids are struck off as they are listed. The lines follow the
            // order of the cue list, and a playing cue that is not in that list is left out.
            std::set<QUuid> playing = onAir;
            for (const auto& cue : cues) {
                // Only the first cue with the selected id counts. Number "12" and name "Intro"
                // give "12 Intro".
                if (selection && !show.standby && cue.id == *selection)
                    show.standby = cue.number + QLatin1Char(' ') + cue.displayName();
                if (playing.count(cue.id)) {
                    show.onAir.push_back(cue.number + QLatin1Char(' ') + cue.displayName());
                    playing.erase(cue.id);  // a cue listed once, whatever copies the list holds
                }
            }
        }
        s.show = std::move(show);
        break;
    }
    }
    return s;
}

// The board cue of a board role: the first top-level cue with its id, and only while it is a board.
const Cue* ZidedServer::boardCue(const ZidedRole& r) const {
    // The pointer leads into the controller's own cue list, so it must not be kept across a call
    // that may change that list.
    if (r.kind != ZidedRole::Kind::board || !r.cueID || !services_.controller) return nullptr;
    for (const auto& cue : services_.controller->cues())
        if (cue.id == *r.cueID) return cue.kind == CueKind::board ? &cue : nullptr;
    return nullptr;
}

// The first `limit` characters (code points) of `text`, never half a surrogate pair.
QString ZidedServer::cutText(const QString& text, int limit) {
    // With a limit of 2, a letter followed by an emoji takes i to 1 and then to 3, so both are
    // kept whole. A lone surrogate counts as one character.
    qsizetype i = 0;
    for (int n = 0; n < limit && i < text.size(); ++n) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) i += 2;
        else ++i;
    }
    return text.left(i);
}

// Carries out one command if the device's role allows it. The role is read at this moment, so a
// command sent under a former role is judged by the present one.
void ZidedServer::perform(const ZidedCommand& command, const QString& deviceID) {
    if (!services_.controller) return;
    ShowController& c = *services_.controller;
    const ZidedRole r = role(deviceID);
    using A = ZidedCommand::Action;
    // Splits the actions in two: a show role may use only these four, a board role only the
    // others.
    const bool showAction = command.action == A::go || command.action == A::stop || command.action == A::next ||
                            command.action == A::previous;
    switch (r.kind) {
    case ZidedRole::Kind::waiting:
        return;
    case ZidedRole::Kind::show:
        if (!showAction) return;
        switch (command.action) {
        case A::go: c.go(); break;
        case A::stop: c.stopAll(); break;
        case A::next: c.moveStandby(1); break;
        case A::previous: c.moveStandby(-1); break;
        default: break;
        }
        // Pushes at once instead of waiting for the timer; unforced, so only tablets whose state
        // changed are sent one.
        sendState(false);
        return;
    case ZidedRole::Kind::board:
        break;
    }
    if (showAction) return;
    const Cue* cue = boardCue(r);
    if (!cue) return;
    const QUuid cueID = cue->id;  // the cue may move while the controller works
    switch (command.action) {
    case A::boardBox:
        // A number beyond int names no box: never narrowed onto another one.
        if (command.number && *command.number >= std::numeric_limits<int>::min() &&
            *command.number <= std::numeric_limits<int>::max())
            c.boardPress(int(*command.number), cueID);
        break;
    case A::boardConfirm: c.boardConfirmReveal(cueID); break;
    case A::boardUndo: c.boardUndo(cueID); break;
    case A::boardPrize:
        // A command that lacks its argument does nothing.
        if (command.prizeID) c.boardEliminate(*command.prizeID, cueID);
        break;
    case A::boardOfferText:
        if (command.text) c.boardOfferText(cutText(*command.text, kMaxOfferText), cueID);
        break;
    case A::boardOfferShow: c.boardOfferShow(cueID); break;
    case A::boardOfferAccept: c.boardOfferAccept(cueID); break;
    case A::boardOfferRefuse: c.boardOfferRefuse(cueID); break;
    case A::boardOfferHide: c.boardOfferHide(cueID); break;
    case A::boardOnAir:
        // Pressing again while the cue is on air does not restart it. A cue that is fading out
        // counts as off air, so it can be played again.
        if (!onAir(cueID)) c.play(cueID, TransitionKind::crossfade);
        break;
    case A::boardOffAir:
        if (onAir(cueID)) c.stopCue(cueID, 0.5);
        break;
    default:
        break;
    }
    sendState(false);
}

void ZidedServer::sendState(bool force) {
    // Read afresh on every push, so a role stored elsewhere counts at once.
    if (refreshRoles()) {
        ++revision_;
        notify();
    }
    // The test comes after the role refresh, so role changes made elsewhere are announced even
    // when no tablet is linked.
    if (links_.empty()) return;
    // Worked out once, so every tablet in this round gets the same picture of what is playing.
    const auto playing = onAirIDs();
    for (auto& [id, link] : links_) {
        ZidedState state = makeState(storedRole(id), playing);
        // Comparing whole states saves traffic; force skips the comparison.
        if (!force && link.lastSent && *link.lastSent == state) continue;
        link.connection->send(ZidedProtocol::frame(ZidedProtocol::Kind::state, state.encoded()));
        // Moved only after encoding, since the frame above still needs the content.
        link.lastSent = std::move(state);
    }
}

// --- observable ------------------------------------------------------------------------------

void ZidedServer::pairingStateChanged() {
    // The lockout text is cleared only if it is the one showing, so a network problem set in the
    // meantime survives.
    if (engine_.pairingSuspended()) setProblem(texts::tooManyPINsProblem);
    else if (problem_ == texts::tooManyPINsProblem) setProblem(std::nullopt);
    notify();
}

void ZidedServer::setProblem(const std::optional<QString>& text) {
    // Retries that fail with the same text do not notify again.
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
