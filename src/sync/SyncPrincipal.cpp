// The principal's side of the sync service: the TLS listener, admission and pairing through the
// link core's handshake, the links, the show pushed on change, mirrored commands and pongs.
#include "sync/SyncService.h"

#include "control/CommandTable.h"
#include "control/ShowController.h"
#include "devicelink/Discovery.h"
#include "devicelink/Frames.h"
#include "devicelink/Messages.h"
#include "devicelink/SecretStore.h"
#include "platform/Settings.h"
#include "platform/Time.h"

#include <QPointer>

namespace zevor::sync {

using devicelink::HandshakeEngine;
using devicelink::LinkConnection;
using devicelink::PeerId;

// Runs the principal's end. A TLS listener takes connections, HandshakeEngine holds each as
// pending until it is admitted, and promote turns it into a link kept by device ID. Frames are
// queued to this object's thread, where frameArrived gives them to the engine or to their link. A
// show goes out when its encoded bytes differ from lastSentShow_ or a link still needs one;
// commands go out as the controller reports them. startPrincipal begins it all: the listener's
// answer brings the port, and advertise needs that port.
QByteArray syncClientLabel() { return QByteArrayLiteral("zevor-sync-follower"); }
// The two labels differ so that a proof made by one side does not pass as the other's. The
// follower uses the same pair, so a change here must reach both ends.
QByteArray syncServerLabel() { return QByteArrayLiteral("zevor-sync-principal"); }

// Fits the general handshake to this service. The three kinds are the frames a follower's
// handleFrame expects during the handshake, and the texts are what its user gets to read when
// something is missing or refused.
devicelink::ServiceDescription syncServiceDescription(const QString& name) {
    devicelink::ServiceDescription s;
    s.keyService = QStringLiteral("sync");
    s.name = name;
    s.version = SyncProtocol::kVersion;
    s.welcomeKind = uint8_t(SyncKind::welcome);
    s.pairedKind = uint8_t(SyncKind::paired);
    s.authResultKind = uint8_t(SyncKind::authResult);
    s.clientLabel = syncClientLabel();
    s.serverLabel = syncServerLabel();
    s.refusalText = QStringLiteral("Abbinamento non riconosciuto: scrivi il PIN mostrato dal computer principale.");
    s.wrongPinText = QStringLiteral("PIN sbagliato: guarda quello mostrato sul computer principale.");
    s.promptText = QStringLiteral("Scrivi il PIN che vedi sul computer principale.");
    s.windowClosedText = QStringLiteral("Apri «Computer di riserva» sul computer principale per vedere il PIN.");
    s.tooManyPinsText =
        QStringLiteral("Troppi PIN sbagliati: riapri «Computer di riserva» sul computer principale per un nuovo PIN.");
    s.fallbackName = syncTexts::fallbackName;
    s.maxPending = 4;
    // The follower's proof covers the TLS binding as well as the nonce, so this end has to count
    // it in too.
    s.bindProofs = true;
    return s;
}

size_t SyncService::pendingCount() const { return engine_ ? engine_->pendingCount() : 0; }

void SyncService::setPairingWindowOpen(bool open) {
    if (pairingOpen_ == open) return;
    // The flag is set before the engine is told, because the engine reads it back through the
    // pairingWindowOpen callback.
    pairingOpen_ = open;
    if (engine_) engine_->pairingWindowChanged();
    emit changed();
}

void SyncService::ensureServer() {
    // Engine and server are built only where absent, so startPrincipal can come through here at
    // each retry. The service name and the TLS key are therefore those read when the objects were
    // built.
    if (!engine_) {
        auto service = syncServiceDescription(serviceName_);
        service.pairingWindowOpen = [this] { return pairingOpen_; };
        service.refuseLink = [this](const QString& deviceID) -> std::optional<QString> {
            // A device already in links_ passes even at the limit: promote replaces its old link,
            // so the count does not grow. With kMaxLinks links a new device is refused and a
            // returning one is not.
            if (int(links_.size()) >= kMaxLinks && !links_.count(deviceID)) return syncTexts::tooMany;
            return std::nullopt;
        };
        engine_ = std::make_unique<HandshakeEngine>(std::move(service), *d_.settings, *d_.scheduler, *d_.backupKeys);
        engine_->promote = [this](HandshakeEngine::Promoted&& p) { promote(std::move(p)); };
        engine_->changed = [this] { pairingStateChanged(); };
        engine_->log = [this](const QString& text) { log(text); };
        engine_->problem = [this](const QString& text) { setProblem(text); };
        // Names are kept by device ID, so pairing again under a new name replaces the old entry
        // instead of adding one.
        engine_->paired = [this](PeerId, const QString& deviceID, const std::optional<QString>& helloName) {
            auto names = backupNames();
            names[deviceID] = helloName.value_or(syncTexts::fallbackName);
            setBackupNames(names);
        };
    }
    if (!server_) {
        devicelink::LinkServer::Options o;
        o.threadName = QStringLiteral("zevor.sync");
        o.texts = devicelink::LinkTexts{syncTexts::invalidData, syncTexts::lostPrefix, syncTexts::tooMuchUnsent};
        o.beforeAuth = SyncProtocol::beforeAuthRaw;
        o.layer = std::make_shared<devicelink::TlsServerLayer>(devicelink::tls::syncPsk(*d_.settings));
        o.maxUnsent = d_.maxUnsent;
        o.keepAlive = true;
        o.lowDelay = true;
        // A flood of connections that never authenticate does not delay the followers' pongs.
        o.linkThreadName = QStringLiteral("zevor.sync.link");
        server_ = std::make_unique<devicelink::LinkServer>(std::move(o));
        server_->onConnection = [this](std::shared_ptr<LinkConnection> c) { accepted(std::move(c)); };
    }
}

// Also runs again after a failed listen, so the timer and the command hook replace those of an
// earlier call. The generation rises before listen, which makes an answer to an earlier call
// stale.
void SyncService::startPrincipal() {
    setProblem(std::nullopt);
    ensureServer();
    listenerOpen_ = true;
    const uint64_t generation = ++listenGeneration_;
    server_->listen(d_.listenAddress, d_.listenPort,
                    [this, alive = alive_, generation](std::optional<quint16> port, const QString& error) {
                        if (!*alive || generation != listenGeneration_ || role_ != SyncRole::principal) return;
                        if (!port) {
                            listenerFailed(error);
                            return;
                        }
                        // port_ and the listening state come before advertise: it puts the port
                        // into the advert and returns at once while listening_ is unset.
                        port_ = *port;
                        needsLocalNetwork_ = false;
                        setProblem(std::nullopt);
                        setListening(true);
                        advertise();
                    });
    applyRemoteOutputs();
    d_.controller->onCommand = [this, alive = alive_](const ShowCommand& command) {
        if (*alive) broadcast(command);
    };
    if (timer_) d_.scheduler->cancel(timer_);
    timer_ = d_.scheduler->every(kTickSeconds, [this, alive = alive_] {
        if (*alive) principalTick();
    });
}

// The whole start runs again after kRetrySeconds, unless the role has changed or the listener has
// come up meanwhile. Cancelling the earlier timer keeps a single attempt pending.
void SyncService::listenerFailed(const QString& error) {
    listenerOpen_ = false;
    setListening(false);
    setProblem(syncTexts::cannotOpen + error);
    if (retry_) d_.scheduler->cancel(retry_);
    retry_ = d_.scheduler->after(kRetrySeconds, [this, alive = alive_] {
        if (!*alive) return;
        retry_ = 0;
        if (role_ == SyncRole::principal && !listening_) startPrincipal();
    });
}

void SyncService::advertise() {
    if (!d_.discovery || !listening_) return;
    advert_.reset();
    advertised_ = false;
    // The callbacks carry the listener's generation, so an answer that belongs to an earlier
    // listen does not mark this one as advertised.
    const uint64_t generation = listenGeneration_;
    devicelink::Discovery::AdvertCallbacks callbacks;
    callbacks.registered = [this, alive = alive_, generation](const QString&) {
        if (!*alive || generation != listenGeneration_) return;
        advertised_ = true;
        needsLocalNetwork_ = false;
        // Clears just the message that advertFailed sets; a different problem on show stays.
        if (problem_ == syncTexts::avahiDown) setProblem(std::nullopt);
        emit changed();
    };
    callbacks.failed = [this, alive = alive_, generation](const QString& error) {
        if (!*alive || generation != listenGeneration_) return;
        // The handle that reports may not be destroyed inside its own call.
        d_.scheduler->post([this, alive, generation, error] {
            if (*alive && generation == listenGeneration_) advertFailed(error);
        });
    };
    advert_ = d_.discovery->advertise(devicelink::ServiceAdvert{kServiceType, serviceName_, port_, {}}, std::move(callbacks));
}

void SyncService::advertFailed(const QString& error) {
    advert_.reset();
    advertised_ = false;
    // The listener stays: a follower that knows the address still reaches it.
    needsLocalNetwork_ = true;
    log(QStringLiteral("Annuncio sulla rete non riuscito: ") + error);
    setProblem(syncTexts::avahiDown);
    if (advertRetry_) d_.scheduler->cancel(advertRetry_);
    // Tries the advert alone again. The listener and its links are not touched, and nothing
    // happens if an advert has been registered meanwhile.
    advertRetry_ = d_.scheduler->after(kRetrySeconds, [this, alive = alive_] {
        if (!*alive) return;
        advertRetry_ = 0;
        if (role_ == SyncRole::principal && listening_ && !advertised_) advertise();
    });
}

void SyncService::pairingStateChanged() {
    if (!engine_) return;
    // Compared before the copies are overwritten: a call from the engine need not mean that one of
    // these three values is new, and the signals go out only when one is.
    const bool same = pairingPIN_ == engine_->pairingPIN() && pairingDevice_ == engine_->pairingDevice() &&
                      pairingAddress_ == engine_->pairingAddress();
    pairingPIN_ = engine_->pairingPIN();
    pairingDevice_ = engine_->pairingDevice();
    pairingAddress_ = engine_->pairingAddress();
    if (!same) {
        emit pairingChanged();
        emit changed();
    }
}

// The wrapper is kept under the engine's ID, where promote looks for it, and the callbacks carry
// the same ID because the device is not known yet. A connection the engine does not take gets
// neither an entry nor callbacks.
void SyncService::accepted(std::shared_ptr<LinkConnection> connection) {
    if (role_ != SyncRole::principal || !engine_) {
        connection->close();
        return;
    }
    auto wrapped = std::make_shared<AcceptedSyncConnection>(connection);
    const auto id = engine_->accept(connection);
    if (!id) return;
    pendingConnections_[*id] = wrapped;
    // Frames and the end are read on the I/O thread and handled here, in order.
    QPointer<SyncService> self(this);
    const PeerId peer = *id;
    connection->onFrame = [self, peer](const devicelink::RawFrame& f, bool) {
        // A byte that names no kind is skipped without ending the connection. Past this point the
        // kind has a value, which frameArrived relies on.
        const auto kind = SyncProtocol::kind(f.kind);
        if (!kind) return;
        QMetaObject::invokeMethod(
            self.data(), [self, peer, kind, payload = f.payload] {
                if (self) self->frameArrived(peer, kind, payload, false);
            },
            Qt::QueuedConnection);
    };
    // The end travels through the same queue as the frames, so those read before it are handled
    // before the link is removed.
    connection->onEnd = [self, peer](const std::optional<QString>& reason) {
        QMetaObject::invokeMethod(
            self.data(), [self, peer, reason] {
                if (!self) return;
                if (reason) self->log(*reason);
                self->frameArrived(peer, std::nullopt, {}, true);
            },
            Qt::QueuedConnection);
    };
}

// kind is empty only for an end, which is why closed is tested before kind is read, for a pending
// peer as for a link. The engine's pending peers are looked up first, then the links.
void SyncService::frameArrived(PeerId peer, std::optional<SyncKind> kind, const QByteArray& payload, bool closed) {
    if (engine_ && engine_->isPending(peer)) {
        if (closed) {
            engine_->closed(peer);
            pendingConnections_.erase(peer);
            return;
        }
        switch (*kind) {
        case SyncKind::hello:
            if (auto h = SyncHello::decode(payload)) {
                QString name = devicelink::cleanPeerText(h->name);
                if (name.trimmed().isEmpty()) name = syncTexts::fallbackName;
                // The decoded hello goes along with the cleaned name; promote later reads the role
                // from it.
                engine_->hello(peer, name, *h);
            }
            break;
        case SyncKind::auth:
            if (auto a = devicelink::ScanAuth::decode(payload)) engine_->auth(peer, *a);
            break;
        case SyncKind::pair:
            if (auto p = devicelink::ScanPair::decode(payload)) engine_->pair(peer, *p);
            break;
        default:
            break;
        }
        return;
    }
    for (auto it = links_.begin(); it != links_.end(); ++it) {
        // Matched by peer and not by device: if a device linked as peer 3 comes back as peer 7,
        // the late end of 3 matches no link and leaves the new one alone.
        if (it->second.peer != peer) continue;
        if (closed) {
            // The ID is copied because erase destroys the key it comes from. The link is gone from
            // the map before the signals, so a slot no longer finds it.
            const QString device = it->first;
            links_.erase(it);
            log(syncTexts::unlinked + recordedName(device));
            emit unlinked(device);
            emit changed();
            return;
        }
        linkFrame(it->second, *kind, payload);
        return;
    }
    // Neither pending nor linked, as after a replacement or a dropped silent link: at most the
    // wrapper is left to forget.
    if (closed) pendingConnections_.erase(peer);
}

// Moves an admitted connection from the pending map to links_, stores its kind and then opens its
// gate. The order matters: operatorCommand and sendShowWith look the kind up by device, and frames
// let in by authenticate must find their link.
void SyncService::promote(HandshakeEngine::Promoted&& promoted) {
    auto pending = pendingConnections_.find(promoted.id);
    if (pending == pendingConnections_.end()) return;
    auto connection = pending->second;
    pendingConnections_.erase(pending);
    const QString device = promoted.deviceID;
    // A device has one link. The old connection is closed here and its entry overwritten below, so
    // its end no longer finds a link to remove.
    if (auto old = links_.find(device); old != links_.end()) old->second.connection->close();
    SyncLink link;
    link.connection = connection;
    link.peer = promoted.id;
    // Starts the silence count; without it dropSilentLinks could close the link before its first
    // frame.
    link.lastSeen = d_.clock->now();
    link.deviceID = device;
    links_[device] = std::move(link);

    std::optional<QString> role;
    // A hello of another type, a missing role and a role not named below all make the link a
    // backup.
    if (const auto* h = std::any_cast<SyncHello>(&promoted.hello)) role = h->role;
    const QString kind = role == QLatin1String("operator") ? QStringLiteral("operator")
                         : role == QLatin1String("outputs") ? QStringLiteral("outputs")
                                                             : QStringLiteral("backup");
    auto kinds = nodeKinds();
    // For an unknown device the lookup creates an empty text, which differs from each kind, so a
    // first link is stored as well.
    if (kinds[device] != kind) {
        kinds[device] = kind;
        setNodeKinds(kinds);
    }
    applyRemoteOutputs();
    connection->authenticate();
    const QString what = kind == QLatin1String("outputs")    ? syncTexts::outputsLinked
                         : kind == QLatin1String("operator") ? syncTexts::operatorLinked
                                                              : syncTexts::backupLinked;
    log(what + QStringLiteral(": ") + recordedName(device));
    emit linked(device);
    emit changed();
}

void SyncService::linkFrame(SyncLink& link, SyncKind kind, const QByteArray& payload) {
    // Each frame is a sign of life, even one that does not decode or whose kind is not handled
    // below.
    link.lastSeen = d_.clock->now();
    switch (kind) {
    case SyncKind::operatorCommand:
        if (auto f = SyncCommandFrame::decode(payload)) operatorCommand(*f, link);
        break;
    case SyncKind::report:
        link.report = SyncReport::decode(payload);
        bumpRevision();
        break;
    case SyncKind::ping: {
        const auto ping = SyncPing::decode(payload);
        if (!ping) break;
        // The pong repeats the follower's own stamp, for the round trip, and adds this clock's
        // time, for the offset. It leaves before the show, whose size could otherwise delay it and
        // spoil the measure.
        link.connection->send(SyncKind::pong, SyncPong{ping->sent, d_.clock->now()}.encoded());
        // A follower pings only once it follows, and it ignores shows before that, so the first
        // ping tells that a show will be taken. Until then principalTick passes this link over.
        link.ready = true;
        if (link.needsShow) sendShow(link);
        break;
    }
    default:
        break;
    }
}

// Rights are tested here even though the operator's computer has tested its own copy, which may be
// out of date: this side decides. The device must also be stored as an operator, so the same frame
// from a backup or outputs link is refused.
void SyncService::operatorCommand(const SyncCommandFrame& frame, SyncLink& link) {
    ShowController& c = *d_.controller;
    const ShowCommand& command = frame.command;
    const auto names = backupNames();
    const auto n = names.find(link.deviceID);
    const QString name = n == names.end() ? syncTexts::operatorFallback : n->second;
    const QString action = QString::fromLatin1(rawValue(command.action));
    const auto kinds = nodeKinds();
    const auto k = kinds.find(link.deviceID);
    // What perform would drop, or a text beyond any cue number or offer, is refused like a
    // command the rights do not allow: the operator sees why and gets the standby back.
    const CommandRow* row = commandRow(command.action);
    // The length limit counts UTF-8 bytes, not characters: an è takes two.
    const bool wellFormed = row && decodes(*row, command) && command.hasFiniteValues() &&
                            (!command.text || command.text->toUtf8().size() <= kMaxOperatorText);
    if (k != kinds.end() && k->second == QLatin1String("operator") && wellFormed &&
        rights(link.deviceID).allows(command, c.cues())) {
        if (command.action != ShowCommand::Action::tbarMove) log(QStringLiteral("Operatore ") + name + QStringLiteral(": ") + action);
        c.perform(command);
        return;
    }
    link.connection->send(SyncKind::denied, SyncDenied{syncTexts::notAllowed}.encoded());
    // The cue is this side's selection. The operator's performMirrored carries the standby out and
    // so returns to it. The stamp is this clock's plain time, because followers do the conversion.
    ShowCommand standby(ShowCommand::Action::standby);
    standby.cueID = c.selection();
    link.connection->send(SyncKind::command, SyncCommandFrame{standby, d_.clock->now()}.encoded());
    log(QStringLiteral("Rifiutato a ") + name + QStringLiteral(": ") + action);
}

std::optional<QByteArray> SyncService::showData() const {
    // Callers compare the result byte for byte to find a change, so the same show has to give the
    // same bytes. An empty result means that the show could not be encoded. d_.document, when set,
    // takes the place of the controller's show.
    if (d_.document) return compactSorted(d_.document());
    return encoder_.encode(d_.controller->currentShowFile());
}

// Sends the show as it is at this moment, not as the last tick saw it, so it may be the first to
// notice a change.
void SyncService::sendShow(SyncLink& link) {
    const auto data = showData();
    if (!data) {
        // Kept: the show goes to this link once it encodes again.
        link.needsShow = true;
        // Logged once for a run of failures; principalTick clears the mark when the show encodes
        // again.
        if (!badShowLogged_) {
            badShowLogged_ = true;
            log(syncTexts::badNumber);
        }
        setProblem(syncTexts::badNumber);
        return;
    }
    // What this link gets is what the next tick compares with: a show sent at a first ping is not
    // sent again by that tick, and a change seen here reaches the other links too.
    if (!lastSentShow_ || *lastSentShow_ != *data) {
        // False when no show has been sent yet, so there is no older one to replace on other
        // links.
        const bool changedSinceTick = lastSentShow_.has_value();
        lastSentShow_ = *data;
        if (changedSinceTick) {
            applyRemoteOutputs();
            // This marks the asking link as well. sendShowWith below clears its mark again, so it
            // gets the show once, and the others get it at the next tick or their own ping.
            for (auto& [id, other] : links_) other.needsShow = true;
        }
    }
    sendShowWith(link, *data);
}

// Joins the show common to all links with what depends on the link's kind: an outputs computer
// gets its assigned IDs, an operator its rights, a backup neither. needsShow is cleared here, so a
// later change has to set it again.
void SyncService::sendShowWith(SyncLink& link, const QByteArray& fileJson) {
    link.needsShow = false;
    const ShowController& c = *d_.controller;
    const auto kinds = nodeKinds();
    const auto kind = kinds.find(link.deviceID);
    Json rest = Json::object();
    // With no cue selected the member is left out, not sent as null.
    if (c.selection()) rest["standby"] = json::encode(*c.selection());
    if (kind != kinds.end() && kind->second == QLatin1String("outputs")) {
        std::vector<QUuid> ids;
        for (const QUuid& id : assigned(link.deviceID)) ids.push_back(id);
        rest["outputs"] = json::encode(ids);
    }
    rest["outputsOn"] = c.outputVisible();
    if (kind != kinds.end() && kind->second == QLatin1String("operator")) rest["rights"] = rights(link.deviceID).toJson();
    // The document is spliced in as encoded once for the change test: one encoding for every link.
    const std::string tail = json::dumpCompact(rest);
    QByteArray message;
    message.reserve(fileJson.size() + qsizetype(tail.size()) + 16);
    // The tail loses its opening brace and follows a comma: a file {"a":1} and a rest
    // {"outputsOn":true} become {"file":{"a":1},"outputsOn":true}. outputsOn is set for every
    // link, so the rest is not empty and the comma has a member after it.
    message.append("{\"file\":").append(fileJson).append(',').append(tail.data() + 1, qsizetype(tail.size()) - 1);
    link.connection->send(SyncKind::show, message);
    ++link.showsSent;
}

// A link heard from exactly kSilentLinkSeconds ago stays; one silent for longer is closed. It
// leaves the map here, so when its end arrives frameArrived finds no link and does not report it
// unlinked a second time.
void SyncService::dropSilentLinks() {
    const double now = d_.clock->now();
    for (auto it = links_.begin(); it != links_.end();) {
        if (now - it->second.lastSeen <= kSilentLinkSeconds) {
            ++it;
            continue;
        }
        const QString device = it->first;
        it->second.connection->close();
        // erase returns the next entry, which keeps the loop valid; the device ID was copied above
        // because the key goes with the entry.
        it = links_.erase(it);
        log(syncTexts::silentPrefix + recordedName(device));
        emit unlinked(device);
        emit changed();
    }
}

// Silent links go first, so no show is built for them. A single encoding then serves the change
// test and all the links that need the show.
void SyncService::principalTick() {
    if (links_.empty()) return;
    dropSilentLinks();
    // The drop above may have emptied the map, and then there is nobody to encode a show for.
    if (links_.empty()) return;
    const auto data = showData();
    if (!data) {
        if (!badShowLogged_) {
            badShowLogged_ = true;
            log(syncTexts::badNumber);
        }
        setProblem(syncTexts::badNumber);
    } else {
        if (badShowLogged_) {
            badShowLogged_ = false;
            // Another problem may have replaced this one since, and that must stay on show.
            if (problem_ == syncTexts::badNumber) setProblem(std::nullopt);
        }
        if (!lastSentShow_ || *lastSentShow_ != *data) {
            lastSentShow_ = *data;
            applyRemoteOutputs();
            // A link that has not pinged yet keeps the mark through this tick and gets the show at
            // its first ping, through sendShow.
            for (auto& [id, link] : links_) link.needsShow = true;
        }
        for (auto& [id, link] : links_)
            if (link.ready && link.needsShow) sendShowWith(link, *data);
    }
    ++tick_;
    emit changed();
}

// Goes to the links at once, without waiting for a tick. It carries this clock's time, to which
// the follower compares its own time plus clockOffset_. A link not yet following gets it too and
// drops it; the show sent after its first ping brings it up to date.
void SyncService::broadcast(const ShowCommand& command) {
    if (links_.empty()) return;
    const QByteArray payload = SyncCommandFrame{command, d_.clock->now()}.encoded();
    // A command that is not finite is refused by every performer; it is not sent as an empty frame.
    if (payload.isEmpty()) return;
    // Framed once and given to each underlying link connection, where the wrapper's send would
    // frame the same payload again for every link.
    const QByteArray frame = SyncProtocol::frame(SyncKind::command, payload);
    for (auto& [id, link] : links_) link.connection->link()->send(frame);
}

}  // namespace zevor::sync
