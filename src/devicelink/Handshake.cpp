/*
 * Takes each new connection from its welcome to promotion or removal. `accept` sends a nonce and
 * starts two timers; `auth` promotes a peer that proves it holds a stored key, and otherwise leads
 * to a PIN, which `pair` exchanges for a fresh key. Pairing alone does not promote: the peer still
 * has to send an `auth` made with that key. The PIN, the count of wrong PINs and the lockout are
 * shared by all pending connections. Timer and key callbacks hold a peer's id and look it up
 * again, since the entry may be gone by then.
 */
#include "devicelink/Handshake.h"

#include "devicelink/Frames.h"
#include "devicelink/Pairing.h"
#include "devicelink/ScanProtocol.h"
#include "devicelink/SecretStore.h"

namespace zevor::devicelink {

QByteArray scanClientLabel() { return QByteArrayLiteral("zevor-tablet-client"); }
QByteArray scanServerLabel() { return QByteArrayLiteral("zevor-tablet-server"); }

ServiceDescription scanServiceDescription(const QString& name) {
    ServiceDescription s;
    s.keyService = QStringLiteral("scan");
    s.name = name;
    s.version = kScanVersion;
    s.welcomeKind = uint8_t(ScanKind::welcome);
    s.pairedKind = uint8_t(ScanKind::paired);
    s.authResultKind = uint8_t(ScanKind::authResult);
    s.clientLabel = scanClientLabel();
    s.serverLabel = scanServerLabel();
    s.refusalText = QStringLiteral("Abbinamento non riconosciuto: scrivi il PIN mostrato da KIVO Zevor.");
    s.wrongPinText = QStringLiteral("PIN sbagliato: guarda quello mostrato su KIVO Zevor.");
    s.promptText = QStringLiteral("Scrivi il PIN che vedi su KIVO Zevor.");
    s.windowClosedText = QStringLiteral("Apri «Scansione palco» su KIVO Zevor per vedere il PIN.");
    s.tooManyPinsText = QStringLiteral("Troppi PIN sbagliati: riapri «Scansione palco» su KIVO Zevor per un nuovo PIN.");
    s.fallbackName = QStringLiteral("iPad");
    return s;
}

HandshakeEngine::HandshakeEngine(ServiceDescription service, SettingsStore& settings, Scheduler& scheduler,
                                 KeyRing& keys)
    : service_(std::move(service)), settings_(settings), scheduler_(scheduler), keys_(keys) {}

// Callbacks still held by the scheduler or the key ring share `alive_` and return on false before
// touching the engine. Peers are released here without a close reason; `stop` is what closes them.
HandshakeEngine::~HandshakeEngine() {
    *alive_ = false;
    for (auto& [id, p] : pending_) {
        scheduler_.cancel(p.firstFrame);
        scheduler_.cancel(p.deadline);
    }
}

QString HandshakeEngine::serverID() {
    if (!serverID_) serverID_ = devicelink::serverID(settings_);
    return *serverID_;
}

// A service that sets no `pairingWindowOpen` counts as having its window open.
bool HandshakeEngine::windowOpen() const { return !service_.pairingWindowOpen || service_.pairingWindowOpen(); }

void HandshakeEngine::notify() {
    if (changed) changed();
}

std::optional<PeerId> HandshakeEngine::accept(std::shared_ptr<HandshakePeer> peer) {
    const QString address = peer->address();
    int sameAddress = 0;
    for (const auto& [id, p] : pending_)
        if (p.address == address) ++sameAddress;
    // Both limits are tested before an entry exists, so a refused peer gets no id, no timers and
    // no welcome.
    if (int(pending_.size()) >= service_.maxPending || sameAddress >= service_.maxPendingPerAddress) {
        peer->closeFor(handshakeTexts::closedBusy);
        return std::nullopt;
    }
    // 24 random bytes become 32 Base64 characters, without padding.
    const auto nonceBytes = ScanPairing::randomData(24);
    if (!nonceBytes) {
        peer->closeFor(handshakeTexts::closedRandom);
        if (log) log(QStringLiteral("Collegamento rifiutato: ") + handshakeTexts::randomFailed);
        if (problem) problem(handshakeTexts::randomFailed);
        return std::nullopt;
    }
    const PeerId id = nextID_++;
    Pending& p = pending_[id];
    p.peer = std::move(peer);
    p.nonce = QString::fromLatin1(nonceBytes->toBase64());
    p.address = address;
    // Keys are read before the first auth needs them.
    keys_.load({});
    ScanWelcome welcome{service_.name, service_.version, serverID(), p.nonce};
    p.peer->send(frame(service_.welcomeKind, welcome.encoded()));
    auto alive = alive_;
    p.firstFrame = scheduler_.after(service_.firstFrameSeconds, [this, alive, id] {
        if (!*alive) return;
        if (Pending* e = entry(id); e && !e->spoken) {
            // This timer has fired, so its handle is zeroed before `remove` cancels what the entry
            // still holds.
            e->firstFrame = 0;
            remove(id, true, handshakeTexts::closedSilent);
        }
    });
    // Unlike the first timer, this one is not stopped by a message: it bounds the whole handshake,
    // including the time a person takes to type the PIN.
    p.deadline = scheduler_.after(service_.deadlineSeconds, [this, alive, id] {
        if (!*alive) return;
        if (Pending* e = entry(id)) {
            e->deadline = 0;
            remove(id, true, handshakeTexts::closedDeadline);
        }
    });
    notify();
    return id;
}

HandshakeEngine::Pending* HandshakeEngine::entry(PeerId id) {
    auto it = pending_.find(id);
    return it == pending_.end() ? nullptr : &it->second;
}

void HandshakeEngine::heard(Pending& p) {
    if (p.spoken) return;
    p.spoken = true;
    scheduler_.cancel(p.firstFrame);
    p.firstFrame = 0;
}

void HandshakeEngine::closePeer(HandshakePeer& peer, const QString& reason) {
    if (reason.isEmpty()) peer.close();
    else peer.closeFor(reason);
}

// The peer is moved out and its entry erased before the peer is closed, so a `closed(id)` arriving
// from inside the close finds nothing and returns. References to the entry are invalid afterwards.
void HandshakeEngine::remove(PeerId id, bool closePeer, const QString& reason) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    scheduler_.cancel(it->second.firstFrame);
    scheduler_.cancel(it->second.deadline);
    auto peer = std::move(it->second.peer);
    pending_.erase(it);
    if (closePeer && peer) this->closePeer(*peer, reason);
    afterRemoval();
}

// The PIN lives only while some connection is pending. `attempts_` and `suspended_` are kept, so
// disconnecting and coming back does not clear the count of wrong PINs or lift a lockout.
void HandshakeEngine::afterRemoval() {
    if (pending_.empty()) {
        pin_.reset();
        device_.reset();
        address_.reset();
    }
    notify();
}

void HandshakeEngine::reply(Pending& p, const ScanAuthResult& result) {
    p.peer->send(frame(service_.authResultKind, result.encoded()));
}

void HandshakeEngine::askerIs(const Pending& p) {
    device_ = p.helloName.value_or(service_.fallbackName);
    address_ = p.address;
}

std::optional<QString> HandshakeEngine::noPINText() const {
    if (suspended_) return service_.tooManyPinsText;
    if (!windowOpen()) return service_.windowClosedText;
    return std::nullopt;
}

// Ends by erasing the entry, so callers must return without touching their `Pending` again.
void HandshakeEngine::randomFailed(PeerId id) {
    if (log) log(QStringLiteral("Abbinamento interrotto: ") + handshakeTexts::randomFailed);
    if (problem) problem(handshakeTexts::randomFailed);
    remove(id, true, handshakeTexts::closedRandom);
}

// A PIN already on show is kept, so a second device asking does not change it under the first.
// False means the entry has been removed.
bool HandshakeEngine::showPIN(PeerId id, Pending&) {
    if (pin_) return true;
    auto pin = ScanPairing::makePIN();
    if (!pin) {
        randomFailed(id);
        return false;
    }
    pin_ = std::move(*pin);
    return true;
}

void HandshakeEngine::hello(PeerId id, const QString& deviceName, std::any record) {
    Pending* p = entry(id);
    if (!p) return;
    heard(*p);
    p->helloName = deviceName;
    p->hello = std::move(record);
}

void HandshakeEngine::clearHello(PeerId id) {
    Pending* p = entry(id);
    if (!p) return;
    p->helloName.reset();
    p->hello.reset();
}

void HandshakeEngine::auth(PeerId id, const ScanAuth& auth) {
    Pending* p = entry(id);
    if (!p) return;
    heard(*p);
    // The proof waits, copied, until the keys are loaded; `checkAuth` looks the peer up again
    // because it may have left meanwhile.
    if (!keys_.loaded()) {
        auto alive = alive_;
        keys_.load([this, alive, id, auth] {
            if (*alive) checkAuth(id, auth);
        });
        return;
    }
    checkAuth(id, auth);
}

void HandshakeEngine::checkAuth(PeerId id, const ScanAuth& auth) {
    Pending* p = entry(id);
    // While a new key is being stored, an `auth` is dropped without an answer.
    if (!p || p->storing) return;
    std::optional<QByteArray> key;
    // An unknown device leaves `key` empty and takes the same path as a wrong proof.
    if (auto stored = keys_.key(auth.deviceID)) key = decodeBase64Strict(*stored);
    // A bound proof's message is label ":" nonce ":" binding; no binding, no valid proof.
    std::optional<QString> binding;
    if (service_.bindProofs) binding = p->peer->binding();
    const bool bindable = !service_.bindProofs || binding;
    // Nonce "abc" with binding "xy" gives "abc:xy"; without a binding it stays "abc".
    auto bound = [&](const QString& nonce) { return binding ? nonce + QLatin1Char(':') + *binding : nonce; };
    if (key && bindable && ScanPairing::same(auth.proof, ScanPairing::proof(*key, service_.clientLabel, bound(p->nonce)))) {
        if (service_.refuseLink) {
            if (auto refusal = service_.refuseLink(auth.deviceID)) {
                reply(*p, ScanAuthResult{false, std::nullopt, *refusal});
                if (service_.closeRefusedLink) remove(id, true, handshakeTexts::closedRefused);
                return;
            }
        }
        // The client's proof covered our nonce; this one covers the client's nonce under the
        // server label, so each side shows the other that it holds the key.
        reply(*p, ScanAuthResult{true, ScanPairing::proof(*key, service_.serverLabel, bound(auth.nonce)), std::nullopt});
        // Everything `promote` needs is taken out before the erase, which leaves `p` dangling. The
        // engine must survive the `promote` call, because `afterRemoval` still follows it.
        Promoted promoted{id, p->peer, p->helloName, std::move(p->hello), auth.deviceID};
        scheduler_.cancel(p->firstFrame);
        scheduler_.cancel(p->deadline);
        pending_.erase(id);
        if (promote) promote(std::move(promoted));
        afterRemoval();
        return;
    }
    askerIs(*p);
    if (auto text = noPINText()) {
        reply(*p, ScanAuthResult{false, std::nullopt, *text});
        notify();
        return;
    }
    // Sent before `showPIN`, which may remove the entry when no random data is available.
    reply(*p, ScanAuthResult{false, std::nullopt, service_.refusalText});
    if (showPIN(id, *p)) notify();
}

void HandshakeEngine::pair(PeerId id, const ScanPair& pair) {
    Pending* p = entry(id);
    if (!p) return;
    heard(*p);
    if (p->storing) return;
    // An empty PIN is a request to have one shown, not a wrong attempt, and falls through to the
    // prompt below. So does a PIN sent while none is active.
    if (!pair.pin.isEmpty() && pin_ && !suspended_) {
        if (ScanPairing::same(pair.pin, *pin_)) {
            auto key = ScanPairing::randomData(32);
            if (!key) {
                randomFailed(id);
                return;
            }
            const QString keyText = QString::fromLatin1(key->toBase64());
            // The PIN is used up before the store answers, so it pairs one device only. `storing`
            // is set before the call, so the callback finds it set whenever it runs.
            pin_.reset();
            device_.reset();
            address_.reset();
            attempts_ = 0;
            p->storing = true;
            notify();
            auto alive = alive_;
            keys_.store(pair.deviceID, keyText, [this, alive, id, keyText, deviceID = pair.deviceID](bool ok) {
                if (!*alive) return;
                // A peer that left during the store gets no reply, and `paired` is not called for
                // it.
                Pending* e = entry(id);
                if (!e) return;
                e->storing = false;
                if (ok) {
                    e->peer->send(frame(service_.pairedKind, ScanPaired{keyText}.encoded()));
                    if (paired) paired(id, deviceID, e->helloName);
                    return;
                }
                if (log) log(QStringLiteral("Abbinamento non salvato: archivio delle chiavi non disponibile."));
                reply(*e, ScanAuthResult{false, std::nullopt, handshakeTexts::storeFailed});
                if (problem) problem(handshakeTexts::storeFailed);
            });
            return;
        }
        // Counted across all connections until a pairing succeeds or the window closes. With
        // `maxWrongPins` at 3, the first two wrong PINs leave the same PIN valid and the third
        // locks pairing.
        ++attempts_;
        if (attempts_ >= service_.maxWrongPins) {
            // No new PIN: guessing stops until the operator opens the window again.
            pin_.reset();
            suspended_ = true;
            reply(*p, ScanAuthResult{false, std::nullopt, service_.tooManyPinsText});
            if (service_.closeAfterLockout) {
                remove(id, true, handshakeTexts::closedPins);
                return;
            }
        } else {
            reply(*p, ScanAuthResult{false, std::nullopt, service_.wrongPinText});
        }
        notify();
        return;
    }
    askerIs(*p);
    if (auto text = noPINText()) {
        reply(*p, ScanAuthResult{false, std::nullopt, *text});
        notify();
        return;
    }
    // Here the PIN must exist before the prompt that asks for it; on failure `p` is already gone.
    if (!showPIN(id, *p)) return;
    reply(*p, ScanAuthResult{false, std::nullopt, service_.promptText});
    notify();
}

void HandshakeEngine::closed(PeerId id) { remove(id, false); }

// The reset happens on closing, and opening changes nothing. It is the only place that lifts a
// lockout, so the owner must report each close. Pending peers stay connected.
void HandshakeEngine::pairingWindowChanged() {
    if (windowOpen()) return;
    pin_.reset();
    attempts_ = 0;
    suspended_ = false;
    notify();
}

void HandshakeEngine::stop() {
    // Emptying `pending_` first keeps a `closed` call made during the loop from changing the map
    // being walked. `alive_` stays true, so the engine can accept again.
    auto all = std::move(pending_);
    pending_.clear();
    for (auto& [id, p] : all) {
        scheduler_.cancel(p.firstFrame);
        scheduler_.cancel(p.deadline);
        if (p.peer) closePeer(*p.peer, handshakeTexts::closedStopped);
    }
    afterRemoval();
}

}  // namespace zevor::devicelink
