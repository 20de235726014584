// A follower's side of the sync service: the principals found on the network, the link to the one
// chosen (pairing, authentication, the gate), mirrored commands, the clock, silence and takeover,
// and the operator computer's hook. The link is a SyncDialer on the main thread.
#include "sync/SyncService.h"

#include "control/ShowController.h"
#include "devicelink/Discovery.h"
#include "devicelink/Messages.h"
#include "devicelink/Pairing.h"
#include "devicelink/SecretStore.h"
#include "platform/Settings.h"
#include "platform/Time.h"

#include <QHostInfo>
#include <QPointer>

#include <cmath>

namespace zevor::sync {

namespace ScanPairing = devicelink::ScanPairing;

// Keeps a follower attached to one principal. Browse results become addresses, the remembered name
// among them is dialled, and the link runs hello, welcome, a PIN pairing if needed and an exchange
// of proofs before shows and commands are let in. Replies come through clientFrame and
// handleFrame, which move status_; a timer tick sends pings, measures the silence since lastPong_
// and may end in takeOver. Starting or dropping a link raises clientGeneration_, so late callbacks
// of an earlier one are ignored. A lost link ends in clientLost, which plans a new attempt unless
// the link was given up on purpose.
QString syncTexts::otherPrincipal(const QString& name) {
    return QStringLiteral("«") + name + QStringLiteral("» non è il computer principale abbinato: scegli di nuovo il principale.");
}

namespace {

// Silent goes with following in these checks because a silent principal may still be linked: its
// shows and commands are applied, and a new attempt leaves the state as it is.
bool followingOrSilent(const SyncStatus& s) {
    return s.state == SyncStatus::Case::following || s.state == SyncStatus::Case::silent;
}

SyncStatus statusOf(SyncStatus::Case c, const QString& name, const QString& message = {}) {
    SyncStatus s;
    s.state = c;
    s.name = name;
    s.message = message;
    return s;
}

}  // namespace

// An equal status emits nothing, so callers may set the state they are already in. The new value
// is stored before the signals, so a slot that reads the status sees it.
void SyncService::setStatus(SyncStatus status) {
    if (status_ == status) return;
    status_ = std::move(status);
    emit statusChanged();
    emit changed();
}

void SyncService::play(SystemSound sound) {
    if (d_.beep) d_.beep->play(sound);
    emit soundPlayed(sound);
}

// ---- discovery ---------------------------------------------------------------------------

void SyncService::startBackup() {
    // Can run again: the tick is replaced by a fresh one, while a browse already running is kept.
    // Without discovery the tick still runs.
    userClosed_ = false;
    if (timer_) d_.scheduler->cancel(timer_);
    // The callback holds its own copy of the alive_ pointer, so the flag can be read even after
    // the service is gone, when members may no longer be touched.
    timer_ = d_.scheduler->every(kTickSeconds, [this, alive = alive_] {
        if (*alive) backupTick();
    });
    if (browser_ || !d_.discovery) return;
    devicelink::Discovery::BrowseCallbacks callbacks;
    callbacks.changed = [this, alive = alive_](const devicelink::FoundService& s, bool added) {
        if (*alive) browseResult(s, added);
    };
    callbacks.failed = [this, alive = alive_](const QString& error) {
        if (*alive) setStatus(statusOf(SyncStatus::Case::failed, {}, syncTexts::searchFailed + error));
    };
    browser_ = d_.discovery->browse(kServiceType, std::move(callbacks));
}

// A service that appears is resolved and then published; one that goes away leaves both maps.
// resolving_ holds the handle by name and doubles as the mark that the name is still wanted, so
// erasing it also makes a host lookup still under way drop its answer.
void SyncService::browseResult(const devicelink::FoundService& service, bool added) {
    const QString name = service.name;
    if (!added) {
        resolving_.erase(name);
        if (resolved_.erase(name)) publishFound();
        return;
    }
    // A second report of a name whose handle is held starts no second resolve.
    if (resolving_.count(name)) return;
    auto handle = d_.discovery->resolve(service, [this, alive = alive_, name](std::optional<devicelink::ResolvedService> r,
                                                                             const QString& error) {
        if (!*alive) return;
        if (!r) {
            log(QStringLiteral("Non trovo l'indirizzo di «") + name + QStringLiteral("»: ") + error);
            return;
        }
        const quint16 port = r->port;
        // QHostAddress parses a numeric address and stays null for a host name, which then needs
        // the lookup below.
        QHostAddress address(r->host);
        if (!address.isNull()) {
            resolved_[name] = SyncFound{name, address, port};
            publishFound();
            return;
        }
        // A host name ("regia.local."): its address is looked up without waiting here.
        QPointer<SyncService> self(this);
        QHostInfo::lookupHost(r->host, this, [self, name, port](const QHostInfo& info) {
            if (!self || !self->resolving_.count(name)) return;
            if (info.addresses().isEmpty())
                self->log(QStringLiteral("Non trovo l'indirizzo di «") + name + QStringLiteral("»: ") + info.errorString());
            // The first IPv4 or IPv6 address wins and ends the loop; a lookup without one
            // publishes nothing.
            for (const QHostAddress& a : info.addresses()) {
                if (a.protocol() != QAbstractSocket::IPv4Protocol && a.protocol() != QAbstractSocket::IPv6Protocol) continue;
                self->resolved_[name] = SyncFound{name, a, port};
                self->publishFound();
                return;
            }
        });
    });
    resolving_[name] = std::move(handle);
}

// foundChanged may dial from this list at once, so resolved_ has to be up to date before the call.
void SyncService::publishFound() {
    std::vector<SyncFound> list;
    for (const auto& [name, f] : resolved_) list.push_back(f);
    std::stable_sort(list.begin(), list.end(), [](const SyncFound& a, const SyncFound& b) { return a.name < b.name; });
    foundChanged(std::move(list));
}

// Besides replacing the list, this dials without being asked: with no link, userClosed_ unset and
// a follower's role, an entry with the remembered name starts a client. A computer that took over
// is left alone, or the return of the principal would put it back under its control.
void SyncService::foundChanged(std::vector<SyncFound> found) {
    found_ = std::move(found);
    emit changed();
    if (client_ || userClosed_ || !isFollower()) return;
    const auto last = d_.settings->text(syncSettings::lastPrincipal);
    if (!last) return;
    for (const SyncFound& f : found_) {
        if (f.name != *last) continue;
        if (status_.state != SyncStatus::Case::tookOver) startClient(f, false);
        return;
    }
}

// ---- the link ------------------------------------------------------------------------------

void SyncService::connect(const SyncFound& entry) { startClient(entry, true); }

// Replaces the current link, if there is one, with a dial to this entry. userChosen is true from
// connect and false from the automatic paths; it decides whether connecting may replace a
// following or silent state, and whether welcome may accept an ID other than the remembered one.
void SyncService::startClient(const SyncFound& entry, bool userChosen) {
    userClosed_ = false;
    dropClient();
    if (reconnect_) d_.scheduler->cancel(reconnect_);
    reconnect_ = 0;
    const auto last = d_.settings->text(syncSettings::lastPrincipal);
    // Another name means another principal's show, so the next one to arrive counts as a first
    // show. A reconnection to the same name keeps what is already loaded.
    if (!last || *last != entry.name) {
        hasShow_ = false;
        lastShow_.reset();
    }
    target_ = entry;
    d_.settings->setValue(syncSettings::lastPrincipal, entry.name);
    principalName_ = entry.name;
    // A reconnection after a loss while following stays silent, its silence still counted from
    // the last sign of life, so that an automatic takeover still comes.
    if (userChosen || !followingOrSilent(status_)) setStatus(statusOf(SyncStatus::Case::connecting, entry.name));
    // Clock samples and nonces belong to one connection. The cleared principalID_ also lets the
    // next welcome in, since handleFrame takes one only while it is unset.
    samples_.clear();
    principalID_.reset();
    principalNonce_.clear();
    myNonce_.clear();
    clientUserChosen_ = userChosen;

    SyncDialer::Options o;
    o.tls = true;
    o.psk = d_.followerPsk.value_or(devicelink::tls::syncPsk(*d_.settings));
    o.gated = true;
    client_ = std::make_unique<SyncDialer>(o);
    const uint64_t generation = ++clientGeneration_;
    client_->onReady = [this, generation] {
        if (generation == clientGeneration_) clientReady();
    };
    client_->onFrame = [this, generation](SyncKind kind, const QByteArray& payload) {
        if (generation == clientGeneration_) clientFrame(kind, payload);
    };
    client_->onClosed = [this, generation](const QString& reason) {
        (void)reason;
        if (generation == clientGeneration_) clientLost(syncTexts::linkClosed);
    };
    // One deadline covers the whole way from dialling to a proven principal, the time for typing a
    // PIN included. Without it a peer that accepts the connection and then says nothing would keep
    // client_ set, and foundChanged and the retry both wait for it to be empty.
    handshakeTimer_ = d_.scheduler->after(kHandshakeSeconds, [this, alive = alive_, generation] {
        if (!*alive || generation != clientGeneration_) return;
        handshakeTimer_ = 0;
        if (client_ && !clientAuthenticated_) clientLost(syncTexts::linkClosed);
    });
    client_->connectTo(entry.address, entry.port);
    emit changed();
}

// Raising the generation turns callbacks still under way for this link, such as a key being loaded
// or stored, into no-ops. The handlers are cleared before close so that closing here does not come
// back as clientLost.
void SyncService::dropClient() {
    ++clientGeneration_;
    if (handshakeTimer_) d_.scheduler->cancel(handshakeTimer_);
    handshakeTimer_ = 0;
    clientAuthenticated_ = false;
    pinSent_ = false;
    if (!client_) return;
    client_->onReady = nullptr;
    client_->onFrame = nullptr;
    client_->onClosed = nullptr;
    client_->close();
    // The dialer may be inside its own read loop: it goes once that has returned.
    client_.release()->deleteLater();
}

// Opens the handshake once the connection is ready. A blank computer name becomes the fallback,
// and the role sent here is what the principal's promote sorts the link by.
void SyncService::clientReady() {
    const QString name = d_.computerName.trimmed().isEmpty() ? syncTexts::fallbackName : d_.computerName.trimmed();
    client_->send(SyncKind::hello, SyncHello{name, SyncProtocol::kVersion, roleText(role_)}.encoded());
}

// Proves knowledge of the pairing key without sending it. The proof covers the principal's nonce,
// a colon and the TLS binding, so it holds for this connection alone. Without a decodable key or
// random data nothing is sent, and the handshake timer is left to end the attempt.
void SyncService::sendAuth() {
    if (!client_ || !principalID_) return;
    const auto stored = d_.principalKeys->key(*principalID_);
    const auto key = stored ? devicelink::decodeBase64Strict(*stored) : std::nullopt;
    const auto nonce = ScanPairing::randomData(24);
    if (!key || !nonce) return;
    // 24 random bytes give 32 base64 characters. The nonce is kept because the principal's proof
    // in authResult must cover it.
    myNonce_ = QString::fromLatin1(nonce->toBase64());
    const QString bound = principalNonce_ + QLatin1Char(':') + client_->binding().value_or(QString());
    const QString proof = ScanPairing::proof(*key, syncClientLabel(), bound);
    client_->send(SyncKind::auth, devicelink::ScanAuth{deviceID(), proof, myNonce_}.encoded());
}

// Shows and commands are applied in the order they came, since a command acts on the show before
// it. Once one waits, later ones queue behind it even if busy() has turned false. The other kinds
// pass straight on, so a pong is not measured late because of the queue.
void SyncService::clientFrame(SyncKind kind, const QByteArray& payload) {
    if (kind == SyncKind::show || kind == SyncKind::command) {
        if (!followingOrSilent(status_) || !clientAuthenticated_) return;
        // A sign of life even while it waits behind a show being applied.
        lastPong_ = d_.clock->now();
        if (busy() || !waitingFrames_.empty()) {
            waitingFrames_.emplace_back(kind, payload);
            return;
        }
    }
    handleFrame(kind, payload);
}

// A frame handled here can make busy() true again, so it is tested before each one. The entry
// leaves the queue before it is handled, so a nested call would not apply it twice.
void SyncService::drainFrames() {
    while (!busy() && !waitingFrames_.empty()) {
        auto [kind, payload] = std::move(waitingFrames_.front());
        waitingFrames_.erase(waitingFrames_.begin());
        handleFrame(kind, payload);
    }
}

// What is accepted depends on how far the handshake has come: welcome sets principalID_, paired
// needs it and a PIN already sent, authResult needs it and turns the link into a followed one, and
// shows and commands need that state. A frame out of this order is dropped without an answer.
// Queued frames meet the status test again here, because it may have changed while they waited.
void SyncService::handleFrame(SyncKind kind, const QByteArray& payload) {
    ShowController& c = *d_.controller;
    switch (kind) {
    case SyncKind::welcome: {
        // A second welcome could swap the ID and nonce under a proof already sent, so the first
        // one stands for the whole link.
        if (clientAuthenticated_ || principalID_) return;
        const auto w = devicelink::ScanWelcome::decode(payload);
        // Without an ID there is no key to look up, and without a nonce nothing to prove against,
        // so the link ends here.
        if (!w || !w->id || !w->nonce || w->id->isEmpty() || w->nonce->isEmpty()) {
            clientLost(syncTexts::otherVersion);
            return;
        }
        const QString name = devicelink::cleanPeerText(w->name).trimmed();
        if (!name.isEmpty()) principalName_ = name;
        // Another principal under the remembered name: only the user's own choice takes it.
        const auto knownID = d_.settings->text(syncSettings::lastPrincipalID);
        if (!clientUserChosen_ && knownID && knownID->compare(*w->id, Qt::CaseInsensitive) != 0) {
            clientLost(syncTexts::otherPrincipal(principalName_));
            return;
        }
        principalID_ = *w->id;
        principalNonce_ = *w->nonce;
        // The stored keys are read once, off the main thread: a follower started again must not
        // ask for a PIN because its welcome came before them.
        const uint64_t generation = clientGeneration_;
        d_.principalKeys->load([this, alive = alive_, generation] {
            // The link may be gone or replaced by the time the keys are read, so what the next
            // step relies on is tested again.
            if (!*alive || generation != clientGeneration_ || !client_ || !principalID_ || clientAuthenticated_) return;
            const auto stored = d_.principalKeys->key(*principalID_);
            if (stored && devicelink::decodeBase64Strict(*stored)) {
                sendAuth();
            } else {
                // The empty PIN asks for pairing before the user has typed one. pinSent_ stays
                // false, so a paired answer to this message would be dropped.
                client_->send(SyncKind::pair, devicelink::ScanPair{deviceID(), QString()}.encoded());
                setStatus(statusOf(SyncStatus::Case::pairing, principalName_, syncTexts::pinPrompt));
            }
        });
        return;
    }
    case SyncKind::paired: {
        // Only the answer to a PIN typed on this connection, once: anything else could replace
        // the key of a genuine principal with one an impostor knows.
        if (!principalID_ || !pinSent_ || clientAuthenticated_) return;
        const auto p = devicelink::ScanPaired::decode(payload);
        if (!p) return;
        const auto key = devicelink::decodeBase64Strict(p->key);
        // A key that is not strict base64 or is shorter than 16 bytes is refused. pinSent_ stays
        // set then, so a later valid answer is still taken.
        if (!key || key->size() < 16) return;
        pinSent_ = false;
        const uint64_t generation = clientGeneration_;
        // sendAuth reads the key back from principalKeys, so it waits until the store reports
        // success. A failed save leaves the link unauthenticated, with a message.
        d_.principalKeys->store(*principalID_, p->key, [this, alive = alive_, generation](bool ok) {
            if (!*alive || generation != clientGeneration_) return;
            if (!ok) {
                setStatus(statusOf(SyncStatus::Case::pairing, principalName_,
                                   QStringLiteral("Non riesco a salvare la chiave di abbinamento.")));
                return;
            }
            sendAuth();
        });
        return;
    }
    case SyncKind::authResult: {
        if (!principalID_ || clientAuthenticated_) return;
        const auto r = devicelink::ScanAuthResult::decode(payload);
        if (!r) return;
        if (!r->ok) {
            // The key stays: a refusal (also one for too many followers) is not proof that the
            // pairing is gone, and only a new PIN pairing replaces it.
            myNonce_.clear();
            setStatus(statusOf(SyncStatus::Case::pairing, principalName_, r->message.value_or(syncTexts::pinPrompt)));
            return;
        }
        const auto stored = d_.principalKeys->key(*principalID_);
        const auto key = stored ? devicelink::decodeBase64Strict(*stored) : std::nullopt;
        const auto binding = client_->binding();
        // An ok alone is not enough: the principal must prove the same key over this side's nonce
        // and binding. Its label differs from the follower's, so the follower's own proof sent
        // back would not match. A missing proof, nonce, key or binding fails as well.
        const bool genuine =
            key && r->proof && !myNonce_.isEmpty() && binding &&
            ScanPairing::same(*r->proof, ScanPairing::proof(*key, syncServerLabel(), myNonce_ + QLatin1Char(':') + *binding));
        if (!genuine) {
            clientLost(syncTexts::notPaired);
            return;
        }
        client_->authenticate();
        clientAuthenticated_ = true;
        if (handshakeTimer_) d_.scheduler->cancel(handshakeTimer_);
        handshakeTimer_ = 0;
        const auto knownID = d_.settings->text(syncSettings::lastPrincipalID);
        // The ID, not the name, tells principals apart. A new one makes the next show count as a
        // first, and its ID is what later automatic connections must match; letter case is
        // ignored.
        if (!knownID || knownID->compare(*principalID_, Qt::CaseInsensitive) != 0) {
            hasShow_ = false;
            lastShow_.reset();
            d_.settings->setValue(syncSettings::lastPrincipalID, *principalID_);
        }
        // Silence is counted from here, so the time since an earlier link's last answer does not
        // make the next tick report it.
        lastPong_ = d_.clock->now();
        setStatus(statusOf(SyncStatus::Case::following, principalName_));
        c.followsPrincipal = true;
        if (role_ == SyncRole::operatorMac) {
            // The hook is kept by the controller and may outlast the service, so it holds a weak
            // reference and answers false once the flag is gone or unset.
            c.interceptCommand = [this, alive = std::weak_ptr<bool>(alive_)](const ShowCommand& command) {
                const auto a = alive.lock();
                if (!a || !*a) return false;
                return sendOperatorCommand(command);
            };
        }
        if (role_ == SyncRole::outputs) log(QStringLiteral("Computer di uscite di «") + principalName_ + QStringLiteral("»"));
        else if (role_ == SyncRole::operatorMac) log(QStringLiteral("Operatore su «") + principalName_ + QStringLiteral("»"));
        else log(QStringLiteral("Riserva di «") + principalName_ + QStringLiteral("»"));
        return;
    }
    case SyncKind::show: {
        if (!followingOrSilent(status_)) return;
        lastPong_ = d_.clock->now();
        // The second argument is true until hasShow_ is set, which marks the first show from this
        // principal.
        if (auto show = SyncShow::decode(payload)) applyShow(*show, !hasShow_);
        return;
    }
    case SyncKind::command: {
        if (!followingOrSilent(status_)) return;
        if (auto f = SyncCommandFrame::decode(payload)) {
            lastPong_ = d_.clock->now();
            performMirrored(*f);
        }
        return;
    }
    case SyncKind::pong:
        if (auto p = SyncPong::decode(payload)) clockUpdate(*p);
        return;
    case SyncKind::denied:
        if (auto d = SyncDenied::decode(payload)) c.setMessage(d->message);
        return;
    default:
        return;
    }
}

// Runs a command of the principal on this computer, then clears the dirty mark: the change is the
// principal's, not an edit waiting to be saved here. The lag is measured only once a pong has
// given a clock offset.
void SyncService::performMirrored(const SyncCommandFrame& frame) {
    ShowController& c = *d_.controller;
    {
        ShowController::MirrorScope depth(c);
        c.perform(frame.command);
    }
    c.setIsDirty(false);
    ++commandsRepeated_;
    lastCommand_ = QString::fromLatin1(rawValue(frame.command.action));
    if (!samples_.empty()) {
        const double now = d_.clock->now();
        // now plus clockOffset_ is the principal's present time, and frame.time is when it stamped
        // the command. With now 100.00, an offset of 50 and a stamp of 149.97 the lag is 30 ms; a
        // negative or non-finite one counts as 0.
        double lag = (now + clockOffset_ - frame.time) * 1000.0;
        if (!std::isfinite(lag) || lag < 0) lag = 0;
        // Each new value weighs a fifth: from 30 ms, a lag of 80 gives 16 + 24 = 40 ms. A mean of
        // 0 stands for no value yet and takes the lag as it is.
        lagMs_ = lagMs_ == 0 ? lag : 0.2 * lag + 0.8 * lagMs_;
    }
    emit changed();
}

void SyncService::clockUpdate(const SyncPong& pong) {
    const double now = d_.clock->now();
    const double rtt = now - pong.sent;
    // Only an answer to a ping of this computer's clock counts.
    if (!std::isfinite(rtt) || rtt < 0 || !std::isfinite(pong.principal)) return;
    lastPong_ = now;
    samples_.emplace_back(rtt, pong.principal - (pong.sent + now) / 2);
    if (samples_.size() > kClockSamples) samples_.erase(samples_.begin());
    // The offset comes from the sample with the shortest round trip, because the midpoint can be
    // wrong by at most half of it. On a tie the oldest sample stays.
    auto best = samples_.begin();
    for (auto it = samples_.begin(); it != samples_.end(); ++it)
        if (it->first < best->first) best = it;
    clockOffset_ = best->second;
    roundTripMs_ = rtt * 1000.0;
    if (samples_.size() % 10 == 0) sendReport();
    emit changed();
}

// Pings go on during a silence, so a principal that answers late ends it: its pong moves lastPong_
// through clockUpdate, and a later tick goes back to following.
void SyncService::backupTick() {
    if (!isFollower() || !followingOrSilent(status_)) return;
    const double now = d_.clock->now();
    const bool linked = client_ && clientAuthenticated_;
    if (linked) client_->send(SyncKind::ping, SyncPing{now}.encoded());
    const double elapsed = now - lastPong_;
    if (elapsed > takeoverSeconds()) {
        // The log line and the alarm belong to the change from following to silent, so later ticks
        // do not repeat them.
        if (status_.state == SyncStatus::Case::following) {
            setStatus(statusOf(SyncStatus::Case::silent, status_.name));
            log(QStringLiteral("Il principale non risponde da ") + QString::number(qint64(std::floor(elapsed))) +
                QStringLiteral(" s"));
            play(SystemSound::alarm);
        }
        // Tested at each tick past the limit and not just at the change, so switching the setting
        // on during a silence still takes over. Operator and outputs computers do not take over by
        // themselves.
        if (autoTakeover() && role_ == SyncRole::backup) takeOver(true);
    } else if (status_.state == SyncStatus::Case::silent && linked) {
        // A recent lastPong_ is not enough: right after a loss it is still fresh, so an
        // authenticated link is needed too.
        setStatus(statusOf(SyncStatus::Case::following, status_.name));
        log(QStringLiteral("Il principale risponde di nuovo"));
    }
}

// A followed link turns silent, not failed, and lastPong_ is kept, so backupTick goes on counting
// towards a takeover while new attempts run. Other states become failed with the reason, except
// tookOver, which stays and plans no retry.
void SyncService::clientLost(const QString& reason) {
    log(syncTexts::linkLostPrefix + reason);
    dropClient();
    switch (status_.state) {
    case SyncStatus::Case::following:
    case SyncStatus::Case::silent: setStatus(statusOf(SyncStatus::Case::silent, status_.name)); break;
    case SyncStatus::Case::tookOver: return;
    default: setStatus(statusOf(SyncStatus::Case::failed, {}, reason)); break;
    }
    emit changed();
    if (userClosed_) return;
    scheduleRetry();
}

// An earlier timer is replaced, so one attempt at most is pending. If the principal is not in
// found_ when it fires, no new timer is set; foundChanged dials once the name appears.
void SyncService::scheduleRetry() {
    if (reconnect_) d_.scheduler->cancel(reconnect_);
    reconnect_ = d_.scheduler->after(kReconnectSeconds, [this, alive = alive_] {
        if (!*alive) return;
        reconnect_ = 0;
        if (client_ || userClosed_ || !isFollower() || status_.state == SyncStatus::Case::tookOver) return;
        const auto last = d_.settings->text(syncSettings::lastPrincipal);
        if (!last) return;
        for (const SyncFound& f : found_)
            if (f.name == *last) return startClient(f, false);
    });
}

// ---- the user's actions ----------------------------------------------------------------

void SyncService::submitPIN(const QString& text) {
    // Only the digits 0 to 9 are kept, so 12 34-56 goes out as 123456. Input without digits sends
    // nothing.
    QString digits;
    for (QChar ch : text)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) digits += ch;
    if (digits.isEmpty() || !client_ || clientAuthenticated_) return;
    client_->send(SyncKind::pair, devicelink::ScanPair{deviceID(), digits}.encoded());
    // Lets handleFrame take one paired answer on this link.
    pinSent_ = true;
}

// With lastPrincipal removed, no automatic path has a name to dial. The pairing key is not removed
// here, so choosing the same principal again can authenticate without a new PIN.
void SyncService::disconnect() {
    userClosed_ = true;
    dropClient();
    if (reconnect_) d_.scheduler->cancel(reconnect_);
    reconnect_ = 0;
    d_.settings->remove(syncSettings::lastPrincipal);
    d_.settings->remove(syncSettings::lastPrincipalID);
    d_.controller->followsPrincipal = false;
    d_.controller->interceptCommand = nullptr;
    setStatus(SyncStatus{});
    emit changed();
}

// Leaves the principal and shows the outputs from this computer. userClosed_ and the tookOver
// state keep the automatic paths from dialling; the remembered name stays in the settings, where
// resumeFollowing finds it.
void SyncService::takeOver(bool automatic) {
    ShowController& c = *d_.controller;
    userClosed_ = true;
    dropClient();
    if (reconnect_) d_.scheduler->cancel(reconnect_);
    reconnect_ = 0;
    c.followsPrincipal = false;
    setStatus(statusOf(SyncStatus::Case::tookOver, principalName_));
    {
        ShowController::MirrorScope depth(c);
        c.setOutputVisible(true);
    }
    c.setMessage(automatic ? syncTexts::tookOverAuto : syncTexts::tookOverManual);
    log(automatic ? QStringLiteral("Subentro automatico (principale silenzioso)") : QStringLiteral("Subentro manuale"));
    play(SystemSound::takeover);
}

// Clearing userClosed_ and the tookOver state lets foundChanged dial again, so a principal that is
// not on the list now is joined when it appears.
void SyncService::resumeFollowing() {
    userClosed_ = false;
    setStatus(SyncStatus{});
    const auto last = d_.settings->text(syncSettings::lastPrincipal);
    if (!last) return;
    for (const SyncFound& f : found_)
        if (f.name == *last) return startClient(f, false);
}

// ---- operator commands ---------------------------------------------------------------------

bool SyncService::sendOperatorCommand(const ShowCommand& command) {
    // Sends the command to the principal or refuses it, and returns true either way, so a refusal
    // is not reported to the hook as a command left for this computer. A standby that cannot be
    // sent is dropped without a message.
    ShowController& c = *d_.controller;
    const bool standby = command.action == ShowCommand::Action::standby;
    if (status_.state == SyncStatus::Case::following && client_ && clientAuthenticated_) {
        if (operatorRightsHere_ && operatorRightsHere_->allows(command, c.cues())) {
            // The stamp is in the principal's time, so clockOffset_ is added to this clock. A
            // command that cannot be encoded is not sent, yet still counts as taken.
            const QByteArray payload = SyncCommandFrame{command, d_.clock->now() + clockOffset_}.encoded();
            if (!payload.isEmpty()) client_->send(SyncKind::operatorCommand, payload);
            return true;
        }
        if (!standby) c.setMessage(syncTexts::notAllowed);
        return true;
    }
    if (!standby) c.setMessage(syncTexts::notAnswering);
    return true;
}

}  // namespace zevor::sync
